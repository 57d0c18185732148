// Load on lingdu-service over loopback: a million hotspots (LINGDU_BENCH_HOTSPOTS for
// another count, spread over the same city), client threads with
// keep-alive connections, every nearby request signed and sealed as the application
// does it (count 50, a city-sized radius), against the static version file on the same
// server. Reports requests per second and p50/p99 latency as counters.
//
// The floor: the Triple-DES and Base64 work the protocol itself demands of a nearby
// request (open the sealed "params", seal the answer's list), on real answers from the
// same data, on as many threads as there are cores; the nearby rate is also given as a
// share of it. NearbyHandle runs the protocol in process (no HTTP) on one thread, which
// is what to profile: LINGDU_BENCH_DB=FILE keeps the seeded database for later runs.
// NearbyDuringReload asks the same while the copy in memory is loaded whole again.
#include "server/HotspotSeeder.h"
#include "server/LingduService.h"
#include "server/NearbyListWriter.h"
#include "server/ProgressLine.h"
#include "server/RequestSignature.h"
#include "server/ServerCodec.h"
#include "server/ServiceProtocol.h"
#include "server/SqliteStore.h"
#include "service/DESEncryptOrDecrypt.h"
#include "service/LDFreeWiFiNetParse.h"
#include "tests/support/Gunzip.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::size_t hotspotCount()
{
    const char* set = std::getenv("LINGDU_BENCH_HOTSPOTS");
    return set && std::atoll(set) > 0 ? static_cast<std::size_t>(std::atoll(set)) : 1000000;
}

// The seeded city: the same area whatever the count, so ten million are ten times as dense.
server::SeedPlan seedPlan()
{
    server::SeedPlan plan;
    plan.count = hotspotCount();
    plan.radius = 20000;
    plan.nearShare = 0.0001; // the demo's dense core would dominate a city-wide spread
    return plan;
}

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM", "RssAnon", "RssFile").
double statusMiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atof(line.c_str() + field.size() + 1) / 1024.0;
    return 0;
}

int clientCount()
{
    const char* set = std::getenv("LINGDU_BENCH_CLIENTS");
    return set && std::atoi(set) > 0 ? std::atoi(set) : 4;
}
constexpr double kSeconds = 5.0;
const std::string kM2 = "0123456789abcdef0123456789abcdef";
const std::string kBoundary = "---------------------------1qaz21787296";

struct Server {
    std::filesystem::path dir;
    std::unique_ptr<server::LingduService> service;
    double seedSeconds = 0;
    double seedCpuSeconds = 0; // of the whole process: on a busy machine, what it would take alone
    double seedPeakMiB = 0;
    // Resident after the copy was loaded; with a kept database the process holds little
    // else, so this is the service's own.
    double rssMiB = 0, rssAnonMiB = 0, peakMiB = 0;
    double loadSeconds = 0;
    bool sqlite = true;
    std::string signKey;
};

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Server& server()
{
    static Server s = [] {
        Server s;
        s.dir = std::filesystem::temp_directory_path() / "lingdu-service-bench";
        const char* kept = std::getenv("LINGDU_BENCH_DB");
        bool reuse = kept && *kept && std::filesystem::exists(kept);
        if (!kept || !*kept) {
            std::filesystem::remove_all(s.dir);
            std::filesystem::create_directories(s.dir);
        }
        server::ServiceConfig config;
        config.port = 0;
        config.databasePath = kept && *kept ? std::string(kept) : (s.dir / "hotspots.db").string();
        config.accessLog = false;
        s.service = std::make_unique<server::LingduService>(config);
        s.sqlite = !server::Store::isPostgresUrl(config.databasePath);
        // A PostgreSQL database is kept when it holds the hotspots asked for.
        reuse = reuse || (!s.sqlite && s.service->hotspots().count() >= std::int64_t(hotspotCount()));
        if (!reuse) {
            const auto plan = seedPlan();
            server::ProgressLine progress(std::cerr, ::isatty(STDERR_FILENO) == 1, "seeding", [] {
                return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
            });
            server::SeedControl control;
            control.progress = [&](std::size_t stored) {
                progress.update(stored, double(stored) / double(plan.count));
            };
            const double cpuBefore = cpuSeconds();
            auto outcome = server::HotspotSeeder::seed(s.service->hotspots(), plan, control);
            s.seedSeconds = progress.elapsed();
            s.seedCpuSeconds = cpuSeconds() - cpuBefore;
            s.seedPeakMiB = statusMiB("VmHWM");
            progress.write("seeded " + std::to_string(outcome.stored) + " hotspots in " +
                           server::ProgressLine::duration(s.seedSeconds) + " (" +
                           server::ProgressLine::rate(outcome.stored, s.seedSeconds) + "), CPU " +
                           server::ProgressLine::duration(s.seedCpuSeconds) + ", peak " +
                           std::to_string(int(s.seedPeakMiB)) + " MiB");
        }
        auto loading = Clock::now();
        s.service->start();
        s.loadSeconds = std::chrono::duration<double>(Clock::now() - loading).count();
        s.rssMiB = statusMiB("VmRSS");
        s.rssAnonMiB = statusMiB("RssAnon");
        s.peakMiB = statusMiB("VmHWM");
        s.signKey = s.service->signKeys().issue(kM2);
        return s;
    }();
    return s;
}

