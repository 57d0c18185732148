#pragma once
// Plays a parsed script against the headless host's window: taps by point, by the text
// a view shows or by the image it shows, swipes, typing into the first responder, activation changes, shots and
// checks of what is on screen. Time passes only on `wait` (on the run's clock).
#include "shell/HeadlessHost.h"
#include "shell/Script.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell {

class ScriptRunner {
public:
    explicit ScriptRunner(HeadlessHost& host);

    // Plays every step in order; the first step that cannot be done stops the run and
    // is answered (its line and why).
    std::optional<ScriptError> run(const std::vector<ScriptStep>& steps);
    std::optional<ScriptError> runStep(const ScriptStep& step);

    // A view on screen with its text and the part of it (window points) not clipped away.
    // Images (image views, map markers) are described by "image:NAME", not as text.
    struct ShownView {
        std::shared_ptr<platform::UIView> view;
        std::string text;
        platform::CGRect visible;
        bool image = false;
    };
    // Visible views with text or an image, back to front (paint order).
    std::vector<ShownView> shownViews() const;

private:
    void swipe(ScriptStep::Kind direction);
    void tapAt(platform::CGPoint p);
    HeadlessHost& m_host;
    bool m_background = false;
};

// Reads and parses a script file; the message ("FILE:LINE: why", safe to print) when it
// cannot: anything but a regular file of at most ScriptParser::kMaxBytes is refused.
std::optional<std::string> loadScript(const std::filesystem::path& file, std::vector<ScriptStep>& steps);
// Plays the steps and answers the exit code: 0 when every step was done, 1 when one
// could not be (its line, under `name`, and why on stderr).
int playScript(HeadlessHost& host, const std::vector<ScriptStep>& steps, const std::string& name);

} // namespace shell
