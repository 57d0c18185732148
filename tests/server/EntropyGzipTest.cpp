// The literal-only gzip coder against zlib's inflater: any body, any byte distribution.
#include "server/EntropyGzip.h"
#include "tests/support/Gunzip.h"

#include <gtest/gtest.h>

#include <random>

using server::entropyGzip;

TEST(EntropyGzip, EveryBodyUnpacksToItself)
{
    std::mt19937 random(11);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64 = "{\"data\":{\"list\":\"";
    for (int i = 0; i < 30000; ++i)
        base64 += alphabet[random() % 64];
    base64 += "\"},\"errno\":0}";
    std::string everyByte;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b)
            everyByte.push_back(static_cast<char>(b));
    // Counts doubling from letter to letter make a plain Huffman code deeper than the 15
    // bits deflate allows.
    std::string skewed;
    for (int i = 0; i < 20; ++i)
        skewed.append(std::size_t(1) << i, static_cast<char>('a' + i));
    std::string binary(5000, '\0');
    for (auto& c : binary)
        c = static_cast<char>(random());
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"one byte", "x"},
        {"one letter repeated", std::string(5000, 'A')},
        {"two letters", "abababababbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
        {"sealed list", base64},
        {"every byte value", everyByte},
        {"deep code", skewed},
        {"random bytes", binary},
    };
    for (const auto& c : cases) {
        auto packed = entropyGzip(c.body);
        ASSERT_FALSE(packed.empty()) << c.name;
        EXPECT_EQ(testing_support::gunzip(packed), c.body) << c.name;
    }
    // Six bits a letter, as Base64 carries.
    EXPECT_LT(entropyGzip(base64).size(), base64.size() * 77 / 100);
}
