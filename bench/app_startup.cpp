// Start-up of the application, headless, against lingdu-service on loopback, at the demo
// position (authorised): time from process start to the first painted frame and to the
// first frame that shows rows of the nearby list, and the peak resident memory, with 50
// and with 10,000 hotspots in the nearby answer.
//
// Every run is a fresh process (this program re-executed with --child), with a fresh
// data folder, so each run is a first launch: sign key, then the nearby list. The
// parent holds the service, seeded with exactly N hotspots within 200 m of the position
// (the list's search radius there is about 257 m), and times the child from just before
// it is spawned. The child reports the monotonic clock at its two frames and its own
// high-water mark of resident memory (VmHWM). wait4's ru_maxrss is no use here: exec
// carries the spawning process's peak over into it, and this parent holds the service.
//
// answer_ms is when the first nearby answer reached the child (after the sign key and the
// service's work), so list_drawn_ms - answer_ms is the application reading, sorting and
// drawing it. Manual time is the time to the list drawn; the counters are medians.
//
// LINGDU_APPBENCH_SHOT=FILE.png makes the child also write the frame that shows the list.
//
// The application asks for 50 entries; for the larger answers the child's transport
// raises the count inside the sealed request body, so the service sends N.
#include "app/AppDelegate.h"
#include "app/AppViewController.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "platform/uikit/UIWindowRenderer.h"
#include "server/HotspotSeeder.h"
#include "server/LingduService.h"
#include "service/DESEncryptOrDecrypt.h"
#include "service/HTTPPostBody.h"
#include "service/LDFreeWiFiNetParse.h"
#include "shell/LaunchEnvironment.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRunsPerCase = 7;
constexpr double kChildLimitSeconds = 60; // a child that has not drawn the list by then gives up
constexpr double kSeedRadius = 200; // metres, inside the list's radius at the demo position

std::int64_t monotonicNanos()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// VmHWM of this process in KiB (the peak since exec), or -1.
long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// ---------------------------------------------------------------- child

// Passes requests on to curl and notes when the first nearby answer arrived; with a
// `count` other than the application's 50, a nearby request gets that count in place of
// the one in its sealed parameters.
class AnswerSizeTransport final : public platform::HttpTransport {
public:
    AnswerSizeTransport(std::shared_ptr<platform::HttpTransport> inner, long count)
        : m_inner(std::move(inner))
        , m_count(count)
    {
    }

    platform::HttpResponse send(const platform::HttpRequest& request) override
    {
        const std::string& method = LDFreeWiFiNetParse::kMethodNearbyList;
        if (request.url.find("method=" + method) == std::string::npos)
            return m_inner->send(request);
        platform::HttpRequest changed = request;
        if (m_count != 50 && !rewrite(changed.body, method)) {
            std::cerr << "app_startup child: could not resize the nearby request\n";
            std::_Exit(3);
        }
        auto response = m_inner->send(changed);
        std::int64_t none = 0;
        m_answered.compare_exchange_strong(none, monotonicNanos());
        return response;
    }
    std::int64_t answered() const { return m_answered.load(); }

private:
    bool rewrite(Bytes& body, const std::string& method) const
    {
        const std::string text = toString(body);
        const std::string marker = "name=\"params\"\r\n\r\n";
        auto start = text.find(marker);
        if (start == std::string::npos)
            return false;
        start += marker.size();
        auto end = text.find("\r\n--", start);
        if (end == std::string::npos)
            return false;
        const std::string key = LDFreeWiFiNetParse::generateDesKey(method);
        auto clear = DESEncryptOrDecrypt::LDfwDESBase64WithECB(std::string_view(text).substr(start, end - start), true,
                                                               DESEncryptOrDecrypt::kCCDecrypt, key);
        if (!clear)
            return false;
        auto params = nlohmann::json::parse(*clear, nullptr, false);
        if (!params.is_object())
            return false;
        params["count"] = std::to_string(m_count);
        auto sealed =
            DESEncryptOrDecrypt::LDfwDESBase64WithECB(params.dump(), true, DESEncryptOrDecrypt::kCCEncrypt, key);
        if (!sealed)
            return false;
        body.clear();
        HTTPPostBody::AddMutiPartParam(body, "params", *sealed, LDFreeWiFiNetParse::kBoundary);
        HTTPPostBody::AddMutiPartBondaryEnder(body, LDFreeWiFiNetParse::kBoundary);
        return true;
    }

