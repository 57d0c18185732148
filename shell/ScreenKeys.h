#pragma once
// Carries key commands out on the screen the user sees (the top of the window's
// navigation stack) through that screen's own operations, as its buttons and gestures
// would: Back is the navigation bar's back button (an open alert is cancelled and an
// open side menu closed first);
// Refresh pulls the list down as a finger would (the nearby list's refresh, the scan
// screen's scan cycle) or, on the map, presses the refresh button; the scroll keys move
// the visible list; on the map the arrows pan and + / − zoom. The screens know nothing
// of keys. Quit is the host's: it ends the run as closing the window does.
#include "platform/uikit/UIWindow.h"
#include "shell/KeyCommand.h"

#include <memory>

namespace platform {
class UIViewController;
class UIScrollView;
} // namespace platform

namespace shell {

class ScreenKeys {
public:
    static constexpr double kLineStep = 40; // points an arrow key scrolls or pans
    static constexpr double kPullDistance = 70; // past the pull-to-refresh threshold

    explicit ScreenKeys(std::weak_ptr<platform::UIWindow> window)
        : m_window(std::move(window))
    {
    }

    // True when the screen did something with the command.
    bool perform(KeyCommand command);
    // The screen shown: the navigation stack's top, or the root controller.
    std::shared_ptr<platform::UIViewController> visibleScreen() const;

private:
    bool back(platform::UIViewController& screen);
    bool refresh(platform::UIViewController& screen);
    bool scroll(platform::UIViewController& screen, KeyCommand command);
    static void pull(platform::UIScrollView& list);

    std::weak_ptr<platform::UIWindow> m_window;
};

} // namespace shell
