// The map screen headless against the service on loopback: searches, markers, the
// callout, the route hand-off, alerts and leaving.
#include "platform/uikit/UITouchDriver.h"
#include "tests/map/MapScreenHarness.h"

#include <gtest/gtest.h>

using map_testing::MapHarness;
using testing_support::ServiceFixture;
using namespace platform;

namespace {

// Both hotspots lie within about 100 m of the harness's fixed position. One name maps to a carrier
// image; the lowercase one falls back to the default image.
ServiceFixture::Options twoHotspots()
{
    ServiceFixture::Options o;
    o.hotspots = {ServiceFixture::hotspot("00:00:00:00:01:01", "CMCC-WEB", "pw1", 31.2310, 121.4740),
                  ServiceFixture::hotspot("00:00:00:00:01:02", "chinanet", "pw2", 31.2300, 121.4730)};
    return o;
}

// Unlike the optional-field helper in the HotspotMap tests, every field is set here, so a "no
// position" record is made with an empty string.
std::shared_ptr<LDWiFiRecord> record(const std::string& ssid, const std::string& lat, const std::string& lng)
{
    auto r = std::make_shared<LDWiFiRecord>();
    r->setM_ssid(ssid);
    r->setM_lat(lat);
    r->setM_lng(lng);
    return r;
}

} // namespace

TEST(MapScreen, FirstFixSearchesOnceAndMarksTheHotspots)
{
    MapHarness h(twoHotspots());
    h.open();
    // settle waits in real time until the search has ended and its answer has been handled.
    ASSERT_TRUE(h.settle());
    // The first fix triggers exactly one nearby request.
    EXPECT_EQ(h.http->nearby.load(), 1);
    EXPECT_EQ(h.screen->title(), "附近的免费WiFi");
    auto names = h.markerNames();
    // Sorted, because the order of the map's annotations is not what is being checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CMCC-WEB", "chinanet"}));
    EXPECT_EQ(h.markerView("CMCC-WEB")->image()->name(), "id_map_yd");
    EXPECT_EQ(h.markerView("chinanet")->image()->name(), "wifi_icon_locate");
    // A successful search leaves no HUD on the screen.
    EXPECT_FALSE(h.hudText());
    auto map = h.screen->mapViewForTests();
    EXPECT_DOUBLE_EQ(map->centerCoordinate().latitude, MapHarness::kLat);
    // The first fix zooms to two levels below the map's maximum.
    EXPECT_DOUBLE_EQ(map->zoomLevel(), map->maxZoomLevel() - 2);
    auto location = LDWifiLocationManager::sharedHelper();
    // The search radius is metres per point times half of the 504-point map height, the same rule
    // as HotspotMap::searchRadius.
    EXPECT_NEAR(location->mapRadious(), map->metersPerPointForCurrentZoomLevel() * (568 - 64) / 2, 1e-9);

    // Later fixes only move the user's position.
    h.source->setPosition(CLLocation(31.2320, 121.4750));
    h.t.loop().runUntilIdle();
    ASSERT_TRUE(h.settle());
    // The later fix makes no new request.
    EXPECT_EQ(h.http->nearby.load(), 1);
    EXPECT_DOUBLE_EQ(location->user_latitude(), 31.2320);
    // user_latitude follows each fix, while the search centre stays at the first one.
    EXPECT_DOUBLE_EQ(location->getLatitude(), MapHarness::kLat);
}

