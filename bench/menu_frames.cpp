// Frames of the side menu and the help screen on the list screen, headless at the device
// scale, on a manual clock stepped 1/60 s a frame: the menu sliding in over its 0.3 s
// (layout and paint of each frame; median and worst frame as counters), and opening the
// help screen from the menu (the tap up to the first painted frame of the new screen).
//
// The application starts as lingdu-wifi would, through its option table, against an
// in-process lingdu-service with the demo hotspots; measuring starts once the list shows
// its rows, so no answer lands mid-measurement.
#include "app/AppDelegate.h"
#include "app/AppViewController.h"
#include "menu/MyMenuView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "platform/uikit/UIWindowRenderer.h"
#include "server/HotspotSeeder.h"
#include "server/LingduService.h"
#include "shell/LaunchEnvironment.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

using namespace platform;

namespace {

constexpr double kFrame = 1.0 / 60;

struct App {
    std::unique_ptr<server::LingduService> service;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<AppViewController> screen;
    std::unique_ptr<UIWindowRenderer> renderer;
};

App& app()
{
    static App* started = [] {
        auto* a = new App;
        const auto dataDir =
            std::filesystem::temp_directory_path() / ("lingdu-bench-menu-" + std::to_string(::getpid()));
        server::ServiceConfig config;
        config.port = 0;
        config.databasePath = (dataDir / "hotspots.db").string();
        config.accessLog = false;
        std::filesystem::create_directories(dataDir);
        static std::filesystem::path removeAtExit = dataDir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        a->service = std::make_unique<server::LingduService>(config);
        server::HotspotSeeder::seed(a->service->hotspots(), server::SeedPlan{});
        const std::string port = std::to_string(a->service->start());

        shell::ShellOptions options;
        std::string error;
        std::shared_ptr<Environment> e;
        if (auto bad = shell::parseOptions({"--data-dir", (dataDir / "app").string(), "--service-url",
                                            "http://127.0.0.1:" + port + "/intf.php", "--web-host", "127.0.0.1:" + port,
                                            "--probe-host", "127.0.0.1", "--location", "authorized"},
                                           options))
            error = *bad;
        else
            e = shell::assembleEnvironment(options, error);
        if (!e) {
            std::cerr << "menu_frames: " << error << "\n";
            std::exit(2);
        }
        a->clock = std::make_shared<ManualClock>();
        e->clock = a->clock;
        e->mainLoop = std::make_shared<MainLoop>(e->clock);
        installEnvironment(e);

        auto delegate = UIApplicationMain();
        a->window = delegate ? delegate->window() : nullptr;
        a->nav =
            a->window ? std::dynamic_pointer_cast<UINavigationController>(a->window->rootViewController()) : nullptr;
        a->screen = a->nav ? std::dynamic_pointer_cast<AppViewController>(a->nav->topViewController()) : nullptr;
        if (!a->screen) {
            std::cerr << "menu_frames: the application did not show its list screen\n";
            std::exit(2);
        }
        a->renderer = std::make_unique<UIWindowRenderer>(a->window, env().profile.scale);
        a->window->setDisplayHandler([a] { a->renderer->render(); });
        // Until the list shows rows: the position, the sign key and the nearby answer.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (a->screen->dataArray().empty() && std::chrono::steady_clock::now() < giveUp) {
            MainLoop::main().advance(0.05);
            UIUpdateCycle::current().run();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (a->screen->dataArray().empty()) {
            std::cerr << "menu_frames: the list got no rows from the service\n";
            std::exit(2);
        }
        MainLoop::main().advance(1); // the rows' own animations end
        UIUpdateCycle::current().run();
        return a;
    }();
    return *started;
}

// One frame: time moves on by 1/60 s, then layout and paint.
void frame()
{
    MainLoop::main().advance(kFrame);
    UIUpdateCycle::current().run();
}

void settle(double seconds)
{
    for (double t = 0; t < seconds; t += kFrame)
        frame();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_MenuSlideIn(benchmark::State& state)
{
    App& a = app();
    std::vector<double> frames;
    const int perSlide = int(AppViewController::kMenuSlideSeconds / kFrame + 0.5) + 1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        a.screen->showMenuView();
        for (int i = 0; i < perSlide; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            frame();
            frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (a.screen->sideMenu()->frame().x() < -1) {
            state.SkipWithError("the menu did not slide in fully");
            break;
        }
        a.screen->showMenuView(); // slides out again, untimed
        settle(0.5);
    }
    state.counters["frames"] = double(perSlide);
    state.counters["rows"] = double(a.screen->tableView()->visibleCells().size());
    state.counters["median_frame_ms"] = median(frames);
    state.counters["worst_frame_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
}
BENCHMARK(BM_MenuSlideIn)->UseManualTime()->Unit(benchmark::kMillisecond);

// The menu's "常见问题" row: the help screen pushed, laid out and painted in its first frame.
void BM_OpenHelpScreen(benchmark::State& state)
{
    App& a = app();
    a.screen->showMenuView();
    settle(0.5);
    auto menu = a.screen->sideMenu();
    std::uint64_t painted = 0;
    for (auto _ : state) {
        const std::uint64_t before = a.renderer->framesPainted();
        a.screen->menuView(*menu, 1);
        frame();
        painted += a.renderer->framesPainted() - before;
        state.PauseTiming();
        settle(0.5);
        a.nav->popViewControllerAnimated(false);
        settle(0.1);
        state.ResumeTiming();
    }
    state.counters["painted_per_open"] = benchmark::Counter(double(painted), benchmark::Counter::kAvgIterations);
    a.screen->showMenuView();
    settle(0.5);
}
BENCHMARK(BM_OpenHelpScreen)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
