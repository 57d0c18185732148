#pragma once
// The operator's view of the shares: times as UTC text, one JSON object a line.
#include "server/Share.h"

#include <optional>
#include <string>
#include <vector>

namespace server {

class ShareListing {
public:
    // "YYYY-MM-DD" (its midnight) or "YYYY-MM-DDTHH:MM:SSZ", in UTC, as seconds since
    // 1970; nothing when the text is neither or names no such day.
    static std::optional<double> parseTime(const std::string& text);
    static std::string formatTime(double seconds); // YYYY-MM-DDTHH:MM:SSZ
    // {"time":…,"mac":…,"ssid":…,"device":…} a line, in the given order; no password.
    static std::string lines(const std::vector<ShareEntry>& shares);
};

} // namespace server
