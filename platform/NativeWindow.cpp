/*
 * Finds and places windows of the X server through an Xlib that is opened at run time. A public
 * call fetches the function table from Library, gives up when it is null, and then opens a
 * Connection that lives for that call alone. The Connection holds one lock for the whole process,
 * because Xlib's error handler and g_requestFailed are shared by all threads. Xlib queues
 * requests, so an error may show only after a sync.
 */
#include "platform/NativeWindow.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>

#include "platform/Module.h"

namespace brevasco {

namespace {

/// The few entry points used, found once in the system's library.
struct X11Library {
    // Keeps the library loaded while the pointers below are in use; they would dangle once it was
    // unloaded.
    Module module;
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XQueryTree) queryTree = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XMoveResizeWindow) moveResizeWindow = nullptr;
    decltype(&XClearArea) clearArea = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XSetErrorHandler) setErrorHandler = nullptr;

    bool Complete() const {
        return openDisplay && closeDisplay && queryTree && free && moveResizeWindow && clearArea && sync &&
               setErrorHandler;
    }
};

// The lookup runs once and its answer is kept: if the library does not load, or lacks one entry
// point, this stays null for the rest of the process. A table that is returned is complete, so
// callers need no null checks on its functions.
const X11Library* Library() {
    static const X11Library* const library = []() -> const X11Library* {
        static X11Library x11;
        if (!x11.module.LoadSystemLibrary("libX11.so.6"))
            return nullptr;
        x11.openDisplay = x11.module.Find<Display*(const char*)>("XOpenDisplay");
        x11.closeDisplay = x11.module.Find<int(Display*)>("XCloseDisplay");
        x11.queryTree =
            x11.module.Find<Status(Display*, Window, Window*, Window*, Window**, unsigned int*)>("XQueryTree");
        x11.free = x11.module.Find<int(void*)>("XFree");
        x11.moveResizeWindow =
            x11.module.Find<int(Display*, Window, int, int, unsigned int, unsigned int)>("XMoveResizeWindow");
        x11.clearArea =
            x11.module.Find<int(Display*, Window, int, int, unsigned int, unsigned int, Bool)>("XClearArea");
        x11.sync = x11.module.Find<int(Display*, Bool)>("XSync");
        x11.setErrorHandler = x11.module.Find<XErrorHandler(XErrorHandler)>("XSetErrorHandler");
        return x11.Complete() ? &x11 : nullptr;
    }();
    return library;
}

bool g_requestFailed = false;  // guarded by the connections' lock

// Xlib ignores the value returned here, so the flag is the only trace that a failed request
// leaves.
int NoteError(Display*, XErrorEvent*) {
    g_requestFailed = true;
    return 0;
}

/// A connection of its own for one call. The default error handler ends the process, so an unknown window only
/// fails the call: the handler is swapped while the requests run, under a lock of their own.
class Connection {
public:
    // The lock is taken before the handler is swapped. As a member, the guard is released after
    // the destructor's body, when the old handler is back in place.
    explicit Connection(const X11Library& x11) : m_x11(x11), m_guard(Lock()) {
        if (std::getenv("DISPLAY") == nullptr)
            return;
        m_display = x11.openDisplay(nullptr);
        if (m_display != nullptr)
            m_previous = x11.setErrorHandler(&NoteError);
        // Clears what an earlier call may have left, so Sync judges the requests of this
        // connection.
        g_requestFailed = false;
    }
    ~Connection() {
        if (m_display == nullptr)
            return;
        // The order matters: without the sync, an error for a request still in the queue could
        // reach the restored handler, which may end the process.
        m_x11.sync(m_display, False);
        m_x11.setErrorHandler(m_previous);
        m_x11.closeDisplay(m_display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* Get() const { return m_display; }
    /// Waits until the server has answered every request so far; false if one of them failed.
    bool Sync() const {
        m_x11.sync(m_display, False);
        return !g_requestFailed;
    }

private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }

    const X11Library& m_x11;
    std::lock_guard<std::mutex> m_guard;
    Display* m_display = nullptr;
    XErrorHandler m_previous = nullptr;
};

}  // namespace

bool HasDisplay() {
    const X11Library* x11 = Library();
    if (x11 == nullptr)
        return false;
    const Connection connection(*x11);
    return connection.Get() != nullptr;
}

WindowId TopChildWindow(WindowId parent) {
    const X11Library* x11 = Library();
    if (x11 == nullptr || parent == 0)
        return 0;
    const Connection connection(*x11);
    if (connection.Get() == nullptr)
        return 0;
    Window root = 0;
    Window above = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // This request waits for its reply, so an unknown window shows here as 0 without a Sync.
    if (x11->queryTree(connection.Get(), static_cast<Window>(parent), &root, &above, &children, &count) == 0)
        return 0;
    // The list runs from the bottom of the stack to its top.
    const WindowId top = count > 0 ? static_cast<WindowId>(children[count - 1]) : 0;
    // Xlib allocated the list, so it goes back through XFree. It is null when there are no
    // children.
    if (children != nullptr)
        x11->free(children);
    return top;
}

bool MoveWindow(WindowId window, int32_t left, int32_t top, int32_t width, int32_t height) {
    const X11Library* x11 = Library();
    // X refuses a window without width or height, and a negative size would turn into a huge
    // unsigned one: -1 would become 4294967295.
    if (x11 == nullptr || window == 0 || width <= 0 || height <= 0)
        return false;
    const Connection connection(*x11);
    if (connection.Get() == nullptr)
        return false;
    const auto id = static_cast<Window>(window);
    x11->moveResizeWindow(connection.Get(), id, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // A width and height of 0 reach to the window's right and bottom edges. True asks for Expose
    // events, which make the window's owner paint it again.
    x11->clearArea(connection.Get(), id, 0, 0, 0, 0, True);
    return connection.Sync();
}

}  // namespace brevasco
