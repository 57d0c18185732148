#pragma once
// A thread that runs its own GLib main context, for a backend that talks D-Bus: work
// handed over with invoke() runs there in order, and every asynchronous GLib call made
// from that work answers there, so the application's main thread never waits on the bus.
#include <functional>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace platform {

class GLibThread {
public:
    GLibThread();
    // Quits the loop (if quit() was not called) and joins the thread.
    ~GLibThread();
    GLibThread(const GLibThread&) = delete;
    GLibThread& operator=(const GLibThread&) = delete;

    // Runs `task` on the thread, after everything handed over before it.
    void invoke(std::function<void()> task);
    // Ends the loop once the work before it has run; callable from any thread.
    void quit();
    void join();
    bool onThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    GMainContext* m_context;
    GMainLoop* m_loop;
    std::thread m_thread;
};

} // namespace platform
