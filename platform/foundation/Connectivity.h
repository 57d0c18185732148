#pragma once
// How far the joined network reaches: nowhere (not joined), only to a captive portal's
// login page, to the local network only, or to the internet. Unknown until checked.
#include <optional>
#include <string>

namespace platform {

enum class Connectivity { Unknown, None, Portal, Limited, Full };

// "unknown", "none", "portal", "limited", "full".
const char* connectivityName(Connectivity c);
std::optional<Connectivity> connectivityNamed(const std::string& name);

} // namespace platform
