#include "server/HotspotMirror.h"

#include <gtest/gtest.h>

#include <set>

using namespace server;

namespace {

Hotspot spot(const std::string& mac, double lat, double lng, const std::string& name = "")
{
    Hotspot h;
    h.mac = mac;
    h.ssid = "ssid " + mac;
    h.pwd = std::string(200, 'p'); // longer than one byte of length
    h.lat = lat;
    h.lng = lng;
    h.displayName = name;
    return h;
}

std::set<std::string> macsInBox(const HotspotMirror& mirror, double minLat, double maxLat, double minLng,
                                double maxLng)
{
    std::set<std::string> macs;
    EXPECT_TRUE(mirror.forEachInBox(minLat, maxLat, minLng, maxLng, 1000, [&](auto entry, double lat, double lng) {
        Hotspot h = mirror.hotspot(entry);
        EXPECT_EQ(h.lat, lat);
        EXPECT_EQ(h.lng, lng);
        macs.insert(h.mac);
    }));
    return macs;
}

} // namespace

// Moves across cells, removals, ids the dense array does not take, and edges that
// fall on cell borders.
TEST(HotspotMirror, BoxesFindExactlyWhatIsStored)
{
    HotspotMirror m;
    m.put(1, spot("a", 31.0, 121.0, "全家"));
    m.put(2, spot("b", 31.0, 121.5));
    m.put(-7, spot("c", -33.9, 18.4));
    m.put(std::int64_t(1) << 40, spot("d", 31.001, 121.001));
    m.put(2, spot("b", 31.002, 121.002)); // moved next to a
    m.remove(1);
    m.remove(99); // unknown: nothing happens
    EXPECT_EQ(m.size(), 3u);
    EXPECT_EQ(macsInBox(m, 30.9, 31.1, 120.9, 121.1), (std::set<std::string>{"b", "d"}));
    EXPECT_EQ(macsInBox(m, 31.0, 31.001, 121.0, 121.001), (std::set<std::string>{"d"}));
    EXPECT_EQ(macsInBox(m, 31.4, 31.6, 121.4, 121.6), (std::set<std::string>{}));
    EXPECT_EQ(macsInBox(m, -90, 90, -180, 180), (std::set<std::string>{"b", "c", "d"}));
    m.put(1, spot("a", 31.0, 121.0, "全家"));
    EXPECT_EQ(macsInBox(m, 31.0, 31.0, 121.0, 121.0), (std::set<std::string>{"a"}));
}

TEST(HotspotMirror, StopsOnceMoreThanAllowedAreMet)
{
    HotspotMirror m;
    for (int i = 0; i < 50; ++i)
        m.put(i, spot(std::to_string(i), 10.0 + i * 1e-4, 20.0));
    int calls = 0;
    EXPECT_FALSE(m.forEachInBox(9, 11, 19, 21, 49, [&](auto, double, double) { ++calls; }));
    EXPECT_EQ(calls, 49);
    EXPECT_TRUE(m.forEachInBox(9, 11, 19, 21, 50, [](auto, double, double) { }));
}

// Replacing the same hotspots over and over leaves dead text behind that is reclaimed;
// what is stored reads back whole.
TEST(HotspotMirror, RewritesKeepEveryHotspotIntact)
{
    HotspotMirror m;
    for (int round = 0; round < 40; ++round)
        for (int i = 0; i < 500; ++i)
            m.put(i, spot("mac" + std::to_string(i), 1.0 + i * 1e-3, 2.0, "round " + std::to_string(round)));
    ASSERT_EQ(m.size(), 500u);
    std::size_t seen = 0;
    m.forEachInBox(0, 3, 1, 3, 1000, [&](auto entry, double lat, double) {
        Hotspot h = m.hotspot(entry);
        int i = std::stoi(h.mac.substr(3));
        EXPECT_DOUBLE_EQ(lat, 1.0 + i * 1e-3);
        EXPECT_EQ(h.ssid, "ssid " + h.mac);
        EXPECT_EQ(h.pwd, std::string(200, 'p'));
        EXPECT_EQ(h.displayName, "round 39");
        EXPECT_EQ(h.ishot, "0");
        ++seen;
    });
    EXPECT_EQ(seen, 500u);
}

// Macs in their normalised form are kept as bytes, anything else as text; a hotspot too
// large for one chunk of text gets its own, and those after it still find theirs.
TEST(HotspotMirror, EveryKindOfMacAndSizeComesBackAsStored)
{
    const std::string huge(3 << 20, 'h');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"00:1d:0f:aa:bb:01", "a normalised mac"},
        {"ff:ff:ff:ff:ff:ff", "all ones"},
        {"00:1D:0F:AA:BB:01", "upper case, kept as written"},
        {"00:1d:0f:aa:bb:0g", "not hex"},
        {"00-1d-0f-aa-bb-01", "other separators"},
        {"", "empty"},
        {std::string(200, ':'), "long text"},
        {"0a:1b:2c:3d:4e:5f", "after the huge one"},
    };
    HotspotMirror m;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Hotspot h = spot(cases[i].first, 10.0 + double(i), 20.0, cases[i].second);
        if (i == 6)
            h.ssid = huge;
        m.put(std::int64_t(i), h);
    }
    std::size_t seen = 0;
    m.forEachInBox(0, 30, 0, 30, 100, [&](auto entry, double lat, double) {
        auto i = static_cast<std::size_t>(lat - 10.0);
        Hotspot h = m.hotspot(entry);
        EXPECT_EQ(h.mac, cases[i].first) << cases[i].second;
        EXPECT_EQ(h.displayName, cases[i].second);
        EXPECT_EQ(h.ssid.size(), i == 6 ? huge.size() : ("ssid " + cases[i].first).size()) << cases[i].second;
        EXPECT_EQ(h.pwd, std::string(200, 'p')) << cases[i].second;
        ++seen;
    });
    EXPECT_EQ(seen, cases.size());
}
