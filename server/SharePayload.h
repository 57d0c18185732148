#pragma once
// The decrypted "params" of "Wifi.share" and "Wifi.report", checked against what a real
// network can be: a BSSID is an individual (not group) address other than zero, an SSID
// 1 to 32 bytes, a WPA passphrase 8 to 63 bytes, a WEP key 5 or 13 characters or 10 or
// 26 hex digits, and the position on the globe.
#include "server/Share.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace server {

class SharePayload {
public:
    struct Report {
        std::string mac; // normalised
        JoinResult result = JoinResult::Failed;
    };

    // What a share asks to store (device and time left to the caller); nothing when a
    // field is missing, of the wrong kind or out of bounds.
    static std::optional<Share> readShare(const nlohmann::json& payload);
    static std::optional<Report> readReport(const nlohmann::json& payload);

    // The normalised BSSID, or empty when the text is not one.
    static std::string bssid(const std::string& text);
    static bool passwordFits(const std::string& security, const std::string& pwd);
};

} // namespace server
