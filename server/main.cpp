// lingdu-service: the reference free-WiFi service and web host.
#include "server/CommandLine.h"
#include "server/HotspotImporter.h"
#include "server/HotspotSeeder.h"
#include "server/LingduService.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>

using namespace server;

namespace {

bool loadData(LingduService& service, const CommandLine& line)
{
    auto& hotspots = service.hotspots();
    if (line.seedDemo && !hotspots.meta("demo_seeded")) {
        std::size_t n = HotspotSeeder::seed(hotspots, SeedPlan{});
        hotspots.setMeta("demo_seeded", "1");
        std::cerr << "seeded " << n << " demo hotspots\n";
    }
    // Replaced by BSSID, so a database seeded before these existed gets them too.
    if (line.seedDemo)
        hotspots.put(HotspotSeeder::demoRadio(SeedPlan{}));
    if (line.seed) {
        std::size_t n = HotspotSeeder::seed(hotspots, *line.seed);
        std::cerr << "seeded " << n << " hotspots around " << line.seed->lat << "," << line.seed->lng << "\n";
    }
    for (const auto& path : line.imports) {
        auto result = HotspotImporter::fromFile(path);
        for (const auto& problem : result.problems)
            std::cerr << path << ": " << problem << "\n";
        if (!result.readable)
            return false;
        std::cerr << path << ": imported " << hotspots.put(result.hotspots) << " hotspots\n";
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    auto line = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) {
        std::cerr << "lingdu-service: " << error << "\n" << CommandLine::usage();
        return 2;
    }
    if (line->help) {
        std::cout << CommandLine::usage();
        return 0;
    }

    // Termination signals are taken by a waiting thread, not by a handler, so that the
    // stop can finish the requests in progress.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        LingduService service(line->config);
        if (!loadData(service, *line))
            return 1;
        if (line->listFeedback)
            std::cout << service.feedback().listing();
        if (!line->serve)
            return 0;
        int port = service.start();
        if (port < 0) {
            std::cerr << "lingdu-service: cannot listen on " << line->config.listen << ":" << line->config.port << "\n";
            return 1;
        }
        std::cout << "port " << port << std::endl;
        std::cerr << "lingdu-service: " << service.hotspots().count() << " hotspots, listening on http://"
                  << line->config.listen << ":" << port << "/intf.php\n";
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::cerr << "lingdu-service: stopping\n";
        service.stop();
    } catch (const std::exception& e) {
        std::cerr << "lingdu-service: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
