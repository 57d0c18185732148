#pragma once
// The one reader of decimal numbers in text, for command lines, service queries,
// hotspot imports and replayed fixes alike.
#include <optional>
#include <string_view>
#include <utility>

namespace platform {

// Text that is wholly a finite decimal number ("31.2304", "-5", "1e3"); nothing otherwise,
// empty text, "inf" and "nan" included.
std::optional<double> decimalNumber(std::string_view text);

// "LAT,LNG" with the latitude within ±90 and the longitude within ±180.
std::optional<std::pair<double, double>> latitudeLongitude(std::string_view text);

} // namespace platform
