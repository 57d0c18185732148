/*
 * Keeps one mutex over the posted queue, the timer set, the loop's thread id and the quit and wake
 * flags. Any thread adds work and then calls wake, which sets a flag, notifies the condition
 * variable and calls the host hook. The loop thread takes work through runOnce and sleeps in
 * waitForWork, and every task runs with the mutex released so it can post, schedule or cancel. The
 * test helpers drive the same pieces without run().
 */
#include "platform/foundation/MainLoop.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <vector>

namespace platform {

MainLoop::MainLoop(std::shared_ptr<Clock> clock)
    : m_clock(std::move(clock))
    , m_thread(std::this_thread::get_id())
{
}

MainLoop::~MainLoop() = default;

// Dereferences the environment's loop, so an environment with a loop must be in place.
MainLoop& MainLoop::main() { return *env().mainLoop; }

void MainLoop::adoptCurrentThread()
{
    std::lock_guard lock(m_mutex);
    m_thread = std::this_thread::get_id();
}

bool MainLoop::onLoopThread() const
{
    std::lock_guard lock(m_mutex);
    return m_thread == std::this_thread::get_id();
}

void MainLoop::setWakeHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_wakeHook = std::move(hook);
}

void MainLoop::wake()
{
    // The hook is copied under the lock and called after release, so a hook that posts or replaces
    // the hook does not block on the non-recursive mutex. The flag keeps a wake that comes before
    // waitForWork from being lost.
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        m_wakeRequested = true;
        hook = m_wakeHook;
    }
    m_cv.notify_all();
    if (hook)
        hook();
}

void MainLoop::post(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(std::move(task));
    }
    wake();
}

void MainLoop::postAndWait(const Task& task)
{
    // On the loop thread the task runs inline, because waiting for the loop from inside it would
    // never end.
    if (onLoopThread()) {
        task();
        return;
    }
    // The promise sits in a shared_ptr because std::function needs a copyable lambda. Capturing
    // `task` by reference holds only because this caller blocks until set_value.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    post([&task, done] {
        task();
        done->set_value();
    });
    finished.wait();
}

MainLoop::TimerId MainLoop::after(double seconds, std::weak_ptr<const void> owner, Task task)
{
    TimerId id;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
        const std::weak_ptr<const void> none;
        // Both comparisons are false only for an empty weak_ptr. An owner that had already died
        // still counts as an owner: its key becomes nullptr, and runOneDueTimer drops the call.
        bool hasOwner = owner.owner_before(none) || none.owner_before(owner);
        const void* key = hasOwner ? owner.lock().get() : nullptr;
        m_timers.insert(
            Timer{m_clock->now() + std::max(0.0, seconds), id, std::move(owner), key, hasOwner, std::move(task)});
    }
    wake();
    return id;
}

void MainLoop::cancel(const void* owner)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_timers, [owner](const Timer& t) { return t.hasOwner && t.ownerKey == owner; });
}

void MainLoop::cancelTimer(TimerId id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_timers, [id](const Timer& t) { return t.id == id; });
}

std::size_t MainLoop::pendingTimers() const
{
    std::lock_guard lock(m_mutex);
    return m_timers.size();
}

// Swapping takes the whole queue in one step. Work posted by these tasks lands in the fresh queue
// and runs on the next call. The result tells whether anything ran.
bool MainLoop::runPosted()
{
    std::deque<Task> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_posted);
    }
    for (auto& task : batch)
        task();
    return !batch.empty();
}

bool MainLoop::runOneDueTimer()
{
    Task task;
    {
        std::lock_guard lock(m_mutex);
        if (m_timers.empty() || m_timers.begin()->due > m_clock->now())
            return false;
        // The earliest timer is taken out of the set before its task runs. A call dropped for a
        // dead owner still returns true, so callers count it as work.
        auto node = m_timers.extract(m_timers.begin());
        Timer& timer = node.value();
        if (timer.hasOwner && timer.owner.expired())
            return true; // owner gone: drop the call
        task = std::move(timer.task);
    }
    task();
    return true;
}

