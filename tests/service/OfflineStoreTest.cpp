// The device's own store of hotspots: what it keeps and merges, its bound, what it
// answers around a position, a file it cannot read, and two writers at once.
#include "service/OfflineStore.h"
#include "service/LDWiFiRecord.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

// The SSID is built from the last two characters of the address, so "00:00:00:00:00:01" gives
// "net-01".
OfflineHotspot at(const std::string& mac, double lat, double lng, const std::string& pwd = "pw")
{
    OfflineHotspot h;
    h.mac = mac;
    h.ssid = "net-" + mac.substr(mac.size() - 2);
    h.pwd = pwd;
    h.lat = lat;
    h.lng = lng;
    return h;
}

// Sets no SSID and no position. Such a hotspot can merge a password into an existing entry, but it
// is never found by position.
OfflineHotspot passwordOnly(const std::string& mac, const std::string& pwd)
{
    OfflineHotspot h;
    h.mac = mac;
    h.pwd = pwd;
    return h;
}

std::vector<std::string> macsOf(const std::vector<std::shared_ptr<LDWiFiRecord>>& records)
{
    std::vector<std::string> macs;
    for (const auto& r : records)
        macs.push_back(r->m_mac().value_or(""));
    return macs;
}

// st starts zeroed, and the mask keeps only the permission bits. For example, a mode of 0100600
// gives 0600.
unsigned modeOf(const std::filesystem::path& path)
{
    struct stat st { };
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

class OfflineStoreTest : public testing::Test {
protected:
    // The clock lambda captures `this`, so a test that changes `clock` changes the time stamped on
    // later keeps.
    std::shared_ptr<OfflineStore> open(std::size_t capacity = OfflineStore::kDefaultCapacity)
    {
        return OfflineStore::open(file, capacity, [this] { return clock; });
    }
    testing_support::TempDir dir;
    // The file sits in a "data" folder that does not exist yet. The permission test shows it as
    // 0700 after opening, keeping and flushing.
    std::filesystem::path file = dir.path() / "data" / OfflineStore::kFileName;
    double clock = 1000;
};

TEST_F(OfflineStoreTest, MergesWhatEachSourceKnowsAndKeepsTheRecordsFields)
{
    auto store = open();
    auto record = std::make_shared<LDWiFiRecord>();
    record->setM_mac(std::string("00:11:22:33:44:01"));
    record->setM_ssid(std::string("Cafe"));
    record->setM_pwd(std::string("old"));
    record->setM_lat(std::string("31.2305"));
    record->setM_lng(std::string("121.4738"));
    record->setM_contactinfo(std::string("南京路"));
    // The distance of 77 is set so the test can show it is not kept.
    record->setM_distance(77);
    store->keepRecords({record});
    // The password flow knows the address (in the radio's form) and a newer password only.
    store->keep({passwordOnly("0:11:22:33:44:1", "new")});

    auto found = store->recordsWithin(31.2304, 121.4737, 500, 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->m_mac(), "00:11:22:33:44:01");
    EXPECT_EQ(found[0]->m_ssid(), "Cafe");
    EXPECT_EQ(found[0]->m_pwd(), "new");
    EXPECT_EQ(found[0]->m_contactinfo(), "南京路");
    EXPECT_EQ(found[0]->m_lat(), "31.2305");
    EXPECT_EQ(found[0]->m_distance(), 0) << "a stored distance is from wherever the user was then";
    // The answer is keyed by each spelling asked for, so both forms of the same address map to
    // "new". An unknown address is simply absent.
    EXPECT_EQ(store->passwordsFor({"00:11:22:33:44:01", "0:11:22:33:44:1", "00:11:22:33:44:99"}),
              (std::map<std::string, std::string>{{"00:11:22:33:44:01", "new"}, {"0:11:22:33:44:1", "new"}}));
}

TEST_F(OfflineStoreTest, AnswersWithinTheRadiusNearestFirstAcrossTheAntimeridian)
{
    auto store = open();
    // 03 is outside the 500 radius, and 04 has no position. 05 and 06 lie 0.0005° either side of
    // 180, which is about 53 m at latitude -16.5. 07 is about 10 km away.
    store->keep({at("00:00:00:00:00:01", 31.2310, 121.4737), // ~67 m
                 at("00:00:00:00:00:02", 31.2305, 121.4737), // ~11 m
                 at("00:00:00:00:00:03", 31.2404, 121.4737), // ~1.1 km
                 passwordOnly("00:00:00:00:00:04", "no position"), at("00:00:00:00:00:05", -16.5, 179.9995),
                 at("00:00:00:00:00:06", -16.5, -179.9995), at("00:00:00:00:00:07", -16.5, -179.9)});
    EXPECT_EQ(macsOf(store->recordsWithin(31.2304, 121.4737, 500, 10)),
              (std::vector<std::string>{"00:00:00:00:00:02", "00:00:00:00:00:01"}));
    // A limit of 1 keeps only the nearest match, 02.
    EXPECT_EQ(macsOf(store->recordsWithin(31.2304, 121.4737, 500, 1)), (std::vector<std::string>{"00:00:00:00:00:02"}));
    // From 180.0, 05 and 06 are both about 53 m away. From -179.9999, 05 (179.9995) is 0.0006°
    // away, about 64 m, and 06 is 0.0004° away, about 43 m. Both lie within 200 only if the
    // distance wraps at 180.
    EXPECT_EQ(macsOf(store->recordsWithin(-16.5, 180.0, 200, 10)).size(), 2u);
    EXPECT_EQ(macsOf(store->recordsWithin(-16.5, -179.9999, 200, 10)).size(), 2u);
    EXPECT_TRUE(store->recordsWithin(0, 0, 500, 10).empty());
}

TEST_F(OfflineStoreTest, KeepsAtMostItsCapacityDroppingTheLongestUnseenFirst)
{
    // With a capacity of 3, the last-seen times are: 01 at 1000, 02 at 1001, 03 at 1002, then 01
    // refreshed at 1003. Keeping 04 at 1004 drops 02, the oldest, leaving 01, 03 and 04.
    auto store = open(3);
    store->keep({at("00:00:00:00:00:01", 1, 1)});
    clock = 1001;
    store->keep({at("00:00:00:00:00:02", 1, 1)});
    clock = 1002;
    store->keep({at("00:00:00:00:00:03", 1, 1)});
    clock = 1003;
    store->keep({passwordOnly("00:00:00:00:00:01", "seen again")}); // 01 is now the newest
    clock = 1004;
    store->keep({at("00:00:00:00:00:04", 1, 1)});
    EXPECT_EQ(store->statistics().hotspots, 3);
    auto kept = macsOf(store->recordsWithin(1, 1, 10, 10));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"00:00:00:00:00:01", "00:00:00:00:00:03", "00:00:00:00:00:04"}));

    // One batch larger than the bound keeps its share.
    std::vector<OfflineHotspot> many;
    for (int i = 0; i < 5; ++i)
        many.push_back(at("00:00:00:00:01:0" + std::to_string(i), 2, 2));
    clock = 1005;
    store->keep(many);
    EXPECT_EQ(store->statistics().hotspots, 3);
}

