// The service's codecs against vectors from the openssl command line and RFC 4648,
// and the signing rules against a query signed by hand (Python hashlib).
#include "server/ServerCodec.h"
#include "server/RequestSignature.h"
#include "server/ServiceProtocol.h"

#include <gtest/gtest.h>

using server::RequestSignature;
using server::ServerCodec;

TEST(ServerCodec, Md5AndBase64MatchPublishedVectors)
{
    EXPECT_EQ(ServerCodec::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(ServerCodec::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");

    struct Case {
        const char* clear;
        const char* encoded;
    };
    // Each pair is checked both ways. Clear texts of length 1, 2 and 3 give two, one and no
    // padding characters, and the last case uses high bytes that encode to '/' and '+'.
    for (auto c : {Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foobar", "Zm9vYmFy"},
                   Case{"\xff\xef", "/+8="}}) {
        EXPECT_EQ(ServerCodec::base64Encode(toBytes(c.clear)), c.encoded);
        auto decoded = ServerCodec::base64Decode(c.encoded);
        ASSERT_TRUE(decoded) << c.encoded;
        EXPECT_EQ(toString(*decoded), c.clear);
    }
    // Padding required, no stray characters, leftover bits zero.
    for (const char* bad : {"", "Zm8", "Zm9=", "Zg=a", "Zm 9v", "Z===", "Zh=="})
        EXPECT_FALSE(ServerCodec::base64Decode(bad)) << bad;
}

TEST(ServerCodec, TripleDesMatchesOpenSslCommandLine)
{
    // printf TEXT | openssl enc -des-ede3 -K <hex of the key text> -nosalt -base64 -A
    const std::string key = "0123456789abcdef01234567";
    struct Case {
        std::string clear;
        const char* sealed;
    };
    // Empty text still seals to one whole 8-byte block (12 Base64 characters) and an 8-byte text
    // to two blocks, so padding is always added. The third text is multibyte UTF-8 (13 bytes, two
    // blocks).
    for (const auto& c : {Case{"", "+lkWBZp2uTs="}, Case{"12345678", "OI3Pry69kmz6WRYFmna5Ow=="},
                          Case{"hello, 凌渡", "iDOowt+F7UsfXZO8xsG7Lg=="}}) {
        EXPECT_EQ(ServerCodec::sealText(c.clear, key), c.sealed);
        EXPECT_EQ(ServerCodec::openText(c.sealed, key), c.clear);
    }
    // Only the last character of the key differs, which falls in its third 8-byte part. The
    // decrypted block then fails the padding check instead of opening to other text.
    EXPECT_FALSE(ServerCodec::openText("OI3Pry69kmz6WRYFmna5Ow==", "0123456789abcdef01234568")); // bad padding
    // 12 bytes is not a whole number of 8-byte blocks, and a key shorter than 24 characters is
    // refused.
    EXPECT_FALSE(ServerCodec::tripleDesDecrypt(Bytes(12, 0), key));
    EXPECT_FALSE(ServerCodec::tripleDesEncrypt(Bytes(8, 0), "short key"));
}

TEST(RequestSignature, ScramblesEncodesAndDerivesKeysAsClientsDo)
{
    // Every even index is overwritten, alternating A and M starting with A, so abcdefgh keeps only
    // b, d, f and h: AbMdAfMh.
    EXPECT_EQ(RequestSignature::scramble("abcdefgh"), "AbMdAfMh");
    EXPECT_EQ(RequestSignature::scramble(""), "");
    // Only letters, digits and -_.~ are left as they are. A space becomes %20 rather than +, and é
    // becomes its two UTF-8 bytes.
    EXPECT_EQ(RequestSignature::percentEncode("a b&c=d/é-_.~"), "a%20b%26c%3Dd%2F%C3%A9-_.~");
    const std::string m2 = "0123456789abcdef0123456789abcdef";
    // For the same m2 value, each method name gives a different 24-character key.
    EXPECT_EQ(RequestSignature::desKey("User.getConfig", m2), "317b97695d97d11d7388610c");
    EXPECT_EQ(RequestSignature::desKey("Wifi.getNearbyList", m2), "85ae8079df2f3e2913b1aba3");
    EXPECT_EQ(RequestSignature::desKey("Wifi.password", m2), "0ce8a0eb61b5d36cd45e2ea5");
}

TEST(RequestSignature, VerifiesAQuerySignedByHand)
{
    const std::string query = "auth_name=lingdu&channel=20001&devtype=iphone_pro&m2=0123456789abcdef0123456789abcdef"
                              "&method=User.getConfig&model=x86_64&nance=00112233445566778899aabbccddeeff&nettype=wifi"
                              "&os=8.1&qid=0&v=2.1.0&sign=c88ff386b77e1806c91e1d0e0afec875";
    auto params = server::ServiceProtocol::parseQuery(query);
    ASSERT_TRUE(params);
    EXPECT_TRUE(RequestSignature::verify(*params, "9e8d7c6b5a4938271605f4e3d2c1b0a9"));
    EXPECT_FALSE(RequestSignature::verify(*params, "9e8d7c6b5a4938271605f4e3d2c1b0a8"));
    // The scrambling hides every even position from the signature, so a change there
    // passes (the clients' scheme); a change at an odd position or in length does not.
    auto changed = *params;
    changed["os"] = "8.2";
    EXPECT_TRUE(RequestSignature::verify(changed, "9e8d7c6b5a4938271605f4e3d2c1b0a9"));
    changed["os"] = "8.10";
    EXPECT_FALSE(RequestSignature::verify(changed, "9e8d7c6b5a4938271605f4e3d2c1b0a9"));
    changed = *params;
    changed["v"] = "2-1.0";
    EXPECT_FALSE(RequestSignature::verify(changed, "9e8d7c6b5a4938271605f4e3d2c1b0a9"));
    changed = *params;
    // With sign removed there is nothing to compare against, so verify must refuse.
    changed.erase("sign");
    EXPECT_FALSE(RequestSignature::verify(changed, "9e8d7c6b5a4938271605f4e3d2c1b0a9"));
}

TEST(RequestSignature, QueryParsingRefusesMalformedText)
{
    // + decodes to a space in names as well as in values, %2C decodes to a comma, and an empty
    // value is kept as empty.
    auto params = server::ServiceProtocol::parseQuery("model=iPhone7%2C2&os=8.1&empty=&a+b=c%20d");
    ASSERT_TRUE(params);
    EXPECT_EQ(params->at("model"), "iPhone7,2");
    EXPECT_EQ(params->at("empty"), "");
    EXPECT_EQ(params->at("a b"), "c d");
    // The refused inputs are a repeated name, a truncated escape, a non-hex escape and an empty
    // name.
    for (const char* bad : {"a=1&a=2", "a=%2", "a=%zz", "=x"})
        EXPECT_FALSE(server::ServiceProtocol::parseQuery(bad)) << bad;
}
