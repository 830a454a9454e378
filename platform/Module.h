/// Shared objects loaded at run time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevasco {

/// Unloads when destroyed.
class Module {
public:
    Module() = default;
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    ~Module();

    /// Loads exactly this file, with its symbols kept private. No library path is searched, and a relative path is
    /// refused, so that nothing comes from the working folder.
    bool Load(std::wstring_view path);

    /// Loads one of the system's libraries by its name, such as "libX11.so.6".
    bool LoadSystemLibrary(const char* name);

    void Unload();

    bool IsLoaded() const { return m_handle != nullptr; }
    void* Handle() const { return m_handle; }

    /// The exported function, or null. `Function` is a function type.
    template <class Function>
    Function* Find(const char* name) const {
        return reinterpret_cast<Function*>(FindSymbol(name));
    }

private:
    void* FindSymbol(const char* name) const;

    void* m_handle = nullptr;
};

/// The file that holds a module's code: the ".so" file for a ".dll" name from a project, the module inside a ".vst3"
/// bundle, and otherwise the path itself.
std::wstring ModuleFileOf(std::wstring_view path);

/// The names that a module's version information gives.
struct ModuleVersionInfo {
    std::wstring originalFilename;
    std::wstring productName;
};

/// A shared object carries no version information, so there is never any: the answer is always none.
std::optional<ModuleVersionInfo> GetModuleVersionInfo(std::wstring_view path);

}  // namespace brevasco
