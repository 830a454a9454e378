/// The table of replaceable components, with one entry per interface type.
///
/// A component's header names its built-in implementation:
///
///     template <> std::unique_ptr<IFoo> MakeBuiltInComponent<IFoo>();
///
/// and everybody else asks for `CreateComponent<IFoo>()`.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace brevasco {

template <class Interface>
std::unique_ptr<Interface> MakeBuiltInComponent();

/// While it lives, the component comes from `factory`. With a null factory the component is missing.
template <class Interface>
class ComponentOverride {
public:
    using Factory = std::function<std::unique_ptr<Interface>()>;

    explicit ComponentOverride(Factory factory) {
        const std::lock_guard guard(s_lock);
        m_previous = std::exchange(s_factory, std::optional<Factory>(std::in_place, std::move(factory)));
    }
    ComponentOverride(const ComponentOverride&) = delete;
    ComponentOverride& operator=(const ComponentOverride&) = delete;
    ~ComponentOverride() {
        const std::lock_guard guard(s_lock);
        s_factory = std::move(m_previous);
    }

    static std::optional<Factory> Current() {
        const std::lock_guard guard(s_lock);
        return s_factory;
    }

private:
    static inline std::mutex s_lock;
    static inline std::optional<Factory> s_factory;  // guarded by s_lock

    std::optional<Factory> m_previous;
};

/// While it lives, every component that has no override of its own is missing, as if none had been built in.
class ScopedEmptyComponentTable {
public:
    ScopedEmptyComponentTable() { ++s_count; }
    ScopedEmptyComponentTable(const ScopedEmptyComponentTable&) = delete;
    ScopedEmptyComponentTable& operator=(const ScopedEmptyComponentTable&) = delete;
    ~ScopedEmptyComponentTable() { --s_count; }

    static bool IsEmpty() { return s_count > 0; }

private:
    static inline std::atomic<int> s_count = 0;
};

/// A new instance of the component, or null if it is missing. Safe on any thread.
template <class Interface>
std::unique_ptr<Interface> CreateComponent() {
    if (const auto factory = ComponentOverride<Interface>::Current())
        return *factory ? (*factory)() : nullptr;
    return ScopedEmptyComponentTable::IsEmpty() ? nullptr : MakeBuiltInComponent<Interface>();
}

}  // namespace brevasco
