/*
 * Checks LDHelp's MD5 helpers against the RFC 1321 suite, and DESEncryptOrDecrypt's triple-DES
 * against output recorded from the openssl command line. The boolean argument of LDfwDESWithECB
 * picks the mode: true must match the ECB vectors and false the CBC ones, while kCCEncrypt or
 * kCCDecrypt picks the direction. The Base64 variants wrap the same cipher in Base64 text, with
 * overloads taking text or bytes. fromHex turns each expected hex string into bytes. Each failure
 * case expects an empty optional.
 */
#include "service/DESEncryptOrDecrypt.h"
#include "service/LDHelp.h"

#include <gtest/gtest.h>

#include <string>

using namespace DESEncryptOrDecrypt;

namespace {

// Reads two hex digits at a time; the i + 1 bound drops an odd final digit.
Bytes fromHex(std::string_view hex)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// RFC 1321, appendix A.5.
TEST(LDHelpMD5, MatchesTheRfc1321Suite)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [clear, digest] : vectors) {
        SCOPED_TRACE(clear);
        EXPECT_EQ(LDHelp::LDMD5String(clear), digest);
        EXPECT_EQ(LDHelp::LDMD5Data(toBytes(clear)), digest);
        // The bytes form gives the 16 raw digest bytes, so the hex vector is converted before
        // comparing.
        EXPECT_EQ(LDHelp::LDMD5DataFromString(clear), fromHex(digest));
    }
}

TEST(LDHelpMD5, EmptyTextGivesNothingButEmptyBytesHaveADigest)
{
    EXPECT_FALSE(LDHelp::LDMD5String(""));
    EXPECT_FALSE(LDHelp::LDMD5DataFromString(""));
    // Empty bytes still go through hashing and give the digest of zero-length input, unlike empty
    // text.
    EXPECT_EQ(LDHelp::LDMD5Data({}), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(LDHelpMD5, TextIsHashedUpToTheFirstZeroByte)
{
    // The embedded zero byte cuts the text to "abc", so the digest must be the suite's "abc"
    // value.
    EXPECT_EQ(LDHelp::LDMD5String(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
    // The bytes form hashes every byte.
    EXPECT_NE(LDHelp::LDMD5Data(toBytes(std::string("abc\0def", 7))), "900150983cd24fb0d6963f7d28e17f72");
}

// Vectors from the openssl command line, key text "0123456789abcdef01234567":
//   printf %s "$clear" | openssl enc -des-ede3 -K 303132333435363738396162636465663031323334353637 -nosalt
//   printf %s "$clear" | openssl enc -des-ede3-cbc -K <same> -iv 3031323334353637 -nosalt
constexpr std::string_view kKey = "0123456789abcdef01234567";

struct CipherVector {
    std::string clear;
    const char* ecbHex;
    const char* cbcHex;
    const char* ecbBase64;
};

// The empty input encrypts to one whole block. The same eight bytes end the "abcdefgh" ECB output,
// because in ECB a final block holding only padding encrypts the same whatever came before it.
const CipherVector kVectors[] = {
    {"", "fa5916059a76b93b", "420bcfed5e484be0", "+lkWBZp2uTs="},
    {"abcdefgh", "3bbfa169010dd289fa5916059a76b93b", "9d9c0315eb8be78d12836ac643ba8e7b", "O7+haQEN0on6WRYFmna5Ow=="},
    {"凌渡WiFi", "e47777a0d5db8afc599788b2fa5e36ea", "3a37fe70ee4c07c79451da6e6b4b9ae4", "5Hd3oNXbivxZl4iy+l426g=="},
    {R"({"lat":"31.2304","lng":"121.4737","radius":"1000","count":"50"})",
     "7fcf98b7fcb291742a39f4c0a07812e8e7588187b978468dbc9563d15f615ebc"
     "7f73ce025d998e9b1c50b69e2eba7d606143a7c27ecd73b053a6647f0d75180c",
     "8c34e1b909a32a6fc2b88aa3ff37489f0ad444635b15cef4fc93e0370860b762"
     "6372685cfa7f6973aa72b87be5fd5d0e0506d57b5f5d2dee8df4615fd35c0f0f",
     "f8+Yt/yykXQqOfTAoHgS6OdYgYe5eEaNvJVj0V9hXrx/c84CXZmOmxxQtp4uun1gYUOnwn7Nc7BTpmR/DXUYDA=="},
};

TEST(TripleDES, MatchesOpensslInBothModesAndDirections)
{
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.clear);
        const Bytes clear = toBytes(v.clear);
        EXPECT_EQ(LDfwDESWithECB(clear, true, kCCEncrypt, kKey), fromHex(v.ecbHex));
        EXPECT_EQ(LDfwDESWithECB(fromHex(v.ecbHex), true, kCCDecrypt, kKey), clear);
        EXPECT_EQ(LDfwDESWithECB(clear, false, kCCEncrypt, kKey), fromHex(v.cbcHex));
        EXPECT_EQ(LDfwDESWithECB(fromHex(v.cbcHex), false, kCCDecrypt, kKey), clear);
        EXPECT_EQ(LDfwDESBase64WithECB(v.clear, true, kCCEncrypt, kKey), v.ecbBase64);
        EXPECT_EQ(LDfwDESBase64WithECB(std::string_view(v.ecbBase64), true, kCCDecrypt, kKey), v.clear);
        EXPECT_EQ(LDfwDESBase64WithECB(toBytes(v.ecbBase64), true, kCCDecrypt, kKey), clear);
    }
}

TEST(TripleDES, PadsToAWholeBlock)
{
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u}) {
        auto out = LDfwDESWithECB(Bytes(length, 'x'), true, kCCEncrypt, kKey);
        ASSERT_TRUE(out);
        // Worked: 0 to 7 bytes give one block, 8 gives two and 16 gives three. At least one
        // padding byte is always added.
        EXPECT_EQ(out->size(), (length / 8 + 1) * 8) << length;
    }
}

