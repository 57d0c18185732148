#pragma once
// A non-owning reference that one thread sets and others read: the delegates and
// action targets that screens hand to the managers on the main thread, read again on
// request and radio threads.
#include <memory>
#include <mutex>

namespace platform {

template <class T> class GuardedWeak {
public:
    std::weak_ptr<T> get() const
    {
        std::lock_guard lock(m_mutex);
        return m_ptr;
    }
    void set(std::weak_ptr<T> ptr)
    {
        std::lock_guard lock(m_mutex);
        m_ptr = std::move(ptr);
    }
    void reset() { set({}); }

private:
    mutable std::mutex m_mutex;
    std::weak_ptr<T> m_ptr;
};

} // namespace platform
