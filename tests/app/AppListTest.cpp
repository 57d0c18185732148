/*
 * Drives the launched list screen from end to end against the service fixture. Hotspots are placed
 * at exact distances north of the demo position, and the harness counts getNearbyList requests.
 * The test loop's manual clock sets when positions arrive, when HUD messages end and when
 * refreshes run. The tests check what starts a refresh (the first position, appearing, a pull,
 * activation), that only one refresh runs at a time, how rows are ordered and labelled, what a tap
 * copies, and how failure and resigning end a refresh.
 */
#include "tests/app/AppHarness.h"

#include "platform/positioning/ReplayPositionSource.h"
#include "platform/reports/MobClick.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UITouchDriver.h"
#include "service/LDFreeWiFiNetParse.h"
#include "service/OfflineStore.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

using app_testing::Harness;
using testing_support::ServiceFixture;
using namespace platform;

namespace {

// A hotspot exactly `metres` north of the demo position.
server::Hotspot hotspotAt(const std::string& mac, const std::string& ssid, double metres, const std::string& pwd = "pw")
{
    double lat, lng;
    // An azimuth of 0 is due north on the WGS84 ellipsoid, so a hotspot lies exactly `metres` from
    // the demo position; 15.2 m, for example, is listed as 15m.
    GeographicLib::Geodesic::WGS84().Direct(Harness::kLat, Harness::kLng, 0, metres, lat, lng);
    return ServiceFixture::hotspot(mac, ssid, pwd, lat, lng);
}

ServiceFixture::Options threeHotspots()
{
    ServiceFixture::Options o;
    // The hotspots are given in the order Far, Near, Middle, so the list's nearest-first order
    // cannot come from the input order.
    o.hotspots = {hotspotAt("00:00:00:00:00:01", "Far", 120.9, "far-pass"),
                  hotspotAt("00:00:00:00:00:02", "Near", 15.2, "near-pass"),
                  hotspotAt("00:00:00:00:00:03", "Middle", 40.3, "middle-pass")};
    return o;
}

std::string labelText(const UITableViewCell& cell, long tag)
{
    // viewWithTag needs a non-const cell. A missing view, or one that is not a label, gives an
    // empty string.
    auto label = std::dynamic_pointer_cast<UILabel>(const_cast<UITableViewCell&>(cell).viewWithTag(tag));
    return label ? label->text() : std::string();
}

} // namespace

TEST(AppStartup, LaunchStartsComponentsAndShowsTheListUnderTheBar)
{
    Harness h;
    h.launch();
    // These are the settings that launching gave the reporting library.
    auto state = reports::MobClick::state();
    EXPECT_EQ(state.appKey, "5fde26b4a46266771d41df2d");
    EXPECT_EQ(state.channelId, "1503004");
    EXPECT_EQ(state.reportPolicy, 1);
    EXPECT_EQ(state.appVersion, "2.1.0");
    EXPECT_TRUE(state.encryptEnabled);
    EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), UIStatusBarStyle::LightContent);
    auto window = h.delegate->window();
    // The window is 320 by 548 points. The table starts at 64, under the bar, and reaches the
    // bottom of the screen's view.
    EXPECT_EQ(window->frame(), (CGRect{{0, 0}, {320, 548}}));
    EXPECT_EQ(h.screen->title(), "凌渡WiFi");
    auto view = h.screen->view();
    auto table = h.screen->tableView();
    EXPECT_EQ(table->frame().origin.y, 64);
    EXPECT_EQ(table->frame().origin.y + table->frame().size.height, view->bounds().size.height);
}

TEST(AppStartup, OldSystemKeepsTheDefaultStatusBarAndTenCountsAsNew)
{
    // Each version gets a fresh Harness and launch. "10.0" must count as newer than "6.1" even
    // though it sorts before it as text.
    for (auto [version, style] :
         {std::pair{"6.1", UIStatusBarStyle::Default}, std::pair{"10.0", UIStatusBarStyle::LightContent}}) {
        Harness h;
        h.t.env().profile.systemVersion = version;
        h.launch();
        EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), style) << version;
    }
}

