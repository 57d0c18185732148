#pragma once
// A scenario for the simulated radio, read from JSON:
//   {
//     "powered": true, "interfaces": ["en0"], "current": "a4:56:02:1b:3c:01",
//     "scanDelay": 1.5, "joinDelay": 3.0,
//     "outcomes": {"scan": "results|empty|fail|none", "join": "password|succeed|fail|none|other"},
//     "savedPasswords": {"SSID": "password"},
//     "accessPoints": [{"ssid": "...", "bssid": "...", "rssi": -58, "strength": 0.75,
//                       "security": "open|wep|wpa|wpa2|enterprise", "password": "...",
//                       "hidden": false, "adHoc": false, "channel": 6,
//                       "connectivity": "portal|limited|full"}]
//   }
// Every key is optional. "current" names the BSSID the device is on. "connectivity" is
// how far the access point reaches once joined (default full): "portal" stands for a
// network behind a captive portal's login page.
#include "platform/wifi/WiFiBackend.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class ScanOutcome { Results, Empty, Fail, NoAnswer };
// Password: joins when the access point is open or the password matches.
// Other: the device ends up on a different access point than the one asked for.
enum class JoinOutcome { Password, Succeed, Fail, NoAnswer, Other };

struct SimulatedAccessPoint {
    AccessPoint ap;
    std::optional<std::string> password; // the password that joins it
    // Once joined; nothing: the radio does not know, as a system that never checks.
    std::optional<Connectivity> connectivity = Connectivity::Full;
};

struct WiFiScenario {
    bool powered = true;
    std::vector<std::string> interfaces{"en0"};
    std::optional<std::string> current;
    double scanDelay = 0.0;
    double joinDelay = 0.0;
    ScanOutcome scanOutcome = ScanOutcome::Results;
    JoinOutcome joinOutcome = JoinOutcome::Password;
    std::map<std::string, std::string> savedPasswords;
    std::vector<SimulatedAccessPoint> accessPoints;

    // Nothing, with a reason in `error`, when the text is not a usable scenario.
    static std::optional<WiFiScenario> fromJson(const nlohmann::json& json, std::string* error = nullptr);
    static std::optional<WiFiScenario> load(const std::filesystem::path& file, std::string* error = nullptr);
};

} // namespace platform
