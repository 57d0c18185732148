/*
 * One worker thread runs posted tasks in order; m_busy marks a task in progress, so drain() and
 * idle() count it as unfinished.
 */
#include "platform/wifi/RadioThread.h"

namespace platform {

RadioThread::RadioThread()
    : m_thread([this] { run(); })
{
}

RadioThread::~RadioThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    // A thread cannot join itself, so it is detached instead.
    if (onThread())
        m_thread.detach(); // the last owner let go from inside a task
    else
        m_thread.join();
}

void RadioThread::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_cv.notify_all();
}

void RadioThread::drain()
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return (m_tasks.empty() && !m_busy) || m_stop; });
}

bool RadioThread::idle() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.empty() && !m_busy;
}

void RadioThread::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_cv.wait(lock, [this] { return !m_tasks.empty() || m_stop; });
        // Stop wins over queued work: tasks still waiting are dropped.
        if (m_stop)
            return;
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_busy = true;
        lock.unlock();
        task();
        // Destroys the task's captures before relocking, so their destructors run without the
        // mutex held.
        task = nullptr;
        lock.lock();
        m_busy = false;
        m_cv.notify_all();
    }
}

} // namespace platform
