#pragma once
// Helpers shared by the two network classes: the BSSID rule and reading a
// dictionary value the way the platform's floatValue does; and the strict written form
// of a hardware address for the stores that key hotspots by it.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace BSSIDFormat {

std::optional<std::string> formatted(const std::optional<std::string>& bssid);
// "aa:bb:cc:dd:ee:ff" for six hex parts of one or two digits (':' or '-'), else empty.
// Unlike formatted(), which keeps the platform's lenient rule, every form of one
// address gives the same text.
std::string canonical(const std::string& mac);
// A number, or text that starts with a number; 0 otherwise.
float floatValue(const nlohmann::json& value);

} // namespace BSSIDFormat