TEST(AppList, FirstLaunchWaitsForThePositionThenRequestsOnce)
{
    Harness h(threeHotspots());
    // The replay delivers the first position at time 5 and a second one, slightly further east, at
    // time 8.
    auto replay = std::make_shared<ReplayPositionSource>(
        std::vector<ReplayPositionSource::Entry>{{5, CLLocation(Harness::kLat, Harness::kLng)},
                                                 {8, CLLocation(Harness::kLat, Harness::kLng + 0.0001)}},
        kCLAuthorizationStatusAuthorizedWhenInUse);
    h.t.env().positionSource = replay;
    h.launch();
    // At time 4 no position has arrived, so there is no request and hasEnabledGPS is still unset.
    h.t.loop().advance(4);
    EXPECT_EQ(h.http->count("Wifi.getNearbyList"), 0);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().flagIsSet("hasEnabledGPS"));
    // At time 5 the first position arrives, and the refresh is already running.
    h.t.loop().advance(1);
    EXPECT_TRUE(h.screen->isConnecting());
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.http->count("Wifi.getNearbyList"), 1);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().flagIsSet("hasEnabledGPS"));
    // A later position starts nothing by itself.
    h.t.loop().advance(5);
    h.settle();
    EXPECT_EQ(h.http->count("Wifi.getNearbyList"), 1);
    EXPECT_EQ(h.rowNames(), (std::vector<std::string>{"Near", "Middle", "Far"}));
}

TEST(AppList, RowsAreNearestFirstWithWholeMetresAndAFullWidthLastSeparator)
{
    Harness h(threeHotspots());
    h.launch();
    ASSERT_TRUE(h.settle());
    ASSERT_EQ(h.rowNames(), (std::vector<std::string>{"Near", "Middle", "Far"}));
    auto table = h.screen->tableView();
    std::vector<std::string> distances;
    for (long row = 0; row < 3; ++row) {
        auto cell = table->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell);
        EXPECT_EQ(labelText(*cell, AppViewController::kNameTag), h.rowNames()[std::size_t(row)]);
        distances.push_back(labelText(*cell, AppViewController::kDistanceTag));
        // Each separator is 0.5 high at y 63.5, the bottom of a 64-point cell. The last row's
        // separator spans the full 320; the others start at 62 and span 258, and 62 + 258 = 320.
        auto separator = cell->viewWithTag(AppViewController::kSeparatorTag)->frame();
        EXPECT_EQ(separator, row == 2 ? (CGRect{{0, 63.5}, {320, 0.5}}) : (CGRect{{62, 63.5}, {258, 0.5}}));
    }
    // Distances are cut to whole metres rather than rounded: 15.2 becomes 15m, 40.3 becomes 40m,
    // and 120.9 becomes 120m, not 121m.
    EXPECT_EQ(distances, (std::vector<std::string>{"15m", "40m", "120m"}));
    EXPECT_FALSE(h.screen->tableView()->isHidden());
    EXPECT_FALSE(h.hudText());
}

TEST(AppList, TapCopiesExactlyThePasswordAndNamesTheNetwork)
{
    Harness h(threeHotspots());
    h.launch();
    ASSERT_TRUE(h.settle());
    auto cell = h.screen->tableView()->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell);
    // Row 1 is Middle, the second nearest. The tap goes through the touch driver rather than
    // calling the delegate directly.
    ASSERT_TRUE(UITouchDriver::tap(*cell));
    h.t.loop().runUntilIdle();
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "middle-pass");
    ASSERT_EQ(h.screen->alerts().size(), 1u);
    auto alert = h.screen->alerts()[0];
    EXPECT_EQ(alert->tag(), 111);
    EXPECT_EQ(alert->title(), "已复制WiFi密码");
    EXPECT_EQ(alert->message(), "请在设置→Wi-Fi→选择“Middle”后粘贴密码完成连接");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "我知道了");
    EXPECT_TRUE(alert->isVisible());
    // Entering the background dismisses it and empties the list of open alerts.
    UIApplication::sharedApplication().enterBackground();
    h.t.loop().runUntilIdle();
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(h.screen->alerts().empty());
}

