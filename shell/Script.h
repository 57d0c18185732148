#pragma once
// The step list of a scripted headless run (--script FILE): one step a line, `#` starts
// a comment outside quotes. Parsing knows nothing of views; ScriptRunner plays the steps.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct ScriptStep {
    enum class Kind {
        Wait,
        TapPoint,
        TapText,
        TapImage,
        SwipeLeft,
        SwipeRight,
        SwipeUp,
        SwipeDown,
        Scroll,
        Type,
        Backspace,
        Background,
        Activate,
        Shot,
        Expect,
        ExpectNot
    };
    Kind kind = Kind::Wait;
    int line = 0; // 1-based line in the script
    double seconds = 0; // wait
    double x = 0, y = 0; // tap X,Y (window points)
    double points = 0; // scroll: down when positive, up when negative
    std::string text; // tap "TEXT", tap image "NAME", type, expect, expect-not
    int count = 0; // backspace
};

struct ScriptError {
    int line = 0;
    std::string message;
};

struct ParsedScript {
    std::vector<ScriptStep> steps;
    std::optional<ScriptError> error; // the first line that could not be read
};

class ScriptParser {
public:
    // A script is a short list of steps; a longer file is refused unread.
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

    static ParsedScript parse(std::string_view text);
    // One line without its newline; nothing for a blank or comment line.
    static std::optional<ScriptStep> parseLine(std::string_view line, int number, std::string& error);
};

} // namespace shell
