/*
 * Checks the map view against a test environment whose position source is swapped for a fixed one.
 * Fixes reach a recording delegate on the main thread and carry their accuracy into the user
 * location. A denied authorisation reaches the error callback instead. Point and coordinate
 * conversions agree at a set zoom. Each test builds its own TestEnvironment first and asserts only
 * after runUntilIdle has drained its loop.
 */
#include "platform/mapkit/MAMapView.h"
#include "platform/positioning/FixedPositionSource.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mapkit;

namespace {

// Records what the map reports, in arrival order: every fix's coordinate and every error code.
struct RecordingDelegate : MAMapViewDelegate {
    std::vector<CLLocationCoordinate2D> fixes;
    std::vector<int> errors;
    bool onMainThread = true;
    void mapView(MAMapView&, const std::shared_ptr<MAUserLocation>& u, bool) override
    {
        // The && latches a false, so a single update off the main thread fails the check at the
        // end of the test.
        onMainThread = onMainThread && platform::MainLoop::isMainThread();
        fixes.push_back(u->coordinate());
    }
    void mapView(MAMapView&, const platform::CLError& e) override { errors.push_back(e.code); }
};

} // namespace

TEST(MAMapView, ReportsUserPositionsOnTheMainThread)
{
    testing_support::TestEnvironment t;
    auto source = std::make_shared<platform::FixedPositionSource>(platform::CLLocation(31.23, 121.47),
                                                                  platform::kCLAuthorizationStatusAuthorizedWhenInUse);
    // Installed on the environment before the map exists, so the fixes the delegate sees carry
    // this source's coordinates.
    t.env().positionSource = source;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto map = MAMapView::initWithFrame({{0, 64}, {320, 504}});
    map->setDelegate(delegate);
    map->setUserTrackingMode(MAUserTrackingModeFollow, true);
    map->setShowsUserLocation(true);
    t.loop().runUntilIdle();
    ASSERT_EQ(delegate->fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(delegate->fixes[0].latitude, 31.23);
    EXPECT_DOUBLE_EQ(map->centerCoordinate().longitude, 121.47);
    // The first location was built without an accuracy, so the user location keeps the default.
    EXPECT_EQ(map->userLocation()->horizontalAccuracy(), MAUserLocation::kDefaultAccuracy) << "none reported";
    // The fourth argument, 60, is the accuracy read back below.
    source->setPosition(platform::CLLocation(31.24, 121.48, 0, 60));
    t.loop().runUntilIdle();
    ASSERT_EQ(delegate->fixes.size(), 2u);
    EXPECT_EQ(map->userLocation()->horizontalAccuracy(), 60) << "the fix's own accuracy draws the circle";
    EXPECT_TRUE(delegate->onMainThread);
    EXPECT_TRUE(delegate->errors.empty());
}

TEST(MAMapView, DeniedLocationUseFailsWithCodeOne)
{
    testing_support::TestEnvironment t;
    t.env().positionSource = std::make_shared<platform::FixedPositionSource>(platform::CLLocation(31.23, 121.47),
                                                                             platform::kCLAuthorizationStatusDenied);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto map = MAMapView::initWithFrame({{0, 0}, {320, 504}});
    map->setDelegate(delegate);
    map->setShowsUserLocation(true);
    t.loop().runUntilIdle();
    EXPECT_TRUE(delegate->fixes.empty());
    // Exactly one error, with code 1, and no fix at all.
    EXPECT_EQ(delegate->errors, std::vector<int>{1});
}

TEST(MAMapView, MetersPerPointAndRadiusAtTheListZoom)
{
    testing_support::TestEnvironment t;
    auto map = MAMapView::initWithFrame({{0, 0}, {320, 504}});
    map->setZoomLevel(map->maxZoomLevel() - 2, true);
    map->setCenterCoordinate({31.2304, 121.4737}, false);
    // Half the screen height below the bar, in metres: about 257 m around the demo position.
    double radius = map->metersPerPointForCurrentZoomLevel() * (568 - 64) * 0.5;
    EXPECT_NEAR(radius, 257.5, 1.0);
    auto p = map->convertCoordinate(map->centerCoordinate());
    // The frame is 320 × 504, so its middle in the map's own points is (160, 252).
    EXPECT_DOUBLE_EQ(p.x, 160);
    EXPECT_DOUBLE_EQ(p.y, 252);
    // A point to coordinate to point round trip lands within 1e-6 of (200, 100).
    auto c = map->convertPoint({200, 100});
    auto back = map->convertCoordinate(c);
    EXPECT_NEAR(back.x, 200, 1e-6);
    EXPECT_NEAR(back.y, 100, 1e-6);
}
