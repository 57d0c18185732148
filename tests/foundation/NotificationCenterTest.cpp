/*
 * Tests the shared NSNotificationCenter. Observers are keyed by an owner pointer together with a
 * notification name. A post calls the matching observers synchronously on the posting thread.
 * Removing an owner drops it from every name, and a removal made inside a post affects the
 * observers still waiting to be called.
 */
#include "platform/foundation/NSNotificationCenter.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using platform::NSNotification;
using platform::NSNotificationCenter;

TEST(NotificationCenter, DeliversByNameOnThePostingThread)
{
    testing_support::TestEnvironment t;
    auto& nc = NSNotificationCenter::defaultCenter();
    int a = 0, b = 0;
    std::thread::id seenOn;
    // Only the addresses of key1 and key2 matter: they identify observers and are never read.
    int key1, key2;
    nc.addObserver(&key1, "A", [&](const NSNotification& n) {
        ++a;
        seenOn = std::this_thread::get_id();
        EXPECT_EQ(n.userInfo["x"], 1);
    });
    nc.addObserver(&key2, "B", [&](const NSNotification&) { ++b; });
    // The post happens on another thread, and join waits for it to finish, so a and seenOn are
    // read only after delivery; seenOn matching posterId shows there was no hop to the main loop.
    std::thread poster([&] { nc.postNotificationName("A", nullptr, {{"x", 1}}); });
    auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(seenOn, posterId);
}

TEST(NotificationCenter, RemovingAnObserverRemovesItFromEverything)
{
    testing_support::TestEnvironment t;
    auto& nc = NSNotificationCenter::defaultCenter();
    int key, other;
    int calls = 0;
    nc.addObserver(&key, "A", [&](const NSNotification&) { ++calls; });
    nc.addObserver(&key, "B", [&](const NSNotification&) { ++calls; });
    nc.addObserver(&other, "A", [&](const NSNotification&) { ++calls; });
    // key had observers for both "A" and "B"; the one call left comes from other's "A" observer.
    nc.removeObserver(&key);
    nc.postNotificationName("A");
    nc.postNotificationName("B");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObserverRemovedDuringPostIsNotCalled)
{
    testing_support::TestEnvironment t;
    auto& nc = NSNotificationCenter::defaultCenter();
    int first, second;
    int secondCalls = 0;
    // This observer is registered first and removes second in the middle of the post; secondCalls
    // staying 0 shows that each observer is checked for registration just before it is called.
    nc.addObserver(&first, "A", [&](const NSNotification&) { nc.removeObserver(&second); });
    nc.addObserver(&second, "A", [&](const NSNotification&) { ++secondCalls; });
    nc.postNotificationName("A");
    EXPECT_EQ(secondCalls, 0);
}
