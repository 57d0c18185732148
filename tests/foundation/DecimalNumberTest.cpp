/*
 * Tests two parsers. platform::decimalNumber yields a value only when the whole text is one finite
 * number. platform::latitudeLongitude yields a pair only when the text has exactly two
 * comma-separated fields and each is a valid, in-range coordinate.
 */
#include "platform/foundation/DecimalNumber.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(DecimalNumber, WholeFiniteNumbersOnly)
{
    // Trailing text, a leading letter, a comma as the decimal mark, inf, nan and an exponent that
    // overflows a double are all refused outright, not parsed as far as they go.
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"31.2304", 31.2304},  {"-5", -5.0},           {"1e3", 1000.0},         {"0", 0.0},
        {"", std::nullopt},    {"1.5x", std::nullopt}, {"x1", std::nullopt},    {"1,5", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt},  {"1e999", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(platform::decimalNumber(text), expected) << '"' << text << '"';
}

TEST(DecimalNumber, LatitudeLongitudeWithinRange)
{
    EXPECT_EQ(platform::latitudeLongitude("31.2304,121.4737"), std::make_pair(31.2304, 121.4737));
    EXPECT_EQ(platform::latitudeLongitude("-90,180"), std::make_pair(-90.0, 180.0));
    // The bounds are inclusive: -90 and 180 pass above, while 90.1 and -180.5 fail, as do a
    // missing field, an empty field and a third field.
    for (const char* bad : {"90.1,0", "0,-180.5", "31.2", "31.2,", ",121", "a,b", "1,2,3"})
        EXPECT_FALSE(platform::latitudeLongitude(bad)) << bad;
}

} // namespace