TEST(AppList, RecordWithoutPasswordCopiesNothing)
{
    ServiceFixture::Options o;
    // The hotspot has an empty password. The pasteboard is preset below, so an overwrite with an
    // empty string would show.
    o.hotspots = {hotspotAt("00:00:00:00:00:09", "OpenNet", 20, "")};
    Harness h(o);
    h.launch();
    ASSERT_TRUE(h.settle());
    UIPasteboard::generalPasteboard().setString("before");
    // The selection method is called directly, with no touch.
    h.screen->didSelectRowAtIndexPath(*h.screen->tableView(), {0, 0});
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "before");
    ASSERT_EQ(h.screen->alerts().size(), 1u);
    // An alert still appears, but it is not the copied-password one.
    EXPECT_NE(h.screen->alerts()[0]->title(), "已复制WiFi密码");
}

TEST(AppList, LaterLaunchRefreshesOnAppearingAndNeverTwiceAtOnce)
{
    Harness h(threeHotspots());
    // With the flag set before launch, appearing starts the refresh by itself.
    NSUserDefaults::standardUserDefaults().setFlag("hasEnabledGPS");
    h.launch();
    // Appearing started one refresh; the first position, a pull and activation start no other.
    EXPECT_TRUE(h.screen->isConnecting());
    UIApplication::sharedApplication().becomeActive();
    h.screen->egoRefreshTableHeaderDidTriggerRefresh(*h.screen->refreshHeader());
    h.t.loop().runUntilIdle();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.http->count("Wifi.getNearbyList"), 1);
    // Once it has ended a pull refreshes again.
    h.screen->egoRefreshTableHeaderDidTriggerRefresh(*h.screen->refreshHeader());
    // A pull made after the first refresh has ended gives the second request.
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.http->count("Wifi.getNearbyList"), 2);
}

TEST(AppList, ClosedListRefusingTouchesBlocksTheAutomaticRefresh)
{
    Harness h(threeHotspots());
    h.launch();
    ASSERT_TRUE(h.settle());
    int before = h.http->count("Wifi.getNearbyList");
    h.screen->tableView()->setUserInteractionEnabled(false); // the side menu is open
    // Activation comes after settle, and because the table refuses touches the count stays at
    // `before`.
    UIApplication::sharedApplication().becomeActive();
    h.settle();
    EXPECT_EQ(h.http->count("Wifi.getNearbyList"), before);
}

TEST(AppList, EmptyAnswerKeepsRowsAndFailureShowsTheEmptyState)
{
    Harness h(threeHotspots());
    h.launch();
    ASSERT_TRUE(h.settle());
    ASSERT_EQ(h.screen->dataArray().size(), 3u);

    // An empty answer keeps the three rows and puts up no message.
    h.screen->requestServerMapDataEmpty();
    EXPECT_EQ(h.screen->dataArray().size(), 3u);
    EXPECT_FALSE(h.hudText());

    // Nothing kept on the device either (that case is the offline store's).
    OfflineStore::sharedInstance()->clear();
    // Every request fails from this point, so the pulled refresh ends in failure.
    h.http->setDown(true);
    h.screen->egoRefreshTableHeaderDidTriggerRefresh(*h.screen->refreshHeader());
    ASSERT_TRUE(h.settle());
    // Failure hides the table and shows the empty state, but dataArray keeps its three old rows.
    EXPECT_TRUE(h.screen->tableView()->isHidden());
    EXPECT_FALSE(h.screen->nothingView()->isHidden());
    EXPECT_EQ(h.hudText(), "请连接网络后重试");
    EXPECT_EQ(h.screen->dataArray().size(), 3u);
    EXPECT_FALSE(h.screen->isConnecting());
    // After 1.5 the failure message has gone.
    h.t.loop().advance(1.5);
    EXPECT_FALSE(h.hudText());
}

TEST(AppList, NoSignKeyShowsTheMessageAndEndsTheRefresh)
{
    Harness h;
    // With every request failing from before launch, not a single getNearbyList request is sent.
    h.http->setDown(true);
    h.launch();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.hudText(), "请连接网络后重试");
    EXPECT_EQ(h.http->count("Wifi.getNearbyList"), 0);
    EXPECT_FALSE(h.screen->isConnecting());
}

