/*
 * Turns the application's launch options into settings on an Environment. The arguments are first
 * gathered into a map keyed by option name, where a later repeat replaces an earlier one. Then
 * they are applied in order: the location permission first, because both position sources take it,
 * then either a replayed or a fixed position source, then the simulated WiFi backend read from a
 * scenario file. On a jailbroken profile the file-existence check is wrapped as well. The first
 * option that cannot be used stops the work with an error text, and fields already installed by
 * then stay installed.
 */
#include "app/AppLaunchOptions.h"

#include "platform/positioning/FixedPositionSource.h"
#include "platform/positioning/ReplayPositionSource.h"
#include "platform/wifi/SimulatedWiFiBackend.h"

#include <cstdlib>
#include <map>

using namespace platform;

namespace AppLaunchOptions {

std::string usage()
{
    return "application options:\n"
           "  --position LAT,LNG       fixed position of the device (default 31.2304,121.4737)\n"
           "  --fixes FILE             replay timed fixes from FILE instead\n"
           "  --location STATE         location permission: authorized, denied, restricted or undetermined\n"
           "  --scenario FILE          simulated WiFi radio scenario (default resources/scenarios/demo.json)\n";
}

namespace {

// Splits at the first comma, and each half must parse in full as a number. "31.2304,121.4737"
// gives latitude 31.2304 and longitude 121.4737, while "31.2,121x", ",121" or "95,10" give
// nullopt.
std::optional<CLLocation> parsePosition(const std::string& text)
{
    auto comma = text.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    std::string latText = text.substr(0, comma), lngText = text.substr(comma + 1);
    double lat = std::strtod(latText.c_str(), &end);
    // An end equal to the start means no digits were read. A nonzero *end means text follows the
    // number.
    if (end == latText.c_str() || *end)
        return std::nullopt;
    double lng = std::strtod(lngText.c_str(), &end);
    if (end == lngText.c_str() || *end)
        return std::nullopt;
    if (lat < -90 || lat > 90 || lng < -180 || lng > 180)
        return std::nullopt;
    return CLLocation(lat, lng);
}

// Only these exact lower-case words are accepted; any other word, including "Denied", gives
// nullopt.
std::optional<CLAuthorizationStatus> parseStatus(const std::string& text)
{
    static const std::map<std::string, CLAuthorizationStatus> states = {
        {"authorized", kCLAuthorizationStatusAuthorizedWhenInUse},
        {"always", kCLAuthorizationStatusAuthorizedAlways},
        {"denied", kCLAuthorizationStatusDenied},
        {"restricted", kCLAuthorizationStatusRestricted},
        {"undetermined", kCLAuthorizationStatusNotDetermined},
    };
    auto it = states.find(text);
    if (it == states.end())
        return std::nullopt;
    return it->second;
}

} // namespace

std::optional<std::string> configure(Environment& e, const std::vector<std::string>& args)
{
    std::map<std::string, std::string> values;
    // An option takes either an inline "=value" or the next argument, so "--position=1,2" and
    // "--position 1,2" are the same. An option left last with no argument after it is an error.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i], value;
        if (auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return "missing value for " + arg;
        }
        // The next argument has already been consumed as the value, so an unknown option also
        // swallows the word after it.
        if (arg != "--position" && arg != "--fixes" && arg != "--location" && arg != "--scenario")
            return "unknown option " + arg;
        values[arg] = value;
    }

    // The default is undetermined when --location is absent.
    auto status = kCLAuthorizationStatusNotDetermined;
    if (auto it = values.find("--location"); it != values.end()) {
        auto parsed = parseStatus(it->second);
        if (!parsed)
            return "bad value for --location: " + it->second;
        status = *parsed;
    }
    // --fixes wins over --position. In that case --position is not even parsed, so a bad value
    // there goes unreported.
    if (auto it = values.find("--fixes"); it != values.end()) {
        auto source = ReplayPositionSource::fromFile(it->second, status);
        if (!source)
            return "cannot read fixes from " + it->second;
        e.positionSource = source;
    } else {
        CLLocation position(kDemoLatitude, kDemoLongitude);
        if (auto it = values.find("--position"); it != values.end()) {
            auto parsed = parsePosition(it->second);
            if (!parsed)
                return "bad value for --position: " + it->second;
            position = *parsed;
        }
        e.positionSource = std::make_shared<FixedPositionSource>(position, status);
    }

    // The default scenario is found relative to the environment's resource directory.
    std::filesystem::path scenario = e.resourceDir / "scenarios" / "demo.json";
    if (auto it = values.find("--scenario"); it != values.end())
        scenario = it->second;
    std::string error;
    auto radio = SimulatedWiFiBackend::fromFile(scenario, &error);
    if (!radio)
        return "cannot use the scenario " + scenario.string() + ": " + error;
    e.wifi = radio;

    // The new check still asks the previous one about every other path. If none was set, only the
    // marker path reports true.
    if (e.profile.jailbroken) {
        auto exists = e.fileExists;
        e.fileExists = [exists](const std::string& path) {
            return path == "/Applications/Cydia.app" || (exists && exists(path));
        };
    }
    return std::nullopt;
}

} // namespace AppLaunchOptions