TEST(MapScreen, RefreshSearchesAroundTheCentreAndLeavingResetsToTheUser)
{
    MapHarness h(twoHotspots());
    h.open();
    ASSERT_TRUE(h.settle());
    auto map = h.screen->mapViewForTests();
    // Dragging the content 120 points down brings ground from the north into the middle, so the
    // centre latitude rises.
    ASSERT_TRUE(UITouchDriver::dragFromCenter(*map, 0, 120));
    auto centre = map->centerCoordinate();
    EXPECT_GT(centre.latitude, MapHarness::kLat);
    // The refresh button shows its HUD at once and searches around the map centre, not around the
    // user.
    ASSERT_TRUE(UITouchDriver::tap(*h.screen->tNavigationBar()->rightButton()));
    EXPECT_EQ(h.hudText(), "正在搜索WiFi信号...");
    auto location = LDWifiLocationManager::sharedHelper();
    EXPECT_DOUBLE_EQ(location->getLatitude(), centre.latitude);
    EXPECT_DOUBLE_EQ(location->getLongitude(), centre.longitude);
    ASSERT_TRUE(h.settle());
    // The refresh is the second nearby request.
    EXPECT_EQ(h.http->nearby.load(), 2);

    // The locate button brings the user back into the middle without a search.
    ASSERT_TRUE(UITouchDriver::tap(*h.screen->locateButton()));
    EXPECT_DOUBLE_EQ(map->centerCoordinate().latitude, MapHarness::kLat);
    EXPECT_EQ(h.http->nearby.load(), 2);

    ASSERT_TRUE(UITouchDriver::tap(*h.screen->tNavigationBar()->backButton()));
    // Advancing one second lets the pop finish.
    h.t.loop().advance(1);
    EXPECT_DOUBLE_EQ(location->getLatitude(), MapHarness::kLat);
    // Leaving resets the search centre to the user's fix.
    EXPECT_DOUBLE_EQ(location->getLongitude(), MapHarness::kLng);
    EXPECT_EQ(h.nav->topViewController(), h.below);
    // The manager no longer holds the screen as its map target.
    EXPECT_TRUE(LDFreeWifiManager::sharedInstance()->mapactionTarget().expired());
}

TEST(MapScreen, CalloutOpensClosesFollowsThePanAndRoutes)
{
    MapHarness h;
    h.open();
    ASSERT_TRUE(h.settle());
    auto a = record("Cafe", "31.2313", "121.4737"); // about 100 m north of the user
    auto b = record("Mall", "31.2300", "121.4730");
    b->setM_contactinfo("南京东路 1 号");
    // The record with an empty latitude gets no marker; the other two keep their list order.
    h.screen->requestServerMapDataSucceed({a, record("no position", "", "121"), b});
    EXPECT_EQ(h.markerNames(), (std::vector<std::string>{"Cafe", "Mall"}));

    ASSERT_TRUE(UITouchDriver::tap(*h.markerView("Cafe")));
    auto first = h.screen->selectCalloutView();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titleLabel()->text(), "Cafe");
    // 0.0009° of latitude north is just about 100 m.
    EXPECT_EQ(first->distanceLabel()->text(), "100m");
    EXPECT_EQ(first->locationText()->text(), "暂无地址信息");
    auto marker = h.markerView("Cafe");
    auto calloutFrame = [&] { return first->convertRectToView(first->bounds(), nullptr); };
    auto markerCentre = [&] {
        return marker->convertPointToView({marker->bounds().size.width / 2, marker->bounds().size.height / 2}, nullptr);
    };
    // The card's bottom (origin plus its 142-point height) sits 22 points above the marker's
    // centre.
    EXPECT_NEAR(calloutFrame().origin.y + 142 + 22, markerCentre().y, 1e-6);
    // The card is centred horizontally over the marker: origin.x + 133.5.
    EXPECT_NEAR(calloutFrame().origin.x + 267 / 2.0, markerCentre().x, 1e-6);

    // It stays above its marker while the map pans.
    ASSERT_TRUE(UITouchDriver::drag(*h.screen->mapViewForTests(), {40, 400}, 30, -50));
    EXPECT_NEAR(calloutFrame().origin.y + 142 + 22, markerCentre().y, 1e-6);
    // Panning moves the same card; no new card is made.
    EXPECT_EQ(h.screen->selectCalloutView(), first);

    // A second marker closes the first callout.
    ASSERT_TRUE(UITouchDriver::tap(*h.markerView("Mall")));
    auto second = h.screen->selectCalloutView();
    ASSERT_TRUE(second && second != first);
    EXPECT_FALSE(first->superview());
    // The closed card is removed from its superview and loses its delegate, so it can no longer
    // call the screen.
    EXPECT_FALSE(first->delegate());
    EXPECT_EQ(second->locationText()->text(), "南京东路 1 号");

    // Tapping the callout routes from the user's fix and closes it.
    ASSERT_TRUE(UITouchDriver::tap(*second));
    EXPECT_FALSE(h.screen->selectCalloutView());
    EXPECT_FALSE(second->superview());
    ASSERT_EQ(h.t.urlOpener().opened().size(), 1u);
    // The route starts at the user's fix (31.2304, 121.4737), not at the panned centre, and ends
    // at Mall.
    EXPECT_EQ(h.t.urlOpener().opened()[0],
              "https://www.openstreetmap.org/directions?engine=fossgis_osrm_car&route="
              "31.230400%2C121.473700%3B31.230000%2C121.473000");
    // The same marker can be chosen again.
    ASSERT_TRUE(UITouchDriver::tap(*h.markerView("Mall")));
    EXPECT_TRUE(h.screen->selectCalloutView());

    // An empty answer is kept as is; an empty list clears the markers and the callout.
    h.screen->requestServerMapDataEmpty();
    // requestServerMapDataEmpty leaves the existing markers in place.
    EXPECT_EQ(h.markerNames().size(), 2u);
    h.screen->requestServerMapDataSucceed({});
    EXPECT_TRUE(h.markerNames().empty());
    // An empty list also removes the open card.
    EXPECT_FALSE(h.screen->selectCalloutView());
}

