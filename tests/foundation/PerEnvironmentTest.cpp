/*
 * Tests PerEnvironment<T>::get, which hands out one shared instance per type within the current
 * environment. The instance is made on first use, either by a given maker or by default
 * construction. A renewed or newer TestEnvironment gets a fresh instance. Makers may ask for
 * another type, and threads racing on first use must end up sharing a single made instance.
 */
#include "platform/foundation/PerEnvironment.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Counts constructions across all tests; the tests themselves compare pointers rather than this
// count.
struct Counted {
    static inline std::atomic<int> made{0};
    Counted() { ++made; }
};

struct Other { };

TEST(PerEnvironment, OneInstancePerEnvironmentAndAFreshOneInAFreshEnvironment)
{
    testing_support::TestEnvironment t;
    auto first = platform::PerEnvironment<Counted>::get();
    EXPECT_EQ(platform::PerEnvironment<Counted>::get(), first);
    // The two shared_ptrs have different element types, so both are cast to void* before their
    // addresses are compared.
    EXPECT_NE(static_cast<void*>(platform::PerEnvironment<Other>::get().get()), static_cast<void*>(first.get()))
        << "each type has its own slot";

    // renew replaces the environment held by t, so the next get makes a new Counted.
    t.renew();
    auto second = platform::PerEnvironment<Counted>::get();
    EXPECT_NE(second, first);
    EXPECT_EQ(platform::PerEnvironment<Counted>::get(), second);

    testing_support::TestEnvironment another;
    // While another is alive, get answers for it rather than for t, so yet another instance is
    // made.
    EXPECT_NE(platform::PerEnvironment<Counted>::get(), second);
}

TEST(PerEnvironment, MakingOneMayAskForAnother)
{
    testing_support::TestEnvironment t;
    auto outer = platform::PerEnvironment<Counted>::get([] {
        // The test passes only if this nested get for a different type returns while the outer
        // maker is still running.
        platform::PerEnvironment<Other>::get();
        return std::make_shared<Counted>();
    });
    EXPECT_TRUE(outer);
}

TEST(PerEnvironment, ConcurrentFirstUseMakesOne)
{
    for (int round = 0; round < 50; ++round) {
        testing_support::TestEnvironment t;
        std::atomic<int> makes{0};
        std::atomic<bool> go{false};
        auto make = [&] {
            ++makes;
            std::this_thread::yield(); // widen the window a second maker would need
            return std::make_shared<Counted>();
        };
        std::shared_ptr<Counted> a, b;
        std::thread one([&] {
            // Both threads spin until go is set, so their first calls to get start as close
            // together as possible.
            while (!go) { }
            a = platform::PerEnvironment<Counted>::get(make);
        });
        std::thread two([&] {
            while (!go) { }
            b = platform::PerEnvironment<Counted>::get(make);
        });
        go = true;
        one.join();
        two.join();
        // Fifty rounds give the race many chances; a single maker call and equal pointers show
        // that the losing thread received the winner's instance.
        ASSERT_EQ(makes, 1) << "round " << round;
        ASSERT_TRUE(a);
        ASSERT_EQ(a, b);
    }
}

} // namespace
