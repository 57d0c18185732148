#pragma once
// The side menu over a main screen: made on the first toggle, as wide as the screen less
// a strip of 44 points, it slides in and out in 0.3 seconds together with every subview
// of the screen. While it is open the list takes no touches and a transparent catcher
// over the screen closes it on a tap. Both main screens hold one and forward to it.
#include "menu/MenuViewDelegate.h"
#include "menu/MyMenuView.h"
#include "platform/uikit/UIButton.h"

#include <memory>

class SideMenuSlider {
public:
    static constexpr double kMenuStrip = 44;
    static constexpr double kMenuSlideSeconds = 0.3;

    // Opens the menu when it is closed and closes it when it is open. On the first call the
    // menu is made with `screen` as its delegate, and a tap on the catcher runs the screen's
    // singleTap. `list` is the screen's list, which takes touches only while the menu is closed.
    template <class Screen>
    void toggle(const std::shared_ptr<Screen>& screen, platform::UIView& root, platform::UIView& list)
    {
        if (!m_menuView)
            make(root, screen)->addTarget(screen, &Screen::singleTap, platform::UIControlEventTouchUpInside);
        slide(root, list);
    }
    bool isOpen() const { return m_menuView && m_menuView->frame().x() >= 0; }

    std::shared_ptr<MyMenuView> menuView() const { return m_menuView; }
    std::shared_ptr<platform::UIView> responseToTap() const { return m_responseToTap; }

private:
    // Makes the menu and the catcher; answers the catcher's button.
    std::shared_ptr<platform::UIButton> make(platform::UIView& root, std::weak_ptr<MenuViewDelegate> delegate);
    void slide(platform::UIView& root, platform::UIView& list);

    std::shared_ptr<MyMenuView> m_menuView;
    std::shared_ptr<platform::UIView> m_responseToTap;
};
