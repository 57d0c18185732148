// The scan list's logic alone: a scan in, sections, their order and texts out.
#include "connect/ScanWifiList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Network = ScanWifiList::Network;

// Cases build Specs positionally, so the field order ssid, strength, shared, password, joinable,
// current must match every initialiser below.
struct Spec {
    const char* ssid;
    float strength;
    bool shared = false;
    bool password = false;
    bool joinable = false;
    bool current = false;
};

Network make(const Spec& s)
{
    auto n = std::make_shared<LDWifiNetwork>();
    n->setSSID(s.ssid);
    // The BSSID is derived from the SSID, so two Specs with one name count as one network.
    n->setBSSID(std::string("00:00:00:00:00:") + s.ssid);
    n->setStrength(s.strength);
    n->setIsLDWFOpen(s.shared);
    n->setRequiresPassword(s.password);
    n->setCanAttemptJoin(s.joinable);
    n->setIsCurrentNetwork(s.current);
    return n;
}

std::vector<Network> scan(const std::vector<Spec>& specs)
{
    std::vector<Network> out;
    for (const auto& s : specs)
        out.push_back(make(s));
    return out;
}

// "kind:name,name|kind:name" for the whole list.
std::string layout(const ScanWifiList& list)
{
    std::string out;
    for (long s = 0; s < list.numberOfSections(); ++s) {
        if (s)
            out += "|";
        // Sections print their kind as a number, 0 for shared and 1 for password networks in these
        // cases, e.g. "0:C,A,B,D".
        out += std::to_string(list.kindOfSection(s)) + ":";
        for (long r = 0; r < list.numberOfRowsInSection(s); ++r)
            out += (r ? "," : "") + list.rowAt(s, r)->name;
    }
    return out;
}

TEST(ScanWifiList, OrdersSectionsAndRows)
{
    struct Case {
        const char* what;
        std::vector<Spec> scan;
        const char* expected;
    };
    // Shared rows sort by strength, strongest first, with ties kept in scan order: C 0.7 leads,
    // then A, B, D at 0.5. Password rows put joinable networks first, each run by strength: Mid
    // 0.5, Weak 0.2, then Strong 0.9.
    const std::vector<Case> cases = {
        {"empty scan", {}, ""},
        {"joined network only", {{"Home", 0.9f, true, true, true, true}}, ""},
        {"equal strengths keep scan order",
         {{"A", 0.5f, true}, {"B", 0.5f, true}, {"C", 0.7f, true}, {"D", 0.5f, true}},
         "0:C,A,B,D"},
        {"joinable weak before strong non-joinable",
         {{"Strong", 0.9f, false, true, false}, {"Weak", 0.2f, false, true, true}, {"Mid", 0.5f, false, true, true}},
         "1:Mid,Weak,Strong"},
        {"equal protected strengths keep scan order within each run",
         {{"P", 0.4f, false, true, false},
          {"Q", 0.4f, false, true, true},
          {"R", 0.4f, false, true, false},
          {"S", 0.4f, false, true, true}},
         "1:Q,S,P,R"},
        {"shared with a password is listed only as shared",
         {{"Both", 0.3f, true, true, false}, {"Lock", 0.8f, false, true, true}},
         "0:Both|1:Lock"},
        {"open networks are not listed", {{"Open", 0.9f}, {"Lock", 0.1f, false, true}}, "1:Lock"},
        {"joined network never listed, even when shared",
         {{"Home", 0.9f, true, false, true, true}, {"Cafe", 0.4f, true}, {"Lock", 0.4f, false, true, false, true}},
         "0:Cafe"},
    };
    for (const auto& c : cases) {
        ScanWifiList list;
        list.loadNearByWifiData(scan(c.scan));
        EXPECT_EQ(layout(list), c.expected) << c.what;
        // No section is ever built empty.
        for (long s = 0; s < list.numberOfSections(); ++s)
            EXPECT_GT(list.numberOfRowsInSection(s), 0) << c.what;
    }
}

TEST(ScanWifiList, RebuildReplacesEverythingAndListsEachNetworkOnce)
{
    ScanWifiList list;
    list.loadNearByWifiData(scan({{"A", 0.5f, true}, {"B", 0.5f, false, true}}));
    auto once = make({"X", 0.5f, true});
    // The same network twice yields one row, and each load replaces the previous sections.
    list.loadNearByWifiData({once, once});
    EXPECT_EQ(layout(list), "0:X");
    list.loadNearByWifiData({});
    EXPECT_EQ(list.numberOfSections(), 0);
    // Out-of-range index paths give null rather than failing.
    EXPECT_EQ(list.getIconObjByIndexPath(0, 0), nullptr);
    EXPECT_FALSE(list.rowAt(0, 0));
}

