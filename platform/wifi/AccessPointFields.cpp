/*
 * Implements turning raw access-point scan fields into display values. SSID bytes pass through
 * ssidText, which tries strict UTF-8, then GB18030 converted with iconv, then raw bytes, and
 * always escapes what cannot be shown. security ranks WPA and RSN key-management bits with the
 * privacy flag, and the remaining functions map frequency and quality numbers onto channels,
 * strength and RSSI.
 */
#include "platform/wifi/AccessPointFields.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <optional>

namespace platform::AccessPointFields {

namespace {

// Length of the well-formed UTF-8 sequence at `i` (RFC 3629: no overlongs, no
// surrogates, nothing above U+10FFFF), 0 when there is none.
std::size_t utf8Sequence(const std::vector<std::uint8_t>& b, std::size_t i)
{
    auto c = b[i];
    auto cont = [&](std::size_t k, std::uint8_t lo = 0x80, std::uint8_t hi = 0xBF) {
        return i + k < b.size() && b[i + k] >= lo && b[i + k] <= hi;
    };
    if (c < 0x80)
        return 1;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, so they fall through to 0.
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    // Each three- and four-byte lead narrows its first continuation byte: A0 and up after E0, at
    // most 9F after ED, 90 and up after F0, at most 8F after F4.
    if (c == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

bool validUtf8(const std::vector<std::uint8_t>& b)
{
    // An empty vector counts as valid.
    for (std::size_t i = 0; i < b.size();) {
        auto n = utf8Sequence(b, i);
        if (!n)
            return false;
        i += n;
    }
    return true;
}

void escapeByte(std::string& out, std::uint8_t c)
{
    char hex[5];
    // Four characters plus the terminator fit in hex[5]. A tab byte becomes the text \x09.
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

// Valid UTF-8 text with its control characters escaped; the rest escaped byte by byte.
std::string escaped(const std::vector<std::uint8_t>& b)
{
    std::string out;
    for (std::size_t i = 0; i < b.size();) {
        auto n = utf8Sequence(b, i);
        // A one-byte sequence that is a C0 control or DEL is escaped even inside valid UTF-8.
        if (n == 1 && (b[i] < 0x20 || b[i] == 0x7F))
            n = 0;
        if (!n) {
            escapeByte(out, b[i++]);
            continue;
        }
        out.append(reinterpret_cast<const char*>(&b[i]), n);
        i += n;
    }
    return out;
}

// The bytes read as GB18030, as UTF-8; nothing when any byte is not GB18030.
std::optional<std::vector<std::uint8_t>> fromGB18030(const std::vector<std::uint8_t>& b)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::vector<std::uint8_t> in(b);
    // Each GB18030 character uses at least one input byte and at most four UTF-8 bytes, so four
    // times the input length is enough.
    std::vector<std::uint8_t> out(b.size() * 4 + 8);
    char* inp = reinterpret_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outp = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size();
    std::size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    bool ok = rc != static_cast<std::size_t>(-1) && inLeft == 0;
    if (ok) // a trailing incomplete sequence is an error, not a pending state
        ok = iconv(cd, nullptr, nullptr, &outp, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    // Trims the buffer to the bytes iconv actually wrote.
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

bool ssidHidden(const std::vector<std::uint8_t>& bytes)
{
    // all_of is true on an empty vector, so an empty SSID also counts as hidden.
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t c) { return c == 0; });
}

std::string ssidText(const std::vector<std::uint8_t>& bytes)
{
    if (validUtf8(bytes))
        return escaped(bytes);
    // The converted text is checked again, and only valid UTF-8 from GB18030 replaces the raw
    // bytes.
    if (auto text = fromGB18030(bytes); text && validUtf8(*text))
        return escaped(*text);
    return escaped(bytes);
}

WiFiSecurity security(const SecurityFlags& f)
{
    constexpr std::uint32_t privacy = 0x1;
    constexpr std::uint32_t psk = 0x100, eap = 0x200, sae = 0x400, eapSuiteB = 0x2000;
    const std::uint32_t keys = f.wpa | f.rsn;
    // The order decides mixed networks: any enterprise bit wins over PSK, and RSN wins over WPA.
    if (keys & (eap | eapSuiteB))
        return WiFiSecurity::Enterprise;
    if (f.rsn & (psk | sae))
        return WiFiSecurity::WPA2;
    if (f.wpa & psk)
        return WiFiSecurity::WPA;
    // The privacy bit means WEP only when neither WPA nor RSN bits are set.
    if ((f.flags & privacy) && !f.wpa && !f.rsn)
        return WiFiSecurity::WEP;
    return WiFiSecurity::Open;
}

int channelForFrequency(std::uint32_t mhz)
{
    // Channel 14 lies off the 5 MHz grid, so it is matched by exact frequency.
    if (mhz == 2484)
        return 14;
    // For example, 2437 MHz gives (2437 - 2407) / 5 = 6, 5180 MHz gives 36, 5955 MHz gives 1, and
    // a frequency on no grid gives 0.
    if (mhz >= 2412 && mhz <= 2472 && (mhz - 2407) % 5 == 0)
        return static_cast<int>((mhz - 2407) / 5);
    if (mhz >= 4915 && mhz <= 4980 && mhz % 5 == 0)
        return static_cast<int>((mhz - 4000) / 5);
    if (mhz >= 5035 && mhz <= 5885 && mhz % 5 == 0)
        return static_cast<int>((mhz - 5000) / 5);
    if (mhz >= 5955 && mhz <= 7115 && (mhz - 5950) % 5 == 0)
        return static_cast<int>((mhz - 5950) / 5);
    return 0;
}

// Quality 70 gives 0.7. Values outside 0 to 100 are clamped first.
double strengthFromQuality(int quality) { return std::clamp(quality, 0, 100) / 100.0; }

// Maps 0 to -100 and 100 to -50. Quality 70 gives -65.
double rssiFromQuality(int quality) { return std::clamp(quality, 0, 100) / 2.0 - 100.0; }

} // namespace platform::AccessPointFields
