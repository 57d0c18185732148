/*
 * Percent-encodes and decodes query text byte by byte, with no knowledge of characters. Decoding
 * accepts its result only when the decoded bytes form strict UTF-8.
 */
#include "service/URLCode.h"

#include "platform/foundation/HexDigit.h"
#include "service/UTF8Text.h"

namespace URLCode {
namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~';
}

} // namespace

std::string LDfwURLEncode(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Every byte encoded is the worst case, three output bytes per input byte.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // High nibble first: a space, 0x20, becomes "%20".
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 15]);
        }
    }
    return out;
}

std::optional<std::string> LDfwURLDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The `i + 2 < size` test makes sure both digits exist, so "%4" at the end or "%zz" is
        // copied literally. Skipping past the digits means "%2541" decodes to "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size() && platform::hexDigitValue(text[i + 1]) >= 0 &&
            platform::hexDigitValue(text[i + 2]) >= 0) {
            out.push_back(
                static_cast<char>(platform::hexDigitValue(text[i + 1]) * 16 + platform::hexDigitValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    // The whole decoded output is checked, so "%FF", or raw non-UTF-8 input, gives nothing.
    if (!UTF8Text::isValidUTF8(out))
        return std::nullopt;
    return out;
}

} // namespace URLCode
