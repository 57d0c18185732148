#pragma once
// The radio's own thread: runs posted work one item at a time, in order. Events of
// the simulated radio are delivered from here, as a real radio's come from its driver.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class RadioThread {
public:
    RadioThread();
    ~RadioThread();
    RadioThread(const RadioThread&) = delete;
    RadioThread& operator=(const RadioThread&) = delete;

    void post(std::function<void()> task);
    // Blocks until everything posted before the call has run (not from the radio thread).
    void drain();
    // Nothing queued and nothing running.
    bool idle() const;
    bool onThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_tasks;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace platform
