#pragma once
// Hotspots from a file: CSV with a header row naming the columns, or JSON (an array of
// objects). Columns and keys: mac, ssid, pwd, lat, lng, and optionally display_name,
// ishot, qid, alt. Rows that lack a valid mac or position are reported and skipped.
#include "server/Hotspot.h"

#include <string>
#include <vector>

namespace server {

struct ImportResult {
    std::vector<Hotspot> hotspots;
    std::vector<std::string> problems; // one line per skipped row
    bool readable = true; // false when the file as a whole could not be read
};

class HotspotImporter {
public:
    static ImportResult fromCsv(const std::string& text);
    static ImportResult fromJson(const std::string& text);
    // By the file name's extension (.json, otherwise CSV).
    static ImportResult fromFile(const std::string& path);
    // Splits CSV text into records of fields (RFC 4180 quoting); nothing on an unclosed quote.
    static bool splitCsv(const std::string& text, std::vector<std::vector<std::string>>& rows);
};

} // namespace server
