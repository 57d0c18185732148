/*
 * Encodes and decodes Base64 in the standard and the web-safe alphabet through one encode and one
 * decode routine; the public functions only pick the alphabet, the table and the padding rule. The
 * decoding tables are built at compile time from each alphabet and mark blanks, padding and an
 * ending zero byte beside the 64 values. Standard decoding requires padding on a partial last
 * group, while web-safe decoding accepts it with or without. Every function answers nothing for
 * null or empty input, and decoding also does so when no byte results.
 */
#include "service/LDFWGTMBase64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kWebSafeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Decoding table marks; alphabet values are 0-63, so any mark has bit 7 set.
constexpr std::uint8_t kBlank = 0x80;
constexpr std::uint8_t kPad = 0x81;
constexpr std::uint8_t kEnd = 0x82;
constexpr std::uint8_t kInvalid = 0xFF;

using DecodeTable = std::array<std::uint8_t, 256>;

constexpr DecodeTable makeDecodeTable(const char* alphabet)
{
    // Every byte starts out invalid, so any byte not set below makes the input fail.
    DecodeTable table{};
    for (auto& entry : table)
        entry = kInvalid;
    for (int i = 0; i < 64; ++i)
        table[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::uint8_t>(i);
    // Bytes 9 to 13 and 32 are skipped as blanks, as are 160 and 255.
    for (int c = 9; c <= 13; ++c)
        table[c] = kBlank;
    table[32] = kBlank;
    table[160] = kBlank;
    table[255] = kBlank;
    table[static_cast<std::uint8_t>('=')] = kPad;
    // A zero byte stops decoding as if the input ended there.
    table[0] = kEnd;
    return table;
}

constexpr DecodeTable kStandardTable = makeDecodeTable(kStandardAlphabet);
constexpr DecodeTable kWebSafeTable = makeDecodeTable(kWebSafeAlphabet);

std::optional<Bytes> encode(const void* bytes, std::size_t length, const char* alphabet, bool padded)
{
    if (bytes == nullptr || length == 0)
        return std::nullopt;
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    // Example: 5 bytes need (40 + 5) / 6 = 7 characters, rounded up to 8 when padded.
    std::size_t outLength = (8 * length + 5) / 6;
    if (padded)
        outLength = (outLength + 3) / 4 * 4;
    Bytes out(outLength);
    std::uint8_t* o = out.data();
    std::size_t i = 0;
    // Each 3 bytes become 4 characters of 6 bits each, high bits first.
    for (; i + 3 <= length; i += 3) {
        std::uint32_t v = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
        o[0] = static_cast<std::uint8_t>(alphabet[(v >> 18) & 63]);
        o[1] = static_cast<std::uint8_t>(alphabet[(v >> 12) & 63]);
        o[2] = static_cast<std::uint8_t>(alphabet[(v >> 6) & 63]);
        o[3] = static_cast<std::uint8_t>(alphabet[v & 63]);
        o += 4;
    }
    std::size_t rest = length - i;
    if (rest > 0) {
        // A tail of 1 byte gives 2 characters and a tail of 2 gives 3, followed by enough '=' to
        // make 4 when padded.
        std::uint32_t v = std::uint32_t(in[i]) << 16;
        if (rest == 2)
            v |= std::uint32_t(in[i + 1]) << 8;
        *o++ = static_cast<std::uint8_t>(alphabet[(v >> 18) & 63]);
        *o++ = static_cast<std::uint8_t>(alphabet[(v >> 12) & 63]);
        if (rest == 2)
            *o++ = static_cast<std::uint8_t>(alphabet[(v >> 6) & 63]);
        if (padded) {
            *o++ = '=';
            if (rest == 1)
                *o++ = '=';
        }
    }
    return out;
}

std::optional<Bytes> decode(const void* bytes, std::size_t length, const DecodeTable& table, bool requirePadding)
{
    if (bytes == nullptr || length == 0)
        return std::nullopt;
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    // The buffer is sized as if every character were a value, 3 bytes per 4 characters rounded up
    // (6 characters give 6); blanks and padding only shrink the result, which is trimmed at the
    // end.
    Bytes out(3 * ((length + 3) / 4));
    std::uint8_t* o = out.data();
    std::size_t i = 0;
    std::uint32_t accumulator = 0;
    int count = 0; // characters of the current group read so far
    bool padding = false;

    while (i < length) {
        if (count == 0) {
            // Fast path: whole groups of plain alphabet characters.
            while (i + 4 <= length) {
                std::uint32_t a = table[in[i]], b = table[in[i + 1]], c = table[in[i + 2]], d = table[in[i + 3]];
                // Any mark has bit 7 set, so one test over all four finds a blank, pad, end or
                // invalid byte and leaves it to the byte-by-byte loop below.
                if ((a | b | c | d) & 0x80)
                    break;
                std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
                o[0] = static_cast<std::uint8_t>(v >> 16);
                o[1] = static_cast<std::uint8_t>(v >> 8);
                o[2] = static_cast<std::uint8_t>(v);
                o += 3;
                i += 4;
            }
            if (i >= length)
                break;
        }
        // This path takes one byte at a time, so blanks may fall anywhere, even inside a group.
        std::uint8_t v = table[in[i++]];
        if (v < 64) {
            accumulator = (accumulator << 6) | v;
            if (++count == 4) {
                o[0] = static_cast<std::uint8_t>(accumulator >> 16);
                o[1] = static_cast<std::uint8_t>(accumulator >> 8);
                o[2] = static_cast<std::uint8_t>(accumulator);
                o += 3;
                count = 0;
                accumulator = 0;
            }
        } else if (v == kBlank) {
            continue;
        } else if (v == kEnd) {
            break;
        } else if (v == kPad) {
            // '=' ends the data; whatever follows is checked below.
            padding = true;
            break;
        } else {
            return std::nullopt;
        }
    }

    if (padding) {
        // Padding after 0 or 1 characters of a group leaves no whole byte, so it is refused.
        if (count < 2)
            return std::nullopt;
        // Two characters carry one byte and need "=="; three carry two bytes and need one "=".
        // Blanks may sit between and after the pads, and a zero byte ends the check.
        bool needSecondPad = count == 2;
        for (; i < length; ++i) {
            std::uint8_t v = table[in[i]];
            if (v == kEnd)
                break;
            if (v == kBlank)
                continue;
            if (v == kPad && needSecondPad) {
                needSecondPad = false;
                continue;
            }
            return std::nullopt;
        }
        if (needSecondPad)
            return std::nullopt;
    } else if (count == 1 || (count > 1 && requirePadding)) {
        // Without padding, one leftover character is never valid, and two or three are accepted
        // only when padding is not required.
        return std::nullopt;
    }

    if (count == 2) {
        // Two characters hold 12 bits: the top 8 form the byte, and the low 4 must be clear.
        if (accumulator & 0xF)
            return std::nullopt;
        *o++ = static_cast<std::uint8_t>(accumulator >> 4);
    } else if (count == 3) {
        // Three characters hold 18 bits: 16 form two bytes, and the low 2 must be clear.
        if (accumulator & 0x3)
            return std::nullopt;
        *o++ = static_cast<std::uint8_t>(accumulator >> 10);
        *o++ = static_cast<std::uint8_t>(accumulator >> 2);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    // Input that is only blanks, or that ends at once, decodes to nothing and is refused.
    if (out.empty())
        return std::nullopt;
    return out;
}

std::optional<std::string> asText(std::optional<Bytes> bytes)
{
    if (!bytes)
        return std::nullopt;
    // Encoded output is ASCII, so copying the bytes into a string keeps it unchanged.
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

std::optional<Bytes> LDFWGTMBase64::encodeData(const Bytes& data)
{
    return encode(data.data(), data.size(), kStandardAlphabet, true);
}

std::optional<Bytes> LDFWGTMBase64::encodeBytes(const void* bytes, std::size_t length)
{
    return encode(bytes, length, kStandardAlphabet, true);
}

std::optional<std::string> LDFWGTMBase64::stringByEncodingData(const Bytes& data) { return asText(encodeData(data)); }

std::optional<std::string> LDFWGTMBase64::stringByEncodingBytes(const void* bytes, std::size_t length)
{
    return asText(encodeBytes(bytes, length));
}

std::optional<Bytes> LDFWGTMBase64::decodeData(const Bytes& data)
{
    return decode(data.data(), data.size(), kStandardTable, true);
}

std::optional<Bytes> LDFWGTMBase64::decodeBytes(const void* bytes, std::size_t length)
{
    return decode(bytes, length, kStandardTable, true);
}

std::optional<Bytes> LDFWGTMBase64::decodeString(std::string_view string)
{
    return decode(string.data(), string.size(), kStandardTable, true);
}

std::optional<Bytes> LDFWGTMBase64::webSafeEncodeData(const Bytes& data, bool padded)
{
    return encode(data.data(), data.size(), kWebSafeAlphabet, padded);
}

std::optional<Bytes> LDFWGTMBase64::webSafeEncodeBytes(const void* bytes, std::size_t length, bool padded)
{
    return encode(bytes, length, kWebSafeAlphabet, padded);
}

std::optional<std::string> LDFWGTMBase64::stringByWebSafeEncodingData(const Bytes& data, bool padded)
{
    return asText(webSafeEncodeData(data, padded));
}

std::optional<std::string> LDFWGTMBase64::stringByWebSafeEncodingBytes(const void* bytes, std::size_t length,
                                                                       bool padded)
{
    return asText(webSafeEncodeBytes(bytes, length, padded));
}

std::optional<Bytes> LDFWGTMBase64::webSafeDecodeData(const Bytes& data)
{
    return decode(data.data(), data.size(), kWebSafeTable, false);
}

std::optional<Bytes> LDFWGTMBase64::webSafeDecodeBytes(const void* bytes, std::size_t length)
{
    return decode(bytes, length, kWebSafeTable, false);
}

std::optional<Bytes> LDFWGTMBase64::webSafeDecodeString(std::string_view string)
{
    return decode(string.data(), string.size(), kWebSafeTable, false);
}
