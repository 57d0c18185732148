// The list screen without a connection: the hotspots an earlier answer brought, kept on
// the device, shown as an answer with distances from where the user is now.
#include "tests/app/AppHarness.h"

#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UITouchDriver.h"
#include "service/LDFreeWiFiNetParse.h"
#include "service/OfflineStore.h"

#include <gtest/gtest.h>

using app_testing::Harness;
using testing_support::ServiceFixture;
using namespace platform;

namespace {

// Both hotspots lie due north of the harness position: Near by 0.0002° (about 22 m) and Far by
// 0.0009° (about 100 m), so Near sorts first.
ServiceFixture::Options twoHotspots()
{
    ServiceFixture::Options o;
    o.hotspots = {
        ServiceFixture::hotspot("00:00:00:00:00:01", "Far", "far-pass", Harness::kLat + 0.0009, Harness::kLng),
        ServiceFixture::hotspot("00:00:00:00:00:02", "Near", "near-pass", Harness::kLat + 0.0002, Harness::kLng)};
    return o;
}

std::vector<std::string> distances(Harness& h)
{
    std::vector<std::string> texts;
    for (auto& r : h.screen->dataArray())
        texts.push_back(std::to_string(r->m_distance()) + "m");
    return texts;
}

TEST(OfflineList, WithoutTheServiceTheKeptHotspotsShowWithTheirDistancesAndCopy)
{
    Harness h(twoHotspots());
    h.launch();
    ASSERT_TRUE(h.settle());
    ASSERT_EQ(h.rowNames(), (std::vector<std::string>{"Near", "Far"}));
    h.t.loop().advance(1.5);

    // The service stopped: every request fails on the way.
    h.http->setDown(true);
    // This is the pull-to-refresh trigger, called directly on the list screen as the refresh
    // header would call it.
    h.screen->egoRefreshTableHeaderDidTriggerRefresh(*h.screen->refreshHeader());
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.rowNames(), (std::vector<std::string>{"Near", "Far"}));
    // Uses the same distance function and truncates it to whole metres, so the expected texts do
    // not depend on hand-computed figures.
    auto metres = [](double dLat) {
        auto d = LDWifiLocationManager::distanceBetweenTwoLocationOtherLat(Harness::kLat + dLat, Harness::kLng,
                                                                           Harness::kLat, Harness::kLng);
        return std::to_string(static_cast<long long>(d)) + "m";
    };
    EXPECT_EQ(distances(h), (std::vector<std::string>{metres(0.0002), metres(0.0009)}));
    // The table is shown and the empty-state view hidden: kept hotspots count as an answer.
    EXPECT_FALSE(h.screen->tableView()->isHidden());
    EXPECT_TRUE(h.screen->nothingView()->isHidden());
    EXPECT_EQ(h.hudText(), "网络不可用，已显示离线保存的WiFi");

    h.t.loop().advance(1.5); // the message goes
    // Row 1 is Far, since Near sorts first; tapping it copies Far's password.
    auto cell = h.screen->tableView()->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(UITouchDriver::tap(*cell));
    h.t.loop().runUntilIdle();
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "far-pass");
}

TEST(OfflineList, NoSignKeyForWantOfANetworkStillShowsTheKeptHotspots)
{
    Harness h(twoHotspots());
    h.launch();
    ASSERT_TRUE(h.settle());
    h.t.loop().advance(1.5);
    // Removing the stored sign key forces the refresh to fetch a new one, which fails while the
    // transport is down.
    h.t.env().defaults->removeObjectForKey(LDFreeWiFiNetParse::kSignKeyDefaultsKey);
    h.http->setDown(true);
    // An empty answer clears the rows first, so the rows that return can only be the kept ones.
    h.screen->requestServerMapDataSucceed({}); // the rows on screen go; the kept ones come back
    h.screen->egoRefreshTableHeaderDidTriggerRefresh(*h.screen->refreshHeader());
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.rowNames(), (std::vector<std::string>{"Near", "Far"}));
    EXPECT_EQ(h.hudText(), "网络不可用，已显示离线保存的WiFi");
    // Without a sign key no nearby request is sent, so the count stays at the first search's one.
    EXPECT_EQ(h.http->count("Wifi.getNearbyList"), 1) << "only the first, answered search";

    // With nothing kept, the screen says what it always said.
    h.t.loop().advance(1.5);
    // With the store empty there is nothing to fall back on, so the usual no-network message shows
    // and the screen stops connecting.
    OfflineStore::sharedInstance()->clear();
    h.screen->egoRefreshTableHeaderDidTriggerRefresh(*h.screen->refreshHeader());
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.hudText(), "请连接网络后重试");
    EXPECT_FALSE(h.screen->isConnecting());
}

} // namespace
