/*
 * Pins down SafeValue, the wrapper that safe returns around a JSON value or an optional one.
 * Chained key look-ups turn a missing key or a wrong kind into a missing value. Typed reads then
 * give zero, false or nothing for null, arrays, objects and missing values. Text converts by its
 * leading number, numbers by type with clamping or wrapping depending on the target width, and
 * booleans as 1 and 0.
 */
#include "service/SafeAddition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using nlohmann::json;
using SafeAddition::safe;
using SafeAddition::SafeValue;

namespace {

TEST(SafeAddition, ChainsLookUpsThroughMissingAndWrongKinds)
{
    const json answer = json::parse(R"({"errno":0,"data":{"list":"abc","n":[1]}})");
    EXPECT_EQ(safe(answer).safeObjectForKey("data").safeObjectForKey("list").safeStringValue(), "abc");
    EXPECT_FALSE(safe(answer).safeObjectForKey("nope").safeObjectForKey("list").safeStringValue());
    // errno is a number and n is an array, so a key look-up on either gives a missing value. "0"
    // does not index into an array.
    EXPECT_FALSE(safe(answer).safeObjectForKey("errno").safeObjectForKey("list").safeStringValue());
    EXPECT_FALSE(safe(answer).safeObjectForKey("data").safeObjectForKey("n").safeObjectForKey("0").value());
    EXPECT_TRUE(safe(answer).safeObjectForKey("data").safeObjectForKey("n").safeArrayValue());
    EXPECT_TRUE(SafeValue().isMissing());
}

TEST(SafeAddition, TemporariesStayAliveThroughTheWrapper)
{
    // The parsed JSON is a temporary that ends with this statement. The later read only works if
    // the wrapper holds its own value.
    SafeValue data = safe(json::parse(R"({"data":{"list":"kept"}})")).safeObjectForKey("data");
    EXPECT_EQ(data.safeObjectForKey("list").safeStringValue(), "kept");
    SafeValue fromOptional = safe(std::optional<json>(json{{"a", 1}})).safeObjectForKey("a");
    EXPECT_EQ(fromOptional.safeIntValue(), 1);
    EXPECT_TRUE(safe(std::optional<json>()).isMissing());
}

// Every kind but numbers, strings and booleans answers zero, false or nothing.
TEST(SafeAddition, NullArrayObjectAndMissingAnswerNothing)
{
    for (const SafeValue& v : {safe(json(nullptr)), safe(json::array({1})), safe(json{{"a", 1}}), SafeValue()}) {
        EXPECT_EQ(v.safeCharValue(), 0);
        EXPECT_EQ(v.safeUnsignedShortValue(), 0);
        EXPECT_EQ(v.safeIntValue(), 0);
        EXPECT_EQ(v.safeUnsignedLongLongValue(), 0u);
        EXPECT_EQ(v.safeDoubleValue(), 0.0);
        EXPECT_EQ(v.safeFloatValue(), 0.0f);
        EXPECT_FALSE(v.safeBoolValue());
        EXPECT_FALSE(v.safeStringValue());
        EXPECT_FALSE(v.safeNumberValue());
    }
    // safeArrayValue answers only for arrays, and safeDictionaryValue only for objects, where it
    // returns the object itself. A key look-up on a string is missing.
    EXPECT_FALSE(safe(json(nullptr)).safeArrayValue());
    EXPECT_FALSE(safe(json{{"a", 1}}).safeArrayValue());
    EXPECT_FALSE(safe(json::array()).safeDictionaryValue());
    EXPECT_EQ(safe(json{{"a", 1}}).safeDictionaryValue(), (json{{"a", 1}}));
    EXPECT_FALSE(safe(json("x")).safeObjectForKey("x").value());
}

// The long and integer reads are checked against intValue, so all three clamp at 32 bits.
// longLongValue clamps at 64 bits.
struct StringCase {
    const char* text;
    std::int32_t intValue;
    std::int64_t longLongValue;
    double doubleValue;
    bool boolValue;
};

TEST(SafeAddition, StringsGiveTheirLeadingNumber)
{
    // Integer reads stop at '.' or 'e', so "1e3" gives 1 while the double read gives 1000. A sign
    // must touch the digits, so "- 5" gives 0. The boolean follows the integer reading: ".5x" is
    // false even though its double is 0.5. Overflowing text clamps at each width. "1e999" gives
    // HUGE_VAL, and "1e-999" gives 0.0 as a double but 1 as an integer. Hex and "inf" read as 0.
    const StringCase cases[] = {
        {"12.9m", 12, 12, 12.9, true},
        {"  -42abc", -42, -42, -42.0, true},
        {"+7", 7, 7, 7.0, true},
        {"\t\n 0009", 9, 9, 9.0, true},
        {"abc", 0, 0, 0.0, false},
        {"", 0, 0, 0.0, false},
        {"-", 0, 0, 0.0, false},
        {"- 5", 0, 0, 0.0, false},
        {"1e3", 1, 1, 1000.0, true},
        {".5x", 0, 0, 0.5, false},
        {"-0.25e-2", 0, 0, -0.0025, false},
        {"3000000000", 2147483647, 3000000000, 3e9, true},
        {"-3000000000", -2147483647 - 1, -3000000000, -3e9, true},
        {"99999999999999999999", 2147483647, std::numeric_limits<std::int64_t>::max(), 1e20, true},
        {"-99999999999999999999", -2147483647 - 1, std::numeric_limits<std::int64_t>::min(), -1e20, true},
        {"1e999", 1, 1, HUGE_VAL, true},
        {"1e-999", 1, 1, 0.0, true},
        {"0x10", 0, 0, 0.0, false},
        {"inf", 0, 0, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = safe(json(c.text));
        EXPECT_EQ(v.safeIntValue(), c.intValue);
        EXPECT_EQ(v.safeLongValue(), c.intValue);
        EXPECT_EQ(v.safeIntegerValue(), c.intValue);
        EXPECT_EQ(v.safeLongLongValue(), c.longLongValue);
        EXPECT_DOUBLE_EQ(v.safeDoubleValue(), c.doubleValue);
        EXPECT_EQ(v.safeBoolValue(), c.boolValue);
        EXPECT_EQ(v.safeStringValue(), c.text);
    }
}

TEST(SafeAddition, NarrowAndUnsignedReadsOfStringsKeepTheLowBits)
{
    // Narrow and unsigned reads keep the low bits: 300 − 256 = 44, −1 becomes 255, and 70000 −
    // 65536 = 4464. "5000000000" gives 0x7FFFFFFF, which is the clamped signed 32-bit reading
    // rather than the value modulo 2^32. 1e300 as a float gives HUGE_VALF.
    EXPECT_EQ(safe(json("300")).safeCharValue(), 44);
    EXPECT_EQ(safe(json("-1")).safeUnsignedCharValue(), 255);
    EXPECT_EQ(safe(json("70000")).safeShortValue(), 4464);
    EXPECT_EQ(safe(json("-1")).safeUnsignedShortValue(), 65535);
    EXPECT_EQ(safe(json("-1")).safeUnsignedIntValue(), 0xFFFFFFFFu);
    EXPECT_EQ(safe(json("5000000000")).safeUnsignedIntValue(), 0x7FFFFFFFu);
    EXPECT_EQ(safe(json("-1")).safeUnsignedLongLongValue(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_FLOAT_EQ(safe(json("2.5kg")).safeFloatValue(), 2.5f);
    EXPECT_EQ(safe(json("1e300")).safeFloatValue(), HUGE_VALF);
}

TEST(SafeAddition, NumbersConvertByTypeAndBooleansAreOneAndZero)
{
    // Doubles truncate toward zero, clamp at the target width and give 0 for NaN, and a negative
    // value read as unsigned gives 0. Integer values wrap instead: 0x1234567890 keeps its low 32
    // bits, 0x34567890. A number is true when it is non-zero, so 0.5 is true.
    EXPECT_EQ(safe(json(-3.7)).safeIntValue(), -3);
    EXPECT_EQ(safe(json(3.99)).safeLongLongValue(), 3);
    EXPECT_EQ(safe(json(1e20)).safeIntValue(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(safe(json(-1e20)).safeLongLongValue(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(safe(json(-5.5)).safeUnsignedIntValue(), 0u);
    EXPECT_EQ(safe(json(std::nan(""))).safeIntValue(), 0);
    EXPECT_EQ(safe(json(300)).safeCharValue(), 44);
    EXPECT_EQ(safe(json(-1)).safeUnsignedShortValue(), 65535);
    EXPECT_EQ(safe(json(0x1234567890LL)).safeIntValue(), 0x34567890);
    EXPECT_EQ(safe(json(18446744073709551615ull)).safeUnsignedLongLongValue(), 18446744073709551615ull);
    EXPECT_DOUBLE_EQ(safe(json(7)).safeDoubleValue(), 7.0);
    EXPECT_TRUE(safe(json(0.5)).safeBoolValue());
    EXPECT_FALSE(safe(json(0)).safeBoolValue());

    EXPECT_EQ(safe(json(true)).safeIntValue(), 1);
    EXPECT_EQ(safe(json(false)).safeDoubleValue(), 0.0);
    EXPECT_EQ(safe(json(true)).safeStringValue(), "1");
    EXPECT_EQ(safe(json(true)).safeNumberValue(), json(1));
    EXPECT_TRUE(safe(json(true)).safeBoolValue());
}

TEST(SafeAddition, NumbersGiveTheirDecimalText)
{
    // Doubles print in their shortest form, so 5.0 gives "5" and 31.2304 gains no extra digits.
    // The largest unsigned 64-bit value prints in full.
    EXPECT_EQ(safe(json(123)).safeStringValue(), "123");
    EXPECT_EQ(safe(json(-3.7)).safeStringValue(), "-3.7");
    EXPECT_EQ(safe(json(31.2304)).safeStringValue(), "31.2304");
    EXPECT_EQ(safe(json(5.0)).safeStringValue(), "5");
    EXPECT_EQ(safe(json(18446744073709551615ull)).safeStringValue(), "18446744073709551615");
    EXPECT_EQ(safe(json(42)).safeNumberValue(), json(42));
    // safeNumberValue answers only for numbers and booleans, never for numeric text.
    EXPECT_FALSE(safe(json("42")).safeNumberValue());
}

TEST(SafeAddition, BooleanReadOfText)
{
    // Besides the yes and true forms listed, the answer follows the leading integer. "  +0009" and
    // "-5" are true, while "000", " " and "x1" are false.
    const std::pair<const char*, bool> cases[] = {
        {"YES", true}, {"y", true},      {"True", true}, {"t", true},    {"1", true}, {"  +0009", true}, {"-5", true},
        {"NO", false}, {"false", false}, {"0", false},   {"000", false}, {"", false}, {" ", false},      {"x1", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(safe(json(text)).safeBoolValue(), expected) << text;
}

} // namespace
