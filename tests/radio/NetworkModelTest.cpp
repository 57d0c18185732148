/*
 * Checks the wifi network models' text and number conversions against tables of cases.
 * getformattedBSSID, offered by both the base and the Apple network class, pads address parts,
 * while BSSIDFormat::canonical produces a strict six-part lower-case key. The signal tests pin the
 * RSSI bands and how strength rounds to a percent and to text. The fill tests build
 * MemoryWiFiNetwork records or scan dictionaries and read back the derived fields, including the
 * current-network match by name or by normalised BSSID.
 */
#include "radio/BSSIDFormat.h"
#include "radio/LDAppleWifiNetwork.h"
#include "radio/LDWifiNetwork.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct BssidCase {
    std::optional<std::string> in;
    std::optional<std::string> out;
};

TEST(LDWifiNetworkTest, NormalisesBSSIDTextByPart)
{
    // Parts of one character get a leading zero and empty parts become "0", while longer parts and
    // letter case stay as they are, so "abc:d" becomes "abc:0d"; an absent BSSID stays absent
    // rather than turning into text.
    const BssidCase cases[] = {
        {"0:1c:f0:a:5:ff", "00:1c:f0:0a:05:ff"},
        {"00:1C:F0:0A:05:FF", "00:1C:F0:0A:05:FF"},
        {"a:b", "0a:0b"},
        {"", "0"},
        {"::", "0:0:0"},
        {"abc:d", "abc:0d"},
        {"0:0:0:0:0:0:0:0:0", "0:0:0:0:0:0:0:0:0"}, // 17 characters pass unchanged
        {std::nullopt, std::nullopt},
    };
    LDAppleWifiNetwork apple;
    for (const auto& c : cases) {
        EXPECT_EQ(LDWifiNetwork::getformattedBSSID(c.in), c.out) << c.in.value_or("(none)");
        // The Apple class gives the same answers through an instance.
        EXPECT_EQ(apple.getformattedBSSID(c.in), c.out) << c.in.value_or("(none)");
    }
}

// The stores' key: every common written form of one address is one text.
TEST(BSSIDFormatTest, CanonicalAddressesAreSixPaddedLowerCaseParts)
{
    EXPECT_EQ(BSSIDFormat::canonical("0:1B:2c:3:44:5"), "00:1b:2c:03:44:05");
    // Dashes are accepted as separators, and hex letters come out lower case.
    EXPECT_EQ(BSSIDFormat::canonical("00-1B-2C-03-44-05"), "00:1b:2c:03:44:05");
    // Invalid input gives an empty string: five or seven parts, a three-digit part, non-hex digits
    // or an empty part.
    for (const char* bad :
         {"", "00:11:22:33:44", "00:11:22:33:44:55:66", "001:1:2:3:4:5", "zz:11:22:33:44:55", "00:11::33:44:55"})
        EXPECT_EQ(BSSIDFormat::canonical(bad), "") << bad;
}

TEST(LDWifiNetworkTest, SignalStepAndBarsFollowTheRSSIBands)
{
    // With five levels the steps are 11.25 dB wide from -100: -88.75 reaches 1, -55.5 is still 3
    // because (100 - 55.5) / 11.25 is 3.96, and values past either end stay at 0 or 4.
    const std::pair<float, int> steps[] = {{-100.0f, 0}, {-120.0f, 0}, {-99.9f, 0}, {-88.75f, 1}, {-77.5f, 2},
                                           {-66.25f, 3}, {-55.5f, 3},  {-55.0f, 4}, {-40.0f, 4}};
    LDWifiNetwork n;
    for (auto [rssi, step] : steps) {
        n.setRSSI(rssi);
        EXPECT_EQ(n.getSignalLevelPercentWithLevel(5), step) << rssi;
    }
    // The bar count starts at 1 and steps up exactly at -77.5 and -66.25, with 3 the most reached
    // here.
    const std::pair<float, int> bars[] = {{-90.0f, 1}, {-77.6f, 1},  {-77.5f, 2}, {-70.0f, 2},
                                          {-66.3f, 2}, {-66.25f, 3}, {-60.0f, 3}, {-50.0f, 3}};
    for (auto [rssi, count] : bars) {
        n.setRSSI(rssi);
        EXPECT_EQ(n.getWifiSignalLevel(), count) << rssi;
    }
}

