#pragma once
// What the current-connection headers say about a joined network that does not reach
// the internet, and the login button a captive portal gets. Full and unknown keep the
// headers' own texts.
#include "platform/foundation/Connectivity.h"

#include <optional>
#include <string>

namespace ConnectivityLine {

inline const std::string kPortal = "需要登录网页才能上网";
inline const std::string kLimited = "已连接，但无法访问互联网";
inline const std::string kLogin = "去登录";

// The second line for a joined network; nothing where the header's own text stays.
std::optional<std::string> text(platform::Connectivity connectivity);
// Whether the header offers "去登录".
bool offersLogin(platform::Connectivity connectivity);

} // namespace ConnectivityLine
