// The map screen and offline use: an area downloaded page by page into the device's
// store, and its hotspots drawn as markers when the service cannot be reached.
#include "platform/uikit/UITouchDriver.h"
#include "service/OfflineAreaDownload.h"
#include "service/OfflineStore.h"
#include "tests/map/MapScreenHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using map_testing::MapHarness;
using testing_support::ServiceFixture;
using namespace platform;

namespace {

// Five hotspots on the screen around the user, one far outside it; pages of two.
ServiceFixture::Options area()
{
    // Offsets run from -2 to +2 around the user: 0.0003° steps in latitude and 0.0002° in
    // longitude. The outside hotspot lies far from the screen area.
    ServiceFixture::Options o;
    for (int i = 0; i < 5; ++i)
        o.hotspots.push_back(ServiceFixture::hotspot("00:00:00:00:02:0" + std::to_string(i), "Area" + std::to_string(i),
                                                     "pw" + std::to_string(i), MapHarness::kLat + 0.0003 * (i - 2),
                                                     MapHarness::kLng + 0.0002 * (i - 2)));
    o.hotspots.push_back(ServiceFixture::hotspot("00:00:00:00:02:09", "Outside", "pw9", 31.3, 121.6));
    // A page size of 2 means the five on-screen hotspots come in three pages: 2, 2 and 1.
    o.configure = [](server::ServiceConfig& c) { c.areaPageSize = 2; };
    return o;
}

TEST(OfflineMap, DownloadedAreaShowsOnTheMapWithoutTheService)
{
    MapHarness h(area());
    h.open();
    ASSERT_TRUE(h.settle());
    h.t.loop().advance(1.5);
    OfflineStore::sharedInstance()->clear(); // only what the download brings

    auto button = h.screen->downloadButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->descriptionText(), "下载离线WiFi");
    ASSERT_TRUE(UITouchDriver::tap(*button));
    // The HUD counts the hotspots saved so far, starting at 0.
    EXPECT_EQ(h.hudText(), "正在下载离线WiFi… 0");
    auto download = OfflineAreaDownload::sharedInstance();
    ASSERT_TRUE(h.t.loop().runUntil([&] { return !download->isDownloading.load(); }, 30));
    h.t.loop().runUntilIdle();
    // Five were saved; the outside hotspot is not among them.
    EXPECT_EQ(h.hudText(), "已保存5个WiFi，可离线使用");
    std::int64_t kept = 0;
    std::atomic<bool> read{false};
    // The store is read on the default background queue. The atomic flag tells the main loop when
    // `kept` has been written.
    platform::dispatchDefault([&] {
        kept = OfflineStore::sharedInstance()->statistics().hotspots;
        read = true;
    });
    ASSERT_TRUE(h.t.loop().runUntil([&] { return read.load(); }));
    EXPECT_EQ(kept, 5);

    h.t.loop().advance(1.5);
    h.http->down = true;
    // The service is now unreachable, so the reload falls back to the store.
    h.screen->reloadWifiMapInCurrentRegion();
    ASSERT_TRUE(h.settle());
    auto names = h.markerNames();
    std::sort(names.begin(), names.end());
    // Exactly the downloaded five come back, without the outside hotspot.
    EXPECT_EQ(names, (std::vector<std::string>{"Area0", "Area1", "Area2", "Area3", "Area4"}));
    EXPECT_EQ(h.hudText(), "网络不可用，已显示离线保存的WiFi");
}

TEST(OfflineMap, TheVisibleAreaWrapsAcrossTheAntimeridian)
{
    MapHarness h;
    h.open();
    ASSERT_TRUE(h.settle());
    h.screen->mapViewForTests()->setCenterCoordinate({-16.5, 179.9999}, false);
    h.t.loop().runUntilIdle();
    auto box = h.screen->visibleArea();
    // With the centre just west of 180°, the box's west edge is positive and its east edge
    // negative, so west > east marks the wrap.
    EXPECT_GT(box.west, 0);
    EXPECT_LT(box.east, 0);
    EXPECT_LT(box.south, -16.5);
    EXPECT_GT(box.north, -16.5);
}

} // namespace