TEST(TripleDES, UsesOnlyTheFirst24KeyBytesAndRefusesShorterKeys)
{
    // This 32-character key shares its first 24 characters with kKey, so it must give the same
    // ciphertext as the "abcdefgh" ECB vector.
    EXPECT_EQ(LDfwDESWithECB(toBytes("abcdefgh"), true, kCCEncrypt, "0123456789abcdef0123456789abcdef"),
              fromHex(kVectors[1].ecbHex));
    // 23 characters is one short of 24, so this key must be refused outright.
    EXPECT_FALSE(LDfwDESWithECB(toBytes("abcdefgh"), true, kCCEncrypt, "0123456789abcdef0123456"));
    EXPECT_FALSE(LDfwDESWithECB(fromHex(kVectors[1].ecbHex), true, kCCDecrypt, ""));
}

TEST(TripleDES, BadCiphertextGivesNothing)
{
    const Bytes good = fromHex(kVectors[1].ecbHex);
    // Not whole blocks, including the 12-byte case.
    EXPECT_FALSE(LDfwDESWithECB(Bytes(good.begin(), good.begin() + 12), true, kCCDecrypt, kKey));
    EXPECT_FALSE(LDfwDESWithECB(Bytes(good.begin(), good.begin() + 15), true, kCCDecrypt, kKey));
    EXPECT_FALSE(LDfwDESWithECB({}, true, kCCDecrypt, kKey));
    // The first block alone decrypts to "abcdefgh", whose last byte is no valid padding.
    EXPECT_FALSE(LDfwDESWithECB(Bytes(good.begin(), good.begin() + 8), true, kCCDecrypt, kKey));
    // The right blocks under another key.
    EXPECT_FALSE(LDfwDESWithECB(good, true, kCCDecrypt, "76543210fedcba9876543210"));
    // An operation argument of 2, in the place where kCCEncrypt or kCCDecrypt go, must give
    // nothing.
    EXPECT_FALSE(LDfwDESWithECB(good, true, 2, kKey));
}

TEST(TripleDES, Base64WrappedFormFailsOnEitherStep)
{
    EXPECT_FALSE(LDfwDESBase64WithECB(std::string_view("O7+haQEN0on6WRYFmna5Ow"), true, kCCDecrypt, kKey));
    EXPECT_FALSE(LDfwDESBase64WithECB(std::string_view("O7+haQEN0ok="), true, kCCDecrypt, kKey));
    EXPECT_FALSE(LDfwDESBase64WithECB(std::string_view(""), true, kCCDecrypt, kKey));
    // Clear bytes that are not UTF-8 come back as bytes but not as text.
    const Bytes notText{0xFF, 0xFE, 0x41};
    // Bytes that are not UTF-8 still encrypt, and the sealed result comes back as bytes.
    auto sealed = LDfwDESBase64WithECB(notText, true, kCCEncrypt, kKey);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(LDfwDESBase64WithECB(*sealed, true, kCCDecrypt, kKey), notText);
    // The same sealed value passed as text decrypts to bytes that cannot be returned as a string,
    // so the text form gives nothing.
    EXPECT_FALSE(LDfwDESBase64WithECB(std::string_view(toString(*sealed)), true, kCCDecrypt, kKey));
}

} // namespace
