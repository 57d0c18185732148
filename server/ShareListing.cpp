/*
 * Converts share times between seconds since 1970 and UTC text, and renders share entries as JSON
 * lines for the operator. formatTime writes the same YYYY-MM-DDTHH:MM:SSZ form that parseTime
 * reads, so for four-digit years a formatted time parses back to its whole second.
 */
#include "server/ShareListing.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace server {

std::optional<double> ShareListing::parseTime(const std::string& text)
{
    // D for a digit; anything else must stand as it is.
    static const std::string kDay = "DDDD-DD-DD";
    static const std::string kMoment = "DDDD-DD-DDTDD:DD:DDZ";
    // Ten characters are checked against the day pattern and any other length against the moment
    // pattern, so a length that fits neither fails the size check below.
    const std::string& pattern = text.size() == kDay.size() ? kDay : kMoment;
    if (text.size() != pattern.size())
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == 'D' ? !digit : text[i] != pattern[i])
            return std::nullopt;
    }
    // stoi cannot throw here, because the loop above has proved every field it reads to be all
    // digits.
    auto field = [&](std::size_t at, std::size_t length) { return std::stoi(text.substr(at, length)); };
    const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const bool moment = text.size() == kMoment.size();
    const int hour = moment ? field(11, 2) : 0, minute = moment ? field(14, 2) : 0,
              second = moment ? field(17, 2) : 0;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const std::time_t t = timegm(&tm);
    // timegm carries 31 February into March: a day or hour that does not exist comes
    // back changed.
    std::tm back{};
    gmtime_r(&t, &back);
    if (back.tm_year != year - 1900 || back.tm_mon != month - 1 || back.tm_mday != day || back.tm_hour != hour ||
        back.tm_min != minute || back.tm_sec != second)
        return std::nullopt;
    return static_cast<double>(t);
}

std::string ShareListing::formatTime(double seconds)
{
    // Flooring drops fractions toward the earlier second, so 59.9 prints as second 59 and -0.5 as
    // the last second before 1970.
    const auto t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string ShareListing::lines(const std::vector<ShareEntry>& shares)
{
    std::string out;
    for (const auto& s : shares) {
        nlohmann::ordered_json line = {
            {"time", formatTime(s.at)}, {"mac", s.mac}, {"ssid", s.ssid}, {"device", s.device}};
        // The replace handler turns bytes that are not valid UTF-8, which an SSID may hold, into
        // the replacement character instead of throwing.
        out += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    }
    return out;
}

} // namespace server
