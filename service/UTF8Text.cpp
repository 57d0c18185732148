/*
 * Validates UTF-8 strictly. Every public function walks the bytes through the internal
 * sequenceLength, which rejects overlong forms, surrogates and anything above U+10FFFF.
 * isValidUTF8 stops at the first bad position. replacingInvalidUTF8 instead substitutes the
 * replacement character for one byte there and carries on.
 */
#include "service/UTF8Text.h"

#include <cstdint>

namespace UTF8Text {

namespace {

// Length of the well-formed sequence at `p`, or 0 when none starts there.
std::size_t sequenceLength(const std::uint8_t* p, const std::uint8_t* end)
{
    // Callers guarantee p < end.
    std::uint8_t c = *p;
    if (c < 0x80)
        return 1;
    std::size_t length;
    // E0 needs A0 or more and F0 needs 90 or more, which excludes overlong forms. ED stops at 9F
    // to exclude surrogates, and F4 stops at 8F to stay at or below U+10FFFF.
    std::uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F;
    } else {
        // C0, C1, F5 to FF and stray continuation bytes start no sequence.
        return 0;
    }
    // A sequence cut off by the end of the input counts as invalid.
    if (static_cast<std::size_t>(end - p) < length)
        return 0;
    if (p[1] < low || p[1] > high)
        return 0;
    // The bytes after the second must each have the form 10xxxxxx.
    for (std::size_t i = 2; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

std::size_t sequenceLength(std::string_view bytes, std::size_t at)
{
    if (at >= bytes.size())
        return 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return sequenceLength(p + at, p + bytes.size());
}

bool isValidUTF8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        std::size_t length = sequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

std::string replacingInvalidUTF8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        std::size_t length = sequenceLength(p, end);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            // Only one byte is skipped per failure. A truncated E4 B8 at the end therefore gives
            // two replacement characters: E4 is too short, and B8 is a bare continuation byte.
            ++p;
        } else {
            text.append(reinterpret_cast<const char*>(p), length);
            p += length;
        }
    }
    return text;
}

std::optional<std::string> textFromUTF8(const Bytes& bytes)
{
    // The bytes are copied into a string first, and the copy is validated before it is returned.
    std::string text(bytes.begin(), bytes.end());
    if (!isValidUTF8(text))
        return std::nullopt;
    return text;
}

} // namespace UTF8Text
