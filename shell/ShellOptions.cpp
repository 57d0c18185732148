/*
 * Defines lingdu-wifi's command line as one OptionTable. Each row gives the option, a placeholder
 * for its value, help text, an optional environment variable and a setter. The setter writes into
 * ShellOptions or its AppConfig and answers false when the value is refused. The helpers below
 * build setters for the common shapes, and the remaining rows use read functions or lambdas.
 * parseOptions and usage both use the same static table, built once on first use, so the help text
 * lists exactly the options that parse accepts.
 */
#include "shell/ShellOptions.h"

#include "platform/foundation/DecimalNumber.h"
#include "shell/OptionTable.h"

#include <map>
#include <sstream>

namespace shell {

namespace {

using platform::decimalNumber;
using Row = Option<ShellOptions>;
using Set = std::function<bool(ShellOptions&, const std::string&)>;

// What a row sets, in the few shapes the options come in.
Set text(std::string platform::AppConfig::*field)
{
    // Stores the value unchecked, empty text included.
    return [field](ShellOptions& o, const std::string& v) {
        o.config.*field = v;
        return true;
    };
}

template <class T> Set assign(T ShellOptions::*field)
{
    return [field](ShellOptions& o, const std::string& v) {
        // Builds the field's type from the text and never refuses it.
        o.*field = T(v);
        return true;
    };
}

Set positive(std::optional<double> ShellOptions::*field)
{
    return [field](ShellOptions& o, const std::string& v) {
        // Refuses a value that decimalNumber cannot read, and refuses zero and negatives. Example:
        // "0.5" is kept, "0" and "-1" fail.
        auto d = decimalNumber(v);
        if (!d || *d <= 0)
            return false;
        o.*field = *d;
        return true;
    };
}

Set positive(double ShellOptions::*field)
{
    return [field](ShellOptions& o, const std::string& v) {
        auto d = decimalNumber(v);
        if (!d || *d <= 0)
            return false;
        o.*field = *d;
        return true;
    };
}

Set flag(bool ShellOptions::*field)
{
    // A flag ignores its value and only turns the field on.
    return [field](ShellOptions& o, const std::string&) {
        o.*field = true;
        return true;
    };
}

Set flag(bool platform::AppConfig::*field)
{
    // Same as the flag above, but for a field of AppConfig.
    return [field](ShellOptions& o, const std::string&) {
        o.config.*field = true;
        return true;
    };
}

bool readShots(ShellOptions& o, const std::string& v)
{
    // Splits at commas and appends each time to shotTimes; every part must be a number of 0 or
    // more. Example: "1,2.5" appends 1 and 2.5.
    std::stringstream ss(v);
    std::string part;
    while (std::getline(ss, part, ',')) {
        auto d = decimalNumber(part);
        if (!d || *d < 0)
            return false;
        o.shotTimes.push_back(*d);
    }
    return true;
}

bool readTap(ShellOptions& o, const std::string& v)
{
    // X,Y@SECONDS
    auto at = v.find('@'), comma = v.find(',');
    if (at == std::string::npos || comma == std::string::npos || comma > at)
        return false;
    auto x = decimalNumber(v.substr(0, comma)), y = decimalNumber(v.substr(comma + 1, at - comma - 1)),
         when = decimalNumber(v.substr(at + 1));
    if (!x || !y || !when)
        return false;
    o.taps.push_back(ScriptedTap{*when, *x, *y});
    return true;
}

bool readPosition(ShellOptions& o, const std::string& v)
{
    // latitudeLongitude reads the "LAT,LNG" text; a value it cannot read is refused.
    auto p = platform::latitudeLongitude(v);
    if (!p)
        return false;
    o.position = platform::CLLocation(p->first, p->second);
    return true;
}

bool readLocationSource(ShellOptions& o, const std::string& v)
{
    // Only the four listed sources are accepted; any other text is refused.
    if (v != "auto" && v != "geoclue" && v != "fixed" && v != "replay")
        return false;
    o.locationSource = v;
    return true;
}

bool readLocation(ShellOptions& o, const std::string& v)
{
    // "authorized" means permission while in use; "always" means permission at all times.
    static const std::map<std::string, platform::CLAuthorizationStatus> states = {
        {"authorized", platform::kCLAuthorizationStatusAuthorizedWhenInUse},
        {"always", platform::kCLAuthorizationStatusAuthorizedAlways},
        {"denied", platform::kCLAuthorizationStatusDenied},
        {"restricted", platform::kCLAuthorizationStatusRestricted},
        {"undetermined", platform::kCLAuthorizationStatusNotDetermined},
    };
    auto it = states.find(v);
    if (it == states.end())
        return false;
    o.location = it->second;
    return true;
}

bool readScreen(ShellOptions& o, const std::string& v)
{
    if (v != "list" && v != "connect")
        return false;
    // Only "connect" picks the connect screen; "list" keeps the default.
    o.connectScreen = v == "connect";
    return true;
}

bool readRenderer(ShellOptions& o, const std::string& v)
{
    if (v != "gl" && v != "software")
        return false;
    // Only "gl" turns the GL renderer on; "software" turns it off.
    o.glRenderer = v == "gl";
    return true;
}

bool readScript(ShellOptions& o, const std::string& v)
{
    if (v.empty())
        return false;
    // A script also turns headless on, so --script needs no --headless.
    o.script = v;
    o.headless = true;
    return true;
}

bool readJailbroken(ShellOptions& o, const std::string& v)
{
    // Only "0" and "1" are accepted.
    if (v != "0" && v != "1")
        return false;
    o.jailbroken = v == "1";
    return true;
}

const OptionTable<ShellOptions>& table()
{
    using C = platform::AppConfig;
    using O = ShellOptions;
    // Built on the first call and shared by parse and usage after that.
    static const OptionTable<ShellOptions> rows(
        "lingdu-wifi",
        {
            {"--help", "", "print this text and exit", "", flag(&O::help), "-h"},
            // The service and the hosts
            {"--service-url", "URL", "the free-WiFi service endpoint (default http://127.0.0.1:18686/intf.php)",
             "LINGDU_SERVICE_URL", text(&C::serviceURL)},
            {"--web-host", "HOST[:PORT]", "web host of the version file and the jailbreak-edition page",
             "LINGDU_WEB_HOST", text(&C::webHost)},
            {"--probe-host", "HOST", "the host whose reachability decides \"no network\" (default 127.0.0.1)",
             "LINGDU_PROBE_HOST", text(&C::probeHost)},
            {"--connectivity-url", "URL",
             "the address whose 204 answer means the internet is reached; \"去登录\" opens it (default "
             "http://WEB-HOST/app/generate_204)",
             "LINGDU_CONNECTIVITY_URL",
             [](O& o, const std::string& v) {
                 o.config.connectivityURL = v;
                 return v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0;
             }},
            {"--report-joins", "on|off",
             "tell the service how joins with its passwords went (default on)", "LINGDU_REPORT_JOINS",
             [](O& o, const std::string& v) {
                 // Only "on" turns reports on; any value other than on or off is refused.
                 o.config.reportJoins = v == "on";
                 return v == "on" || v == "off";
             }},
            {"--route-host", "HOST",
             "web map host of routes on platform versions 5 and earlier (default maps.google.com)", "LINGDU_ROUTE_HOST",
             text(&C::routeHost)},
            {"--analytics-key", "KEY", "the analytics application key", "LINGDU_ANALYTICS_KEY", text(&C::analyticsKey)},
            {"--map-key", "KEY", "the map component's key", "LINGDU_MAP_KEY", text(&C::mapKey)},
            {"--config-secret", "KEY", "the configuration secret", "LINGDU_CONFIG_SECRET", text(&C::configSecret)},
            // The map's tiles
            {"--tile-url", "TEMPLATE",
             "XYZ map tiles, e.g. http://127.0.0.1:18686/tiles/{z}/{x}/{y}{r}.png ({r}: \"@2x\" at scale 2; "
             "default: none)",
             "LINGDU_TILE_URL", text(&C::tileURL)},
            {"--tile-attribution", "TEXT",
             "drawn on the map when tiles are shown (default © OpenStreetMap contributors)", "LINGDU_TILE_ATTRIBUTION",
             text(&C::tileAttribution)},
            {"--tile-attribution-url", "URL",
             "the page a click on the attribution opens (default https://www.openstreetmap.org/copyright)",
             "LINGDU_TILE_ATTRIBUTION_URL", text(&C::tileAttributionURL)},
            {"--tile-size", "256|512", "pixels across the tiles (default: 512 for a {r} template at scale 2, else 256)",
             "LINGDU_TILE_SIZE",
             [](O& o, const std::string& v) {
                 // Only the two listed sizes pass, so stoi always gets a valid number.
                 if (v != "256" && v != "512")
                     return false;
                 o.config.tilePixels = std::stoi(v);
                 return true;
             }},
            {"--tile-contact", "EMAIL|URL", "your contact in the tile requests' User-Agent, as tile servers ask",
             "LINGDU_TILE_CONTACT", text(&C::tileContact)},
            {"--tile-prefetch", "",
             "the tile source allows bulk fetching: a downloaded area fetches its tiles too (the service's own "
             "tiles always do; never set it for a public server that forbids it, such as OpenStreetMap's)",
             "", flag(&C::tilePrefetch)},
            // Where the device is and what it hears
            {"--position", "LAT,LNG", "where the device is (default 31.2304,121.4737)", "", readPosition},
            {"--fixes", "FILE", "replay timed positions instead: lines SECONDS LAT LNG (or SECONDS fail)", "",
             assign(&O::fixes)},
            {"--location-source", "auto|geoclue|fixed|replay",
             "where positions come from; auto: GeoClue when it is on the system bus and no --position or --fixes "
             "is given (default auto)",
             "LINGDU_LOCATION_SOURCE", readLocationSource},
            {"--location", "STATE", "location permission: authorized, always, denied, restricted, undetermined", "",
             readLocation},
            {"--scenario", "FILE", "the simulated WiFi radio (default resources/scenarios/demo.json)", "",
             assign(&O::scenario)},
            {"--radio-library", "PATH", "library with the low-level Apple80211 radio functions (absent on Linux)",
             "LINGDU_RADIO_LIBRARY", assign(&O::radioLibrary)},
            {"--radio", "KIND",
             "the WiFi radio: auto (NetworkManager when on the system bus, else simulated), simulated, networkmanager",
             "LINGDU_RADIO",
             [](O& o, const std::string& v) {
                 // The value is stored before it is checked; only the three listed kinds are
                 // accepted.
                 o.radio = v;
                 return v == "auto" || v == "simulated" || v == "networkmanager";
             }},
            // Paths
            {"--data-dir", "DIR", "where the user defaults live (default $XDG_CONFIG_HOME/lingdu-wifi)",
             "LINGDU_DATA_DIR", assign(&O::dataDir)},
            {"--resources", "DIR", "resource folder (images, Info.json)", "LINGDU_RESOURCES", assign(&O::resourceDir)},
            // The device
            {"--width", "W", "screen width in points (default 320)", "", positive(&O::width)},
            {"--height", "H", "screen height in points (default 568)", "", positive(&O::height)},
            {"--scale", "S", "screen scale (default 2)", "", positive(&O::scale)},
            {"--system-version", "V", "the system version the application believes it runs on (default 8.1)",
             "LINGDU_SYSTEM_VERSION", assign(&O::systemVersion)},
            {"--model", "M", "the device model (default: the host's machine name)", "", assign(&O::model)},
            {"--keyboard-height", "H", "the on-screen keyboard's height in points (default 216)", "",
             positive(&O::keyboardHeight)},
            {"--jailbroken", "0|1", "whether the device counts as jailbroken", "", readJailbroken},
            // The host
            {"--headless", "", "no window: run, then write DIR/shot-N.png and DIR/shot-N.txt", "", flag(&O::headless)},
            {"--run-for", "S", "headless: seconds to run (default 1)", "", positive(&O::runFor)},
            {"--out", "DIR", "headless: folder of the shots (default ./headless)", "", assign(&O::outDir)},
            {"--shot-at", "S[,S...]", "headless: also write shots at these moments", "", readShots},
            {"--tap", "X,Y@S", "headless: tap the screen at X,Y (points) at S seconds", "", readTap},
            {"--script", "FILE", "headless: play the steps in FILE; exit 0 when every step was done", "", readScript},
            {"--window-scale", "F", "window pixels per point (default: fit the display, or as the window was left)", "",
             positive(&O::windowScale)},
            {"--renderer", "gl|software", "how the window shows its frames (default software)", "LINGDU_RENDERER",
             readRenderer},
            {"--log-events", "", "write a line to standard error for each application event", "LINGDU_LOG_EVENTS",
             flag(&O::logEvents)},
            {"--screen", "NAME", "the first screen: list (nearby free WiFi, default) or connect (scan and join)",
             "LINGDU_SCREEN", readScreen},
            {"--demo", "", "show the toolkit's demo screen instead of the application", "", flag(&O::demo)},
        });
    return rows;
}

} // namespace

std::optional<std::string>
parseOptions(const std::vector<std::string>& args, ShellOptions& out,
             const std::function<std::optional<std::string>(const std::string&)>& environment)
{
    // environment answers the value of a named variable, or nothing; it is passed to the table's
    // parse together with the arguments.
    return table().parse(args, out, environment);
}

std::optional<std::string> parseOptions(const std::vector<std::string>& args, ShellOptions& out)
{
    // This form passes no lookup, so the table's parse uses its own default for environment
    // variables.
    return table().parse(args, out);
}

// The help text comes from the same rows that parsing uses.
std::string usage() { return table().usage(); }

} // namespace shell
