#pragma once
// Runs the application without a window: the main loop in real time, scripted taps at
// chosen moments, and at chosen moments a PNG of the screen and a text dump of the
// visible view tree (class, frame, text, hidden).
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/UIWindowRenderer.h"
#include "shell/KeyCommand.h"
#include "shell/ShellOptions.h"

#include <filesystem>
#include <memory>
#include <string>

namespace shell {

class HeadlessHost {
public:
    HeadlessHost(std::shared_ptr<platform::UIWindow> window, std::filesystem::path outDir);

    // Brings layout and pixels up to date and writes NAME.png and NAME.txt.
    bool snapshot(const std::string& name);
    // The dump of the visible view tree, one view per line, indented by depth.
    std::string dump() const;
    // Runs for options.runFor seconds, playing the taps and writing the shots
    // ("shot-1.png" ...; one shot at the end when none is asked for).
    int run(const ShellOptions& options);
    // Runs the main loop until `seconds` more have passed on the run's clock. On a manual
    // clock (tests) time jumps from timer to timer instead of waiting.
    void passTime(double seconds);
    // Writes the next "shot-N" (N counts from 1 over the whole run).
    bool nextShot();
    // A key as the window host takes it with no text view focused: the screen shown
    // carries it out (ScreenKeys); true when it did something.
    bool pressKey(KeyCommand command);
    const std::shared_ptr<platform::UIWindow>& window() const { return m_window; }
    platform::UIWindowRenderer& renderer() { return m_renderer; }

private:
    std::shared_ptr<platform::UIWindow> m_window;
    std::filesystem::path m_outDir;
    platform::UIWindowRenderer m_renderer;
    int m_shots = 0;
};

} // namespace shell