struct Load {
    std::vector<double> latencies; // milliseconds
    std::vector<double> begun; // seconds from the start, beside each latency
    double seconds = 0;
    std::size_t failures = 0;
};

// A keep-alive HTTP/1.1 client as lean as a load generator should be: it sends prepared
// bytes and reads the answer by its Content-Length, so that the cores it shares with the
// service go to the service.
class RawClient {
public:
    explicit RawClient(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Sends one request; answers the status (0 on a broken connection) and the body.
    int exchange(const std::string& request, std::string& body)
    {
        if (m_fd < 0)
            return 0;
        for (std::size_t sent = 0; sent < request.size();) {
            ssize_t n = ::send(m_fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return 0;
            sent += static_cast<std::size_t>(n);
        }
        std::size_t headEnd;
        while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill())
                return 0;
        const std::size_t lengthAt = m_buffer.find("Content-Length: ");
        if (lengthAt == std::string::npos || lengthAt > headEnd || m_buffer.size() < 12)
            return 0;
        const std::size_t length = std::strtoul(m_buffer.c_str() + lengthAt + 16, nullptr, 10);
        while (m_buffer.size() < headEnd + 4 + length)
            if (!fill())
                return 0;
        const int status = std::atoi(m_buffer.c_str() + 9);
        body.assign(m_buffer, headEnd + 4, length);
        m_buffer.erase(0, headEnd + 4 + length);
        return status;
    }

private:
    bool fill()
    {
        char chunk[65536];
        ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int m_fd = -1;
    std::string m_buffer;
};

// Runs `request` from clientCount() threads for kSeconds, or until `stop` is set when
// one is given; each thread keeps one connection and first prepares what it will send.
template <typename Prepare, typename Check>
Load run(Prepare prepare, Check check, const std::atomic<bool>* stop = nullptr,
         const std::function<void(Clock::time_point from)>& started = {})
{
    Load load;
    std::mutex mutex;
    std::vector<std::thread> threads;
    std::vector<std::vector<std::string>> prepared(static_cast<std::size_t>(clientCount()));
    for (std::size_t t = 0; t < prepared.size(); ++t) {
        std::mt19937 random(static_cast<unsigned>(t + 1));
        for (int i = 0; i < 256; ++i)
            prepared[t].push_back(prepare(random));
    }
    auto from = Clock::now();
    auto until = from + std::chrono::duration<double>(kSeconds);
    auto more = [&] { return stop ? !stop->load() : Clock::now() < until; };
    for (std::size_t t = 0; t < prepared.size(); ++t) {
        threads.emplace_back([&, t] {
            RawClient client(server().service->port());
            std::vector<double> mine, begun;
            std::size_t failed = 0;
            std::string body;
            for (std::size_t i = 0; more(); ++i) {
                auto begin = Clock::now();
                int status = client.exchange(prepared[t][i % prepared[t].size()], body);
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                begun.push_back(std::chrono::duration<double>(begin - from).count());
                failed += !check(status, body, i);
                if (status == 0)
                    break;
            }
            std::lock_guard lock(mutex);
            load.latencies.insert(load.latencies.end(), mine.begin(), mine.end());
            load.begun.insert(load.begun.end(), begun.begin(), begun.end());
            load.failures += failed;
        });
    }
    if (started)
        started(from);
    for (auto& thread : threads)
        thread.join();
    load.seconds = std::chrono::duration<double>(Clock::now() - from).count();
    return load;
}

double percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::size_t(q * double(values.size() - 1))];
}

void report(benchmark::State& state, Load& load)
{
    state.SetIterationTime(load.seconds);
    state.counters["rps"] = double(load.latencies.size()) / load.seconds;
    state.counters["p50_ms"] = percentile(load.latencies, 0.50);
    state.counters["p99_ms"] = percentile(load.latencies, 0.99);
    state.counters["failures"] = double(load.failures);
}

// The method key for kM2 (the bench has no device identity of its own).
const std::string kNearbyKey = "859fbe1b6f1aa33ec147ff4c";

struct NearbyRequest {
    std::string query;
    std::string sealedParams;
    std::string body; // multipart
    double lat = 0;
    double lng = 0;
};