TEST(MapScreen, LeavingWithACalloutOpenClosesItAndFreesTheScreen)
{
    MapHarness h;
    h.open();
    ASSERT_TRUE(h.settle());
    h.screen->requestServerMapDataSucceed({record("Cafe", "31.2313", "121.4737")});
    auto marker = h.markerView("Cafe");
    ASSERT_TRUE(UITouchDriver::tap(*marker));
    // A weak pointer lets the test check later that the card was freed.
    std::weak_ptr<WifiAnnotationCalloutView> callout = h.screen->selectCalloutView();
    ASSERT_FALSE(callout.expired());
    // Raised over the map's buttons while its callout is open, under them once it closed.
    auto map = h.screen->mapViewForTests();
    // While its card is open, the marker is the topmost subview of the map.
    EXPECT_EQ(map->subviews().back(), marker);

    std::weak_ptr<mapkit::MAAnnotationView> markerView = marker;
    std::weak_ptr<LDWFMapViewController> screen = h.screen;
    // The test's strong reference is dropped so that only the map's own references can keep the
    // view alive.
    marker.reset();
    ASSERT_TRUE(UITouchDriver::tap(*h.screen->tNavigationBar()->backButton()));
    h.t.loop().advance(1);
    EXPECT_EQ(h.nav->topViewController(), h.below);
    EXPECT_FALSE(h.screen->selectCalloutView());
    {
        auto m = markerView.lock();
        ASSERT_TRUE(m);
        EXPECT_FALSE(m->isSelected());
        EXPECT_TRUE(m->subviews().empty());
        // After leaving, the marker is deselected, has lost its card subview, and is no longer on
        // top.
        EXPECT_NE(map->subviews().back(), m);
    }
    map.reset();
    h.screen.reset();
    // Once the test releases the map and the screen, the screen, the card and the marker view all
    // expire, so none of them keeps another alive.
    EXPECT_TRUE(screen.expired());
    EXPECT_TRUE(callout.expired());
    EXPECT_TRUE(markerView.expired());
}

TEST(MapScreen, FailedSearchShowsAMessageForOneAndAHalfSeconds)
{
    MapHarness h;
    // Every request fails, including the first search.
    h.http->down = true;
    h.open();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.hudText(), "请连接网络后重试");
    h.t.loop().advance(1.4);
    EXPECT_TRUE(h.hudText());
    h.t.loop().advance(0.2);
    // The message is still shown at 1.4 s and gone by 1.6 s, so it lasts about 1.5 s.
    EXPECT_FALSE(h.hudText());
}

