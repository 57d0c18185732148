/*
 * Exercises the main loop of a TestEnvironment. after() schedules a call at a deadline on a
 * virtual clock, and advance() moves that clock and runs each call as it falls due. cancel() and
 * the death of an owner drop calls. post, postAndWait and runUntil carry work from other threads
 * onto the loop thread. Each test builds its own TestEnvironment, so its loop and clock start
 * fresh at zero.
 */
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Dispatch.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using testing_support::TestEnvironment;

TEST(MainLoop, DelayedCallFiresOnceAndNeverEarly)
{
    TestEnvironment t;
    int fired = 0;
    t.loop().after(1.5, [&] { ++fired; });
    // 1.49 of 1.5 seconds have passed, so the call is not yet due; the next 0.01 lands exactly on
    // the deadline, which counts as due.
    t.loop().advance(1.49);
    EXPECT_EQ(fired, 0);
    t.loop().advance(0.01);
    EXPECT_EQ(fired, 1);
    // A much larger advance shows that the call is dropped after it runs, not repeated.
    t.loop().advance(10);
    EXPECT_EQ(fired, 1);
}

TEST(MainLoop, EqualDeadlinesRunInScheduleOrderAndEarlierFirst)
{
    TestEnvironment t;
    std::string order;
    t.loop().after(2, [&] { order += "c"; });
    t.loop().after(1, [&] { order += "a"; });
    t.loop().after(1, [&] { order += "b"; });
    // Both deadline-1 calls run before the deadline-2 call, though "c" was scheduled first;
    // between equal deadlines, scheduling order decides, giving "abc".
    t.loop().advance(5);
    EXPECT_EQ(order, "abc");
}

TEST(MainLoop, TimerSeesClockAtItsDeadline)
{
    TestEnvironment t;
    double seen = -1;
    // The clock is read from inside the call and must be 3, not the advance target of 10, so
    // advance steps the clock to each deadline before running what is due there.
    t.loop().after(3, [&] { seen = t.clock().now(); });
    t.loop().advance(10);
    EXPECT_DOUBLE_EQ(seen, 3.0);
    EXPECT_DOUBLE_EQ(t.clock().now(), 10.0);
}

TEST(MainLoop, CancelDropsEveryCallOfThatOwnerOnly)
{
    TestEnvironment t;
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    int fromA = 0, fromB = 0;
    t.loop().after(1, a, [&] { ++fromA; });
    t.loop().after(2, a, [&] { ++fromA; });
    t.loop().after(1, b, [&] { ++fromB; });
    // cancel matches on the owner pointer: both of a's calls go, while b's call at the same
    // deadline of 1 still runs.
    t.loop().cancel(a);
    t.loop().advance(3);
    EXPECT_EQ(fromA, 0);
    EXPECT_EQ(fromB, 1);
}

TEST(MainLoop, CallOfADeadOwnerIsDropped)
{
    TestEnvironment t;
    auto owner = std::make_shared<int>(1);
    int fired = 0;
    t.loop().after(1, owner, [&] { ++fired; });
    // The loop does not keep the owner alive; once its last shared_ptr is gone, the call is
    // skipped.
    owner.reset();
    t.loop().advance(2);
    EXPECT_EQ(fired, 0);
}

TEST(MainLoop, TimerScheduledByTimerRunsLaterInTheSameAdvance)
{
    TestEnvironment t;
    std::vector<double> at;
    t.loop().after(1, [&] {
        at.push_back(t.clock().now());
        // The inner call gets the deadline 1 + 1 = 2, still inside the advance to 5, so it runs in
        // the same advance and sees the clock at 2.
        t.loop().after(1, [&] { at.push_back(t.clock().now()); });
    });
    t.loop().advance(5);
    EXPECT_EQ(at, (std::vector<double>{1.0, 2.0}));
}

TEST(MainLoop, PostAndWaitFromBackgroundRunsOnMainThreadAndBlocks)
{
    TestEnvironment t;
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        // The worker stays blocked until the closure has run; returned is only set afterwards, so
        // runUntil turning the loop on this thread is what releases the worker.
        t.loop().postAndWait([&] { ranOnMain = t.loop().onLoopThread(); });
        returned = true;
    });
    ASSERT_TRUE(t.loop().runUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(MainLoop, PostAndWaitOnMainThreadRunsInline)
{
    TestEnvironment t;
    bool ran = false;
    // On the loop thread the closure has run before postAndWait returns, with no loop turn in
    // between.
    t.loop().postAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(MainLoop, PostedWorkMayPostMoreWork)
{
    TestEnvironment t;
    std::string order;
    t.loop().post([&] {
        order += "1";
        // The nested post is queued rather than run inline, so "2" comes before "3"; runUntilIdle
        // keeps going until that newly posted work has run as well.
        t.loop().post([&] { order += "3"; });
        order += "2";
    });
    t.loop().runUntilIdle();
    EXPECT_EQ(order, "123");
}

TEST(MainLoop, BackgroundQueueReachesMainThread)
{
    TestEnvironment t;
    std::atomic<int> done{0};
    for (int i = 0; i < 8; ++i)
        platform::dispatchDefault([&] { t.loop().post([&] { ++done; }); });
    EXPECT_TRUE(t.loop().runUntil([&] { return done.load() == 8; }));
}
