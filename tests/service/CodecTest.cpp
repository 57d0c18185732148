/*
 * Checks the exact output of the small codecs: URLCode percent-encoding, the HTTPPostBody
 * multipart builders, ExtendedMutableData's integer appends, WFJson's compact writer and guarded
 * reader, and LDHelp's substring and emoji tests. Each test compares against literal bytes or
 * strings. Any change in escaping, line endings, byte order or accepted input therefore shows up
 * directly.
 */
#include "service/ExtendedMutableData.h"
#include "service/HTTPPostBody.h"
#include "service/LDHelp.h"
#include "service/URLCode.h"
#include "service/WFJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace std::string_literals;

namespace {

TEST(URLCode, EscapesEverythingButUnreservedCharacters)
{
    // é is the two UTF-8 bytes C3 A9, each escaped on its own. A space becomes %20, never '+'.
    EXPECT_EQ(URLCode::LDfwURLEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(URLCode::LDfwURLEncode("AZaz09-_.~"), "AZaz09-_.~");
    // Every reserved ASCII character is escaped, including '%' itself, which becomes %25.
    EXPECT_EQ(URLCode::LDfwURLEncode("!*'\"();@:&=+$,/?%#[]% "),
              "%21%2A%27%22%28%29%3B%40%3A%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%25%20");
    EXPECT_EQ(URLCode::LDfwURLEncode(""), "");
}

TEST(URLCode, DecodesValidEscapesOnlyAndRequiresUtf8)
{
    EXPECT_EQ(URLCode::LDfwURLDecode("a%20b%26c%3Dd%2F%C3%A9"), "a b&c=d/é");
    // Lowercase hex is accepted, and '+' stays a plus sign rather than turning into a space.
    EXPECT_EQ(URLCode::LDfwURLDecode("%e5%87%8c+x"), "凌+x");
    // A '%' without two hex digits after it is kept as written. Valid escapes beside it are still
    // decoded: "%zz%41" gives "%zzA".
    EXPECT_EQ(URLCode::LDfwURLDecode("100%"), "100%");
    EXPECT_EQ(URLCode::LDfwURLDecode("%4"), "%4");
    EXPECT_EQ(URLCode::LDfwURLDecode("%zz%41"), "%zzA");
    // The decoded bytes must form UTF-8. A lone FF, or a C3 with no continuation byte, gives
    // nothing.
    EXPECT_FALSE(URLCode::LDfwURLDecode("%FF"));
    EXPECT_FALSE(URLCode::LDfwURLDecode("%C3"));
}

TEST(HTTPPostBody, ParamAndEnderGiveExactBytes)
{
    Bytes body;
    HTTPPostBody::AddMutiPartParam(body, "params", "v4lue=+/", "B0und4ry");
    HTTPPostBody::AddMutiPartBondaryEnder(body, "B0und4ry");
    EXPECT_EQ(toString(body),
              "--B0und4ry\r\n"
              "Content-Disposition: form-data; name=\"params\"\r\n"
              "\r\n"
              "v4lue=+/\r\n"
              "--B0und4ry--\r\n");
}

TEST(HTTPPostBody, StreamAndImagePartsGiveExactBytes)
{
    Bytes body;
    HTTPPostBody::AddMutiPartStream(body, "f", "a.bin", Bytes{0, 1, 2}, "XY");
    HTTPPostBody::AddMutiPartImageData(body, "img", "p.jpg", Bytes{0xFF, 0xD8}, "XY");
    // AddMutiPartBondary writes a plain boundary line, without the two closing dashes that the
    // ender adds.
    HTTPPostBody::AddMutiPartBondary(body, "XY");
    // The s suffix makes the expected text a std::string that keeps its zero byte. Without it, the
    // comparison would stop at the \x00.
    EXPECT_EQ(toString(body),
              ("--XY\r\n"
               "Content-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n"
               "Content-Type: application/octet-stream\r\n"
               "\r\n"
               "\x00\x01\x02\r\n"
               "--XY\r\n"
               "Content-Disposition: form-data; name=\"img\"; filename=\"p.jpg\"\r\n"
               "Content-Type: image/jpeg\r\n"
               "Content-Transfer-Encoding: binary\r\n"
               "\r\n"
               "\xFF\xD8\r\n"
               "--XY\r\n"s));
}

TEST(HTTPPostBody, StringsStopAtTheFirstZeroByte)
{
    Bytes body;
    HTTPPostBody::AppendCString(body, "ab");
    HTTPPostBody::AppendString(body, std::string("cd\0ef", 5));
    HTTPPostBody::AddMutiPartBondaryEnder(body, std::string("XY\0Z", 4));
    // Each appender stops at its first zero byte: "cd\0ef" adds only "cd", and the boundary
    // "XY\0Z" only "XY".
    EXPECT_EQ(toString(body), "abcd--XY--\r\n");
}

TEST(ExtendedMutableData, AppendsIntegersInTheChosenByteOrder)
{
    Bytes data;
    ExtendedMutableData::appendUint8(data, 0xAB);
    ExtendedMutableData::appendUint16(data, 0x0102, true);
    ExtendedMutableData::appendUint16(data, 0x0102, false);
    ExtendedMutableData::appendUint32(data, 0x01020304, true);
    ExtendedMutableData::appendUint32(data, 0x01020304, false);
    ExtendedMutableData::appendUint64(data, 0x0102030405060708ull, true);
    ExtendedMutableData::appendUint64(data, 0x0102030405060708ull, false);
    ExtendedMutableData::appendString(data, "é");
    // true gives big-endian order (0x0102 as 1, 2) and false little-endian (2, 1). appendString
    // adds the UTF-8 bytes of é, C3 A9, with no terminator.
    EXPECT_EQ(data, (Bytes{0xAB, 1, 2, 2, 1, 1, 2, 3, 4, 4, 3, 2, 1, 1,    2,   3,
                           4,    5, 6, 7, 8, 8, 7, 6, 5, 4, 3, 2, 1, 0xC3, 0xA9}));
}

TEST(WFJson, WritesCompactUtf8)
{
    nlohmann::json object = {{"lat", "31.2304"}, {"n", 50}, {"list", {1, 2.5, nullptr, true}}, {"t", "凌渡/x"}};
    auto text = WFJson::JSONStringWithObject(object);
    ASSERT_TRUE(text);
    // Compact output has no space or newline. Reading it back must give the same object, and the
    // bytes form must hold the same text.
    EXPECT_EQ(text->find_first_of(" \n"), std::string::npos);
    EXPECT_EQ(WFJson::JSONObjectWithString(*text), object);
    EXPECT_EQ(WFJson::dataWithJSONObject(object), toBytes(*text));
}

TEST(WFJson, RefusesValuesThatCannotBeWritten)
{
    std::string error;
    // Passing no object at all is refused, and an error message is filled in.
    EXPECT_FALSE(WFJson::dataWithJSONObject(std::nullopt, 0, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WFJson::isValidJSONObject(nlohmann::json("text")));
    EXPECT_FALSE(WFJson::isValidJSONObject(nlohmann::json(5)));
    // NaN has no JSON form, and a string holding a lone FF byte is not UTF-8, so neither can be
    // written.
    EXPECT_FALSE(WFJson::JSONStringWithObject(nlohmann::json{{"x", std::nan("")}}));
    EXPECT_FALSE(WFJson::JSONStringWithObject(nlohmann::json{{"x", std::string("\xFF")}}));
    EXPECT_TRUE(WFJson::isValidJSONObject(nlohmann::json::array()));
}

TEST(WFJson, ReadsOnlyObjectsAndArraysOfValidJson)
{
    // Only an object or an array may be the top value. The reader refuses trailing text, single
    // quotes, a number beyond double range (1e400), invalid UTF-8, and nesting deeper than
    // kMaxDepth; exactly kMaxDepth levels still pass.
    const std::pair<std::string, bool> cases[] = {
        {R"({"errno":0,"data":{"list":"x"}})", true},
        {"[1,2,3]", true},
        {" {\"a\":\"凌\"} ", true},
        {"", false},
        {"42", false},
        {"\"text\"", false},
        {"null", false},
        {"{\"a\":1", false},
        {"{\"a\":1}x", false},
        {"{\"a\":\"\xFF\"}", false},
        {"{'a':1}", false},
        {"[1e400]", false},
        {std::string(WFJson::kMaxDepth, '[') + std::string(WFJson::kMaxDepth, ']'), true},
        {std::string(WFJson::kMaxDepth + 1, '[') + std::string(WFJson::kMaxDepth + 1, ']'), false},
        {std::string(100000, '['), false},
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(WFJson::JSONObjectWithString(text).has_value(), valid);
        EXPECT_EQ(WFJson::JSONObjectWithData(toBytes(text)).has_value(), valid);
    }
}

TEST(LDHelpText, SubStringAndEmojiTests)
{
    EXPECT_TRUE(LDHelp::hasSubString("凌渡WiFi", "WiFi"));
    EXPECT_TRUE(LDHelp::hasSubString("abc", "abc"));
    // An empty needle never counts as found, and neither does one longer than the text.
    EXPECT_FALSE(LDHelp::hasSubString("abc", ""));
    EXPECT_FALSE(LDHelp::hasSubString("abc", "abcd"));
    EXPECT_FALSE(LDHelp::hasSubString("", "a"));

    EXPECT_TRUE(LDHelp::hasEmoji("wifi 😀"));
    EXPECT_TRUE(LDHelp::hasEmoji("𠀀")); // CJK extension B: outside the BMP as well
    // ☺ lies inside the BMP, so text whose only symbol is ☺ has no emoji by this test. The two
    // characters above, both outside the BMP, do count.
    EXPECT_FALSE(LDHelp::hasEmoji("凌渡WiFi ☺"));
    EXPECT_FALSE(LDHelp::hasEmoji(""));
}

} // namespace
