#include "shell/ShellOptions.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

namespace shell {

namespace {

bool readDouble(const std::string& text, double& out)
{
    try {
        std::size_t used = 0;
        out = std::stod(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

bool readTap(const std::string& text, ScriptedTap& tap)
{
    // X,Y@SECONDS
    auto at = text.find('@'), comma = text.find(',');
    if (at == std::string::npos || comma == std::string::npos || comma > at)
        return false;
    return readDouble(text.substr(0, comma), tap.x) && readDouble(text.substr(comma + 1, at - comma - 1), tap.y) &&
        readDouble(text.substr(at + 1), tap.at);
}

} // namespace

std::string usage()
{
    return "usage: lingdu-wifi [options]\n"
           "  --headless               run without a window; write PNG and view dumps\n"
           "  --out DIR                folder for headless output (default ./headless)\n"
           "  --shot-at S[,S...]       seconds after launch at which to write a shot\n"
           "  --run-for S              headless run time in seconds (default 1)\n"
           "  --tap X,Y@S              headless: tap the window at X,Y (points) at S seconds\n"
           "  --script FILE            headless: play the steps in FILE, exit 0 when all were done\n"
           "  --demo                   show the toolkit's demo screen instead of the application\n"
           "  --window-scale F         window pixels per point (default: the screen scale)\n"
           "  --data-dir DIR           user defaults folder\n"
           "  --resources DIR          resource folder (images, Info.json)\n"
           "  --service-url URL        free-WiFi service endpoint\n"
           "  --web-host HOST[:PORT]   web host (version file, jailbreak edition page)\n"
           "  --probe-host HOST        reachability probe host\n"
           "  --analytics-key K, --map-key K, --config-secret K\n"
           "  --width W, --height H, --scale S, --system-version V, --model M, --jailbroken 0|1\n"
           "  --keyboard-height H      on-screen keyboard height in points (default 216)\n"
           "Environment: LINGDU_SERVICE_URL, LINGDU_WEB_HOST, LINGDU_PROBE_HOST, LINGDU_DATA_DIR,\n"
           "  LINGDU_SYSTEM_VERSION, LINGDU_ANALYTICS_KEY, LINGDU_MAP_KEY, LINGDU_CONFIG_SECRET\n";
}

std::optional<std::string> parseOptions(int argc, const char* const* argv, ShellOptions& o)
{
    auto fromEnv = [](const char* name, auto apply) {
        if (const char* v = std::getenv(name); v && *v)
            apply(std::string(v));
    };
    fromEnv("LINGDU_SERVICE_URL", [&](const std::string& v) { o.config.serviceURL = v; });
    fromEnv("LINGDU_WEB_HOST", [&](const std::string& v) { o.config.webHost = v; });
    fromEnv("LINGDU_PROBE_HOST", [&](const std::string& v) { o.config.probeHost = v; });
    fromEnv("LINGDU_ANALYTICS_KEY", [&](const std::string& v) { o.config.analyticsKey = v; });
    fromEnv("LINGDU_MAP_KEY", [&](const std::string& v) { o.config.mapKey = v; });
    fromEnv("LINGDU_CONFIG_SECRET", [&](const std::string& v) { o.config.configSecret = v; });
    fromEnv("LINGDU_DATA_DIR", [&](const std::string& v) { o.dataDir = v; });
    fromEnv("LINGDU_SYSTEM_VERSION", [&](const std::string& v) { o.systemVersion = v; });

    using Setter = std::function<bool(const std::string&)>;
    auto number = [](std::optional<double>& slot) {
        return Setter([&slot](const std::string& v) {
            double d;
            if (!readDouble(v, d) || d <= 0)
                return false;
            slot = d;
            return true;
        });
    };
    auto text = [](std::string& slot) {
        return Setter([&slot](const std::string& v) {
            slot = v;
            return true;
        });
    };
    std::optional<double> windowScale, runFor;
    std::map<std::string, Setter> withValue = {
        {"--out",
         [&](const std::string& v) {
             o.outDir = v;
             return true;
         }},
        {"--shot-at",
         [&](const std::string& v) {
             std::stringstream ss(v);
             std::string part;
             while (std::getline(ss, part, ',')) {
                 double d;
                 if (!readDouble(part, d) || d < 0)
                     return false;
                 o.shotTimes.push_back(d);
             }
             return true;
         }},
        {"--run-for", number(runFor)},
        {"--tap",
         [&](const std::string& v) {
             ScriptedTap t;
             if (!readTap(v, t))
                 return false;
             o.taps.push_back(t);
             return true;
         }},
        {"--script",
         [&](const std::string& v) {
             if (v.empty())
                 return false;
             o.script = v;
             o.headless = true;
             return true;
         }},
        {"--window-scale", number(windowScale)},
        {"--data-dir",
         [&](const std::string& v) {
             o.dataDir = v;
             return true;
         }},
        {"--resources",
         [&](const std::string& v) {
             o.resourceDir = v;
             return true;
         }},
        {"--service-url", text(o.config.serviceURL)},
        {"--web-host", text(o.config.webHost)},
        {"--probe-host", text(o.config.probeHost)},
        {"--analytics-key", text(o.config.analyticsKey)},
        {"--map-key", text(o.config.mapKey)},
        {"--config-secret", text(o.config.configSecret)},
        {"--width", number(o.width)},
        {"--height", number(o.height)},
        {"--scale", number(o.scale)},
        {"--keyboard-height", number(o.keyboardHeight)},
        {"--system-version",
         [&](const std::string& v) {
             o.systemVersion = v;
             return true;
         }},
        {"--model",
         [&](const std::string& v) {
             o.model = v;
             return true;
         }},
        {"--jailbroken",
         [&](const std::string& v) {
             if (v != "0" && v != "1")
                 return false;
             o.jailbroken = v == "1";
             return true;
         }},
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--headless") {
            o.headless = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg == "--demo") {
            o.demo = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        auto it = withValue.find(arg);
        if (it == withValue.end()) {
            o.extra.push_back(argv[i]);
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc)
                return "missing value for " + arg;
            value = argv[++i];
        }
        if (!it->second(value))
            return "bad value for " + arg + ": " + value;
    }
    if (runFor)
        o.runFor = *runFor;
    if (windowScale)
        o.windowScale = *windowScale;
    return std::nullopt;
}

void applyOptions(const ShellOptions& o, platform::Environment& e)
{
    e.config = o.config;
    if (o.width)
        e.profile.width = *o.width;
    if (o.height)
        e.profile.height = *o.height;
    if (o.scale)
        e.profile.scale = *o.scale;
    if (o.systemVersion)
        e.profile.systemVersion = *o.systemVersion;
    if (o.model)
        e.profile.model = *o.model;
    if (o.jailbroken)
        e.profile.jailbroken = *o.jailbroken;
    if (o.keyboardHeight)
        e.profile.keyboardHeight = *o.keyboardHeight;
}

} // namespace shell