TEST(LDWifiNetworkTest, PercentTruncatesWhileSignalTextRounds)
{
    // 0.557 gives percent 55 by truncation but text "56" by rounding; 0.999 splits the same way
    // into 99 and "100".
    const struct {
        float strength;
        int percent;
        const char* text;
    } cases[] = {
        {0.557f, 55, "56"},
        {0.551f, 55, "55"},
        {0.0f, 0, "0"},
        {1.0f, 100, "100"},
        {0.999f, 99, "100"},
        // Out of range from a scenario or a backend: taken at the nearer edge.
        {-0.4f, 0, "0"},
        {1.7f, 100, "100"},
        {3e38f, 100, "100"},
        {-INFINITY, 0, "0"},
        {NAN, 0, "0"},
    };
    LDWifiNetwork n;
    for (const auto& c : cases) {
        n.setStrength(c.strength);
        EXPECT_EQ(n.getWifiSignalPercent(), c.percent) << c.strength;
        EXPECT_EQ(n.signalString(), c.text) << c.strength;
        // A record filled from a platform network must clamp its strength the same way setStrength
        // does.
        platform::MemoryWiFiNetwork::Fields f;
        f.strength = c.strength;
        LDWifiNetwork filled;
        filled.fillFromSysWiFiNetwork(std::make_shared<platform::MemoryWiFiNetwork>(f), std::nullopt, std::nullopt);
        EXPECT_EQ(filled.getWifiSignalPercent(), c.percent) << c.strength;
    }
    // A NaN RSSI falls to step 0.
    n.setRSSI(NAN);
    EXPECT_EQ(n.getSignalLevelPercentWithLevel(5), 0);
}

std::shared_ptr<platform::MemoryWiFiNetwork> record(platform::MemoryWiFiNetwork::Fields f)
{
    return std::make_shared<platform::MemoryWiFiNetwork>(std::move(f));
}

TEST(LDWifiNetworkTest, FillsEveryFieldFromAPlatformRecord)
{
    platform::MemoryWiFiNetwork::Fields f;
    f.name = "CMCC-Free";
    f.password = "secret";
    f.username = "bob";
    // BSSID and RSSI come from the record's dictionary: "wifi--bssid", and the RSSI inside
    // "wifi--setup".
    f.dictionary = {{"wifi--bssid", "0:1c:f0:a:5:ff"}, {"wifi--setup", {{"RSSI", -67}}}};
    f.strength = 0.557;
    f.isAdHoc = true;
    f.hidden = true;
    f.canAttemptJoin = 1;
    f.requiresSavedPassword = true;
    f.requiresUsernameAndPassword = true;
    auto r = record(f);
    LDWifiNetwork n;
    // The current name and BSSID passed in match neither the record's name nor its normalised
    // BSSID, so the network is not current below.
    n.fillFromSysWiFiNetwork(r, std::string("Other"), std::string("11:22:33:44:55:66"));
    EXPECT_EQ(n.SSID(), "CMCC-Free");
    EXPECT_EQ(n.password(), "secret");
    EXPECT_EQ(n.username(), "bob");
    // The dictionary's unpadded BSSID is stored normalised.
    EXPECT_EQ(n.BSSID(), "00:1c:f0:0a:05:ff");
    EXPECT_FLOAT_EQ(n.RSSI(), -67.0f);
    // The strength 0.557 rounds to "56" in the text.
    EXPECT_EQ(n.signalString(), "56");
    EXPECT_TRUE(n.isAdHoc());
    EXPECT_TRUE(n.isHidden());
    EXPECT_FALSE(n.isEnterprise());
    EXPECT_TRUE(n.canAttemptJoin());
    EXPECT_TRUE(n.requiresPassword());
    EXPECT_TRUE(n.requiresUsername());
    EXPECT_FALSE(n.isCurrentNetwork());
    EXPECT_EQ(n.sysWiFiNetwork(), r);
    EXPECT_EQ(n.channel(), 0);
    EXPECT_FALSE(n.isLDWFOpen());
}

