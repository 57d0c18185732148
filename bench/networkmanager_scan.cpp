// The NetworkManager radio with 500 access points from python3-dbusmock on a private
// system bus: the time from NetworkManager announcing a finished scan to the scan
// manager's list reaching its target on the main thread, and the main thread's longest
// single turn meanwhile (how long it was kept from drawing). Skipped where no bus daemon
// can start.
#include "platform/foundation/Clock.h"
#include "lingdu/SourcePaths.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/wifi/NetworkManagerWiFiBackend.h"
#include "radio/LDScanWifiManager.h"
#include "tests/support/NetworkManagerMock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

using namespace platform;
using testing_support::NetworkManagerMock;
using testing_support::VariantRef;

namespace {

using Clock = std::chrono::steady_clock;

// Counts every answer, success or failure, so a wait ends either way; `networks` keeps the list
// size from the last success.
struct Target : LDScanWifiManagerProtocol {
    std::atomic<int> answers{0};
    std::atomic<std::size_t> networks{0};
    void onSerarchNearbyWifiSucceed() override
    {
        networks = LDScanWifiManager::sharedInstance()->networks().size();
        ++answers;
    }
    void onSerarchNearbyWifiFailed() override { ++answers; }
};

struct World {
    std::unique_ptr<testing_support::PrivateSystemBus> bus;
    std::unique_ptr<NetworkManagerMock> mock;
    std::string device;
    std::string why;
    std::shared_ptr<NetworkManagerWiFiBackend> radio;
    std::shared_ptr<LDScanWifiManager> manager;
    std::shared_ptr<Target> target = std::make_shared<Target>();
    // Incremented before each announcement, so the values sent are 2, 3, … and each differs from
    // both the initial 0 and the previous value.
    gint64 lastScan = 1;

    // Returns false with the reason in `why` at the first step that fails. The order matters: the
    // device and all its access points exist on the bus before the backend is created and reads
    // it.
    bool start(int accessPoints)
    {
        bus = std::make_unique<testing_support::PrivateSystemBus>();
        if (bus->address().empty()) {
            why = bus->whyNot();
            return false;
        }
        bus->useAsSystemBus(); // libnm finds NetworkManager on the process's system bus only
        mock = std::make_unique<NetworkManagerMock>(*bus);
        if (!mock->start()) {
            why = "python3-dbusmock did not start: " + mock->log();
            return false;
        }
        device = mock->addWiFiDevice("wlan0", "wlan0", 30);
        // LastScan starts at 0; each later change to it stands for a finished scan.
        mock->addProperty(device, NetworkManagerMock::wirelessInterface, "LastScan", g_variant_new_int64(0));
        for (int i = 0; i < accessPoints; ++i) {
            char bssid[18];
            // The BSSID carries i in its last three bytes; for example, i = 300 gives
            // 00:1C:F0:00:01:2C. Frequency alternates between 2437 and 5180 by parity, and
            // strength cycles from 0 to 100.
            std::snprintf(bssid, sizeof bssid, "00:1C:F0:%02X:%02X:%02X", i / 65536, (i / 256) % 256, i % 256);
            mock->addAccessPoint(device, "ap" + std::to_string(i), "Network-" + std::to_string(i), bssid, 2,
                                 i % 2 ? 2437 : 5180, static_cast<std::uint8_t>(i % 101), i % 3 ? 0x100 : 0);
        }
        auto dir = bus->folder() / "data";
        std::filesystem::create_directories(dir);
        installEnvironment(makeDefaultEnvironment(dir, LINGDU_RESOURCE_DIR));
        radio = NetworkManagerWiFiBackend::make();
        env().wifi = radio;
        // Without a backend that has read the bus, no scan could answer, so start fails here.
        if (!radio->waitUntilReady(20)) {
            why = "the radio never read the bus";
            return false;
        }
        manager = LDScanWifiManager::sharedInstance();
        manager->setActionTarget(target);
        return true;
    }

    // Runs the main loop until `done`, returning the longest single turn in seconds.
    double serve(const std::function<bool()>& done)
    {
        // Only runOnce is timed. The wait of up to 1 ms between turns is left out, so `longest` is
        // pure main-thread work. After 30 s it gives up and returns what it has.
        double longest = 0;
        auto& loop = *env().mainLoop;
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!done() && Clock::now() < deadline) {
            auto t0 = Clock::now();
            loop.runOnce();
            longest = std::max(longest, std::chrono::duration<double>(Clock::now() - t0).count());
            loop.waitForWork(0.001);
        }
        return longest;
    }
};

World& world()
{
    static World w;
    return w;
}

void BM_ScanAnswerToList500(benchmark::State& state)
{
    // The static flag makes the world start only once. Later runs reuse it, and they skip with the
    // same reason if it failed.
    static bool started = world().start(500);
    World& w = world();
    if (!started) {
        state.SkipWithError(("no private system bus with NetworkManager: " + w.why).c_str());
        return;
    }
    double worstStall = 0;
    double announce = 0;
    for (auto _ : state) {
        int before = w.target->answers;
        auto requests = w.mock->calls(w.device, "RequestScan").size();
        w.manager->scan();
        // Waits until the mock has seen a new RequestScan, so the announcement below answers a
        // scan that was really requested.
        w.serve([&] { return w.mock->calls(w.device, "RequestScan").size() > requests; });
        // Timing starts before the SetProperty call, so the iteration time includes the mock's own
        // announcement; mock_announce_ms reports that share on its own.
        auto t0 = Clock::now();
        VariantRef reply(w.mock->call(NetworkManagerMock::managerPath, NetworkManagerMock::mockInterface, "SetProperty",
                                      g_variant_new("(sssv)", w.device.c_str(), NetworkManagerMock::wirelessInterface,
                                                    "LastScan", g_variant_new_int64(++w.lastScan))));
        announce += std::chrono::duration<double>(Clock::now() - t0).count();
        // The stall is the longest main-loop turn between the announcement and the target's
        // answer.
        double stall = w.serve([&] { return w.target->answers > before; });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        worstStall = std::max(worstStall, stall);
    }
    state.counters["networks"] = static_cast<double>(w.target->networks.load());
    state.counters["longest_main_turn_ms"] = worstStall * 1000;
    // Of the time measured, what the mock itself took to set and announce the scan time.
    state.counters["mock_announce_ms"] = announce * 1000 / static_cast<double>(state.iterations());
}
// A fixed 20 iterations, each timed by hand from announcement to answer.
BENCHMARK(BM_ScanAnswerToList500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
