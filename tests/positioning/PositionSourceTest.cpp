/*
 * Exercises the location manager against two position sources: a fixed one whose position,
 * authorisation and services switch the test sets directly, and a replay that plays timed fixes
 * parsed from text. Each test builds a test environment and wraps a source in a Client, whose
 * Recorder turns every delegate callback into a line of text. The test then drives the
 * environment's loop and compares the recorded lines. Deliveries appear only once the loop runs,
 * and replay timing follows the loop's manual clock through advance(). The last tests cover the
 * environment's default source and geodesic distance.
 */
#include "platform/positioning/CLLocationManager.h"
#include "platform/positioning/FixedPositionSource.h"
#include "platform/positioning/ReplayPositionSource.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Records what a manager's delegate hears, as text.
class Recorder final : public CLLocationManagerDelegate {
public:
    // One entry per callback, in arrival order, so a test can compare the whole sequence at once.
    std::vector<std::string> events;
    void locationManager(CLLocationManager&, CLAuthorizationStatus s) override
    {
        // The status is printed as its integer value, so expectations such as "auth 4" hold raw
        // enumerator numbers.
        events.push_back("auth " + std::to_string(s));
    }
    void locationManager(CLLocationManager&, const CLLocation& fix, const std::optional<CLLocation>& old) override
    {
        // Four decimals make coordinates comparable as text; whether an earlier fix was passed
        // shows as "previous" or "none".
        char text[96];
        std::snprintf(text, sizeof text, "fix %.4f %.4f from %s", fix.latitude(), fix.longitude(),
                      old ? "previous" : "none");
        events.push_back(text);
    }
    void locationManager(CLLocationManager&, const CLError& e) override
    {
        events.push_back("fail " + std::to_string(e.code));
    }
};

// Holds the recorder by shared pointer next to the manager, so the delegate lives as long as the
// Client.
struct Client {
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<CLLocationManager> manager;
    explicit Client(std::shared_ptr<PositionSource> source)
        : manager(CLLocationManager::create(std::move(source)))
    {
        manager->setDelegate(recorder);
    }
};

TEST(PositionSourceTest, FixedSourceDeliversOnTheMainLoopOnlyWhenAuthorised)
{
    testing_support::TestEnvironment t;
    auto source = std::make_shared<FixedPositionSource>();
    Client c(source);
    c.manager->startUpdatingLocation();
    t.loop().runUntilIdle();
    // Starting while authorisation is undetermined records nothing, not even a failure.
    EXPECT_TRUE(c.recorder->events.empty()); // not yet determined: no fixes

    c.manager->requestWhenInUseAuthorization();
    EXPECT_TRUE(c.recorder->events.empty()); // delivered on the loop, not inline
    t.loop().runUntilIdle();
    // The request is answered through the loop: first the new status, then the default position,
    // which has no earlier fix.
    EXPECT_EQ(c.recorder->events, (std::vector<std::string>{"auth 4", "fix 31.2304 121.4737 from none"}));

    source->setPosition(CLLocation(31.0, 121.0));
    t.loop().runUntilIdle();
    // A changed position reaches the running manager as a new fix, with the first one as its
    // predecessor.
    EXPECT_EQ(c.recorder->events.back(), "fix 31.0000 121.0000 from previous");
    c.manager->stopUpdatingLocation();
    source->setPosition(CLLocation(30.0, 120.0));
    t.loop().runUntilIdle();
    // Two fixes and one authorisation event: the position set after stopping was never delivered,
    // and stopping left the source with no subscribers.
    EXPECT_EQ(c.recorder->events.size(), 3u);
    EXPECT_EQ(source->subscriberCount(), 0u);
}

TEST(PositionSourceTest, DeniedPositioningFailsAtStartAndRequestsChangeNothing)
{
    testing_support::TestEnvironment t;
    auto source = std::make_shared<FixedPositionSource>(CLLocation(1, 2), kCLAuthorizationStatusDenied);
    Client c(source);
    c.manager->requestWhenInUseAuthorization();
    c.manager->startUpdatingLocation();
    t.loop().runUntilIdle();
    // A denied source ignores the request and answers the start with a single failure of code 1
    // and no authorisation event.
    EXPECT_EQ(c.recorder->events, (std::vector<std::string>{"fail 1"}));
    EXPECT_EQ(source->authorizationStatus(), kCLAuthorizationStatusDenied);

    auto undecided = std::make_shared<FixedPositionSource>();
    // An undetermined source takes the configured answer at once on request, without the loop
    // running.
    undecided->setAnswerToRequest(kCLAuthorizationStatusDenied);
    undecided->requestWhenInUseAuthorization();
    EXPECT_EQ(undecided->authorizationStatus(), kCLAuthorizationStatusDenied);
}

