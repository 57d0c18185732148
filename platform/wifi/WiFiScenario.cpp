/*
 * Turns scenario JSON into a WiFiScenario for the simulated radio. load reads a regular file of at
 * most 16 MiB and parses it without exceptions; fromJson fills defaults for absent or null keys,
 * rewrites hardware addresses in MacAddress's written form and reads each access point through
 * readAccessPoint. Every failure returns nothing and, when the caller passed a string, leaves a
 * one-line reason in it. The first bad access point rejects the whole scenario.
 */
#include "platform/wifi/WiFiScenario.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/wifi/MacAddress.h"

#include <algorithm>

namespace platform {

namespace {

// Returns false so validators can end with return fail(...); the reason is stored only when the
// caller asked for one.
bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

std::optional<WiFiSecurity> securityNamed(const std::string& s)
{
    static const std::map<std::string, WiFiSecurity> names{{"open", WiFiSecurity::Open},
                                                           {"wep", WiFiSecurity::WEP},
                                                           {"wpa", WiFiSecurity::WPA},
                                                           {"wpa2", WiFiSecurity::WPA2},
                                                           {"enterprise", WiFiSecurity::Enterprise}};
    auto it = names.find(s);
    return it == names.end() ? std::nullopt : std::optional(it->second);
}

// A missing key and an explicit null both give the fallback; a present value of another type
// throws nlohmann::json::exception, which fromJson's catch turns into an error.
template <class T> T valueOr(const nlohmann::json& j, const char* key, T fallback)
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return fallback;
    return it->get<T>();
}

bool readAccessPoint(const nlohmann::json& j, SimulatedAccessPoint& out, std::string* error)
{
    if (!j.is_object())
        return fail(error, "an access point is not an object");
    // Parsed and then formatted again, so every spelling MacAddress accepts is stored in one
    // written form.
    auto bssid = MacAddress::parse(valueOr<std::string>(j, "bssid", ""));
    if (!bssid)
        return fail(error, "an access point has no valid \"bssid\"");
    AccessPoint& ap = out.ap;
    ap.bssid = MacAddress::format(*bssid);
    ap.ssid = valueOr<std::string>(j, "ssid", "");
    ap.rssi = valueOr<double>(j, "rssi", -70.0);
    // rssi must be read first: the default maps -100 dBm to 0 and -45 dBm to 1 linearly, e.g. -70
    // gives 30/55 ≈ 0.55, clamped to 0..1; an explicit strength is taken as given.
    ap.strength = valueOr<double>(j, "strength", std::clamp((ap.rssi + 100.0) / 55.0, 0.0, 1.0));
    ap.hidden = valueOr<bool>(j, "hidden", false);
    ap.adHoc = valueOr<bool>(j, "adHoc", false);
    ap.channel = valueOr<int>(j, "channel", 6);
    // A password that is not a string is ignored rather than reported.
    if (j.contains("password") && j["password"].is_string())
        out.password = j["password"].get<std::string>();
    // The password must be read first: with one the default security is wpa2, without one it is
    // open.
    auto security = securityNamed(valueOr<std::string>(j, "security", out.password ? "wpa2" : "open"));
    if (!security)
        return fail(error, "unknown \"security\" of " + ap.bssid);
    ap.security = *security;
    const auto reach = connectivityNamed(valueOr<std::string>(j, "connectivity", "full"));
    // Only the three reaches portal, limited and full are accepted here, even if connectivityNamed
    // knows others.
    if (!reach || (*reach != Connectivity::Portal && *reach != Connectivity::Limited && *reach != Connectivity::Full))
        return fail(error, "unknown \"connectivity\" of " + ap.bssid);
    out.connectivity = *reach;
    return true;
}

} // namespace

std::optional<WiFiScenario> WiFiScenario::fromJson(const nlohmann::json& json, std::string* error)
{
    static const std::map<std::string, ScanOutcome> scans{{"results", ScanOutcome::Results},
                                                          {"empty", ScanOutcome::Empty},
                                                          {"fail", ScanOutcome::Fail},
                                                          {"none", ScanOutcome::NoAnswer}};
    static const std::map<std::string, JoinOutcome> joins{{"password", JoinOutcome::Password},
                                                          {"succeed", JoinOutcome::Succeed},
                                                          {"fail", JoinOutcome::Fail},
                                                          {"none", JoinOutcome::NoAnswer},
                                                          {"other", JoinOutcome::Other}};
    // The reason is stored, but this path returns nothing on its own.
    if (!json.is_object()) {
        fail(error, "the scenario is not a JSON object");
        return std::nullopt;
    }
    try {
        WiFiScenario s;
        s.powered = valueOr<bool>(json, "powered", true);
        // Passing the struct's own value as the fallback keeps ["en0"] when the key is absent; an
        // explicit empty list stays empty.
        s.interfaces = valueOr<std::vector<std::string>>(json, "interfaces", s.interfaces);
        // An absent, null or empty "current" leaves current unset; anything else must parse as a
        // hardware address.
        if (auto cur = valueOr<std::string>(json, "current", ""); !cur.empty()) {
            auto mac = MacAddress::parse(cur);
            if (!mac) {
                fail(error, "\"current\" is not a hardware address");
                return std::nullopt;
            }
            s.current = MacAddress::format(*mac);
        }
        // Negative delays are clamped to zero.
        s.scanDelay = std::max(0.0, valueOr<double>(json, "scanDelay", 0.0));
        s.joinDelay = std::max(0.0, valueOr<double>(json, "joinDelay", 0.0));
        // Without an "outcomes" object both defaults (Results, Password) stay; inside it a missing
        // key takes the same default, while an unknown name fails the whole scenario.
        if (auto o = json.find("outcomes"); o != json.end() && o->is_object()) {
            auto scan = scans.find(valueOr<std::string>(*o, "scan", "results"));
            auto join = joins.find(valueOr<std::string>(*o, "join", "password"));
            if (scan == scans.end() || join == joins.end()) {
                fail(error, "unknown outcome");
                return std::nullopt;
            }
            s.scanOutcome = scan->second;
            s.joinOutcome = join->second;
        }
        s.savedPasswords = valueOr<std::map<std::string, std::string>>(json, "savedPasswords", {});
        for (const auto& entry : valueOr<nlohmann::json>(json, "accessPoints", nlohmann::json::array())) {
            SimulatedAccessPoint ap;
            if (!readAccessPoint(entry, ap, error))
                return std::nullopt;
            s.accessPoints.push_back(std::move(ap));
        }
        return s;
    } catch (const nlohmann::json::exception& e) {
        fail(error, std::string("a value has the wrong type: ") + e.what());
        return std::nullopt;
    }
}

std::optional<WiFiScenario> WiFiScenario::load(const std::filesystem::path& file, std::string* error)
{
    // A FIFO named here would hang the start; a device might never end.
    auto read = readRegularFile(file, 16 * 1024 * 1024);
    // The reason from the reader is passed on, prefixed with the path.
    if (!read.ok()) {
        fail(error, "cannot read " + file.string() + ": " + read.why());
        return std::nullopt;
    }
    // Parsing with exceptions off turns malformed text into a discarded value instead of a throw.
    auto json = nlohmann::json::parse(read.text, nullptr, false);
    if (json.is_discarded()) {
        fail(error, file.string() + " is not JSON");
        return std::nullopt;
    }
    return fromJson(json, error);
}

} // namespace platform
