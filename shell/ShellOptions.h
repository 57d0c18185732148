#pragma once
// What the command line of lingdu-wifi decides: the host (window or headless run), the
// device profile, the compiled-in configuration it overrides, and the outside world the
// application sees (position, location permission, WiFi radio). One option table reads
// it from the arguments and LINGDU_* variables; nothing after shell/ parses anything.
#include "platform/foundation/Environment.h"
#include "platform/positioning/CLLocation.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct ScriptedTap {
    double at = 0; // seconds after launch
    double x = 0, y = 0; // window points
};

struct ShellOptions {
    // The host
    bool headless = false;
    std::filesystem::path outDir = "headless";
    std::vector<double> shotTimes; // headless: when to write PNG + dump (default: once, at the end)
    double runFor = 1.0; // headless: seconds to run
    std::vector<ScriptedTap> taps; // headless: taps to play
    std::optional<std::filesystem::path> script; // headless: steps to play (implies --headless)
    double windowScale = 0; // window host: size of the window per point (0: fit the display)
    bool glRenderer = false; // window host: present through GL instead of the software renderer
    bool logEvents = false; // one line on standard error per application event
    bool help = false;
    bool demo = false; // show the toolkit's demo screen instead of the application
    bool connectScreen = false; // the scan-and-connect screen at the root instead of the nearby list
    // Paths, hosts and keys
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::filesystem::path> resourceDir;
    platform::AppConfig config;
    // The device
    std::optional<double> width, height, scale, keyboardHeight;
    std::optional<std::string> systemVersion, model;
    std::optional<bool> jailbroken;
    // The world around it
    std::optional<platform::CLLocation> position; // default: the demo position
    std::optional<std::filesystem::path> fixes; // replayed instead of the fixed position
    std::string locationSource = "auto"; // auto, geoclue, fixed or replay
    platform::CLAuthorizationStatus location = platform::kCLAuthorizationStatusNotDetermined;
    std::optional<std::filesystem::path> scenario; // default: resources/scenarios/demo.json
    std::optional<std::filesystem::path> radioLibrary; // the Apple80211 functions' library
    std::string radio = "auto"; // auto, simulated or networkmanager
};

// Reads the LINGDU_* variables through `environment`, then `args` (without the program
// name); an error text for an unknown option, a missing argument or an unusable value.
std::optional<std::string> parseOptions(const std::vector<std::string>& args, ShellOptions& out);
std::optional<std::string>
parseOptions(const std::vector<std::string>& args, ShellOptions& out,
             const std::function<std::optional<std::string>(const std::string&)>& environment);
// The one usage text: every option, its argument, help and variable.
std::string usage();

} // namespace shell