// A nearby request as the application builds it, at a random point of the seeded city.
NearbyRequest makeNearbyRequest(std::mt19937& random, const std::string& signKey)
{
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
    NearbyRequest request;
    request.query = LDFreeWiFiNetParse::genSignedStringForWiFiGetParams(params, signKey);
    request.lat = 31.2304 + offset(random);
    request.lng = 121.4737 + offset(random);
    nlohmann::json body = {{"lat", request.lat}, {"lng", request.lng}, {"dis", "10000.000000"}, {"count", "50"}};
    request.sealedParams = DESEncryptOrDecrypt::LDfwDESBase64WithECB(body.dump(), true, 0, kNearbyKey).value_or("");
    request.body = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"params\"\r\n\r\n" +
        request.sealedParams + "\r\n--" + kBoundary + "--\r\n";
    return request;
}

double g_floorRate = 0; // requests per second, from NearbyFloor

// The request bytes as the application sends them (its headers, gzip welcome).
std::string nearbyHttpRequest(const NearbyRequest& request)
{
    return "POST /intf.php?" + request.query +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip\r\nConnection: Keep-Alive\r\n"
        "User-Agent: freewifi-debug\r\nCookie: Q=;T=;\r\nContent-Type: multipart/form-data; boundary=" +
        kBoundary + "\r\nContent-Length: " + std::to_string(request.body.size()) + "\r\n\r\n" + request.body;
}

// Every answer is looked into now and then; unpacking each would take the service's cores.
bool nearbyAnswerOk(int status, const std::string& body, std::size_t i)
{
    if (status != 200)
        return false;
    if (i % 64 != 0)
        return true;
    auto clear = testing_support::gunzip(body);
    return clear && clear->find("\"errno\":0") != std::string::npos;
}

void NearbyList(benchmark::State& state)
{
    const auto& s = server();
    for (auto _ : state) {
        auto load = run([&](std::mt19937& random) { return nearbyHttpRequest(makeNearbyRequest(random, s.signKey)); },
                        nearbyAnswerOk);
        report(state, load);
        if (g_floorRate > 0)
            state.counters["share_of_floor"] = state.counters["rps"] / g_floorRate;
    }
    state.counters["hotspots"] = double(hotspotCount());
    state.counters["seed_s"] = s.seedSeconds;
    state.counters["seed_cpu_s"] = s.seedCpuSeconds;
    state.counters["seed_peak_MiB"] = s.seedPeakMiB;
    state.counters["load_s"] = s.loadSeconds;
    state.counters["rss_MiB"] = s.rssMiB;
    state.counters["rss_anon_MiB"] = s.rssAnonMiB;
    state.counters["peak_MiB"] = s.peakMiB;
}

