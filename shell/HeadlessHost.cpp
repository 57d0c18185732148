/*
 * Runs the application without a display and records what it shows. run merges scripted taps and
 * shot times into one time-ordered list. It advances the main loop with passTime to each moment,
 * then taps the window or calls nextShot. snapshot runs the update cycle, then writes a PNG
 * through the renderer and the view-tree dump side by side. passTime jumps directly on a manual
 * clock and waits on a real one.
 */
#include "shell/HeadlessHost.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "shell/ScreenKeys.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace shell {

using namespace platform;

HeadlessHost::HeadlessHost(std::shared_ptr<UIWindow> window, std::filesystem::path outDir)
    : m_window(std::move(window))
    , m_outDir(std::move(outDir))
    , m_renderer(m_window, env().profile.scale)
{
}

std::string HeadlessHost::dump() const { return m_window->dumpTree(); }

bool HeadlessHost::snapshot(const std::string& name)
{
    std::error_code ec;
    // A failure to create the directory is ignored here. It shows up as a failed write below
    // instead.
    std::filesystem::create_directories(m_outDir, ec);
    UIUpdateCycle::current().run();
    bool ok = m_renderer.writePNG(m_outDir / (name + ".png"));
    std::ofstream out(m_outDir / (name + ".txt"));
    out << dump();
    // True only when both the PNG and the text dump were written.
    return ok && bool(out);
}

bool HeadlessHost::pressKey(KeyCommand command)
{
    bool done = ScreenKeys(m_window).perform(command);
    UIUpdateCycle::current().run();
    return done;
}

bool HeadlessHost::nextShot() { return snapshot("shot-" + std::to_string(++m_shots)); }

void HeadlessHost::passTime(double seconds)
{
    MainLoop& loop = MainLoop::main();
    Clock& clock = *env().clock;
    // A negative request is treated as zero, so the call still processes work that is already due.
    const double until = clock.now() + std::max(0.0, seconds);
    if (dynamic_cast<ManualClock*>(&clock)) {
        loop.advance(until - clock.now());
        UIUpdateCycle::current().run();
        return;
    }
    // Runs ready work at least once, even for zero seconds. It then sleeps until the next timer or
    // the end time, whichever comes first.
    for (;;) {
        std::optional<double> deadline = loop.runOnce();
        double left = until - clock.now();
        if (left <= 0)
            break;
        loop.waitForWork(deadline ? std::min(left, *deadline) : left);
    }
}

int HeadlessHost::run(const ShellOptions& options)
{
    struct Event {
        double at;
        // With taps at 1.0 and a shot at 1.0, the tap is sorted first. Taps that share a time keep
        // their given order because the sort is stable.
        int kind; // 0 tap, 1 shot: taps due at a shot's moment come first
        ScriptedTap tap;
    };
    std::vector<Event> events;
    for (auto& t : options.taps)
        events.push_back({t.at, 0, t});
    std::vector<double> shots = options.shotTimes;
    if (shots.empty())
        shots.push_back(options.runFor);
    for (double s : shots)
        events.push_back({s, 1, {}});
    std::stable_sort(events.begin(), events.end(),
                     [](auto& a, auto& b) { return a.at != b.at ? a.at < b.at : a.kind < b.kind; });
    double end = std::max(options.runFor, events.empty() ? 0.0 : events.back().at);

    Clock& clock = *env().clock;
    const double start = clock.now();
    bool ok = true;
    for (auto& e : events) {
        // Time is measured from start rather than accumulated per event, so delays do not add up.
        // If the run is already late, passTime treats the negative value as zero.
        passTime(e.at - (clock.now() - start));
        if (e.kind == 0) {
            m_window->touchBegan({e.tap.x, e.tap.y});
            m_window->touchEnded({e.tap.x, e.tap.y});
            // Lets the work the tap caused run before the next event.
            passTime(0);
        } else {
            // nextShot comes first, so every shot is still taken after an earlier one has failed.
            ok = nextShot() && ok;
        }
    }
    passTime(end - (clock.now() - start));
    if (!ok)
        std::cerr << "lingdu-wifi: could not write the shots into " << m_outDir << "\n";
    return ok ? 0 : 1;
}

} // namespace shell