std::optional<double> MainLoop::nextDeadline() const
{
    std::lock_guard lock(m_mutex);
    if (m_timers.empty())
        return std::nullopt;
    return m_timers.begin()->due;
}

std::optional<double> MainLoop::runOnce()
{
    runPosted();
    // Only timers already due when this turn started, so a zero-delay timer that
    // reschedules itself cannot starve posted work.
    std::vector<TimerId> due;
    {
        std::lock_guard lock(m_mutex);
        double now = m_clock->now();
        // The set is ordered by deadline, so the first timer not yet due ends the scan. With
        // timers at 3, 5 and 9 and now at 5, two are counted.
        for (const auto& t : m_timers) {
            if (t.due > now)
                break;
            due.push_back(t.id);
        }
    }
    // Only the count matters: each call runs whatever timer is earliest and due at that moment,
    // and the count bounds how many run this turn.
    for (std::size_t i = 0; i < due.size(); ++i)
        runOneDueTimer();
    runPosted();
    auto next = nextDeadline();
    {
        std::lock_guard lock(m_mutex);
        // Work still queued answers 0, so the caller does not block.
        if (!m_posted.empty())
            return 0.0;
    }
    if (!next)
        return std::nullopt;
    // A deadline passed during this turn gives 0 rather than a negative wait.
    return std::max(0.0, *next - m_clock->now());
}

void MainLoop::waitForWork(std::optional<double> seconds)
{
    std::unique_lock lock(m_mutex);
    // The predicate absorbs spurious wakeups. wait_for also returns on timeout with the predicate
    // false. Clearing the flag afterwards lets one wake release one wait.
    auto ready = [this] { return m_wakeRequested || !m_posted.empty() || m_quit; };
    if (seconds)
        m_cv.wait_for(lock, std::chrono::duration<double>(*seconds), ready);
    else
        m_cv.wait(lock, ready);
    m_wakeRequested = false;
}

void MainLoop::run()
{
    {
        std::lock_guard lock(m_mutex);
        // Resetting quit means a quit() made before run() does not stop it. The calling thread
        // becomes the loop thread.
        m_quit = false;
        m_thread = std::this_thread::get_id();
    }
    while (true) {
        auto wait = runOnce();
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                return;
        }
        waitForWork(wait);
    }
}

// Only the condition variable is notified here, not the wake hook.
void MainLoop::quit()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
}

void MainLoop::runUntilIdle()
{
    // The cap of 100000 turns ends a task that keeps reposting itself. Each turn runs all posted
    // work and at most one timer.
    for (int guard = 0; guard < 100000; ++guard) {
        bool worked = runPosted();
        worked = runOneDueTimer() || worked;
        if (!worked)
            return;
    }
}

void MainLoop::advance(double seconds)
{
    // With a ManualClock, time jumps to each deadline in turn. For example, at now 10, advance(5)
    // with timers at 12 and 14 sets the clock to 12 and runs, then 14, then 15. With another
    // clock, only timers the clock has already reached run.
    auto* manual = dynamic_cast<ManualClock*>(m_clock.get());
    double target = m_clock->now() + seconds;
    runUntilIdle();
    while (true) {
        auto next = nextDeadline();
        if (!next || *next > target)
            break;
        if (manual && *next > manual->now())
            manual->set(*next);
        runUntilIdle();
    }
    if (manual && manual->now() < target)
        manual->set(target);
    runUntilIdle();
}

bool MainLoop::runUntil(const std::function<bool()>& done, double realSeconds)
{
    // Uses real time from steady_clock, apart from the loop's Clock, so the limit still holds on a
    // ManualClock.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (true) {
        runUntilIdle();
        if (done())
            return true;
        auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        // Waits at most 50 ms, so `done` is checked again even when nothing wakes the loop.
        waitForWork(std::min(left, 0.05));
    }
}

#ifndef NDEBUG
void assertMainThread(const char* where)
{
    if (MainLoop::isMainThread())
        return;
    std::fprintf(stderr, "%s: called off the main thread\n", where);
    std::abort();
}
#endif

} // namespace platform
