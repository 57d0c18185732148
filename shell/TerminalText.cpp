#include "shell/TerminalText.h"

#include "service/UTF8Text.h"

#include <cstdint>

namespace shell {

namespace {

// The length of the character at `at` when it is well-formed UTF-8 and no control
// character, else 0.
std::size_t printableLength(std::string_view s, std::size_t at)
{
    const std::size_t n = UTF8Text::sequenceLength(s, at);
    const auto c = static_cast<std::uint8_t>(s[at]);
    if (n == 1 && (c < 0x20 || c == 0x7F))
        return 0;
    // C1 controls (U+0080 to U+009F): some terminals act on them as on ESC sequences.
    if (n == 2 && c == 0xC2 && static_cast<std::uint8_t>(s[at + 1]) <= 0x9F)
        return 0;
    return n;
}

} // namespace

std::string escapeForTerminal(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        const std::size_t n = printableLength(text, i);
        if (n == 0) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

} // namespace shell