TEST_F(OfflineStoreTest, PrivateFileAndAnUnreadableOneMovedAside)
{
    {
        auto store = open();
        store->keep({at("00:00:00:00:00:01", 1, 1)});
        store->flush();
        // After a flush, the file is 0600 and its new folder is 0700.
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(modeOf(file.parent_path()), 0700u);
        EXPECT_GT(store->statistics().bytes, 0u);
    }
    // In a folder of its own: the drain keep() scheduled may still hold the store above,
    // and closing it last writes its log back into its file.
    file = dir.path() / "other" / OfflineStore::kFileName;
    std::filesystem::create_directories(file.parent_path());
    // 8192 bytes of 'x' are not a store the code can read. Opening it must move it aside and start
    // empty.
    std::ofstream(file, std::ios::trunc) << std::string(8192, 'x');

    auto store = open();
    ASSERT_TRUE(store->movedAside());
    EXPECT_TRUE(std::filesystem::exists(*store->movedAside()));
    EXPECT_EQ(store->statistics().hotspots, 0);
    store->keep({at("00:00:00:00:00:02", 1, 1)});
    EXPECT_EQ(store->statistics().hotspots, 1);
    // The new file replacing the moved-aside one again gets mode 0600.
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(OfflineStoreTest, TwoWritersOnOneFileKeepEveryHotspotOnce)
{
    auto first = open();
    auto second = open();
    auto write = [](const std::shared_ptr<OfflineStore>& store, int from) {
        for (int batch = 0; batch < 10; ++batch) {
            std::vector<OfflineHotspot> hotspots;
            for (int i = 0; i < 20; ++i) {
                char mac[32];
                // The MAC ends with the high and low byte of the number. The first writer covers
                // 0..199 and the second 150..349, so 50 overlap and the union is 350.
                std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", (from + batch * 20 + i) >> 8,
                              (from + batch * 20 + i) & 0xff);
                hotspots.push_back(at(mac, 10, 10));
            }
            store->keep(std::move(hotspots));
        }
        store->flush();
    };
    std::thread a([&] { write(first, 0); });
    std::thread b([&] { write(second, 150); }); // 50 in common with the first
    a.join();
    b.join();
    // Each instance counts 350 after both flushes, so each sees the other's writes with the
    // overlap counted once.
    EXPECT_EQ(first->statistics().hotspots, 350);
    EXPECT_EQ(second->statistics().hotspots, 350);
}

TEST_F(OfflineStoreTest, ClearingEmptiesTheStore)
{
    auto store = open();
    store->keep({at("00:00:00:00:00:01", 1, 1), at("00:00:00:00:00:02", 1, 1)});
    store->clear();
    EXPECT_EQ(store->statistics().hotspots, 0);
    // Clearing removes the passwords too, not just the hotspot count.
    EXPECT_TRUE(store->passwordsFor({"00:00:00:00:00:01"}).empty());
}

} // namespace
