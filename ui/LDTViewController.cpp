/*
 * Replaces the navigation stack's bar with an LDTNavigationBar at the top of the screen's view.
 * viewDidLoad creates the bar, viewWillAppear hides the stack's bar again and raises the custom
 * one, setTitle passes titles on, and the back button pops or dismisses the screen.
 */
#include "ui/LDTViewController.h"

#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "ui/LDColor.h"

using namespace platform;

// Built from the components 46, 50 and 62.
Color LDTViewController::screenColor() { return LDColor::LDColorWithRed(46, 50, 62, 1); }

void LDTViewController::createNavigationBarIfNeed()
{
    const double width = UIScreen::mainScreen().bounds().width();
    const CGRect frame = CGRectMake(0, 0, width, ::LDTNavigationBar::barHeight());
    // The bar is created only inside a navigation controller and only once. Its frame is reset to
    // screen width by bar height on every call.
    if (navigationController() && !m_tNavigationBar) {
        m_tNavigationBar = std::make_shared<::LDTNavigationBar>(frame);
        m_tNavigationBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        // The bar holds this delegate weakly, so the screen and its bar do not keep each other
        // alive.
        m_tNavigationBar->setDelegate(std::dynamic_pointer_cast<LDTNavigationBarDelegate>(shared_from_this()));
        // These screens show the title without the logo.
        m_tNavigationBar->hiddenNavLogo(true);
        m_tNavigationBar->setNavTitle(title());
        view()->addSubview(m_tNavigationBar);
        view()->bringSubviewToFront(m_tNavigationBar);
    }
    if (m_tNavigationBar)
        m_tNavigationBar->setFrame(frame);
    hiddenNavigationBar();
}

void LDTViewController::hiddenNavigationBar()
{
    if (auto nav = navigationController()) {
        // The controller's hidden flag stays false while the stack's bar view itself is hidden.
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setHidden(true);
    }
}

float LDTViewController::navigationBarMaxY() const
{
    // The bar starts at y 0, so this is its height: 44 or 64.
    return m_tNavigationBar ? static_cast<float>(m_tNavigationBar->frame().maxY()) : 0.0f;
}

void LDTViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(screenColor());
    createNavigationBarIfNeed();
    // Swiping back is turned off; going back needs the back button or a call.
    if (auto nav = navigationController())
        if (auto swipe = nav->interactivePopGestureRecognizer())
            swipe->setEnabled(false);
}

void LDTViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // The stack's bar is hidden on every appearance, and the custom bar is kept above views added
    // since load.
    hiddenNavigationBar();
    if (m_tNavigationBar)
        view()->bringSubviewToFront(m_tNavigationBar);
}

void LDTViewController::setTitle(std::optional<std::string> title)
{
    UIViewController::setTitle(title);
    if (m_tNavigationBar)
        m_tNavigationBar->setNavTitle(title);
}

// Back button presses from the bar arrive here.
void LDTViewController::LDTNavigationBar(::LDTNavigationBar&, UIButton&) { popViewControllerWithAnimated(true); }

void LDTViewController::popViewControllerWithAnimated(bool animated)
{
    auto nav = navigationController();
    // With more than one screen on the stack it pops; otherwise it dismisses, always animated
    // whatever the argument.
    if (nav && nav->viewControllers().size() > 1)
        nav->popViewControllerAnimated(animated);
    else
        dismissViewControllerAnimated(true);
}

void LDTViewController::hiddenNavigationBarWithAnimated(bool animated)
{
    if (m_tNavigationBar)
        m_tNavigationBar->hiddenNavigationBarWithAnimated(animated);
}

void LDTViewController::showNavigationBarWithAnimated(bool animated)
{
    if (m_tNavigationBar)
        m_tNavigationBar->showNavigationBarWithAnimated(animated);
}