TEST(AppList, DeniedLocationShowsTheEmptyStateAndRequestsNothing)
{
    // Authorisation is denied and the flag is set, so even an explicit pull sends nothing.
    Harness h({}, kCLAuthorizationStatusDenied);
    NSUserDefaults::standardUserDefaults().setFlag("hasEnabledGPS");
    h.launch();
    h.screen->egoRefreshTableHeaderDidTriggerRefresh(*h.screen->refreshHeader());
    h.settle();
    EXPECT_FALSE(h.screen->nothingView()->isHidden());
    EXPECT_EQ(h.http->count("Wifi.getNearbyList"), 0);
    EXPECT_FALSE(h.screen->isConnecting());
}

TEST(AppList, PositionFailureWithCodeOneShowsTheMessageOnlyWhenFirstIn)
{
    // The test runs once with the flag set and once without, each time on a fresh Harness.
    for (bool flag : {true, false}) {
        Harness h;
        // No position ever arrives, so no refresh stores the flag by itself.
        h.t.env().positionSource = std::make_shared<ReplayPositionSource>(std::vector<ReplayPositionSource::Entry>{},
                                                                          kCLAuthorizationStatusAuthorizedWhenInUse);
        if (flag)
            NSUserDefaults::standardUserDefaults().setFlag("hasEnabledGPS");
        h.launch();
        h.settle();
        // This calls the map view's failure handler with the denied code; the message appears only
        // in the run where the flag is set.
        h.screen->mapView(*h.screen->mapViewForTests(), CLError{kCLErrorDenied});
        EXPECT_EQ(h.hudText(), flag ? std::optional<std::string>("无法获取位置信息，请稍后再试~") : std::nullopt)
            << flag;
        // After 2 the earlier message has gone, and the location-unknown code puts up none.
        h.t.loop().advance(2);
        h.screen->mapView(*h.screen->mapViewForTests(), CLError{kCLErrorLocationUnknown});
        EXPECT_FALSE(h.hudText());
    }
}

TEST(AppList, MessageRemovalAtOneAndAHalfSecondsAlsoTakesALaterSpinner)
{
    Harness h(threeHotspots());
    h.launch();
    ASSERT_TRUE(h.settle());
    // The message is shown at time 0. At 1.0 a refresh replaces it with the searching text, and at
    // 1.5 the removal scheduled for the first message takes that text away too.
    h.screen->showHUDMsg("请连接网络后重试", 1);
    h.t.loop().advance(1.0);
    h.http->hold(); // no answer can end the new refresh before we look
    h.screen->refreshNearWifi();
    EXPECT_EQ(h.hudText(), "正在搜索WiFi信号...");
    h.t.loop().advance(0.5);
    EXPECT_FALSE(h.hudText());
    h.http->release();
    h.settle();
}

TEST(AppList, HeaderShowsTheCurrentConnection)
{
    Harness h;
    h.launch();
    h.settle();
    EXPECT_EQ(h.screen->currentWiFiLabel()->text(), "无WiFi连接");
    EXPECT_EQ(h.screen->currentInfoLabel()->text(), "可在下方列表中自行选择连接");
}

TEST(AppList, LaterLaunchSearchesNothingBeforeTheFirstPositionThenAtIt)
{
    Harness h(threeHotspots());
    // The sign key is made before `before` is read, so any later request counted comes from the
    // launched application.
    ASSERT_TRUE(LDFreeWiFiNetParse::generateSignKey()); // a sign key stored by an earlier run
    NSUserDefaults::standardUserDefaults().setFlag("hasEnabledGPS");
    h.t.env().positionSource = std::make_shared<ReplayPositionSource>(
        std::vector<ReplayPositionSource::Entry>{{5, CLLocation(Harness::kLat, Harness::kLng)}},
        kCLAuthorizationStatusAuthorizedWhenInUse);
    const int before = h.http->total();
    h.launch();
    // Appearing, becoming active again and a finger pull all wait for the position.
    UIApplication::sharedApplication().resignActive();
    UIApplication::sharedApplication().becomeActive();
    auto table = h.screen->tableView();
    // This drag goes 120 down in 6 steps, the same pull that refreshes in the finger-pull test,
    // yet here it must start nothing.
    ASSERT_TRUE(UITouchDriver::drag(*table, CGPointMake(160, 200), 0, 120, 6));
    h.t.loop().advance(1);
    EXPECT_EQ(h.http->total(), before);
    EXPECT_FALSE(h.screen->isConnecting());
    EXPECT_FALSE(h.hudText());
    EXPECT_FALSE(h.screen->refreshHeader()->loading());
    EXPECT_EQ(h.screen->refreshHeader()->state(), EGOOPullRefreshNormal);
    // The refused pull leaves the header normal and the table back at offset 0.
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_FALSE(table->isHidden());
    // At time 4 there is still nothing; the replayed position is due at 5.
    h.t.loop().advance(3);
    EXPECT_EQ(h.http->total(), before);

    // The first position starts the one search, around itself.
    h.t.loop().advance(1);
    EXPECT_TRUE(h.screen->isConnecting());
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.http->count("Wifi.getNearbyList"), 1);
    // The search used the replayed position, which the location helper now holds.
    EXPECT_EQ(LDWifiLocationManager::sharedHelper()->getLatitude(), Harness::kLat);
    EXPECT_EQ(LDWifiLocationManager::sharedHelper()->getLongitude(), Harness::kLng);
    EXPECT_EQ(h.rowNames(), (std::vector<std::string>{"Near", "Middle", "Far"}));
}

