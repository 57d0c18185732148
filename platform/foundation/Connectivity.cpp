/*
 * Translates between the connectivity enum and its lowercase names through one shared table, so
 * the two directions always agree.
 */
#include "platform/foundation/Connectivity.h"

#include <array>
#include <utility>

namespace platform {

namespace {

constexpr std::array<std::pair<Connectivity, const char*>, 5> kNames{{{Connectivity::Unknown, "unknown"},
                                                                      {Connectivity::None, "none"},
                                                                      {Connectivity::Portal, "portal"},
                                                                      {Connectivity::Limited, "limited"},
                                                                      {Connectivity::Full, "full"}}};

} // namespace

// Linear search of the five entries; a value not in the table falls back to "unknown".
const char* connectivityName(Connectivity c)
{
    for (const auto& [value, name] : kNames)
        if (value == c)
            return name;
    return "unknown";
}

// Matching is exact and case-sensitive: "full" gives Full, while "Full" or " full" give nothing.
std::optional<Connectivity> connectivityNamed(const std::string& name)
{
    for (const auto& [value, text] : kNames)
        if (name == text)
            return value;
    return std::nullopt;
}

} // namespace platform
