// The nearby list written directly must be byte for byte what a general JSON writer gives
// for the same entries, odd text included.
#include "server/NearbyListWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <random>

using nlohmann::json;
using server::NearbyHit;
using server::NearbyListWriter;

namespace {

// Builds the reference output with nlohmann::json, writing lat and lng as strings from
// std::to_chars (shortest round-trip form). It dumps compactly, without ASCII escaping, and
// replaces invalid UTF-8 instead of throwing on it.
std::string generalWriter(const std::vector<NearbyHit>& hits)
{
    auto decimal = [](double v) {
        char buffer[64];
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
    };
    json list = json::array();
    for (const auto& hit : hits) {
        const auto& h = hit.hotspot;
        list.push_back(json{{"mac", h.mac},
                            {"ssid", h.ssid},
                            {"pwd", h.pwd},
                            {"lat", decimal(h.lat)},
                            {"lng", decimal(h.lng)},
                            {"alt", h.alt},
                            {"ishot", h.ishot},
                            {"qid", h.qid},
                            {"display_name", h.displayName}});
    }
    return list.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Appends after a six-character prefix and then strips it, so a writer that replaced the string
// instead of appending to it would fail.
std::string written(const std::vector<NearbyHit>& hits)
{
    std::string out = "prefix";
    NearbyListWriter::append(out, hits);
    return out.substr(6);
}

} // namespace

TEST(NearbyListWriter, MatchesAGeneralJsonWriterOnOddText)
{
    // The texts cover empty text, quotes and slashes, the short escapes, an embedded NUL, low
    // controls and DEL, truncated and invalid sequences, surrogates, overlong and out-of-range
    // forms, and a four-byte character.
    const std::string texts[] = {
        "",
        "CMCC-WEB",
        "星巴克 \"Free\" \\ / 人民广场",
        std::string("tab\tnl\ncr\rbs\bff\f nul") + '\0' + "\x01\x1f\x7f",
        "\xff\xfe bad \xc3 cut \xe4\xb8",
        "\xed\xa0\x80 surrogate \xc0\xaf overlong \xf4\x90\x80\x80 past",
        "emoji 😀 end",
    };
    std::vector<NearbyHit> hits;
    for (const auto& text : texts) {
        NearbyHit hit;
        hit.hotspot.mac = "00:1d:0f:aa:bb:01";
        hit.hotspot.ssid = text;
        hit.hotspot.pwd = text + "pw";
        hit.hotspot.displayName = text;
        hit.hotspot.lat = 31.230400000000003;
        hit.hotspot.lng = -121.5;
        hits.push_back(hit);
        // Each text is compared on its own here, and the growing list of all of them is compared
        // after the loop.
        EXPECT_EQ(written({hit}), generalWriter({hit})) << text;
    }
    EXPECT_EQ(written(hits), generalWriter(hits));
    EXPECT_EQ(written({}), "[]");

    // The fixed seed 5 makes the 2000 cases the same on every run. About a quarter of the bytes
    // are controls and the rest are 0x80 or above, so broken UTF-8 is common. lat is a random
    // integer scaled by ldexp by 2 to a power from 0 down to -39, which varies the decimal forms.
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        NearbyHit hit;
        std::string bytes(random() % 12, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(random() % 4 == 0 ? random() % 0x20 : 0x80 + random() % 0x80);
        hit.hotspot.ssid = bytes;
        hit.hotspot.lat = std::ldexp(double(random()), -int(random() % 40));
        ASSERT_EQ(written({hit}), generalWriter({hit})) << testing::PrintToString(bytes);
    }
}
