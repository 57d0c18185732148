#pragma once
// Helpers shared by the two network classes: the BSSID rule and reading a
// dictionary value the way the platform's floatValue does.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace BSSIDFormat {

std::optional<std::string> formatted(const std::optional<std::string>& bssid);
// A number, or text that starts with a number; 0 otherwise.
float floatValue(const nlohmann::json& value);

} // namespace BSSIDFormat
