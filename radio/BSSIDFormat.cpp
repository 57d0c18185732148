/*
 * Normalises hardware-address text in two ways and reads loosely typed dictionary numbers.
 * formatted pads one-character parts with a leading zero, and does so only when the whole text is
 * short; canonical accepts exactly six hex parts and lowercases them. floatValue coerces numbers,
 * booleans and text that starts with a number.
 */
#include "radio/BSSIDFormat.h"

#include <cctype>
#include <cstdlib>

namespace BSSIDFormat {
namespace {

// Lengths are counted as the platform counts them, in UTF-16 code units.
std::size_t utf16Length(const std::string& s)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        // Continuation bytes are skipped and a four-byte lead counts 2, as a surrogate pair does,
        // so "é" counts 1.
        if ((c & 0xC0) == 0x80)
            continue;
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

} // namespace

std::optional<std::string> formatted(const std::optional<std::string>& bssid)
{
    if (!bssid)
        return std::nullopt;
    // Longer text is returned untouched: "aa:bb:cc:dd:ee:ff" is 17 units and is kept, while
    // "a:b:c:d:e:f" (11) becomes "0a:0b:0c:0d:0e:0f".
    if (utf16Length(*bssid) > 16)
        return bssid;
    std::string out;
    std::size_t start = 0;
    while (true) {
        std::size_t colon = bssid->find(':', start);
        std::string part = bssid->substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Parts are not checked for hex, and an empty part is padded too, so "a::b" gives
        // "0a:0:0b".
        if (utf16Length(part) <= 1)
            part = "0" + part;
        out += part;
        if (colon == std::string::npos)
            break;
        out += ':';
        start = colon + 1;
    }
    return out;
}

std::string canonical(const std::string& mac)
{
    std::string out;
    std::string part;
    int parts = 0;
    auto flush = [&]() -> bool {
        // An empty or over-long part rejects the address, which catches "a::b" and "abc".
        if (part.empty() || part.size() > 2)
            return false;
        if (part.size() == 1)
            part.insert(part.begin(), '0');
        if (!out.empty())
            out += ':';
        out += part;
        part.clear();
        ++parts;
        return true;
    };
    for (char c : mac) {
        if (c == ':' || c == '-') {
            if (!flush())
                return {};
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            part += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            return {};
        }
    }
    // The last part is flushed after the loop, so a trailing separator fails; "A-B-C-D-E-F" gives
    // "0a:0b:0c:0d:0e:0f".
    if (!flush() || parts != 6)
        return {};
    return out;
}

float floatValue(const nlohmann::json& value)
{
    if (value.is_number())
        return value.get<float>();
    if (value.is_boolean())
        return value.get<bool>() ? 1.0f : 0.0f;
    // strtof reads only the leading number: "12abc" gives 12 and "abc" gives 0.
    if (value.is_string())
        return std::strtof(value.get_ref<const std::string&>().c_str(), nullptr);
    return 0.0f;
}

} // namespace BSSIDFormat
