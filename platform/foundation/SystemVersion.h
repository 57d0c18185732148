#pragma once
// Version texts compared part by part as numbers ("10.0" is after "7.0").
#include <string_view>

namespace platform {

// Negative, zero or positive as a is before, equal to or after b; missing parts count as 0.
int compareVersions(std::string_view a, std::string_view b);
inline bool versionAtLeast(std::string_view v, std::string_view min) { return compareVersions(v, min) >= 0; }

} // namespace platform