TEST(LDWifiNetworkTest, EnterpriseNetworksAreNeverJoinableWithoutInput)
{
    platform::MemoryWiFiNetwork::Fields f;
    f.name = "Corp";
    f.isEnterprise = 1;
    f.canAttemptJoin = 1;
    LDWifiNetwork n;
    n.fillFromSysWiFiNetwork(record(f), std::nullopt, std::nullopt);
    EXPECT_TRUE(n.isEnterprise());
    // An enterprise record cannot be joined even though the record allows a join attempt.
    EXPECT_FALSE(n.canAttemptJoin());
    EXPECT_FALSE(n.isAdHoc()); // the record does not offer the query
    // Without a dictionary, RSSI stays 0 and BSSID empty.
    EXPECT_FLOAT_EQ(n.RSSI(), 0.0f);
    EXPECT_EQ(n.BSSID(), "");
}

TEST(LDWifiNetworkTest, CurrentNetworkIsFoundByNameOrByNormalisedBSSID)
{
    platform::MemoryWiFiNetwork::Fields unnamed;
    unnamed.name = "";
    unnamed.dictionary = {{"wifi--bssid", "a:b:c:d:e:f"}};
    LDWifiNetwork byBssid;
    // The record's "a:b:c:d:e:f" normalises to the given current BSSID, so it matches by address
    // even with no name; the missing name becomes a fixed placeholder SSID.
    byBssid.fillFromSysWiFiNetwork(record(unnamed), std::string("Home"), std::string("0a:0b:0c:0d:0e:0f"));
    EXPECT_EQ(byBssid.SSID(), "未知");
    EXPECT_TRUE(byBssid.isCurrentNetwork());

    LDWifiNetwork notCurrent;
    // A difference in the last part alone is enough to fail the match.
    notCurrent.fillFromSysWiFiNetwork(record(unnamed), std::string("Home"), std::string("0a:0b:0c:0d:0e:00"));
    EXPECT_FALSE(notCurrent.isCurrentNetwork());

    platform::MemoryWiFiNetwork::Fields named;
    named.name = "Home";
    LDWifiNetwork byName;
    byName.fillFromSysWiFiNetwork(record(named), std::string("Home"), std::nullopt);
    EXPECT_TRUE(byName.isCurrentNetwork());

    // Without a BSSID of its own a network is never current by address.
    platform::MemoryWiFiNetwork::Fields bare;
    bare.name = "Cafe";
    LDWifiNetwork noBssid;
    // Both BSSIDs are empty here, and two empty texts do not count as a match.
    noBssid.fillFromSysWiFiNetwork(record(bare), std::string("Home"), std::string(""));
    EXPECT_FALSE(noBssid.isCurrentNetwork());
}

TEST(LDWifiNetworkTest, DescriptionNamesTheFields)
{
    LDWifiNetwork n;
    n.setSSID("Cafe");
    n.setBSSID("00:11:22:33:44:55");
    n.setRSSI(-60);
    n.setIsCurrentNetwork(true);
    auto text = n.description();
    EXPECT_NE(text.find("<LDWifiNetwork: "), std::string::npos);
    // RSSI prints with six decimals, and an unset encryption model prints as empty text.
    EXPECT_NE(text.find(" SSID: Cafe RSSI: -60.000000 Encryption Model:  Channel: 0 AppleHotspot: 0 CurrentNetwork: 1 "
                        "BSSID: 00:11:22:33:44:55 AdHoc: 0 Hidden: 0 Associating: 0"),
              std::string::npos)
        << text;
}

TEST(LDAppleWifiNetworkTest, FillsFromAScanDictionary)
{
    LDAppleWifiNetwork n(nlohmann::json{{"SSID_STR", "Cafe"}, {"RSSI", -67.4}, {"BSSID", "0:1c:f0:a:5:ff"}});
    EXPECT_EQ(n.SSID(), "Cafe");
    // The RSSI -67.4 shows as "67" in the text.
    EXPECT_EQ(n.signalString(), "67");
    EXPECT_EQ(n.BSSID(), "00:1c:f0:0a:05:ff");
    // The scan dictionary is kept whole and readable through appledata().
    EXPECT_EQ(n.appledata()["SSID_STR"], "Cafe");

    LDAppleWifiNetwork unnamed(nlohmann::json{{"RSSI", -50}});
    // A missing name and an empty one both become "unknown".
    EXPECT_EQ(unnamed.SSID(), "unknown");
    EXPECT_EQ(unnamed.BSSID(), "");
    LDAppleWifiNetwork empty(nlohmann::json{{"SSID_STR", ""}});
    EXPECT_EQ(empty.SSID(), "unknown");
}

} // namespace