// Nearby requests while the copy in memory is loaded whole again beside the one in use,
// against the same requests just before. Another writer on the file changes more
// hotspots (rewritten as they are) than the store keeps changes for, so the first
// request after it finds the copy too far behind to follow and leaves the full load to
// the copy's own thread. SQLite only: PostgreSQL's instances follow such writes as they
// come, by notification.
void NearbyDuringReload(benchmark::State& state)
{
    auto& s = server();
    if (!s.sqlite) {
        state.SkipWithError("the reload case runs on SQLite");
        return;
    }
    auto prepare = [&](std::mt19937& random) { return nearbyHttpRequest(makeNearbyRequest(random, s.signKey)); };
    for (auto _ : state) {
        Load quiet = run(prepare, nearbyAnswerOk);
        {
            server::SqliteStore writer(s.service->config().databasePath, 1);
            auto plan = seedPlan();
            constexpr std::size_t kRewritten = 120000; // more than the 100,000 changes kept
            for (std::size_t first = 0; first < std::min(kRewritten, plan.count); first += 10000)
                writer.put(server::HotspotSeeder::generate(plan, first, 10000));
        }
        auto& hotspots = s.service->hotspots();
        const std::uint64_t reloadsBefore = hotspots.copyState().reloads;
        std::atomic<bool> stop{false};
        double reloaded = -1; // seconds from the start of the load to the swap
        Load during = run(prepare, nearbyAnswerOk, &stop, [&](Clock::time_point from) {
            constexpr double kMostSeconds = 300;
            while (std::chrono::duration<double>(Clock::now() - from).count() < kMostSeconds) {
                if (hotspots.copyState().reloads > reloadsBefore) {
                    reloaded = std::chrono::duration<double>(Clock::now() - from).count();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            stop = true;
        });
        std::vector<double> whileReloading;
        for (std::size_t i = 0; i < during.latencies.size(); ++i)
            if (during.begun[i] <= reloaded)
                whileReloading.push_back(during.latencies[i]);
        state.SetIterationTime(during.seconds);
        const double quietP99 = percentile(quiet.latencies, 0.99);
        const double reloadP99 = percentile(whileReloading, 0.99);
        state.counters["quiet_rps"] = double(quiet.latencies.size()) / quiet.seconds;
        state.counters["quiet_p99_ms"] = quietP99;
        state.counters["reload_s"] = reloaded;
        state.counters["reload_requests"] = double(whileReloading.size());
        state.counters["reload_rps"] = reloaded > 0 ? double(whileReloading.size()) / reloaded : 0;
        state.counters["reload_p50_ms"] = percentile(whileReloading, 0.50);
        state.counters["reload_p99_ms"] = reloadP99;
        state.counters["p99_ratio"] = quietP99 > 0 ? reloadP99 / quietP99 : 0;
        state.counters["failures"] = double(quiet.failures + during.failures);
    }
}

// The cipher work alone, on the answers the service gives for the same kind of request.
void NearbyFloor(benchmark::State& state)
{
    std::mt19937 random(99);
    std::vector<NearbyRequest> requests;
    std::vector<std::string> lists;
    std::size_t bytes = 0;
    for (int i = 0; i < 64; ++i) {
        requests.push_back(makeNearbyRequest(random, server().signKey));
        std::string list;
        server::NearbyListWriter::append(
            list, server().service->hotspots().nearby(requests.back().lat, requests.back().lng, 10000, 50));
        bytes += list.size();
        lists.push_back(std::move(list));
    }
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        std::atomic<std::size_t> done{0};
        std::vector<std::thread> workers;
        auto started = Clock::now();
        auto until = started + std::chrono::duration<double>(kSeconds);
        for (unsigned t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                std::size_t mine = 0;
                for (std::size_t i = t; Clock::now() < until; ++i, ++mine) {
                    auto clear = server::ServerCodec::openText(requests[i % 64].sealedParams, kNearbyKey);
                    auto sealed = server::ServerCodec::sealText(lists[i % 64], kNearbyKey);
                    benchmark::DoNotOptimize(clear);
                    benchmark::DoNotOptimize(sealed);
                }
                done += mine;
            });
        }
        for (auto& worker : workers)
            worker.join();
        double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        g_floorRate = double(done) / seconds;
        state.counters["rps"] = g_floorRate;
        state.counters["threads"] = threads;
        state.counters["list_bytes"] = double(bytes) / 64.0;
    }
}

// The floor on one thread, beside NearbyHandle: CPU time per request, unaffected by
// other work on the machine.
void NearbyFloorOneThread(benchmark::State& state)
{
    std::mt19937 random(99);
    std::vector<NearbyRequest> requests;
    std::vector<std::string> lists;
    for (int i = 0; i < 64; ++i) {
        requests.push_back(makeNearbyRequest(random, server().signKey));
        std::string list;
        server::NearbyListWriter::append(
            list, server().service->hotspots().nearby(requests.back().lat, requests.back().lng, 10000, 50));
        lists.push_back(std::move(list));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        auto clear = server::ServerCodec::openText(requests[i % 64].sealedParams, kNearbyKey);
        auto sealed = server::ServerCodec::sealText(lists[i % 64], kNearbyKey);
        benchmark::DoNotOptimize(clear);
        benchmark::DoNotOptimize(sealed);
        ++i;
    }
    state.counters["rps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The whole protocol in process on one thread: what to profile.
void NearbyHandle(benchmark::State& state)
{
    auto& s = server();
    server::ServiceProtocol protocol(s.service->config(), s.service->store(), s.service->signKeys());
    std::mt19937 random(7);
    std::vector<server::ServiceRequest> requests;
    for (int i = 0; i < 64; ++i) {
        auto made = makeNearbyRequest(random, s.signKey);
        server::ServiceRequest request;
        request.query = made.query;
        request.contentType = "multipart/form-data; boundary=" + kBoundary;
        request.body = made.body;
        requests.push_back(std::move(request));
    }
    std::size_t i = 0;
    std::size_t failed = 0;
    for (auto _ : state) {
        auto answer = protocol.handle(requests[i++ % requests.size()]);
        failed += answer.errorNumber != 0;
        benchmark::DoNotOptimize(answer);
    }
    state.counters["failures"] = double(failed);
    state.counters["rps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void VersionFile(benchmark::State& state)
{
    for (auto _ : state) {
        auto load = run(
            [](std::mt19937&) {
                return std::string("GET /app/ldwifi_version.ini HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Accept-Encoding: gzip\r\nConnection: Keep-Alive\r\n\r\n");
            },
            [](int status, const std::string&, std::size_t) { return status == 200; });
        report(state, load);
    }
}

} // namespace

BENCHMARK(NearbyFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(NearbyList)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(NearbyFloorOneThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(NearbyHandle)->Unit(benchmark::kMicrosecond);
BENCHMARK(VersionFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(NearbyDuringReload)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
