/*
 * Turns script text into ScriptSteps one line at a time. parse splits the text at newlines and
 * numbers the lines from 1. parseLine drops a comment and the surrounding blanks, takes the first
 * word as the verb and reads the rest as that verb's argument. A blank or comment-only line gives
 * no step and no error. The first line with an error ends parsing, and the answer then holds that
 * error and no steps, so a script is played whole or not at all.
 */
#include "shell/Script.h"

#include "shell/TerminalText.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace shell {

namespace {

// Newline is not counted as a blank because parse has already split the text there; a '\r' left by
// a CRLF file is trimmed like a blank.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// True only when the trimmed text is exactly one finite number. strtod must consume every
// character, so "3x" or "1 2" fail, and "inf" or "nan" parse but isfinite refuses them. Example: "
// 2.5 " gives 2.5.
bool readNumber(std::string_view text, double& out)
{
    std::string s(trim(text));
    if (s.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

// A quoted argument: "..." with \" and \\ as escapes, nothing after the closing quote.
bool readQuoted(std::string_view arg, std::string& out, std::string& error)
{
    // Callers trim the argument first, so the quote must be its very first character.
    if (arg.empty() || arg.front() != '"') {
        error = "expected a quoted text, as in \"确定\"";
        return false;
    }
    out.clear();
    for (std::size_t i = 1; i < arg.size(); ++i) {
        char c = arg[i];
        if (c == '\\' && i + 1 < arg.size() && (arg[i + 1] == '"' || arg[i + 1] == '\\')) {
            out += arg[++i];
        } else if (c == '"') {
            // Blanks may follow the closing quote; anything else is refused.
            if (!trim(arg.substr(i + 1)).empty()) {
                error = "unexpected text after the closing quote";
                return false;
            }
            // An empty "" is refused, so tap, type and expect always have some text to act on.
            if (out.empty()) {
                error = "the quoted text is empty";
                return false;
            }
            return true;
        } else {
            out += c;
        }
    }
    // Reached when the argument ends without an unescaped closing quote, as with a lone quote or
    // "abc\".
    error = "missing closing quote";
    return false;
}

// The line up to a `#` that is not inside quotes.
std::string_view withoutComment(std::string_view line)
{
    // Inside quotes, a backslash skips the next character, so \" does not end the quote. Outside
    // quotes, a backslash is ordinary. With an unclosed quote, nothing after it counts as a
    // comment. Example: tap "a#b" # note keeps tap "a#b" .
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (quoted && line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == '#' && !quoted) {
            return line.substr(0, i);
        }
    }
    return line;
}

} // namespace

std::optional<ScriptStep> ScriptParser::parseLine(std::string_view raw, int number, std::string& error)
{
    using K = ScriptStep::Kind;
    // Clearing the error lets parse tell a blank line (nothing, empty error) from a bad one
    // (nothing, with a message).
    error.clear();
    std::string_view line = trim(withoutComment(raw));
    if (line.empty())
        return std::nullopt;
    // The verb runs up to the first blank. Example: "tap  10, 20" gives the verb "tap" and the
    // argument "10, 20".
    std::size_t gap = 0;
    while (gap < line.size() && !isSpace(line[gap]))
        ++gap;
    std::string verb(line.substr(0, gap));
    std::string_view arg = trim(line.substr(gap));
    ScriptStep step;
    step.line = number;

    static const std::map<std::string, K> bare = {
        {"background", K::Background}, {"activate", K::Activate}, {"shot", K::Shot}};
    if (auto it = bare.find(verb); it != bare.end()) {
        if (!arg.empty()) {
            error = verb + " takes no argument";
            return std::nullopt;
        }
        step.kind = it->second;
        return step;
    }
    if (verb == "wait") {
        step.kind = K::Wait;
        if (!readNumber(arg, step.seconds) || step.seconds < 0) {
            error = "wait needs a number of seconds (0 or more)";
            return std::nullopt;
        }
        return step;
    }
    if (verb == "tap") {
        // "image" counts only as a whole word: tap image "x" taps an image, while tap imagery
        // falls through to the X,Y form and fails there.
        if (arg.substr(0, 5) == "image" && (arg.size() == 5 || isSpace(arg[5]))) {
            step.kind = K::TapImage;
            if (!readQuoted(trim(arg.substr(5)), step.text, error)) {
                error = "tap image: " + error;
                return std::nullopt;
            }
            return step;
        }
        if (!arg.empty() && arg.front() == '"') {
            step.kind = K::TapText;
            if (!readQuoted(arg, step.text, error))
                return std::nullopt;
            return step;
        }
        step.kind = K::TapPoint;
        // The X,Y form splits at the first comma, and readNumber trims each side. So "10, 20"
        // gives x 10 and y 20, while "10,20,30" fails because "20,30" is not one number.
        auto comma = arg.find(',');
        if (comma == std::string_view::npos || !readNumber(arg.substr(0, comma), step.x) ||
            !readNumber(arg.substr(comma + 1), step.y)) {
            error = "tap needs X,Y in points, a quoted text or image and a quoted image name";
            return std::nullopt;
        }
        return step;
    }
    if (verb == "swipe") {
        // Directions must match exactly and in lower case; trailing blanks are already gone.
        static const std::map<std::string_view, K> directions = {
            {"left", K::SwipeLeft}, {"right", K::SwipeRight}, {"up", K::SwipeUp}, {"down", K::SwipeDown}};
        auto it = directions.find(arg);
        if (it == directions.end()) {
            error = "swipe needs left, right, up or down";
            return std::nullopt;
        }
        step.kind = it->second;
        return step;
    }
    if (verb == "scroll") {
        step.kind = K::Scroll;
        // Zero is refused, and so is any size beyond a million points either way.
        if (!readNumber(arg, step.points) || step.points == 0 || std::fabs(step.points) > 1e6) {
            error = "scroll needs a number of points (down when positive, up when negative)";
            return std::nullopt;
        }
        return step;
    }
    if (verb == "type" || verb == "expect" || verb == "expect-not") {
        // The three verbs share one quoted-text reader; its error gets the verb in front, e.g.
        // "expect: missing closing quote".
        step.kind = verb == "type" ? K::Type : verb == "expect" ? K::Expect : K::ExpectNot;
        if (!readQuoted(arg, step.text, error)) {
            error = verb + ": " + error;
            return std::nullopt;
        }
        return step;
    }
    if (verb == "backspace") {
        step.kind = K::Backspace;
        double n = 0;
        // Only whole numbers from 1 to a million pass, so the int conversion below is exact.
        // "2.5", "0" and "1e7" are refused.
        if (!readNumber(arg, n) || n < 1 || n != std::floor(n) || n > 1e6) {
            error = "backspace needs a whole number of key presses (1 or more)";
            return std::nullopt;
        }
        step.count = int(n);
        return step;
    }
    // The word is the file's, not ours: printed as it is, it could drive the terminal.
    error = "unknown step \"" + escapeForTerminal(verb) + "\"";
    return std::nullopt;
}

ParsedScript ScriptParser::parse(std::string_view text)
{
    ParsedScript out;
    int number = 0;
    while (!text.empty() || number == 0) {
        ++number;
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        std::string error;
        if (auto step = parseLine(line, number, error))
            out.steps.push_back(*step);
        else if (!error.empty()) {
            out.error = ScriptError{number, error};
            // Steps read before the bad line are dropped with it.
            out.steps.clear();
            return out;
        }
        if (text.empty())
            break;
    }
    return out;
}

} // namespace shell
