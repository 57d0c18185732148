/*
 * Tests LDWifiLocationManager, the shared helper that takes fixes from the environment's position
 * source and reports one result to its protocol object. The fixture installs a ScriptedSource and
 * an Outcomes recorder, delivers fixes by hand and runs the loop until idle after each one, so
 * handling is finished before the checks. The tests pin down which fixes are stored and which are
 * reported, and when positioning stops and leaves the source. They also cover the 30-second
 * timeout, geodesic distances, and values written and read across threads.
 */
#include "location/LDWifiLocationManager.h"

#include "platform/positioning/FixedPositionSource.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using platform::CLLocation;

namespace {

// Records each callback as text, so whole sequences compare exactly; fixed decimal places make the
// doubles compare as strings.
class Outcomes final : public LDWifiLocationManagerProtocol {
public:
    std::vector<std::string> seen;
    void wflocationManagerGetLocationSucceed(double lat, double lng, double alt) override
    {
        char text[96];
        // snprintf truncates rather than overruns, keeping the record within the 96-byte buffer.
        std::snprintf(text, sizeof text, "ok %.6f %.6f %.1f", lat, lng, alt);
        seen.push_back(text);
    }
    void wflocationManagerGetLocationFailed() override { seen.push_back("failed"); }
};

// Says nothing until the test hands it a fix.
class ScriptedSource final : public platform::PositionSource {
public:
    // Starts authorised for use while in use; the base class's deliver and fail are made public so
    // tests can push fixes and errors.
    ScriptedSource()
        : PositionSource(platform::kCLAuthorizationStatusAuthorizedWhenInUse)
    {
    }
    using PositionSource::deliver;
    using PositionSource::fail;
};

class LocationManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.env().positionSource = source;
        manager = LDWifiLocationManager::sharedHelper();
        manager->setProtocol(outcomes);
    }
    // A fresh environment, and with it a fresh store.
    void startOver()
    {
        // renew drops the old environment and the values it stored, so SetUp fetches and wires a
        // new manager.
        t.renew();
        SetUp();
    }

    // Starts positioning and delivers the given fixes one by one.
    void locate(std::initializer_list<CLLocation> fixes)
    {
        manager->requestAuthetion();
        manager->startLocation();
        // Runs the loop so the start takes effect before any fix arrives.
        t.loop().runUntilIdle();
        for (const auto& fix : fixes)
            deliver(fix);
    }
    void deliver(const CLLocation& fix)
    {
        source->deliver(fix);
        // The fix is handled on the loop, so the loop runs until idle before the test looks at the
        // results.
        t.loop().runUntilIdle();
    }

    testing_support::TestEnvironment t;
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    std::shared_ptr<LDWifiLocationManager> manager;
    std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
};

TEST_F(LocationManagerTest, DistancesAreGeodesicSymmetricAndZeroForOnePoint)
{
    double oneDegree = LDWifiLocationManager::distanceBetweenTwoLocationOtherLat(30.0, 121.0, 31.0, 121.0);
    EXPECT_NEAR(oneDegree, 110900, 300); // about 111 km
    EXPECT_DOUBLE_EQ(LDWifiLocationManager::distanceBetweenTwoLocationOtherLat(31.0, 121.0, 30.0, 121.0), oneDegree);
    // The same point gives exactly zero.
    EXPECT_DOUBLE_EQ(LDWifiLocationManager::distanceBetweenTwoLocationOtherLat(31.2304, 121.4737, 31.2304, 121.4737),
                     0.0);
    // People's Square to the Bund, about 1.6 km east-northeast.
    double bund = LDWifiLocationManager::distanceBetweenTwoLocationOtherLat(31.2304, 121.4737, 31.2400, 121.4900);
    EXPECT_NEAR(bund, 1885, 20);

    manager->setUser_latitude(31.0);
    manager->setUser_longitude(121.0);
    // The stored user position serves as the other end, so the result equals the one-degree
    // distance above.
    EXPECT_DOUBLE_EQ(manager->distanceBetweenTagetAndUserLocation(30.0, 121.0), oneDegree);
}

TEST_F(LocationManagerTest, StoresPositionsAndRadiusWithoutTearingAcrossThreads)
{
    // setCurrentLocation also sets the map centre: the centre longitude reads back 121.4737 though
    // only the centre latitude was set directly.
    manager->setCurrentLocation(31.2304, 121.4737, 0);
    manager->setMapRadious(1500);
    manager->setMapcenter_latitude(1);
    EXPECT_DOUBLE_EQ(manager->getLatitude(), 31.2304);
    EXPECT_DOUBLE_EQ(manager->mapcenter_longitude(), 121.4737);
    EXPECT_DOUBLE_EQ(manager->mapRadious(), 1500);

    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            double r = manager->mapRadious();
            // The reader only ever sees one of the two values written, never a torn mixture.
            EXPECT_TRUE(r == 1500 || r == 3000);
        }
    });
    for (int i = 0; i < 2000; ++i)
        manager->setMapRadious(i % 2 ? 1500 : 3000);
    stop = true;
    reader.join();
}

