/*
 * Owns a dlopen handle and maps module paths, as projects store them, to the shared object that
 * holds the code. Load turns its path into a file name with ModuleFileOf, checks the file and
 * hands it to LoadSystemLibrary, where both ways of loading meet. Unload clears the handle as it
 * closes it, so the destructor, the move assignment and each new load can call it without closing
 * anything twice.
 */
#include "platform/Module.h"

#include <dlfcn.h>

#include <utility>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace brevasco {

Module::Module(Module&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

Module& Module::operator=(Module&& other) noexcept {
    // Moving onto itself has to be caught, since Unload would close the very handle that is to be
    // kept.
    if (this != &other) {
        Unload();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

Module::~Module() {
    Unload();
}

bool Module::Load(std::wstring_view path) {
    // Unloading first means that a refused path leaves the object empty, not still holding the
    // previous module.
    Unload();
    // A relative path would take whatever the working folder holds under that name.
    const std::wstring file = ModuleFileOf(path);
    return file.starts_with(L'/') && IsRegularFile(file) && LoadSystemLibrary(NativePath(file).c_str());
}

bool Module::LoadSystemLibrary(const char* name) {
    Unload();
    m_handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    return IsLoaded();
}

void Module::Unload() {
    if (IsLoaded())
        dlclose(std::exchange(m_handle, nullptr));
}

void* Module::FindSymbol(const char* name) const {
    return IsLoaded() ? dlsym(m_handle, name) : nullptr;
}

std::wstring ModuleFileOf(std::wstring_view path) {
    std::wstring file(path);
    // A bundle's path may end in '/', which would leave no file name to take an extension from. A
    // lone "/" stays.
    while (file.size() > 1 && file.back() == L'/')
        file.pop_back();
    // For example, "/fx/Echo.DLL" gives "/fx/Echo.so", and a folder "/fx/Echo.vst3" gives
    // "/fx/Echo.vst3/Contents/x86_64-linux/Echo.so".
    const std::wstring extension = ExtensionOf(file);
    if (EqualsNoCase(extension, L".dll"))
        return FolderOf(file) + BaseNameOf(file) + L".so";
    if (EqualsNoCase(extension, L".vst3") && IsFolder(file))
        return file + L"/Contents/x86_64-linux/" + BaseNameOf(file) + L".so";
    return file;
}

std::optional<ModuleVersionInfo> GetModuleVersionInfo(std::wstring_view) {
    return std::nullopt;
}

}  // namespace brevasco
