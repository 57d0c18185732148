/*
 * Plays script steps against the HeadlessHost's window by imitating input. Taps and swipes go in
 * as touches on the window, scroll as a wheel event, typing to the first responder, and background
 * and activate as the application's lifecycle calls. Text taps and screen checks read the view
 * tree through collect, which lists each visible view that has description text, with its visible
 * rectangle in window points. After each step that did not fail, the host runs pending work with
 * no time passing. m_background records whether the runner put the application in the background,
 * so repeated steps do not repeat transitions.
 */
#include "shell/ScriptRunner.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "platform/uikit/UIWindow.h"
#include "shell/TerminalText.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace shell {

using namespace platform;

namespace {

// The walk is depth first, each parent before its subviews, so the list comes out in paint order,
// back to front. A hidden or nearly transparent view is skipped with all its subviews. clip is
// what is still visible of the window at this depth.
void collect(const std::shared_ptr<UIView>& view, CGRect clip, std::vector<ScriptRunner::ShownView>& out)
{
    if (view->isHidden() || view->alpha() <= 0.01)
        return;
    CGRect r = view->convertRectToView(view->bounds(), nullptr).intersection(clip);
    if (!r.isEmpty()) {
        if (auto text = view->descriptionText(); text && !text->empty()) {
            // An image's description names the image; it is not text the screen shows.
            const bool image = std::dynamic_pointer_cast<UIImageView>(view) || text->rfind("image:", 0) == 0;
            out.push_back({view, *text, r, image});
        }
    }
    // Only a clipping view narrows the area for its subviews; a subview of a non-clipping view may
    // still show outside its parent.
    if (view->clipsToBounds())
        clip = r;
    if (clip.isEmpty())
        return;
    for (auto& s : view->subviews())
        collect(s, clip, out);
}

// Each UTF-8 character on its own, as keys would deliver them.
std::vector<std::string> characters(const std::string& s)
{
    std::vector<std::string> out;
    // Each lead byte is grouped with the continuation bytes (10xxxxxx) after it. Example: "é!" (C3
    // A9 21) gives "é" and "!".
    for (std::size_t i = 0; i < s.size();) {
        std::size_t j = i + 1;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80)
            ++j;
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

} // namespace

ScriptRunner::ScriptRunner(HeadlessHost& host)
    : m_host(host)
{
}

std::vector<ScriptRunner::ShownView> ScriptRunner::shownViews() const
{
    // The update cycle runs first so that layout and texts reflect the steps already played before
    // the tree is read.
    UIUpdateCycle::current().run();
    std::vector<ShownView> out;
    auto& w = m_host.window();
    collect(w, w->bounds(), out);
    return out;
}

void ScriptRunner::swipe(ScriptStep::Kind direction)
{
    using K = ScriptStep::Kind;
    // Across the middle of the screen in small steps, as a finger would move. Up and
    // down stay between a quarter and three quarters of the height, below the bars, and
    // drag the content under them by half a screen.
    auto& w = m_host.window();
    CGRect b = w->bounds();
    // Horizontal swipes stay at mid height and vertical ones at mid width. Example: on a 320 x 568
    // window, up runs from y 426 to y 142.
    CGPoint from{b.midX(), b.midY()}, to = from;
    switch (direction) {
    case K::SwipeRight:
        from.x = b.width() * 0.1, to.x = b.width() * 0.9;
        break;
    case K::SwipeLeft:
        from.x = b.width() * 0.9, to.x = b.width() * 0.1;
        break;
    case K::SwipeUp:
        from.y = b.height() * 0.75, to.y = b.height() * 0.25;
        break;
    // Only swipe kinds reach here, so default is SwipeDown.
    default:
        from.y = b.height() * 0.25, to.y = b.height() * 0.75;
        break;
    }
    const int steps = 16;
    w->touchBegan(from);
    // There are fifteen evenly spaced moves between began and ended. Example: a right swipe on 320
    // points runs from 32 to 288, advancing 16 points per move.
    for (int i = 1; i < steps; ++i)
        w->touchMoved({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    w->touchEnded(to);
}

// A tap is a touch that begins and ends at one point with no time passing between them.
void ScriptRunner::tapAt(CGPoint p)
{
    auto& w = m_host.window();
    w->touchBegan(p);
    w->touchEnded(p);
}

std::optional<ScriptError> ScriptRunner::runStep(const ScriptStep& step)
{
    using K = ScriptStep::Kind;
    // Every failure carries the step's script line.
    auto fail = [&](std::string message) { return ScriptError{step.line, std::move(message)}; };
    auto& app = UIApplication::sharedApplication();
    auto& w = m_host.window();
    switch (step.kind) {
    case K::Wait:
        m_host.passTime(step.seconds);
        return std::nullopt;
    case K::TapPoint: {
        CGPoint p{step.x, step.y};
        // A point outside the window's bounds fails instead of being sent.
        if (!w->bounds().contains(p)) {
            std::ostringstream where;
            where << "tap " << step.x << "," << step.y << " is outside the screen";
            return fail(where.str());
        }
        tapAt(p);
        break;
    }
    case K::TapText:
    case K::TapImage: {
        const bool image = step.kind == K::TapImage;
        // Image views are matched by "image:" plus the name, which is how collect records their
        // description.
        const std::string wanted = image ? "image:" + step.text : step.text;
        auto shown = shownViews();
        // An image: the frontmost one that a tap at its middle reaches, itself or the view
        // it is part of (markers overlap on a map; a button holds its image).
        auto within = [](std::shared_ptr<UIView> inner, const std::shared_ptr<UIView>& outer) {
            for (; inner; inner = inner->superview())
                if (inner == outer)
                    return true;
            return false;
        };
        auto reached = [&](const ShownView& v) {
            auto hit = w->hitTest({v.visible.midX(), v.visible.midY()});
            // A text view counts as reached whenever it is found. An image also needs the hit view
            // at its middle to be inside it, or it to be inside the hit view (a button holding its
            // image).
            return !image || within(hit, v.view) || within(v.view, hit);
        };
        // The search runs from the back of the paint-order list, so the frontmost match wins.
        auto it = std::find_if(shown.rbegin(), shown.rend(),
                               [&](auto& v) { return v.image == image && v.text == wanted && reached(v); });
        if (it == shown.rend())
            return fail(std::string("no visible view shows ") + (image ? "the image " : "") + "\"" + step.text +
                        "\" to tap");
        // The tap lands in the middle of the visible part, so a view partly clipped or scrolled
        // off is still hit on screen.
        tapAt({it->visible.midX(), it->visible.midY()});
        break;
    }
    case K::SwipeLeft:
    case K::SwipeRight:
    case K::SwipeUp:
    case K::SwipeDown:
        swipe(step.kind);
        break;
    case K::Scroll: {
        // A wheel over the middle of the screen; the view there (or the nearest scroll
        // view above it) moves its content by that many points.
        CGRect b = w->bounds();
        // Vertical only: the horizontal delta is 0.
        w->scrollWheel({b.midX(), b.midY()}, 0, step.points);
        break;
    }
    case K::Type:
    case K::Backspace: {
        // Without a focused view, type and backspace fail instead of being skipped.
        auto responder = app.firstResponder();
        if (!responder)
            return fail(std::string(step.kind == K::Type ? "type" : "backspace") +
                        ": no view has the keyboard focus (tap a text view first)");
        if (step.kind == K::Type) {
            // Text goes in one character at a time, so a multi-byte character reaches insertText
            // whole.
            for (auto& c : characters(step.text))
                responder->insertText(c);
        } else {
            for (int i = 0; i < step.count; ++i)
                responder->deleteBackward();
        }
        break;
    }
    case K::Background:
        // A second background step does nothing until activate has run.
        if (!m_background) {
            app.resignActive();
            app.enterBackground();
            m_background = true;
        }
        break;
    case K::Activate:
        // The foreground transition happens only after a background step; becomeActive is sent
        // every time, even when already active.
        if (m_background)
            app.enterForeground();
        m_background = false;
        app.becomeActive();
        break;
    case K::Shot:
        if (!m_host.nextShot())
            return fail("could not write the shot");
        break;
    case K::Expect:
    case K::ExpectNot: {
        auto shown = shownViews();
        // Only text views count, and any substring matches. Example: expect "Wi" passes on a view
        // showing "WiFi"; descriptions of images never match.
        bool found = std::any_of(shown.begin(), shown.end(),
                                 [&](auto& v) { return !v.image && v.text.find(step.text) != std::string::npos; });
        if (step.kind == K::Expect && !found)
            return fail("expected \"" + step.text + "\" on screen, but no visible view shows it");
        if (step.kind == K::ExpectNot && found)
            return fail("expected no \"" + step.text + "\" on screen, but a visible view shows it");
        break;
    }
    }
    // Whatever the step started runs now, without letting time pass.
    m_host.passTime(0);
    return std::nullopt;
}

std::optional<ScriptError> ScriptRunner::run(const std::vector<ScriptStep>& steps)
{
    // Steps after the first failing one are not played.
    for (auto& step : steps)
        if (auto error = runStep(step))
            return error;
    return std::nullopt;
}

std::optional<std::string> loadScript(const std::filesystem::path& file, std::vector<ScriptStep>& steps)
{
    // A folder is no script that passes, a FIFO must not hang the start, /dev/zero must
    // not fill the memory.
    auto read = readRegularFile(file, ScriptParser::kMaxBytes);
    // A file that is too large is reported with the limit in KiB (1024).
    if (read.status == RegularFileRead::Status::TooLarge)
        return escapeForTerminal("cannot read the script " + file.string() + ": larger than " +
                                 std::to_string(ScriptParser::kMaxBytes / 1024) + " KiB");
    if (!read.ok())
        return escapeForTerminal("cannot read the script " + file.string() + ": " + read.why());
    ParsedScript script = ScriptParser::parse(read.text);
    // A parse error is reported as FILE:LINE: message. The whole message is escaped, so neither a
    // file name nor the script's text can drive the terminal.
    if (script.error)
        return escapeForTerminal(file.string() + ":" + std::to_string(script.error->line) + ": " +
                                 script.error->message);
    // steps changes only on success; after any failure it is left as it was.
    steps = std::move(script.steps);
    return std::nullopt;
}

int playScript(HeadlessHost& host, const std::vector<ScriptStep>& steps, const std::string& name)
{
    // Work scheduled by the launch runs before the first step.
    host.passTime(0);
    ScriptRunner runner(host);
    if (auto error = runner.run(steps)) {
        std::cerr << "lingdu-wifi: "
                  << escapeForTerminal(name + ":" + std::to_string(error->line) + ": " + error->message) << "\n";
        return 1;
    }
    return 0;
}

} // namespace shell