TEST(PositionSourceTest, WithLocationServicesOffNothingIsDeliveredWhateverTheAuthorisation)
{
    testing_support::TestEnvironment t;
    auto source = std::make_shared<FixedPositionSource>(CLLocation(1, 2), kCLAuthorizationStatusAuthorizedWhenInUse);
    // The class-level queries read the environment's source, so it is installed there before they
    // are asked.
    t.env().positionSource = source;
    EXPECT_TRUE(CLLocationManager::locationServicesEnabled());
    source->setLocationServicesEnabled(false);
    EXPECT_FALSE(CLLocationManager::locationServicesEnabled());
    EXPECT_EQ(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusAuthorizedWhenInUse);
    Client c(source);
    c.manager->startUpdatingLocation();
    t.loop().runUntilIdle();
    // Authorisation alone is not enough: with services off the start fails with code 1.
    EXPECT_EQ(c.recorder->events, (std::vector<std::string>{"fail 1"}));

    source->setLocationServicesEnabled(true);
    // A new Client after re-enabling gets the fix with no authorisation event, since the status
    // was already authorised.
    Client later(source);
    later.manager->startUpdatingLocation();
    t.loop().runUntilIdle();
    EXPECT_EQ(later.recorder->events, (std::vector<std::string>{"fix 1.0000 2.0000 from none"}));
}

TEST(PositionSourceTest, ReplayRunsItsTimedFixesWithTheManualClock)
{
    testing_support::TestEnvironment t;
    // The comment and the blank line are skipped, leaving three entries; the second carries an
    // altitude of 12, the third is a failure at 4 s.
    auto entries = ReplayPositionSource::parse("# walk\n0 31.2304 121.4737\n\n2.5 31.2310 121.4740 12\n4 fail\n");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_DOUBLE_EQ((*entries)[1].fix->altitude(), 12.0);
    auto source = std::make_shared<ReplayPositionSource>(*entries, kCLAuthorizationStatusAuthorizedAlways);
    Client c(source);
    c.manager->startUpdatingLocation();
    t.loop().advance(0);
    EXPECT_EQ(c.recorder->events, (std::vector<std::string>{"fix 31.2304 121.4737 from none"}));
    // The clock now stands at 2.4 s, just short of the second entry at 2.5 s; the next 0.1 s
    // reaches it.
    t.loop().advance(2.4);
    EXPECT_EQ(c.recorder->events.size(), 1u);
    t.loop().advance(0.1);
    EXPECT_EQ(c.recorder->events.back(), "fix 31.2310 121.4740 from previous");
    t.loop().advance(1.5);
    // At 4 s the failure entry arrives, reported with code 0.
    EXPECT_EQ(c.recorder->events.back(), "fail 0");
    // The failure leaves the last delivered fix in place.
    ASSERT_TRUE(source->lastFix());
    EXPECT_DOUBLE_EQ(source->lastFix()->latitude(), 31.2310);

    // Stopping early cancels what is left.
    auto again = std::make_shared<ReplayPositionSource>(*entries, kCLAuthorizationStatusAuthorizedAlways);
    Client d(again);
    d.manager->startUpdatingLocation();
    // One second in, only the time-zero fix has been delivered; stopping must also drop the timers
    // for 2.5 s and 4 s.
    t.loop().advance(1);
    d.manager->stopUpdatingLocation();
    t.loop().advance(10);
    EXPECT_EQ(d.recorder->events.size(), 1u);
    EXPECT_EQ(t.loop().pendingTimers(), 0u);
}

TEST(PositionSourceTest, ReplayFilesWithBadLinesAreRefused)
{
    // Each text breaks one rule: a non-numeric time, a latitude over 90, too few fields, a
    // negative time, too many fields, words after fail, a non-numeric longitude.
    for (const char* text : {"x 1 2", "1 95 2", "1 2", "-1 1 2", "1 1 2 3 4", "1 fail now", "1 1 abc"})
        EXPECT_FALSE(ReplayPositionSource::parse(text)) << text;
    testing_support::TempDir dir;
    EXPECT_EQ(ReplayPositionSource::fromFile(dir.path() / "missing.txt"), nullptr);
    std::ofstream(dir.path() / "fixes.txt") << "0 10 20\n";
    EXPECT_NE(ReplayPositionSource::fromFile(dir.path() / "fixes.txt"), nullptr);
}

TEST(PositionSourceTest, EnvironmentGetsTheDemoPositionWhenNoSourceWasInstalled)
{
    testing_support::TestEnvironment t;
    auto source = currentPositionSource();
    ASSERT_TRUE(source);
    // Asked twice, the environment returns the same source, so it is created once and kept.
    EXPECT_EQ(currentPositionSource(), source);
    auto fixed = std::dynamic_pointer_cast<FixedPositionSource>(source);
    ASSERT_TRUE(fixed);
    EXPECT_DOUBLE_EQ(fixed->position().latitude(), 31.2304);
    EXPECT_DOUBLE_EQ(fixed->position().longitude(), 121.4737);
}

TEST(CLLocationTest, GeodesicDistancesOnWGS84)
{
    // One degree of latitude at the equator is 110574.4 m on WGS-84, at 45 degrees 111131.7 m.
    EXPECT_NEAR(CLLocation(0, 0).distanceFromLocation(CLLocation(1, 0)), 110574.4, 0.5);
    // The tolerances of 0.5 m and 1 m allow for the rounding of the reference values.
    EXPECT_NEAR(CLLocation(44.5, 10).distanceFromLocation(CLLocation(45.5, 10)), 111131.7, 1.0);
    // Identical points must give exactly zero, not merely a small distance.
    EXPECT_DOUBLE_EQ(CLLocation(31.2304, 121.4737).distanceFromLocation(CLLocation(31.2304, 121.4737)), 0.0);
}

} // namespace
