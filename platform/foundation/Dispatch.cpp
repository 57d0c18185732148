/*
 * Runs background work either on a lazily built, process-wide pool of worker threads sharing one
 * locked task queue, or on one-off detached threads. Workers sleep on a condition variable until a
 * task arrives or shutdown is flagged. A count of running tasks lets callers ask whether the pool
 * is wholly idle, not merely out of queued work.
 */
#include "platform/foundation/Dispatch.h"

#include "platform/foundation/Http.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

class WorkerPool {
public:
    explicit WorkerPool(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            m_workers.emplace_back([this] { work(); });
    }
    // At exit: requests in flight are abandoned first, so joining is prompt and pending
    // work (a user-defaults write) still completes.
    ~WorkerPool()
    {
        // Done before the stop flag is set, so a worker blocked in a request returns quickly and
        // can be joined.
        abandonAllRequests();
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        for (auto& w : m_workers)
            w.join();
    }
    void submit(std::function<void()> task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_cv.notify_one();
    }
    bool idle()
    {
        std::lock_guard lock(m_mutex);
        return m_tasks.empty() && m_running == 0;
    }

private:
    void work()
    {
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                // Wakes for a task or for the stop flag; with stop set, queued tasks still run,
                // and a worker returns only once the queue is empty.
                m_cv.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
                ++m_running;
            }
            // Runs outside the lock so other workers and submitters are not held up while it runs.
            task();
            std::lock_guard lock(m_mutex);
            --m_running;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_tasks;
    bool m_stop = false;
    unsigned m_running = 0;
    std::vector<std::thread> m_workers;
};

WorkerPool& defaultPool()
{
    // A function-local static, built on first use; hardware_concurrency may report 0, so the pool
    // always has at least two threads.
    static WorkerPool pool(std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

} // namespace

void dispatchDefault(std::function<void()> task) { defaultPool().submit(std::move(task)); }

bool defaultQueueIsIdle() { return defaultPool().idle(); }

void detachNewThread(std::function<void()> task) { std::thread(std::move(task)).detach(); }

} // namespace platform
