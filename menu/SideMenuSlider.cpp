/*
 * make creates the menu and the tap catcher, and slide moves every subview of root sideways. The
 * menu's x position is the only record of whether it is open.
 */
#include "menu/SideMenuSlider.h"

#include "platform/uikit/UIScreen.h"

using namespace platform;

std::shared_ptr<UIButton> SideMenuSlider::make(UIView& root, std::weak_ptr<MenuViewDelegate> delegate)
{
    const CGRect bounds = root.bounds();
    // A 320-point root gives a 276-point menu placed at x = -276, fully off screen to the left.
    const double width = bounds.width() - kMenuStrip;
    m_menuView = MyMenuView::initWithFrame(CGRectMake(-width, 0, width, bounds.height()));
    root.addSubview(m_menuView);
    m_menuView->setDelegate(std::move(delegate));

    // The catcher spans the main screen's width, and its button fills it.
    const CGRect catcher = CGRectMake(0, 0, UIScreen::mainScreen().bounds().width(), bounds.height());
    m_responseToTap = std::make_shared<UIView>(catcher);
    m_responseToTap->setBackgroundColor(Color::clearColor());
    m_responseToTap->setUserInteractionEnabled(true);
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(CGRectMake(0, 0, catcher.width(), catcher.height()));
    m_responseToTap->addSubview(button);
    root.addSubview(m_responseToTap);
    root.bringSubviewToFront(m_responseToTap);
    return button;
}

void SideMenuSlider::slide(UIView& root, UIView& list)
{
    const bool opening = !isOpen();
    const double dx = opening ? m_menuView->frame().width() : -m_menuView->frame().width();
    UIView::animateWithDuration(kMenuSlideSeconds, [&] {
        list.setUserInteractionEnabled(!opening);
        m_responseToTap->setHidden(!opening);
        // Every subview of root shifts by dx, including the menu and the catcher. Opening
        // therefore puts the menu at x = 0, which isOpen reads as open.
        for (const auto& subview : root.subviews()) {
            CGRect frame = subview->frame();
            frame.origin.x += dx;
            subview->setFrame(frame);
        }
    });
}