TEST(MapScreen, RefusedLocationShowsTheAlertForThePlatformVersion)
{
    // The major version picks the message: 5.1 gets the shorter path, 8.1 the one with the privacy
    // step.
    for (const char* version : {"5.1", "8.1"}) {
        MapHarness h({}, kCLAuthorizationStatusDenied);
        h.t.env().profile.systemVersion = version;
        h.open();
        // With access denied, no search is made.
        EXPECT_EQ(h.http->nearby.load(), 0);
        // Without a fix the locate button explains; access refused, so with the alert.
        // The refresh button then asks again (the first alert closed, as on leaving).
        ASSERT_TRUE(UITouchDriver::tap(*h.screen->locateButton()));
        ASSERT_EQ(h.screen->alerts().size(), 1u) << version;
        auto first = h.screen->alerts()[0];
        // Going to the background closes the open alert and empties the list.
        h.screen->onApplicationDidEnterBackground();
        EXPECT_TRUE(h.screen->alerts().empty());
        EXPECT_FALSE(first->isVisible());
        ASSERT_TRUE(UITouchDriver::tap(*h.screen->tNavigationBar()->rightButton()));
        ASSERT_EQ(h.screen->alerts().size(), 1u) << version;
        auto alert = h.screen->alerts()[0];
        EXPECT_EQ(alert->title(), "提示");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
        // The second alert repeats the first alert's message.
        EXPECT_EQ(alert->message(), first->message());
        EXPECT_EQ(alert->message(),
                  version[0] == '5' ? "此功能需要访问您的定位服务，请到系统设置->定位服务中开启凌渡WiFi开关。"
                                    : "此功能需要访问您的定位服务，请到系统设置->隐私->定位服务中开启凌渡WiFi开关。");
        EXPECT_EQ(h.http->nearby.load(), 0);
        // Refresh without access neither searches nor shows the searching HUD.
        EXPECT_FALSE(h.hudText());
        h.screen->onApplicationDidBecomeActive();
        EXPECT_TRUE(h.screen->alerts().empty());
        // Becoming active also closes the alert.
        EXPECT_FALSE(alert->isVisible());
    }
}

TEST(MapScreen, LocateBeforeTheFirstFixSaysSo)
{
    MapHarness h;
    // Asked and never answered: no fix arrives, yet access is not refused.
    h.source->setAuthorizationStatus(kCLAuthorizationStatusNotDetermined);
    // Both the status and the answer to the request stay undetermined, so there is no fix but
    // access is not refused either: the screen shows a HUD and no alert.
    h.source->setAnswerToRequest(kCLAuthorizationStatusNotDetermined);
    h.open();
    EXPECT_EQ(h.http->nearby.load(), 0);
    ASSERT_TRUE(UITouchDriver::tap(*h.screen->locateButton()));
    EXPECT_EQ(h.hudText(), "无法获取位置信息，请稍后再试~");
    EXPECT_TRUE(h.screen->alerts().empty());
}

TEST(MapScreen, OldPlatformsRouteThroughTheConfiguredHost)
{
    MapHarness h;
    h.t.env().profile.systemVersion = "5.1";
    h.t.env().config.routeHost = "maps.example.org";
    h.open();
    ASSERT_TRUE(h.settle());
    h.screen->requestServerMapDataSucceed({record("Cafe", "31.2313", "121.4737")});
    ASSERT_TRUE(UITouchDriver::tap(*h.markerView("Cafe")));
    ASSERT_TRUE(h.screen->selectCalloutView());
    // The tap is on the card itself, which routes.
    ASSERT_TRUE(UITouchDriver::tap(*h.screen->selectCalloutView()));
    EXPECT_EQ(h.t.urlOpener().opened(),
              std::vector<std::string>{
                  "http://maps.example.org/maps?saddr=31.230400,121.473700&daddr=31.231300,121.473700&dirfl=d"});
}
