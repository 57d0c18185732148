/*
 * Runs the checkpoint on a thread of its own, started last in the constructor's initializer list
 * because m_thread is declared last, so the other members are ready. The thread wakes every period
 * or on a nudge, runs the checkpoint without holding the lock, and then sleeps for the gap; a
 * nudge during the gap only sets the flag.
 */
#include "server/WalKeeper.h"

namespace server {

WalKeeper::WalKeeper(std::function<void()> checkpoint, std::chrono::milliseconds period,
                     std::chrono::milliseconds gap)
    : m_checkpoint(std::move(checkpoint))
    , m_period(period)
    , m_gap(gap)
    , m_thread([this] { run(); })
{
}

WalKeeper::~WalKeeper()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void WalKeeper::nudge()
{
    {
        std::lock_guard lock(m_mutex);
        // A nudge already pending returns early, so repeated nudges cost one lock and no wake-up.
        if (m_nudged)
            return;
        m_nudged = true;
    }
    m_wake.notify_one();
}

void WalKeeper::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, m_period, [this] { return m_stopping || m_nudged; });
        if (m_stopping)
            break;
        m_nudged = false;
        lock.unlock();
        try {
            m_checkpoint();
        } catch (...) {
            // The next turn tries again.
        }
        lock.lock();
        m_wake.wait_for(lock, m_gap, [this] { return m_stopping; });
    }
}

} // namespace server
