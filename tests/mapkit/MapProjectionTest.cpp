/*
 * Checks the projection helpers against fixed Web Mercator values: metres per point by latitude
 * and zoom, a coordinate's round trip through points, and which way the point axes grow.
 */
#include "platform/mapkit/MapProjection.h"

#include <gtest/gtest.h>

using namespace mapkit;

TEST(MapProjection, MetersPerPointFollowsWebMercator)
{
    EXPECT_NEAR(metersPerPoint(0, 0), 156543.03392804097, 1e-6);
    // Each level halves the zoom-0 value, so level 17 divides it by 2^17 = 131072; at latitude 60
    // the cosine, 0.5, halves it once more.
    EXPECT_NEAR(metersPerPoint(0, 17), 156543.03392804097 / 131072.0, 1e-9);
    EXPECT_NEAR(metersPerPoint(60, 10), metersPerPoint(0, 10) * 0.5, 1e-9);
}

TEST(MapProjection, PointsRoundTripAndGrowEastAndSouth)
{
    CLLocationCoordinate2D c{31.2304, 121.4737};
    auto p = pointForCoordinate(c, 17);
    auto back = coordinateForPoint(p, 17);
    EXPECT_NEAR(back.latitude, c.latitude, 1e-9);
    EXPECT_NEAR(back.longitude, c.longitude, 1e-9);
    auto east = pointForCoordinate({31.2304, 121.48}, 17);
    auto south = pointForCoordinate({31.22, 121.4737}, 17);
    EXPECT_GT(east.x, p.x);
    EXPECT_GT(south.y, p.y);
    auto origin = pointForCoordinate({0, -180}, 0);
    EXPECT_NEAR(origin.x, 0, 1e-9);
    // At zoom 0 the world is 256 points tall, so the equator lies at y = 128.
    EXPECT_NEAR(origin.y, 128, 1e-9);
}