TEST(AppList, FingerPullOnTheListRefreshesAndTheHeaderReturnsWhenItEnds)
{
    Harness h(threeHotspots());
    h.launch();
    ASSERT_TRUE(h.settle());
    ASSERT_EQ(h.http->count("Wifi.getNearbyList"), 1);
    auto table = h.screen->tableView();
    auto header = h.screen->refreshHeader();

    // Requests are held so the refresh is still running when the header and the HUD are checked.
    h.http->hold();
    // Press on a row, drag down past the header's threshold, lift.
    ASSERT_TRUE(UITouchDriver::drag(*table, CGPointMake(160, 150), 0, 120, 6));
    h.t.loop().runUntilIdle();
    EXPECT_TRUE(h.screen->isConnecting());
    EXPECT_TRUE(header->loading());
    EXPECT_EQ(h.hudText(), "正在搜索WiFi信号...");
    h.http->release();
    ASSERT_TRUE(h.settle());
    // Time moves on so the header has finished returning before it is checked.
    h.t.loop().advance(0.5);
    EXPECT_EQ(h.http->count("Wifi.getNearbyList"), 2);
    EXPECT_FALSE(header->loading());
    EXPECT_EQ(header->state(), EGOOPullRefreshNormal);
    EXPECT_EQ(table->contentOffset().y, 0);

    // A drag short of the threshold refreshes nothing.
    ASSERT_TRUE(UITouchDriver::drag(*table, CGPointMake(160, 150), 0, 40, 4));
    h.t.loop().advance(0.5);
    EXPECT_FALSE(h.screen->isConnecting());
    EXPECT_EQ(h.http->count("Wifi.getNearbyList"), 2);
}

TEST(AppList, ResigningActiveEndsARunningRefresh)
{
    Harness h(threeHotspots());
    h.launch();
    ASSERT_TRUE(h.settle());
    auto header = h.screen->refreshHeader();

    h.http->hold(); // nothing but resigning can end this refresh now
    ASSERT_TRUE(UITouchDriver::drag(*h.screen->tableView(), CGPointMake(160, 150), 0, 120, 6));
    h.t.loop().runUntilIdle();
    ASSERT_TRUE(h.screen->isConnecting());
    ASSERT_TRUE(header->loading());

    // Resigning ends the refresh on the screen's side, while the request itself is still waiting
    // at the gate.
    UIApplication::sharedApplication().resignActive();
    h.t.loop().advance(0.5);
    EXPECT_FALSE(h.screen->isConnecting());
    EXPECT_FALSE(h.hudText());
    EXPECT_FALSE(header->loading());
    EXPECT_EQ(header->state(), EGOOPullRefreshNormal);

    // A pull then starts a new refresh at once; the late answer is harmless.
    ASSERT_TRUE(UITouchDriver::drag(*h.screen->tableView(), CGPointMake(160, 150), 0, 120, 6));
    // The new pull starts a refresh at once, even though the earlier request is still held.
    h.t.loop().runUntilIdle();
    EXPECT_TRUE(h.screen->isConnecting());
    // Releasing lets both the old and the new request answer, and the rows come out the same as
    // before.
    h.http->release();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.rowNames(), (std::vector<std::string>{"Near", "Middle", "Far"}));
}
