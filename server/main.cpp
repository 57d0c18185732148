// lingdu-service: the reference free-WiFi service and web host.
#include "server/CommandLine.h"
#include "server/HotspotImporter.h"
#include "server/HotspotSeeder.h"
#include "server/LingduService.h"

#include "server/ProgressLine.h"
#include "server/ShareListing.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <pthread.h>
#include <sstream>
#include <unistd.h>

using namespace server;

namespace {

// A stop signal waiting, left pending: the loads ask between batches.
int pendingStopSignal()
{
    // sigpending reports blocked signals without taking them, so the signal stays pending for
    // sigwait or a later check.
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // SIGINT is checked first, so it is the one named when both are waiting.
    for (int signal : {SIGINT, SIGTERM})
        if (sigismember(&pending, signal))
            return signal;
    return 0;
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Called only after a stop was seen, so a pending signal that is not SIGINT is taken to be
// SIGTERM.
std::string stoppedBy() { return std::string("stopped by ") + (pendingStopSignal() == SIGINT ? "SIGINT" : "SIGTERM"); }

// Answers the exit status: 0 when everything loaded.
int loadData(LingduService& service, const CommandLine& line)
{
    auto& hotspots = service.hotspots();
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    auto stopRequested = [] { return pendingStopSignal() != 0; };
    // The demo_seeded mark makes the demo seeding run once per database, however many times the
    // program starts with seedDemo.
    if (line.seedDemo && !hotspots.meta("demo_seeded")) {
        std::size_t n = HotspotSeeder::seed(hotspots, SeedPlan{});
        hotspots.setMeta("demo_seeded", "1");
        std::cerr << "seeded " << n << " demo hotspots\n";
    }
    // Replaced by BSSID, so a database seeded before these existed gets them too.
    if (line.seedDemo)
        hotspots.put(HotspotSeeder::demoRadio(SeedPlan{}));
    if (line.seed) {
        const SeedPlan& plan = *line.seed;
        ProgressLine progress(std::cerr, terminal, "seeding", monotonicSeconds);
        SeedControl control;
        control.stopRequested = stopRequested;
        // Progress is the count stored over the planned count: 500 of 2000 gives 0.25.
        control.progress = [&](std::size_t stored) { progress.update(stored, double(stored) / double(plan.count)); };
        auto outcome = HotspotSeeder::seed(hotspots, plan, control);
        std::ostringstream summary;
        summary << std::setprecision(10) << "seeded " << outcome.stored << " hotspots around " << plan.lat << ","
                << plan.lng << " in " << ProgressLine::duration(progress.elapsed()) << " ("
                << ProgressLine::rate(outcome.stored, progress.elapsed()) << ")";
        if (outcome.stopped)
            summary << "; " << stoppedBy() << " after " << outcome.stored << " of " << plan.count
                    << ", the stored batches are kept";
        progress.write(summary.str());
        // The status is 128 plus the pending signal's number, which gives 130 for SIGINT.
        if (outcome.stopped)
            return 128 + pendingStopSignal();
    }
    for (const auto& path : line.imports) {
        // Passing the error code keeps file_size from throwing on a path it cannot measure.
        std::error_code ignored;
        const double size = double(std::filesystem::file_size(path, ignored));
        ProgressLine progress(std::cerr, terminal, "importing " + path, monotonicSeconds);
        constexpr std::size_t kShownProblems = 20;
        ImportSink sink;
        std::size_t problems = 0;
        sink.store = [&](std::vector<Hotspot>& batch) { return hotspots.put(batch); };
        sink.problem = [&](const std::string& problem) {
            // Only the first kShownProblems problems are written; all of them are counted, and the
            // summary reports the rest.
            if (problems++ < kShownProblems) {
                progress.write(path + ": " + problem);
            }
        };
        sink.stopRequested = stopRequested;
        sink.progress = [&](std::size_t bytes, std::size_t stored) {
            progress.update(stored, size > 0 ? double(bytes) / size : -1.0);
        };
        auto outcome = HotspotImporter::importFile(path, sink);
        // A file that could not be read and yielded no records ends the run with status 1 before
        // any summary is written.
        if (!outcome.readable && outcome.records == 0)
            return 1; // nothing read: the problem said why
        std::ostringstream summary;
        summary << path << ": imported " << outcome.stored << " hotspots";
        if (outcome.skipped)
            summary << ", skipped " << outcome.skipped << " rows";
        if (problems > kShownProblems)
            summary << " (" << problems - kShownProblems << " more problems not shown)";
        summary << " in " << ProgressLine::duration(progress.elapsed());
        if (outcome.stopped)
            summary << "; " << stoppedBy() << " after record " << outcome.records << ", the stored batches are kept";
        else if (!outcome.readable)
            summary << "; reading ended early, the stored batches are kept";
        progress.write(summary.str());
        if (outcome.stopped)
            return 128 + pendingStopSignal();
        if (!outcome.readable)
            return 1;
    }
    return 0;
}

// The operator's commands on the shares; answers the exit status.
int shareCommands(Store& store, const CommandLine& line)
{
    // Without sharesSince, the listing starts from time 0.
    if (line.listShares)
        std::cout << ShareListing::lines(store.sharesSince(line.sharesSince.value_or(0.0)));
    int status = 0;
    // Every address is tried even after one fails; any miss makes the status 1.
    for (const auto& mac : line.removeHotspots) {
        if (store.removeHotspot(mac)) {
            std::cerr << "removed the hotspot " << mac << "\n";
        } else {
            std::cerr << "lingdu-service: no hotspot " << mac << "\n";
            status = 1;
        }
    }
    // Each ban is stamped with the config's current time, and the line reports what banDevice
    // returns.
    for (const auto& device : line.banDevices)
        std::cerr << "banned the device " << device
                  << "; passwords withheld: " << store.banDevice(device, line.config.now()) << "\n";
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    // argv[0], the program name, is left out of what is parsed.
    auto line = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) {
        std::cerr << "lingdu-service: " << error << "\n" << CommandLine::usage();
        // A bad command line gives status 2, after the error and the usage.
        return 2;
    }
    if (line->help) {
        std::cout << CommandLine::usage();
        return 0;
    }

    // Termination signals are never delivered to a handler: blocked before any thread
    // starts, they wait until a load looks for them between batches, or until the serving
    // thread takes them and stops in order, draining what was received.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads created later inherit this mask, so none of them receives these signals.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, a write to a closed peer returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // Any std::exception from opening the service onward is reported here and gives status 1.
    try {
        LingduService service(line->config);
        if (int status = loadData(service, *line); status != 0)
            return status;
        if (line->listFeedback)
            std::cout << service.feedback().listing();
        if (int status = shareCommands(service.store(), *line); status != 0)
            return status;
        if (!line->serve)
            return 0;
        // A negative port means a listener could not be opened.
        int port = service.start();
        if (port < 0) {
            std::cerr << "lingdu-service: cannot listen on " << line->config.listen << ":" << line->config.port;
            if (!line->config.adminListen.empty())
                std::cerr << " or " << line->config.adminListen << ":" << line->config.adminPort;
            std::cerr << "\n";
            return 1;
        }
        // std::endl flushes, so a process reading stdout sees the port at once.
        std::cout << "port " << port << std::endl;
        if (service.adminPort() >= 0)
            std::cout << "admin-port " << service.adminPort() << std::endl;
        // The copy's size: counting the table would read all of it (a gigabyte at ten million).
        const CopyState copy = service.hotspots().copyState();
        std::cerr << "lingdu-service: " << (copy.held ? std::int64_t(copy.size) : service.hotspots().count())
                  << " hotspots, listening on http://" << line->config.listen << ":" << port << "/intf.php\n";
        int signal = 0;
        // sigwait takes one of the blocked signals, waiting until one arrives, so it is no longer
        // pending afterward.
        sigwait(&stopSignals, &signal);
        std::cerr << "lingdu-service: stopping; answering the requests already received\n";
        service.stop();
    } catch (const std::exception& e) {
        std::cerr << "lingdu-service: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
