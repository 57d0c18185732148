#pragma once
// The command line of lingdu-wifi. Every compiled-in value can be overridden here or
// through LINGDU_* environment variables (the command line wins).
#include "platform/foundation/Environment.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct ScriptedTap {
    double at = 0; // seconds after launch
    double x = 0, y = 0; // window points
};

struct ShellOptions {
    bool headless = false;
    std::filesystem::path outDir = "headless";
    std::vector<double> shotTimes; // headless: when to write PNG + dump (default: once, at the end)
    double runFor = 1.0; // headless: seconds to run
    std::vector<ScriptedTap> taps; // headless: taps to play
    std::optional<std::filesystem::path> script; // headless: steps to play (implies --headless)
    double windowScale = 0; // window host: size of the window per point (0: the profile's scale)
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::filesystem::path> resourceDir;
    platform::AppConfig config;
    std::optional<double> width, height, scale, keyboardHeight;
    std::optional<std::string> systemVersion, model;
    std::optional<bool> jailbroken;
    std::vector<std::string> extra; // options for the application layer, passed on as given
    bool help = false;
    bool demo = false; // show the toolkit's demo screen instead of the application
};

// Parses argv (and the environment); an error text for an option that cannot be read.
std::optional<std::string> parseOptions(int argc, const char* const* argv, ShellOptions& out);
// Applies the profile and configuration overrides to an environment.
void applyOptions(const ShellOptions& options, platform::Environment& e);
std::string usage();

} // namespace shell
