/*
 * Tests the Reachability monitor against a probe held by the test environment. A table fixes how
 * probe flags and the WWAN switch map to reachability and NetworkStatus. Further cases check that
 * monitors built by host name read whatever probe the environment holds, and that the notifier
 * posts changes on the main loop. FakeProbe lets a test change flags from its own thread and wakes
 * a waiting notifier at once through a condition variable. A last case checks the Linux probe
 * against loopback, an unresolvable name and an empty name.
 */
#include "radio/Reachability.h"

#include "platform/foundation/LinuxReachabilityProbe.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace {

// Flags set by the test; a change wakes a waiting monitor at once.
class FakeProbe final : public platform::ReachabilityProbe {
public:
    // Returns whatever set() last stored, under the mutex because the notifier calls this from its
    // own thread; nullopt is the no-answer state.
    std::optional<std::uint32_t> flagsForHost(const std::string&) override
    {
        std::lock_guard lock(m_mutex);
        return m_flags;
    }
    // Blocks up to `seconds` until set() marks a change, then clears the mark so the change is
    // consumed by one wait; returns false on time-out.
    bool waitForNetworkChange(double seconds) override
    {
        std::unique_lock lock(m_mutex);
        // The predicate form ignores spurious wake-ups and returns true at once if a change came
        // before the wait began.
        bool changed = m_cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_changed; });
        m_changed = false;
        return changed;
    }
    void set(std::optional<std::uint32_t> flags)
    {
        {
            std::lock_guard lock(m_mutex);
            m_flags = flags;
            // Setting the mark inside the lock pairs with the predicate above, so a notify sent
            // before the waiter sleeps is not lost.
            m_changed = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::optional<std::uint32_t> m_flags;
    bool m_changed = false;
};

// Single-bit values, so the cases can combine them with |.
constexpr std::uint32_t T = 1, R = 2, C = 4, W = 262144;

TEST(ReachabilityTest, FlagRulesGiveReachabilityAndStatus)
{
    // Rows as the table asserts: R alone is WiFi; R with W is WWAN only while onWWAN is true; R
    // with both T and C is unreachable; nullopt, zero or W without R never reach.
    const struct {
        std::optional<std::uint32_t> flags;
        bool onWWAN;
        bool reachable;
        NetworkStatus status;
    } cases[] = {
        {std::nullopt, true, false, NotReachable},
        {0u, true, false, NotReachable},
        {R, true, true, ReachableViaWiFi},
        {R | W, true, true, ReachableViaWWAN},
        {R | W, false, false, NotReachable},
        {R | T, true, true, ReachableViaWiFi},
        {R | C, true, true, ReachableViaWiFi},
        {R | T | C, true, false, NotReachable},
        {W, true, false, NotReachable},
    };
    for (const auto& c : cases) {
        // The streamed value names the failing row; 999 marks the nullopt row, which has no flags.
        EXPECT_EQ(Reachability::isReachableWithFlags(c.flags, c.onWWAN), c.reachable) << c.flags.value_or(999);
        EXPECT_EQ(Reachability::statusForFlags(c.flags, c.onWWAN), c.status) << c.flags.value_or(999);
    }
}

TEST(ReachabilityTest, MonitorReadsTheEnvironmentsProbe)
{
    testing_support::TestEnvironment t;
    // An empty name gives no monitor, while any other name gives one even with no probe in the
    // environment.
    EXPECT_EQ(Reachability::reachabilityWithHostName(""), nullptr);
    auto noProbe = Reachability::reachabilityWithHostName("example.com");
    ASSERT_TRUE(noProbe);
    EXPECT_FALSE(noProbe->isReachable());
    EXPECT_FALSE(noProbe->startNotifier());

    auto probe = std::make_shared<FakeProbe>();
    t.env().reachability = probe;
    auto r = Reachability::reachabilityWithHostName("example.com");
    EXPECT_TRUE(r->reachableOnWWAN());
    // Each query reads the probe afresh, so flags set after the monitor was made still change its
    // answers.
    probe->set(R | W);
    EXPECT_TRUE(r->isReachable());
    EXPECT_EQ(r->currentReachabilityStatus(), ReachableViaWWAN);
    probe->set(std::nullopt);
    EXPECT_EQ(r->currentReachabilityStatus(), NotReachable);
}

TEST(ReachabilityTest, NotifierPostsEachChangeOnTheMainThreadWithTheMonitorAsSender)
{
    testing_support::TestEnvironment t;
    auto probe = std::make_shared<FakeProbe>();
    // Starting at R makes the change to 0 the first one posted.
    probe->set(R);
    t.env().reachability = probe;
    auto r = Reachability::reachabilityWithHostName("example.com");
    std::vector<NetworkStatus> seen;
    int observer = 0;
    t.env().notificationCenter->addObserver(&observer, Reachability::kReachabilityChangedNotification,
                                            [&](const platform::NSNotification& note) {
                                                EXPECT_TRUE(platform::MainLoop::isMainThread());
                                                EXPECT_EQ(note.object, r.get());
                                                seen.push_back(r->currentReachabilityStatus());
                                            });
    ASSERT_TRUE(r->startNotifier());
    probe->set(0u);
    ASSERT_TRUE(t.loop().runUntil([&] { return seen.size() == 1; }));
    probe->set(R | W);
    ASSERT_TRUE(t.loop().runUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<NetworkStatus>{NotReachable, ReachableViaWWAN}));
    // The notifier is stopped before the observer goes, while the captured `seen` and `r` still
    // exist.
    r->stopNotifier();
    t.env().notificationCenter->removeObserver(&observer);
}

TEST(ReachabilityTest, LinuxProbeReachesLoopbackAndRejectsUnresolvableNames)
{
    platform::LinuxReachabilityProbe probe;
    auto flags = probe.flagsForHost("127.0.0.1");
    ASSERT_TRUE(flags.has_value());
    EXPECT_TRUE(*flags & R);
    // A failed lookup gives 0 and an empty name gives nullopt, so the two states stay distinct.
    EXPECT_EQ(probe.flagsForHost("no-such-host.invalid"), 0u);
    EXPECT_EQ(probe.flagsForHost(""), std::nullopt);
}

} // namespace
