#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace brevasco {

/// Holds an object that is made on first use, but only on the thread that made the holder. Since one thread alone
/// writes the pointer, and only once, no lock is needed.
template <class Object>
class OwnerThreadHolder {
public:
    /// `make` gives a std::unique_ptr<Object>. Null on another thread until the owner has asked, and when `make` fails.
    template <class Factory>
    Object* Get(Factory make) {
        if (!Existing() && std::this_thread::get_id() == m_owner) {
            m_object = make();
            m_published = m_object.get();
        }
        return Existing();
    }

    /// Never makes it.
    Object* Existing() const { return m_published; }

private:
    const std::thread::id m_owner = std::this_thread::get_id();
    std::unique_ptr<Object> m_object;
    std::atomic<Object*> m_published = nullptr;
};

}  // namespace brevasco
