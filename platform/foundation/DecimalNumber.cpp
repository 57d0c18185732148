/*
 * Parses decimal text strictly, and pairs two such numbers into a latitude and longitude held
 * within bounds.
 */
#include "platform/foundation/DecimalNumber.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {

std::optional<double> decimalNumber(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::string copy(text); // strtod needs the terminating nul
    char* end = nullptr;
    double v = std::strtod(copy.c_str(), &end);
    // strtod must consume every character, so "5 " or "5km" fail, and infinite results are
    // refused, whether "inf" itself or an overflow such as "1e999".
    if (end != copy.c_str() + copy.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<std::pair<double, double>> latitudeLongitude(std::string_view text)
{
    // The first comma splits the text: "31.2,121.5" gives (31.2, 121.5), while "1,2,3" fails
    // because "2,3" is not a number.
    auto comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    auto lat = decimalNumber(text.substr(0, comma));
    auto lng = decimalNumber(text.substr(comma + 1));
    // Bounds are inclusive, so "90,180" passes and "90.1,0" does not.
    if (!lat || !lng || *lat < -90 || *lat > 90 || *lng < -180 || *lng > 180)
        return std::nullopt;
    return std::pair{*lat, *lng};
}

} // namespace platform
