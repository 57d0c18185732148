/*
 * Tests the parsing and formatting of MAC addresses, and the reading of scenario JSON into a
 * WiFiScenario, both from inline JSON and from the demo file among the resources. On refusal,
 * fromJson and load return an empty result and write a reason into the error string they are
 * given.
 */
#include "platform/wifi/MacAddress.h"
#include "lingdu/SourcePaths.h"
#include "platform/wifi/WiFiScenario.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(MacAddress, ParsesPaddedAndUnpaddedFormsAlike)
{
    struct Case {
        const char* text;
        const char* formatted; // nullptr: refused
    };
    // Groups of one or two hex digits in either case, joined by colons or hyphens, are accepted
    // and formatted padded and lower-case. A wrong group count, an empty or three-digit group, a
    // non-hex digit or empty text is refused.
    const Case cases[] = {
        {"0:1c:f0:a:5:ff", "00:1c:f0:0a:05:ff"},
        {"00:1C:F0:0A:05:FF", "00:1c:f0:0a:05:ff"},
        {"00-1c-f0-0a-05-ff", "00:1c:f0:0a:05:ff"},
        {"0:1c:f0:a:5", nullptr},
        {"0:1c:f0:a:5:ff:1", nullptr},
        {"0:1c:f0::5:ff", nullptr},
        {"0:1c:f0:a:5:fff", nullptr},
        {"0:1c:f0:g:5:ff", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto mac = MacAddress::parse(c.text);
        if (!c.formatted) {
            EXPECT_FALSE(mac) << c.text;
            continue;
        }
        ASSERT_TRUE(mac) << c.text;
        EXPECT_EQ(MacAddress::format(*mac), c.formatted);
    }
    // formatUnpadded drops each group's leading zero, which is the form the platform writes BSSIDs
    // in.
    EXPECT_EQ(MacAddress::formatUnpadded(*MacAddress::parse("00:1c:f0:0a:05:ff")), "0:1c:f0:a:5:ff");
    EXPECT_TRUE(MacAddress::same("0:1C:f0:a:5:ff", "00:1c:f0:0a:05:FF"));
    // same compares parsed addresses, so text that does not parse never matches, not even itself.
    EXPECT_FALSE(MacAddress::same("", ""));
}

TEST(WiFiScenario, ReadsEveryKey)
{
    auto json = nlohmann::json::parse(R"({
        "powered": false, "interfaces": ["wlan0", "wlan1"], "current": "0:1c:f0:a:5:ff",
        "scanDelay": 1.5, "joinDelay": -3, "outcomes": {"scan": "fail", "join": "other"},
        "savedPasswords": {"Home": "pw"},
        "accessPoints": [
            {"ssid": "Home", "bssid": "00:1c:f0:0a:05:ff", "rssi": -45, "password": "pw"},
            {"ssid": "Corp", "bssid": "00:1c:f0:0a:05:fe", "security": "enterprise", "hidden": true, "adHoc": true, "channel": 36}
        ]})");
    std::string error;
    auto s = WiFiScenario::fromJson(json, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_FALSE(s->powered);
    EXPECT_EQ(s->interfaces, (std::vector<std::string>{"wlan0", "wlan1"}));
    // current is normalised to the padded form.
    EXPECT_EQ(s->current, "00:1c:f0:0a:05:ff");
    EXPECT_DOUBLE_EQ(s->scanDelay, 1.5);
    // A negative delay is read as zero.
    EXPECT_DOUBLE_EQ(s->joinDelay, 0.0);
    EXPECT_EQ(s->scanOutcome, ScanOutcome::Fail);
    EXPECT_EQ(s->joinOutcome, JoinOutcome::Other);
    EXPECT_EQ(s->savedPasswords.at("Home"), "pw");
    ASSERT_EQ(s->accessPoints.size(), 2u);
    const auto& home = s->accessPoints[0];
    EXPECT_EQ(home.ap.security, WiFiSecurity::WPA2); // a password without a kind means WPA2
    EXPECT_EQ(home.password, "pw");
    EXPECT_DOUBLE_EQ(home.ap.strength, 1.0); // from the RSSI when not given
    const auto& corp = s->accessPoints[1];
    EXPECT_EQ(corp.ap.security, WiFiSecurity::Enterprise);
    EXPECT_TRUE(corp.ap.hidden);
    EXPECT_TRUE(corp.ap.adHoc);
    EXPECT_EQ(corp.ap.channel, 36);
    // An access point without a password key has no password.
    EXPECT_FALSE(corp.password);
}

TEST(WiFiScenario, RefusesUnusableInputWithAReason)
{
    // Each entry fails a different way: a top-level array, an access point without a bssid, an
    // unknown security name, a non-object access point, an unknown outcome, a current that is not
    // a MAC address, and keys of the wrong JSON type.
    const char* bad[] = {
        R"([])",
        R"({"accessPoints": [{"ssid": "x"}]})",
        R"({"accessPoints": [{"bssid": "00:11:22:33:44:55", "security": "wpa3"}]})",
        R"({"accessPoints": [3]})",
        R"({"outcomes": {"scan": "sometimes"}})",
        R"({"current": "not a mac"})",
        R"({"powered": "yes"})",
        R"({"accessPoints": [{"bssid": "00:11:22:33:44:55", "rssi": "strong"}]})",
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(WiFiScenario::fromJson(nlohmann::json::parse(text), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(WiFiScenario, TheDemoScenarioLoads)
{
    std::string error;
    // The demo scenario is read from LINGDU_RESOURCE_DIR and must have at least ten access points
    // and a current network.
    auto s = WiFiScenario::load(std::filesystem::path(LINGDU_RESOURCE_DIR) / "scenarios" / "demo.json", &error);
    ASSERT_TRUE(s) << error;
    EXPECT_TRUE(s->powered);
    EXPECT_TRUE(s->current);
    EXPECT_GE(s->accessPoints.size(), 10u);
    // A missing file is refused too.
    EXPECT_FALSE(WiFiScenario::load("/nonexistent/scenario.json", &error));
}
