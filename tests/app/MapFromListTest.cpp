// From the list to the map: the map button opens the map with a marker per hotspot,
// and a marker's callout names the hotspot and its distance.
#include "map/LDWFMapViewController.h"
#include "platform/uikit/UITouchDriver.h"
#include "tests/app/AppHarness.h"

#include <gtest/gtest.h>

using app_testing::Harness;
using testing_support::ServiceFixture;
using namespace platform;

TEST(MapFromList, MapButtonShowsMarkersAndACallout)
{
    ServiceFixture::Options o;
    // About 100 m north and 50 m south of the demo position.
    o.hotspots = {ServiceFixture::hotspot("00:00:00:00:02:01", "Cafe-Guest", "pw1", 31.2313, 121.4737),
                  ServiceFixture::hotspot("00:00:00:00:02:02", "CMCC", "pw2", 31.22995, 121.4737)};
    Harness h(o);
    h.launch();
    ASSERT_TRUE(h.settle());
    ASSERT_EQ(h.rowNames().size(), 2u);

    ASSERT_TRUE(UITouchDriver::tap(*h.screen->tNavigationBar()->rightButton()));
    h.t.loop().advance(1);
    auto nav = h.screen->navigationController();
    auto map = std::dynamic_pointer_cast<LDWFMapViewController>(nav->topViewController());
    ASSERT_TRUE(map);
    ASSERT_TRUE(h.t.loop().runUntil([&] { return map->nearwifiList().size() == 2; }, 30));
    h.t.loop().runUntilIdle();

    auto mapView = map->mapViewForTests();
    ASSERT_EQ(mapView->annotations().size(), 2u);
    std::shared_ptr<mapkit::MAAnnotationView> cafe;
    for (auto& a : mapView->annotations())
        if (std::dynamic_pointer_cast<MyCustomAnnotation>(a)->record()->m_ssid() == "Cafe-Guest")
            cafe = mapView->viewForAnnotation(a);
    ASSERT_TRUE(cafe);
    ASSERT_TRUE(UITouchDriver::tap(*cafe));
    auto callout = map->selectCalloutView();
    ASSERT_TRUE(callout);
    EXPECT_EQ(callout->titleLabel()->text(), "Cafe-Guest");
    EXPECT_EQ(callout->distanceLabel()->text(), "100m");
    EXPECT_NE(h.delegate->window()->dumpTree().find("text=\"Cafe-Guest\""), std::string::npos);
}
