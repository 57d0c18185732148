#include "platform/foundation/SystemVersion.h"

#include <cctype>
#include <cstdint>

namespace platform {
namespace {

// Reads the leading digits of the next dot-separated part; advances past the dot.
std::uint64_t nextPart(std::string_view& s)
{
    std::uint64_t value = 0;
    std::size_t i = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        if (value < 1000000000000ull)
            value = value * 10 + static_cast<unsigned>(s[i] - '0');
        ++i;
    }
    auto dot = s.find('.');
    s = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    return value;
}

} // namespace

int compareVersions(std::string_view a, std::string_view b)
{
    while (!a.empty() || !b.empty()) {
        auto x = nextPart(a);
        auto y = nextPart(b);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace platform