    std::shared_ptr<platform::HttpTransport> m_inner;
    long m_count;
    std::atomic<std::int64_t> m_answered{0};
};

// argv: --child SERVICE_PORT ANSWER_COUNT DATA_DIR. Prints one line of figures and ends
// the process (background threads of the application are not waited for).
int runChild(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    ::alarm(unsigned(kChildLimitSeconds) + 30); // the last resort if the main loop itself hangs
    const std::string port = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    const std::filesystem::path dataDir = argv[4];

    // Started as lingdu-wifi would be, through its option table.
    shell::ShellOptions options;
    std::string error;
    std::shared_ptr<platform::Environment> e;
    if (auto bad = shell::parseOptions({"--data-dir", dataDir.string(), "--service-url",
                                        "http://127.0.0.1:" + port + "/intf.php", "--web-host", "127.0.0.1:" + port,
                                        "--probe-host", "127.0.0.1", "--location", "authorized"},
                                       options))
        error = *bad;
    else
        e = shell::assembleEnvironment(options, error);
    if (!e) {
        std::cerr << "app_startup child: " << error << "\n";
        std::_Exit(2);
    }
    auto transport = std::make_shared<AnswerSizeTransport>(e->http, count);
    e->http = transport;
    platform::installEnvironment(e);

    auto delegate = UIApplicationMain();
    auto window = delegate ? delegate->window() : nullptr;
    auto nav =
        window ? std::dynamic_pointer_cast<platform::UINavigationController>(window->rootViewController()) : nullptr;
    auto screen = nav ? std::dynamic_pointer_cast<AppViewController>(nav->topViewController()) : nullptr;
    if (!screen) {
        std::cerr << "app_startup child: the application did not show its list screen\n";
        std::_Exit(2);
    }

    // Every update cycle paints through this handler, so each painted frame is seen here.
    platform::UIWindowRenderer renderer(window, platform::env().profile.scale);
    std::int64_t firstFrame = 0, listFrame = 0;
    std::size_t rows = 0;
    window->setDisplayHandler([&] {
        if (!renderer.render())
            return;
        std::int64_t now = monotonicNanos();
        if (!firstFrame)
            firstFrame = now;
        auto table = screen->tableView();
        if (!listFrame && !screen->dataArray().empty() && table && !table->visibleCells().empty()) {
            listFrame = now;
            rows = screen->dataArray().size();
        }
    });
    platform::UIUpdateCycle::current().run();

    platform::MainLoop& loop = platform::MainLoop::main();
    const std::int64_t giveUp = monotonicNanos() + std::int64_t(kChildLimitSeconds * 1e9);
    while (!listFrame && monotonicNanos() < giveUp) {
        std::optional<double> next = loop.runOnce();
        if (listFrame)
            break;
        loop.waitForWork(std::min(next.value_or(0.05), 0.05));
    }
    window->setDisplayHandler(nullptr);
    if (!listFrame) {
        std::cerr << "app_startup child: no rows drawn within " << kChildLimitSeconds << " s\n";
        std::fflush(stderr);
        std::_Exit(1);
    }
    const long peak = peakResidentKiB();
    if (const char* shot = std::getenv("LINGDU_APPBENCH_SHOT"); shot && *shot)
        renderer.writePNG(shot);
    std::printf("first_frame=%lld answer=%lld list_frame=%lld rows=%zu frames=%llu hwm_kib=%ld\n",
                (long long)firstFrame, (long long)transport->answered(), (long long)listFrame, rows,
                (unsigned long long)renderer.framesPainted(), peak);
    std::fflush(stdout);
    std::_Exit(0);
}

// ---------------------------------------------------------------- parent

struct Service {
    std::filesystem::path dir;
    std::unique_ptr<server::LingduService> service;
    int port = -1;

