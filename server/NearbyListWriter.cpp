/*
 * Writes the JSON array of nearby hotspots by hand into one buffer. append emits one object per
 * hit with its keys in fixed alphabetical order, using appendString for text fields and
 * appendDecimal for coordinates. appendString copies runs of plain bytes in one go, escapes
 * quotes, backslashes and control bytes, and keeps valid UTF-8 as it is. At the first invalid
 * sequence it hands the rest of the string to nlohmann::json.
 */
#include "server/NearbyListWriter.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace server {

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
std::size_t utf8Length(std::string_view text, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    // Continuation bytes and the overlong leads 0xC0–0xC1 give n = 0, and leads above 0xF4 are
    // refused next. Example: for 0xE4 0xB8 0xAD, n is 3 and both followers match 10xxxxxx.
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    unsigned char d = byte(i + 1);
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
        return 0; // overlong, surrogate or past U+10FFFF
    return n;
}

void appendDecimal(std::string& out, double value)
{
    char buffer[64];
    // to_chars with no format gives the shortest text that reads back to the same double, so 39.9
    // stays 39.9; the quotes make the coordinate a JSON string.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out += '"';
    out.append(buffer, result.ptr);
    out += '"';
}

} // namespace

void NearbyListWriter::appendString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // plainFrom marks the start of the run not yet copied. Bytes needing no escape only advance i,
    // and the run is flushed before each escape and at the end.
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            std::size_t n = utf8Length(text, i);
            if (n == 0) {
                // Rare: let the general writer decide how invalid bytes are replaced.
                out.append(text.data() + plainFrom, i - plainFrom);
                // The dumped literal starts with a quote, so the copy begins at index 1; its
                // closing quote also closes this literal, which is why the method returns here.
                std::string rest = nlohmann::json(std::string(text.substr(i)))
                                       .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                out.append(rest, 1, rest.size() - 1);
                return;
            }
            i += n;
            continue;
        }
        out.append(text.data() + plainFrom, i - plainFrom);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
        plainFrom = ++i;
    }
    out.append(text.data() + plainFrom, text.size() - plainFrom);
    out += '"';
}

void NearbyListWriter::append(std::string& out, const std::vector<NearbyHit>& hits)
{
    out += '[';
    bool first = true;
    for (const auto& hit : hits) {
        const Hotspot& h = hit.hotspot;
        out += first ? "{\"alt\":" : ",{\"alt\":";
        first = false;
        appendString(out, h.alt);
        out += ",\"display_name\":";
        appendString(out, h.displayName);
        out += ",\"ishot\":";
        appendString(out, h.ishot);
        out += ",\"lat\":";
        appendDecimal(out, h.lat);
        out += ",\"lng\":";
        appendDecimal(out, h.lng);
        out += ",\"mac\":";
        appendString(out, h.mac);
        out += ",\"pwd\":";
        appendString(out, h.pwd);
        out += ",\"qid\":";
        appendString(out, h.qid);
        out += ",\"ssid\":";
        appendString(out, h.ssid);
        out += '}';
    }
    out += ']';
}

} // namespace server
