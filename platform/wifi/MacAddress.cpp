#include "platform/wifi/MacAddress.h"

#include "platform/foundation/HexDigit.h"

#include <cstdio>

namespace platform::MacAddress {

std::optional<Bytes6> parse(const std::string& text)
{
    Bytes6 mac{};
    std::size_t part = 0;
    int value = 0;
    int digits = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ':' || text[i] == '-') {
            if (digits == 0 || part >= 6)
                return std::nullopt;
            mac[part++] = static_cast<std::uint8_t>(value);
            value = 0;
            digits = 0;
            continue;
        }
        int v = platform::hexDigitValue(text[i]);
        if (v < 0 || ++digits > 2)
            return std::nullopt;
        value = value * 16 + v;
    }
    if (part != 6)
        return std::nullopt;
    return mac;
}

std::string format(const Bytes6& mac)
{
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return buf;
}

std::string formatUnpadded(const Bytes6& mac)
{
    char buf[18];
    std::snprintf(buf, sizeof buf, "%x:%x:%x:%x:%x:%x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return buf;
}

bool same(const std::string& a, const std::string& b)
{
    auto x = parse(a);
    auto y = parse(b);
    return x && y && *x == *y;
}

} // namespace platform::MacAddress
