#pragma once
// Hotspots users share from the application, and what they report after joining one.
// A sharer is known only by the digest its sign key was issued to ("m2").
#include <cstdint>
#include <string>

namespace server {

struct Share {
    std::string mac; // normalised
    std::string ssid;
    std::string pwd;
    std::string security; // "wpa" or "wep"
    double lat = 0.0;
    double lng = 0.0;
    std::string device; // lower-case digest
    double at = 0.0; // wall-clock seconds
};

struct ShareLimits {
    std::int64_t perDevice = 20; // shares one device may make within the window
    std::int64_t perBssid = 5; // shares of one BSSID within the window, from all devices
    double windowSeconds = 24 * 3600.0;
    // Wrong-password reports from this many distinct devices since the password was last
    // shared or reported joined withhold it.
    std::int64_t withholdingReports = 3;
};

enum class ShareVerdict { Stored, Banned, TooMany };

struct ShareOutcome {
    ShareVerdict verdict = ShareVerdict::Stored;
    std::string ssid; // of the hotspot as stored afterwards
    std::int64_t sharetimes = 0; // distinct devices that shared the BSSID
};

enum class JoinResult { Joined, WrongPassword, Failed };

enum class ReportVerdict { Applied, Banned, UnknownHotspot };

// One share as an operator lists it: never the password.
struct ShareEntry {
    double at = 0.0;
    std::string mac;
    std::string ssid;
    std::string device;
};

} // namespace server
