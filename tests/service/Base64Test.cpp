/*
 * Tests LDFWGTMBase64 encoding and decoding in the standard and web-safe alphabets, including its
 * padding, blank-skipping and leftover-bit rules, plus the LDHelp wrappers that add conversion to
 * text. The decoders return an optional byte buffer, and decodedText turns that into optional
 * text. This keeps a failed decode (nullopt) apart from an empty result and lets results be
 * compared with string literals. The parameterized Base64Decoding suite pairs each input with two
 * expected results: the standard decoder's, which needs padding, and the web-safe decoder's, which
 * does not. kFails marks an expected failure.
 */
#include "service/LDFWGTMBase64.h"
#include "service/LDHelp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

std::optional<std::string> decodedText(std::optional<Bytes> bytes)
{
    if (!bytes)
        return std::nullopt;
    return toString(*bytes);
}

std::optional<std::string> standardDecode(std::string_view text)
{
    return decodedText(LDFWGTMBase64::decodeString(text));
}

std::optional<std::string> webSafeDecode(std::string_view text)
{
    return decodedText(LDFWGTMBase64::webSafeDecodeString(text));
}

// RFC 4648 section 10.
struct Rfc4648Vector {
    const char* clear;
    const char* encoded;
};
const Rfc4648Vector kRfc4648[] = {
    {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

TEST(LDFWGTMBase64, EncodesAndDecodesTheRfc4648Vectors)
{
    for (const auto& v : kRfc4648) {
        SCOPED_TRACE(v.clear);
        EXPECT_EQ(LDFWGTMBase64::stringByEncodingData(toBytes(v.clear)), v.encoded);
        EXPECT_EQ(standardDecode(v.encoded), v.clear);
        EXPECT_EQ(webSafeDecode(v.encoded), v.clear);
        std::string unpadded = v.encoded;
        // This strips the trailing '='. For "Zg==" the last character that is not '=' is at index
        // 1, so erasing from index 2 leaves "Zg", the expected unpadded web-safe form.
        unpadded.erase(unpadded.find_last_not_of('=') + 1);
        // The last argument selects padding: false must give the stripped form, and true must give
        // the same text as the standard encoder.
        EXPECT_EQ(LDFWGTMBase64::stringByWebSafeEncodingData(toBytes(v.clear), false), unpadded);
        EXPECT_EQ(LDFWGTMBase64::stringByWebSafeEncodingData(toBytes(v.clear), true), v.encoded);
    }
}

// Empty input gives nothing rather than an empty string, in both directions. Text made only of
// blanks also decodes to nothing.
TEST(LDFWGTMBase64, EmptyInputGivesNothing)
{
    EXPECT_FALSE(LDFWGTMBase64::encodeData({}));
    EXPECT_FALSE(LDFWGTMBase64::stringByWebSafeEncodingBytes(nullptr, 0, true));
    EXPECT_FALSE(LDFWGTMBase64::decodeData({}));
    EXPECT_FALSE(LDFWGTMBase64::webSafeDecodeString(""));
    EXPECT_FALSE(LDFWGTMBase64::decodeString(" \n "));
}

TEST(LDFWGTMBase64, UsesEachAlphabetForTheLastTwoDigits)
{
    const Bytes ffef{0xFF, 0xEF};
    // Worked: FF EF is the bits 111111 111110 1111, with 00 added to fill the last digit, giving
    // the values 63, 62 and 60. The standard alphabet writes these as "/+8" and the web-safe one
    // as "_-8".
    EXPECT_EQ(LDFWGTMBase64::stringByEncodingData(ffef), "/+8=");
    EXPECT_EQ(LDFWGTMBase64::stringByWebSafeEncodingData(ffef, false), "_-8");
    EXPECT_EQ(LDFWGTMBase64::decodeString("/+8="), ffef);
    EXPECT_EQ(LDFWGTMBase64::webSafeDecodeString("_-8"), ffef);
    // Each decoder refuses the other alphabet's characters.
    EXPECT_FALSE(LDFWGTMBase64::decodeString("_-8="));
    EXPECT_FALSE(LDFWGTMBase64::webSafeDecodeString("/+8="));
}

TEST(LDFWGTMBase64, EncodesAllByteValuesAndDecodesThemBack)
{
    Bytes all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<std::uint8_t>(i));
    // The lengths run 1, 38, 75 and on up to 223, so all three remainders mod 3 are covered. The
    // next step, 260, ends the loop.
    for (std::size_t length = 1; length <= all.size(); length += 37) {
        Bytes data(all.begin(), all.begin() + static_cast<long>(length));
        auto encoded = LDFWGTMBase64::encodeData(data);
        ASSERT_TRUE(encoded);
        // Worked for length 38: the padded form is (38 + 2) / 3 = 13 groups of four, 52
        // characters. The unpadded form is (304 + 5) / 6 = 51 characters.
        EXPECT_EQ(encoded->size(), (length + 2) / 3 * 4);
        EXPECT_EQ(LDFWGTMBase64::decodeData(*encoded), data);
        auto webSafe = LDFWGTMBase64::webSafeEncodeData(data, false);
        ASSERT_TRUE(webSafe);
        EXPECT_EQ(webSafe->size(), (8 * length + 5) / 6);
        EXPECT_EQ(LDFWGTMBase64::webSafeDecodeData(*webSafe), data);
    }
}

struct DecodeCase {
    const char* input;
    std::optional<std::string> standard; // padding required
    std::optional<std::string> webSafe; // padding optional
};

class Base64Decoding : public testing::TestWithParam<DecodeCase> { };

TEST_P(Base64Decoding, FollowsTheDecodingRules)
{
    const auto& c = GetParam();
    EXPECT_EQ(standardDecode(c.input), c.standard);
    EXPECT_EQ(webSafeDecode(c.input), c.webSafe);
}

const std::optional<std::string> kFails;

// Leftover bits, worked: in "Zh==", h is 100001. Of the 12 bits from two characters only 8 are
// used, and the unused 0001 is not zero, so the decode fails; "Zg", with g = 100000, passes. In
// "Zm9=", 9 is 111101, which leaves 01 unused.
INSTANTIATE_TEST_SUITE_P(Cases, Base64Decoding,
                         testing::Values(
                             // Blanks are skipped wherever they stand: 9-13, 32, 160, 255.
                             DecodeCase{"Zm9v YmFy", "foobar", "foobar"},
                             DecodeCase{"\tZm\n9v\rYm\x0b"
                                        "Fy\x0c",
                                        "foobar", "foobar"},
                             DecodeCase{"Zm9v\xa0YmFy\xff", "foobar", "foobar"}, DecodeCase{"Zm8 =", "fo", "fo"},
                             DecodeCase{"Zg= =", "f", "f"},
                             // Missing padding: required by one decoder, optional in the other.
                             DecodeCase{"Zm8", kFails, "fo"}, DecodeCase{"Zg", kFails, "f"},
                             // A last group of one character never decodes.
                             DecodeCase{"Zm9vY", kFails, kFails}, DecodeCase{"Zm9vY=", kFails, kFails},
                             DecodeCase{"Z===", kFails, kFails}, DecodeCase{"=", kFails, kFails},
                             // Leftover bits of the last character must be zero.
                             DecodeCase{"Zm9=", kFails, kFails}, DecodeCase{"Zm9", kFails, kFails},
                             DecodeCase{"Zh==", kFails, kFails}, DecodeCase{"Zh", kFails, kFails},
                             // After two characters a second "=" must follow; after three only one is allowed.
                             DecodeCase{"Zg=", kFails, kFails}, DecodeCase{"Zg=x", kFails, kFails},
                             DecodeCase{"Zm8==", kFails, kFails},
                             // Only blanks may follow the padding.
                             DecodeCase{"Zm8=\n", "fo", "fo"}, DecodeCase{"Zm8=A", kFails, kFails},
                             DecodeCase{"Zm8=Zm8=", kFails, kFails},
                             // Characters outside the alphabet fail the whole decode.
                             DecodeCase{"Zm9v!mFy", kFails, kFails}, DecodeCase{"Zm9v\x80YmFy", kFails, kFails}));

TEST(LDFWGTMBase64, ZeroByteEndsTheInput)
{
    // The length is given so the zero byte stays in the string. The '!' characters after it would
    // fail the decode if they were read, so "foo" shows they are not.
    const std::string input("Zm9v\0!!!!", 9);
    EXPECT_EQ(decodedText(LDFWGTMBase64::decodeString(input)), "foo");
    // A zero byte after valid padding also ends the input, so "Zm8=" decodes on its own.
    const std::string afterPadding("Zm8=\0!", 6);
    EXPECT_EQ(decodedText(LDFWGTMBase64::decodeString(afterPadding)), "fo");
}

TEST(LDFWGTMBase64, LongInputWithScatteredBlanksMatchesTheCleanInput)
{
    Bytes data;
    // 3000 bytes encode to exactly 4000 characters with no padding. The uint8_t cast keeps only
    // the low byte of i * 7 + 3.
    for (int i = 0; i < 3000; ++i)
        data.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    auto clean = LDFWGTMBase64::stringByEncodingData(data);
    ASSERT_TRUE(clean);
    std::string spaced;
    for (std::size_t i = 0; i < clean->size(); ++i) {
        spaced.push_back((*clean)[i]);
        // A CRLF follows every 77th character, and a space follows positions 5, 18, 31 and so on.
        // Blanks therefore fall inside groups of four as well as between them.
        if (i % 77 == 76)
            spaced += "\r\n";
        if (i % 13 == 5)
            spaced.push_back(' ');
    }
    EXPECT_EQ(LDFWGTMBase64::decodeString(spaced), data);
    // Whether the middle position held a digit or a blank, '*' is outside the alphabet, so the
    // whole decode must fail.
    spaced[spaced.size() / 2] = '*';
    EXPECT_FALSE(LDFWGTMBase64::decodeString(spaced));
}

TEST(LDHelpBase64, TextFormsRefuseEmptyTextAndInvalidUtf8)
{
    EXPECT_EQ(LDHelp::LDBase64EncodeForString(std::string_view("foobar")), "Zm9vYmFy");
    EXPECT_EQ(LDHelp::LDBase64EncodeForData(std::string_view("fo")), toBytes("Zm8="));
    // The decoded bytes are valid UTF-8 for two characters, so the text form returns them as a
    // string.
    EXPECT_EQ(LDHelp::LDBase64DecodeForString(std::string_view("5YeM5rih")), "凌渡");
    EXPECT_EQ(LDHelp::LDBase64DecodeForData(toBytes("Zm9v")), toBytes("foo"));
    EXPECT_FALSE(LDHelp::LDBase64EncodeForString(std::string_view("")));
    EXPECT_FALSE(LDHelp::LDBase64EncodeForData(std::string_view("")));
    EXPECT_FALSE(LDHelp::LDBase64EncodeForString(Bytes()));
    EXPECT_FALSE(LDHelp::LDBase64EncodeForData(Bytes()));
    EXPECT_FALSE(LDHelp::LDBase64DecodeForString(std::string_view("")));
    EXPECT_FALSE(LDHelp::LDBase64DecodeForString(std::string_view("/+8="))); // FF EF is not UTF-8
}

} // namespace
