#pragma once
// One shared hotspot as the service keeps it.
#include <string>

namespace server {

struct Hotspot {
    std::string mac; // normalised: six two-digit lower-case hex parts
    std::string ssid;
    std::string pwd;
    double lat = 0.0;
    double lng = 0.0;
    std::string alt; // free text, sent as "alt" of a nearby entry
    std::string ishot = "0";
    std::string qid = "0"; // who shared it
    std::string displayName; // place name; may be empty

    // Lower-case, every part padded to two digits; nothing unless six hex parts.
    static std::string normaliseMac(const std::string& mac);
};

} // namespace server