TEST_F(LocationManagerTest, AFarFirstFixIsKeptButNotReportedAndACloseSecondIsReported)
{
    locate({});
    EXPECT_TRUE(manager->isLocating());
    // Compared with the previous fix, which starts at 0,0, this one is far away: it is stored but
    // not reported.
    deliver(CLLocation(31.2304, 121.4737, 5));
    EXPECT_TRUE(outcomes->seen.empty());
    EXPECT_DOUBLE_EQ(manager->getLatitude(), 31.2304);
    EXPECT_DOUBLE_EQ(manager->getAltitude(), 5);
    // About half a metre from the stored fix, so it is reported; the report carries this second
    // fix, while the stored position keeps the first.
    deliver(CLLocation(31.230404, 121.473704, 6));
    EXPECT_EQ(outcomes->seen, (std::vector<std::string>{"ok 31.230404 121.473704 6.0"}));
    // The search position keeps the provisional fix; positioning has stopped.
    EXPECT_DOUBLE_EQ(manager->getLatitude(), 31.2304);
    EXPECT_FALSE(manager->isLocating());
    // Stopping resets updateCount to 0 and leaves the source with no subscriber.
    EXPECT_EQ(manager->updateCount(), 0);
    EXPECT_EQ(source->subscriberCount(), 0u);
    // Past the 30-second timeout nothing more is reported, so stopping also ended the timeout.
    t.loop().advance(31);
    EXPECT_EQ(outcomes->seen.size(), 1u);
}

TEST_F(LocationManagerTest, AThirdFixIsAlwaysReported)
{
    // The two fixes are about 11 km apart, so neither is reported; the second replaces the stored
    // position.
    locate({CLLocation(31.0, 121.0), CLLocation(31.1, 121.1)});
    EXPECT_TRUE(outcomes->seen.empty());
    EXPECT_DOUBLE_EQ(manager->getLatitude(), 31.1);
    // The third fix is just as far from the second, yet it is reported, so after two fixes
    // distance no longer decides.
    deliver(CLLocation(31.2, 121.2));
    EXPECT_EQ(outcomes->seen, (std::vector<std::string>{"ok 31.200000 121.200000 0.0"}));
}

TEST_F(LocationManagerTest, FixesOnTheZeroLinesAreNotStored)
{
    // Latitude 0 with a longitude: neither stored nor reported.
    locate({CLLocation(0, 121.0)});
    EXPECT_TRUE(outcomes->seen.empty());
    // Longitude stays 0, so a latitude of 0 throws away the whole fix.
    EXPECT_DOUBLE_EQ(manager->getLongitude(), 0);
    startOver();

    // Exactly 0, 0 equals the missing previous fix: reported at once.
    source = std::make_shared<ScriptedSource>();
    // startOver leaves the old source in the environment, so a new source is installed before
    // locating.
    t.env().positionSource = source;
    // 0,0 is no distance from the starting previous fix, so it is reported at once.
    locate({CLLocation(0, 0)});
    EXPECT_EQ(outcomes->seen, (std::vector<std::string>{"ok 0.000000 0.000000 0.0"}));
}

TEST_F(LocationManagerTest, TimeoutReportsTheProvisionalFixOrFailure)
{
    manager->setCurrentLocation(5, 5, 1); // startLocation zeroes latitude and longitude
    locate({});
    // 29.9 seconds is still short of the deadline.
    t.loop().advance(29.9);
    EXPECT_TRUE(outcomes->seen.empty());
    t.loop().advance(0.1);
    // With no fix kept, the timeout at 30 seconds reports failure and positioning stops.
    EXPECT_EQ(outcomes->seen, (std::vector<std::string>{"failed"}));
    EXPECT_FALSE(manager->isLocating());

    locate({CLLocation(31.0, 121.0)});
    t.loop().advance(30);
    // With a provisional fix kept, the timeout reports that fix instead of failing, and leaves the
    // source.
    EXPECT_EQ(outcomes->seen.back(), "ok 31.000000 121.000000 0.0");
    EXPECT_EQ(source->subscriberCount(), 0u);
}

TEST_F(LocationManagerTest, FailureStopsPositioningWithoutAReport)
{
    locate({CLLocation(31.0, 121.0)});
    // An error from the source stops positioning, and the provisional fix is never reported, even
    // after the timeout.
    source->fail(platform::CLError{});
    t.loop().runUntilIdle();
    EXPECT_FALSE(manager->isLocating());
    EXPECT_EQ(manager->updateCount(), 0);
    t.loop().advance(60);
    EXPECT_TRUE(outcomes->seen.empty());
}

TEST_F(LocationManagerTest, RequestingAuthorisationAsksOnlyOnNewerSystems)
{
    auto undecided = std::make_shared<platform::FixedPositionSource>();
    t.env().positionSource = undecided;
    // At version 7.1 the request leaves the status undetermined; at 8.1 the source is asked and
    // becomes authorised for use while in use.
    t.env().profile.systemVersion = "7.1";
    manager->requestAuthetion();
    t.loop().runUntilIdle();
    EXPECT_EQ(undecided->authorizationStatus(), platform::kCLAuthorizationStatusNotDetermined);
    // startOver renews the environment and its profile, so the source and the version are set
    // again afterwards.
    startOver();
    t.env().positionSource = undecided;
    t.env().profile.systemVersion = "8.1";
    manager->requestAuthetion();
    t.loop().runUntilIdle();
    EXPECT_EQ(undecided->authorizationStatus(), platform::kCLAuthorizationStatusAuthorizedWhenInUse);
}

} // namespace
