#pragma once
// Every outside effect the application has, in one place. The program installs the
// real services at start-up; tests install fakes (manual clock, scripted HTTP,
// in-memory defaults, recording pasteboard ...). Environments are never destroyed,
// so a late thread of an earlier test cannot touch freed memory.
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/PerEnvironment.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {

class Clock;
class MainLoop;
class HttpTransport;
class NSUserDefaults;
class NSNotificationCenter;
class Pasteboard;
class UrlOpener;
class ReachabilityProbe;
class PositionSource; // platform/positioning
class WiFiBackend; // platform/wifi

// Compiled-in configuration; every value can be overridden from the command line.
struct AppConfig {
    std::string serviceURL = "http://127.0.0.1:18686/intf.php";
    std::string webHost = "127.0.0.1:18686";
    std::string probeHost = "127.0.0.1";
    // The address whose 204 answer means the internet is reached; empty: the web host's check path.
    std::string connectivityURL;
    // The public web map that takes "/maps?saddr=…" routes on platform versions 5 and earlier.
    std::string routeHost = "maps.google.com";
    std::string analyticsKey = "5f0e1d2c3b4a596877869504";
    std::string mapKey = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
    std::string configSecret = "9e8d7c6b5a4938271605f4e3d2c1b0a9";
    // Whether joins with the service's passwords are reported back to it ("Wifi.report").
    bool reportJoins = true;
    // The largest service answer accepted, after decoding; anything larger fails.
    std::size_t maxAnswerBytes = 4 * 1024 * 1024;
    // Map tiles: an XYZ address template with {z}, {x} and {y}; empty keeps the plain grid.
    std::string tileURL;
    // Drawn in the map's corner whenever tiles come from somewhere.
    std::string tileAttribution = "© OpenStreetMap contributors";
    // The page a click on the attribution opens.
    std::string tileAttributionURL = "https://www.openstreetmap.org/copyright";
    int tilePixels = 0; // 256 or 512; 0: 512 for a {r} template at scale 2 or more, else 256
    // The tile source allows bulk fetching (a downloaded area's tiles); the service's own always does.
    bool tilePrefetch = false;
    // Added to the tile requests' User-Agent, as tile servers ask (an e-mail or web address).
    std::string tileContact;
    std::string tileCacheDir; // empty: $XDG_CACHE_HOME/lingdu-wifi/tiles
    std::size_t tileMemoryBytes = 48 * 1024 * 1024; // decoded tiles kept in memory
    std::size_t tileDiskBytes = 128 * 1024 * 1024; // tile files kept on disk
};

struct Environment {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<MainLoop> mainLoop;
    std::shared_ptr<NSNotificationCenter> notificationCenter;
    std::shared_ptr<HttpTransport> http;
    std::shared_ptr<NSUserDefaults> defaults;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<ReachabilityProbe> reachability;
    std::shared_ptr<PositionSource> positionSource;
    std::shared_ptr<WiFiBackend> wifi;
    std::filesystem::path dataDir;
    std::filesystem::path resourceDir;
    DeviceProfile profile;
    AppConfig config;
    std::map<std::string, std::string> bundleInfo; // Info values of the main bundle
    std::function<bool(const std::string&)> fileExists; // the file-exists probe
    std::function<std::uint32_t()> random32; // unset: the kernel's strong source
    std::function<std::string()> uuid; // unset: a fresh random UUID
    EnvironmentInstances instances; // what PerEnvironment<T> makes, once per environment
};

Environment& env();

// Installs `e` as the current environment (kept alive for the rest of the process).
void installEnvironment(std::shared_ptr<Environment> e);

// The application's environment: steady clock, curl, defaults in `dataDir`, resources in `resourceDir`.
std::shared_ptr<Environment> makeDefaultEnvironment(const std::filesystem::path& dataDir,
                                                    const std::filesystem::path& resourceDir);

// $XDG_CONFIG_HOME/lingdu-wifi, or ~/.config/lingdu-wifi.
std::filesystem::path defaultDataDir();
std::filesystem::path defaultResourceDir();

// Reads resources/Info.json into bundle values.
std::map<std::string, std::string> loadBundleInfo(const std::filesystem::path& resourceDir);

} // namespace platform
