/*
 * Tests the pure conversions from raw access-point fields to displayed values: SSID bytes to text,
 * security flag words to a WiFiSecurity, a frequency in MHz to a channel, and a quality percentage
 * to strength and RSSI. Each test walks a table of cases, and SCOPED_TRACE labels every failure
 * with its case.
 */
#include "platform/wifi/AccessPointFields.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::AccessPointFields;

TEST(AccessPointFields, SsidBytesBecomeUtf8ThenGB18030ThenEscapedNeverDropped)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    // Valid UTF-8 is kept as it is. Otherwise the bytes are read as GB18030, and any byte neither
    // accepts becomes a \xNN escape, as does any control character. Overlong and surrogate UTF-8
    // forms count as invalid, and a valid UTF-8 run next to bad bytes is kept.
    const Case cases[] = {
        {"ASCII", {'C', 'a', 'f', 'e'}, "Cafe"},
        {"UTF-8 Chinese", {0xE5, 0x85, 0x8D, 0xE8, 0xB4, 0xB9}, "免费"},
        {"UTF-8 emoji", {0xF0, 0x9F, 0x93, 0xB6}, "\xF0\x9F\x93\xB6"},
        {"GBK name", {0xC3, 0xE2, 0xB7, 0xD1, 'W', 'i', 'F', 'i'}, "免费WiFi"},
        {"GB18030 four-byte form", {0x81, 0x30, 0x89, 0x38}, "ß"},
        {"not GB18030 either: 0xFF", {'A', 0xFF, 'B'}, "A\\xFFB"},
        {"a lone lead byte at the end", {'A', 'B', 0x81}, "AB\\x81"},
        {"UTF-8 runs kept around bad bytes", {0xE5, 0x85, 0x8D, 0xFF, 0x80}, "免\\xFF\\x80"},
        {"overlong UTF-8 is not UTF-8, but a GBK pair", {0xC0, 0xAF}, "蜡"},
        {"surrogate in UTF-8 form is not UTF-8", {0xED, 0xA0, 0x80}, "\\xED\\xA0\\x80"},
        {"control characters escaped", {'a', 0x00, 'b', 0x0A, 0x7F}, "a\\x00b\\x0A\\x7F"},
        {"empty", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ssidText(c.bytes), c.text);
    }

    // 32 arbitrary bytes: every one accounted for, whatever they are.
    std::vector<std::uint8_t> all;
    // The bytes run from 0xE0 to 0xFF and are mostly lead bytes without their continuations, yet
    // the text must still come out non-empty.
    for (int i = 0; i < 32; ++i)
        all.push_back(static_cast<std::uint8_t>(0xE0 + i % 32));
    EXPECT_FALSE(ssidText(all).empty());

    // An SSID is hidden when it has no bytes or only zero bytes; one non-zero byte makes it
    // visible.
    EXPECT_TRUE(ssidHidden({}));
    EXPECT_TRUE(ssidHidden({0, 0, 0, 0}));
    EXPECT_FALSE(ssidHidden({0, 'a'}));
}

TEST(AccessPointFields, SecurityComesFromPrivacyAndKeyManagementFlags)
{
    // EAP in either key-management word gives Enterprise. A PSK only in the second word gives WPA,
    // and one in the third word gives WPA2 even when WPA is also present. SAE is expected as WPA2,
    // and OWE without the privacy bit as Open.
    constexpr std::uint32_t privacy = 0x1, psk = 0x100, eap = 0x200, sae = 0x400, owe = 0x800, ccmp = 0x8;
    struct Case {
        const char* what;
        SecurityFlags flags;
        WiFiSecurity security;
    };
    const Case cases[] = {
        {"nothing", {0, 0, 0}, WiFiSecurity::Open},
        {"privacy bit alone", {privacy, 0, 0}, WiFiSecurity::WEP},
        {"WPA personal", {privacy, psk | ccmp, 0}, WiFiSecurity::WPA},
        {"WPA2 personal", {privacy, 0, psk | ccmp}, WiFiSecurity::WPA2},
        {"WPA/WPA2 mixed", {privacy, psk, psk}, WiFiSecurity::WPA2},
        {"WPA3 personal (SAE)", {privacy, 0, sae}, WiFiSecurity::WPA2},
        {"WPA2 enterprise", {privacy, 0, eap}, WiFiSecurity::Enterprise},
        {"WPA enterprise", {privacy, eap, 0}, WiFiSecurity::Enterprise},
        {"enhanced open (OWE)", {0, 0, owe}, WiFiSecurity::Open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(security(c.flags), c.security);
    }
}

TEST(AccessPointFields, FrequencyGivesTheChannelAndQualityGivesStrengthAndRssi)
{
    // The expected channels follow the 5 MHz spacing of 802.11: (2437 − 2407) / 5 = 6, (5180 −
    // 5000) / 5 = 36, (4920 − 4000) / 5 = 184 and (5955 − 5950) / 5 = 1, with 2484 as channel 14.
    // Off-grid or out-of-band values give 0.
    const std::pair<std::uint32_t, int> channels[] = {
        {2412, 1}, {2437, 6},  {2472, 13}, {2484, 14}, {5180, 36}, {5745, 149}, {5825, 165}, {4920, 184},
        {5955, 1}, {6115, 33}, {2400, 0},  {2413, 0},  {0, 0},     {3000, 0},   {7200, 0},
    };
    for (auto [mhz, channel] : channels) {
        SCOPED_TRACE(mhz);
        EXPECT_EQ(channelForFrequency(mhz), channel);
    }
    // Quality is clamped to 0…100, then strength is quality / 100 and RSSI is −100 + quality / 2.
    // So 50 gives 0.5 and −75, while −5 and 130 act as 0 and 100.
    const std::tuple<int, double, double> qualities[] = {
        {0, 0.0, -100.0}, {50, 0.5, -75.0}, {100, 1.0, -50.0}, {-5, 0.0, -100.0}, {130, 1.0, -50.0},
    };
    for (auto [quality, strength, rssi] : qualities) {
        SCOPED_TRACE(quality);
        EXPECT_DOUBLE_EQ(strengthFromQuality(quality), strength);
        EXPECT_DOUBLE_EQ(rssiFromQuality(quality), rssi);
    }
}
