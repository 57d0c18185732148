#pragma once
// The command line of lingdu-service.
#include "server/HotspotSeeder.h"
#include "server/ServiceConfig.h"

#include <optional>
#include <string>
#include <vector>

namespace server {

struct CommandLine {
    ServiceConfig config;
    bool seedDemo = false;
    std::optional<SeedPlan> seed;
    std::vector<std::string> imports;
    bool serve = true;
    bool listFeedback = false; // print the stored feedback, then exit
    // Operators' commands on the shares; each runs against the store, then the program exits.
    bool listShares = false;
    std::optional<double> sharesSince; // wall-clock seconds
    std::vector<std::string> removeHotspots; // normalised BSSIDs
    std::vector<std::string> banDevices; // lower-case digests
    bool help = false;

    // Nothing and a message in `error` when the arguments are not understood.
    static std::optional<CommandLine> parse(const std::vector<std::string>& args, std::string& error);
    static std::string usage();
};

} // namespace server
