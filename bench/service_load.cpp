// Load on lingdu-service over loopback: one million hotspots, client threads with
// keep-alive connections, every nearby request signed and sealed as the application
// does it (count 50, a city-sized radius), against the static version file on the same
// server. Reports requests per second and p50/p99 latency as counters.
#include "server/HotspotSeeder.h"
#include "server/LingduService.h"
#include "service/DESEncryptOrDecrypt.h"
#include "service/LDFreeWiFiNetParse.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kHotspots = 1000000;
constexpr int kClients = 4;
constexpr double kSeconds = 5.0;
const std::string kM2 = "0123456789abcdef0123456789abcdef";
const std::string kBoundary = "---------------------------1qaz21787296";

struct Server {
    std::filesystem::path dir;
    std::unique_ptr<server::LingduService> service;
    double seedSeconds = 0;
    std::string signKey;
};

Server& server()
{
    static Server s = [] {
        Server s;
        s.dir = std::filesystem::temp_directory_path() / "lingdu-service-bench";
        std::filesystem::remove_all(s.dir);
        std::filesystem::create_directories(s.dir);
        server::ServiceConfig config;
        config.port = 0;
        config.databasePath = (s.dir / "hotspots.db").string();
        config.accessLog = false;
        config.threads = 8;
        s.service = std::make_unique<server::LingduService>(config);
        server::SeedPlan plan;
        plan.count = kHotspots;
        plan.radius = 20000;
        plan.nearShare = 0.0001; // the demo's dense core would dominate a city-wide spread
        auto started = Clock::now();
        server::HotspotSeeder::seed(s.service->hotspots(), plan);
        s.seedSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        s.service->start();
        s.signKey = s.service->signKeys().issue(kM2);
        return s;
    }();
    return s;
}

struct Load {
    std::vector<double> latencies; // milliseconds
    double seconds = 0;
    std::size_t failures = 0;
};

// Runs `request` from kClients threads for kSeconds; each thread keeps one connection.
template <typename Request> Load run(Request request)
{
    Load load;
    std::mutex mutex;
    std::vector<std::thread> threads;
    auto started = Clock::now();
    auto until = started + std::chrono::duration<double>(kSeconds);
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", server().service->port());
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_url_encode(false);
            std::mt19937 random(static_cast<unsigned>(t + 1));
            std::vector<double> mine;
            std::size_t failed = 0;
            while (Clock::now() < until) {
                auto begin = Clock::now();
                bool ok = request(client, random);
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                failed += !ok;
            }
            std::lock_guard lock(mutex);
            load.latencies.insert(load.latencies.end(), mine.begin(), mine.end());
            load.failures += failed;
        });
    }
    for (auto& thread : threads)
        thread.join();
    load.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return load;
}

void report(benchmark::State& state, Load& load)
{
    std::sort(load.latencies.begin(), load.latencies.end());
    auto at = [&](double q) {
        return load.latencies.empty() ? 0.0 : load.latencies[std::size_t(q * (load.latencies.size() - 1))];
    };
    state.SetIterationTime(load.seconds);
    state.counters["rps"] = double(load.latencies.size()) / load.seconds;
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["failures"] = double(load.failures);
    state.counters["seed_1M_s"] = server().seedSeconds;
}

void NearbyList(benchmark::State& state)
{
    const std::string key = server().signKey;
    for (auto _ : state) {
        auto load = run([&](httplib::Client& client, std::mt19937& random) {
            std::uniform_real_distribution<double> offset(-0.08, 0.08);
            LDFreeWiFiNetParse::Params params = {{"auth_name", "lingdu"},
                                                 {"channel", "20001"},
                                                 {"devtype", "iphone_pro"},
                                                 {"from", "map"},
                                                 {"m2", kM2},
                                                 {"method", "Wifi.getNearbyList"},
                                                 {"model", "x86_64"},
                                                 {"nance", std::to_string(random())},
                                                 {"nettype", "wifi"},
                                                 {"os", "8.1"},
                                                 {"qid", "0"},
                                                 {"v", "2.1.0"}};
            std::string query = LDFreeWiFiNetParse::genSignedStringForWiFiGetParams(params, key);
            nlohmann::json body = {{"lat", 31.2304 + offset(random)},
                                   {"lng", 121.4737 + offset(random)},
                                   {"dis", "10000.000000"},
                                   {"count", "50"}};
            // The method key for kM2 (the bench has no device identity of its own).
            auto sealed = DESEncryptOrDecrypt::LDfwDESBase64WithECB(body.dump(), true, 0, "859fbe1b6f1aa33ec147ff4c");
            std::string multipart = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"params\"\r\n\r\n" +
                sealed.value_or("") + "\r\n--" + kBoundary + "--\r\n";
            auto res = client.Post(("/intf.php?" + query).c_str(), multipart,
                                   ("multipart/form-data; boundary=" + kBoundary).c_str());
            return res && res->status == 200 && res->body.find("\"errno\":0") != std::string::npos;
        });
        report(state, load);
    }
}

void VersionFile(benchmark::State& state)
{
    for (auto _ : state) {
        auto load = run([](httplib::Client& client, std::mt19937&) {
            auto res = client.Get("/app/ldwifi_version.ini");
            return res && res->status == 200;
        });
        report(state, load);
    }
}

} // namespace

BENCHMARK(NearbyList)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VersionFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
