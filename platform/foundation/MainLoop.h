#pragma once
// The main thread's run loop.
//
// All screen work happens here. Other threads hand work over with post() (fire and
// forget) or postAndWait() (block until the main thread has run it). Delayed calls are
// timers ordered by deadline, then by the order they were scheduled; each timer may
// have an owner, held weakly: cancel(owner) drops every pending call of that owner,
// and a call whose owner has died is dropped instead of run.
//
// Time comes from the environment's Clock. In the application run() waits for the
// next deadline or for posted work; tests drive the loop with runUntilIdle() and
// advance(seconds) on a ManualClock, so no test sleeps for a timer.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace platform {

class Clock;
class ManualClock;

class MainLoop {
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    explicit MainLoop(std::shared_ptr<Clock> clock);
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // The loop of the current environment.
    static MainLoop& main();
    static bool isMainThread() { return main().onLoopThread(); }

    // Makes the calling thread the main thread (the constructor adopts its own thread).
    void adoptCurrentThread();
    bool onLoopThread() const;

    void post(Task task);
    void postAndWait(const Task& task);
    TimerId after(double seconds, std::weak_ptr<const void> owner, Task task);
    TimerId after(double seconds, Task task) { return after(seconds, std::weak_ptr<const void>(), std::move(task)); }
    void cancel(const void* owner);
    template <class T> void cancel(const std::shared_ptr<T>& owner) { cancel(static_cast<const void*>(owner.get())); }
    void cancelTimer(TimerId id);

    // Runs posted work and due timers once; answers seconds until the next deadline (or nothing).
    std::optional<double> runOnce();
    // Blocks until work is posted, `seconds` have passed or wake() is called.
    void waitForWork(std::optional<double> seconds);
    void wake();
    // Called (from any thread) whenever work is posted, so a host loop (SDL) can wake up.
    void setWakeHook(std::function<void()> hook);

    void run();
    void quit();

    // For tests: run until nothing is posted and no timer is due at the current time.
    void runUntilIdle();
    // For tests on a ManualClock: move time forward, running each timer at its deadline.
    void advance(double seconds);
    // For tests: process work posted from other threads until `done` holds or `realSeconds` pass.
    bool runUntil(const std::function<bool()>& done, double realSeconds = 10.0);
    std::size_t pendingTimers() const;

private:
    struct Timer {
        double due;
        TimerId id;
        std::weak_ptr<const void> owner;
        const void* ownerKey;
        bool hasOwner;
        Task task;
    };
    struct TimerOrder {
        bool operator()(const Timer& a, const Timer& b) const { return a.due != b.due ? a.due < b.due : a.id < b.id; }
    };

    bool runPosted();
    bool runOneDueTimer();
    std::optional<double> nextDeadline() const;

    std::shared_ptr<Clock> m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Task> m_posted;
    std::set<Timer, TimerOrder> m_timers;
    TimerId m_nextId = 1;
    std::thread::id m_thread;
    bool m_quit = false;
    bool m_wakeRequested = false;
    std::function<void()> m_wakeHook;
};

// A delayed call of `self`'s member function on the current environment's main loop.
// `self` is the owner: the call is dropped when it has gone, and cancel(self) drops it.
template <class T, class U> MainLoop::TimerId after(double seconds, const std::shared_ptr<T>& self, void (U::*method)())
{
    std::weak_ptr<T> weak = self;
    return MainLoop::main().after(seconds, std::weak_ptr<const void>(self), [weak, method] {
        if (auto strong = weak.lock())
            (strong.get()->*method)();
    });
}

// Main-thread-only code states it with this check; it aborts with `where` named when
// called from another thread (debug and sanitizer builds; nothing in release builds).
#ifdef NDEBUG
inline void assertMainThread(const char*) { }
#else
void assertMainThread(const char* where);
#endif

} // namespace platform
