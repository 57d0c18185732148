// The window's states as the application's activation events, sequence by sequence.
#include "shell/WindowLifecycle.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// These are the window events a case can feed in, and eventsFor maps each one to one
// WindowLifecycle method.
enum class Window { FocusGained, FocusLost, Hidden, Shown };

// These short names are what the observers record, so each case's expected list reads as the
// sequence of notifications posted.
const std::string Active = "active", Resign = "resign", Background = "background", Foreground = "foreground";

// The events the application posts while the window goes through `steps`, after launch.
std::vector<std::string> eventsFor(const std::vector<Window>& steps)
{
    testing_support::TestEnvironment t;
    auto& app = UIApplication::sharedApplication();
    // The app launches before any observer is added, so whatever launch itself posts is not
    // recorded. Only notifications caused by the steps reach `seen`.
    app.launch(nullptr);
    std::vector<std::string> seen;
    // Only the address of `key` is used. It tags all four observers so that one removeObserver
    // call drops them together.
    int key;
    const std::vector<std::pair<std::string, std::string>> names = {
        {UIApplicationDidBecomeActiveNotification, Active},
        {UIApplicationWillResignActiveNotification, Resign},
        {UIApplicationDidEnterBackgroundNotification, Background},
        {UIApplicationWillEnterForegroundNotification, Foreground},
    };
    for (const auto& [name, shortName] : names)
        NSNotificationCenter::defaultCenter().addObserver(
            &key, name, [&seen, shortName = shortName](const NSNotification&) { seen.push_back(shortName); });
    // A new lifecycle counts as focused and shown: Hidden alone yields Resign then Background.
    shell::WindowLifecycle lifecycle;
    for (Window step : steps) {
        switch (step) {
        case Window::FocusGained:
            lifecycle.focusGained();
            break;
        case Window::FocusLost:
            lifecycle.focusLost();
            break;
        case Window::Hidden:
            lifecycle.hidden();
            break;
        case Window::Shown:
            lifecycle.shown();
            break;
        }
    }
    // The observers must be removed before returning, because their lambdas hold a reference to
    // the local `seen`, which dies with this call.
    NSNotificationCenter::defaultCenter().removeObserver(&key);
    return seen;
}

} // namespace

TEST(WindowLifecycle, MapsWindowStatesToActivationEvents)
{
    using W = Window;
    struct Case {
        const char* what;
        std::vector<Window> steps;
        std::vector<std::string> events;
    };
    // Repeats are absorbed: a second Hidden adds nothing, and Shown without an earlier Hidden adds
    // nothing. Focus gained while hidden is held back until Shown, which then posts Foreground
    // before Active.
    const std::vector<Case> cases = {
        {"focus lost only resigns", {W::FocusLost}, {Resign}},
        {"focus back makes it active again", {W::FocusLost, W::FocusGained}, {Resign, Active}},
        {"minimised after losing the focus", {W::FocusLost, W::Hidden}, {Resign, Background}},
        {"minimised while focused resigns first", {W::Hidden}, {Resign, Background}},
        {"minimise reported twice (hidden and minimised)", {W::Hidden, W::Hidden}, {Resign, Background}},
        {"restored without the focus stays inactive",
         {W::FocusLost, W::Hidden, W::Shown},
         {Resign, Background, Foreground}},
        {"restored, then focused",
         {W::FocusLost, W::Hidden, W::Shown, W::FocusGained},
         {Resign, Background, Foreground, Active}},
        {"focus handed over before the window is mapped",
         {W::FocusLost, W::Hidden, W::FocusGained, W::Shown},
         {Resign, Background, Foreground, Active}},
        {"restored while it kept the focus", {W::Hidden, W::Shown}, {Resign, Background, Foreground, Active}},
        {"shown when never hidden changes nothing", {W::Shown, W::FocusGained}, {}},
    };
    // Each case gets its own environment, application launch and lifecycle through eventsFor, so
    // no state carries over between cases.
    for (const auto& c : cases)
        EXPECT_EQ(eventsFor(c.steps), c.events) << c.what;
}
