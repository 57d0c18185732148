#pragma once
// The platform's captive-network information: the WiFi interfaces and, per
// interface, the network it is on.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Nothing when the environment has no WiFi backend.
std::optional<std::vector<std::string>> CNCopySupportedInterfaces();
// {"SSID": name, "BSSID": address, "SSIDDATA": name} for an associated interface; nothing otherwise.
std::optional<nlohmann::json> CNCopyCurrentNetworkInfo(const std::string& interfaceName);

} // namespace platform