    explicit Service(std::size_t hotspots)
    {
        char pattern[] = "/tmp/lingdu-appbench-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        server::ServiceConfig config;
        config.port = 0;
        config.databasePath = (dir / "hotspots.db").string();
        config.accessLog = false;
        config.maxCount = std::max<std::size_t>(hotspots, config.maxCount);
        service = std::make_unique<server::LingduService>(config);
        server::SeedPlan plan;
        plan.count = hotspots;
        plan.radius = kSeedRadius;
        plan.nearShare = 0; // the near ring reaches 300 m, past the search radius
        server::HotspotSeeder::seed(service->hotspots(), plan);
        port = service->start();
    }
    ~Service()
    {
        service->stop();
        service.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

struct RunFigures {
    double firstFrameMs = 0;
    double answerMs = 0; // the nearby answer received (before it is read)
    double listMs = 0;
    double peakMiB = 0; // the child's VmHWM
    long rows = 0;
    long frames = 0;
};

std::string selfPath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("/proc/self/exe") : path.string();
}

std::optional<RunFigures> runOnce(int port, long count, const std::filesystem::path& dataDir, std::string& error)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return std::nullopt;
    }
    const std::string self = selfPath(), portText = std::to_string(port), countText = std::to_string(count),
                      dirText = dataDir.string(), logText = (dataDir / "child.log").string();
    std::vector<char*> args = {const_cast<char*>(self.c_str()),     const_cast<char*>("--child"),
                               const_cast<char*>(portText.c_str()), const_cast<char*>(countText.c_str()),
                               const_cast<char*>(dirText.c_str()),  nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    const std::int64_t started = monotonicNanos();
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        error = std::string("posix_spawn: ") + std::strerror(rc);
        return std::nullopt;
    }
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }

    long long firstFrame = 0, answer = 0, listFrame = 0;
    unsigned long long frames = 0;
    std::size_t rows = 0;
    long hwm = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "first_frame=%lld answer=%lld list_frame=%lld rows=%zu frames=%llu hwm_kib=%ld",
                    &firstFrame, &answer, &listFrame, &rows, &frames, &hwm) != 6) {
        std::ifstream log(logText);
        std::stringstream all;
        all << log.rdbuf();
        error = "child failed (status " + std::to_string(status) + "): " + all.str();
        return std::nullopt;
    }
    RunFigures f;
    f.firstFrameMs = double(firstFrame - started) / 1e6;
    f.answerMs = double(answer - started) / 1e6;
    f.listMs = double(listFrame - started) / 1e6;
    f.peakMiB = double(hwm) / 1024.0;
    f.rows = long(rows);
    f.frames = long(frames);
    return f;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void BM_AppStartup(benchmark::State& state)
{
    const long count = long(state.range(0));
    Service service{std::size_t(count)};
    if (service.port < 0) {
        state.SkipWithError("lingdu-service did not start");
        return;
    }
    std::vector<RunFigures> runs;
    for (auto _ : state) {
        char pattern[] = "/tmp/lingdu-appbench-data-XXXXXX";
        if (!::mkdtemp(pattern)) {
            state.SkipWithError("mkdtemp failed");
            break;
        }
        std::filesystem::path dataDir = pattern;
        std::string error;
        auto figures = runOnce(service.port, count, dataDir, error);
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
        if (!figures) {
            state.SkipWithError(error.c_str());
            break;
        }
        if (figures->rows != count) {
            error = "the list showed " + std::to_string(figures->rows) + " rows, not " + std::to_string(count);
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(figures->listMs / 1000.0);
        runs.push_back(*figures);
    }
    auto pick = [&](double RunFigures::*field) {
        std::vector<double> values;
        for (auto& r : runs)
            values.push_back(r.*field);
        return median(values);
    };
    state.counters["first_frame_ms"] = pick(&RunFigures::firstFrameMs);
    state.counters["answer_ms"] = pick(&RunFigures::answerMs);
    state.counters["list_drawn_ms"] = pick(&RunFigures::listMs);
    state.counters["peak_rss_MiB"] = pick(&RunFigures::peakMiB);
    state.counters["rows"] = runs.empty() ? 0 : double(runs.front().rows);
    std::vector<double> frames;
    for (auto& r : runs)
        frames.push_back(double(r.frames));
    state.counters["frames"] = median(frames);
}
BENCHMARK(BM_AppStartup)->Arg(50)->Arg(10000)->Iterations(kRunsPerCase)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