TEST(ScanWifiList, ComparisonsFollowTheirSigns)
{
    auto strong = make({"S", 0.8f, false, true, false});
    auto weak = make({"W", 0.2f, false, true, true});
    // Returns -1 when the first network is stronger, so sorting by it puts the strongest first.
    EXPECT_EQ(compareWifiSignalStrength(*strong, *weak, nullptr), -1);
    EXPECT_EQ(compareWifiSignalStrength(*weak, *strong, nullptr), 1);
    EXPECT_EQ(compareWifiSignalStrength(*weak, *weak, nullptr), 0);
    // Returns -1 when only the first can attempt a join, which puts joinable networks first.
    EXPECT_EQ(compareWifiCanAttemptJoin(*weak, *strong, nullptr), -1);
    EXPECT_EQ(compareWifiCanAttemptJoin(*strong, *weak, nullptr), 1);
    EXPECT_EQ(compareWifiCanAttemptJoin(*strong, *strong, nullptr), 0);
}

TEST(ScanWifiList, RowTextsMarksAndSeparators)
{
    ScanWifiList list;
    list.loadNearByWifiData(
        scan({{"Cafe", 0.57f, true, true}, {"Shop", 0.2f, true}, {"Lock", 0.995f, false, true, true}}));
    ASSERT_EQ(list.numberOfSections(), 2);

    auto cafe = *list.rowAt(0, 0);
    EXPECT_TRUE(cafe.sharedMark);
    EXPECT_EQ(cafe.lockImage, "free_wifi_lock_free");
    // The percent is strength times 100: 0.57 gives "57%", and 0.995 gives 99.5, shown as "99%".
    EXPECT_EQ(cafe.percent, "57%");
    EXPECT_EQ(cafe.barsImage, "wifi_strong_" + std::to_string(cafe.network->getWifiSignalLevel()));
    EXPECT_FALSE(cafe.separatorHidden);
    // The last row of a section hides its separator.
    EXPECT_TRUE(list.rowAt(0, 1)->separatorHidden);

    auto lock = *list.rowAt(1, 0);
    EXPECT_FALSE(lock.sharedMark);
    EXPECT_EQ(lock.lockImage, "free_wifi_lock");
    EXPECT_EQ(lock.percent, "99%"); // truncated, not rounded
    EXPECT_TRUE(lock.separatorHidden); // a one-row section: its only row is its last
}

TEST(ScanWifiList, HeaderAndStatusTexts)
{
    EXPECT_EQ(ScanWifiList::headerTextForKind(0, 3), "免费WiFi");
    EXPECT_EQ(ScanWifiList::headerTextForKind(1, 3), "其他WiFi");
    EXPECT_EQ(ScanWifiList::headerTextForKind(2, 12), "需要密码的WiFi12个");
    // An unknown kind gets an empty header.
    EXPECT_EQ(ScanWifiList::headerTextForKind(7, 1), "");

    ScanWifiList list;
    list.loadNearByWifiData(scan({{"Lock", 0.5f, false, true}}));
    EXPECT_FALSE(list.hasSharedSection());
    EXPECT_EQ(list.autoConnectChoice(), nullptr);
    EXPECT_EQ(list.statusText(), "未发现免费WiFi，您可以通过WiFi地图查看离您最近的WiFi位置。");
    // Without a shared section there is no auto-connect choice, and the longer status text takes
    // 40 instead of 20.
    EXPECT_EQ(list.statusHeight(), 40);

    list.loadNearByWifiData(scan({{"Weak", 0.2f, true}, {"Strong", 0.9f, true}}));
    ASSERT_TRUE(list.autoConnectChoice());
    // The auto-connect choice is the strongest shared network, Strong at 0.9 rather than Weak at
    // 0.2, whatever the scan order.
    EXPECT_EQ(list.autoConnectChoice()->SSID(), "Strong");
    EXPECT_EQ(list.statusText(), "您也可在下方列表中自行选择连接");
    EXPECT_EQ(list.statusHeight(), 20);
}

} // namespace
