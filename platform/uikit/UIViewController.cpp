/*
 * Implements lazy view loading, appearance callbacks and modal presentation for a screen
 * controller. view() builds the view once. Each appearance change then runs beginAppearance (view
 * loaded first, then the will-hooks) and endAppearance (visible flag, then the did-hooks), and
 * each passes the same call on to the child a container names. Presentation links two controllers:
 * the presenter owns the presented one strongly and the presented one keeps a weak back-link, and
 * dismissal cuts both links after removing the view. Animated transitions slide the view for
 * kTransition seconds, and the main loop runs the closing step after that delay.
 */
#include "platform/uikit/UIViewController.h"

#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UIWindow.h"

namespace platform {

namespace {
// Length in seconds of both the slide animation and the delay before the closing appearance step,
// so the did-hooks fire once the slide ends.
const double kTransition = 0.35;
}

std::shared_ptr<UIView> UIViewController::view()
{
    // A screen is loaded, shown and hidden on the main thread only.
    assertMainThread("UIViewController::view");
    // The view is built at most once. Later calls return the same view until setView replaces it.
    if (!m_view) {
        loadView();
        // An overriding loadView may leave m_view empty. The fallback view has the screen's size
        // but none of the default's autoresizing or white background.
        if (!m_view)
            m_view = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
        // viewDidLoad runs only after m_view is set, so overrides can use view() without recursing
        // into loading.
        viewDidLoad();
    }
    return m_view;
}

void UIViewController::loadView()
{
    m_view = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    m_view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_view->setBackgroundColor(Color::whiteColor());
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const
{
    // Walks up the weak parent links and returns the nearest ancestor of that type. A parent that
    // has already been destroyed ends the walk as if there were no parent.
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(p))
            return nav;
    return nullptr;
}

std::shared_ptr<UITabBarController> UIViewController::tabBarController() const
{
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto tab = std::dynamic_pointer_cast<UITabBarController>(p))
            return tab;
    return nullptr;
}

void UIViewController::beginAppearance(bool appearing, bool animated)
{
    assertMainThread("UIViewController::beginAppearance");
    // Loads the view before the will-hooks so that they can touch it.
    view();
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    // The controller's own hook runs first, then the container's visible child gets the same
    // phase.
    if (auto child = childForAppearance())
        child->beginAppearance(appearing, animated);
}

void UIViewController::endAppearance(bool appearing, bool animated)
{
    assertMainThread("UIViewController::endAppearance");
    // The flag changes before viewDidAppear or viewDidDisappear, so isVisible() already reports
    // the new state inside those hooks.
    m_visible = appearing;
    if (appearing)
        viewDidAppear(animated);
    else
        viewDidDisappear(animated);
    if (auto child = childForAppearance())
        child->endAppearance(appearing, animated);
}

void UIViewController::appear(bool animated)
{
    beginAppearance(true, animated);
    endAppearance(true, animated);
}

void UIViewController::disappear(bool animated)
{
    beginAppearance(false, animated);
    endAppearance(false, animated);
}

void UIViewController::presentViewController(std::shared_ptr<UIViewController> controller, bool animated,
                                             std::function<void()> completion)
{
    // A null controller, or one already presenting, makes the call do nothing: completion is not
    // called.
    if (!controller || m_presented)
        return;
    UIWindow* window = view()->window();
    m_presented = controller;
    controller->m_presenting = weak_from_this();
    auto v = controller->view();
    // Without a window the presented view is still sized to the main screen, but it is never added
    // to any view tree.
    CGRect full = window ? window->bounds() : UIScreen::mainScreen().bounds();
    v->setFrame(full);
    // will-appear runs before the view enters the window, and did-appear only runs in finish.
    controller->beginAppearance(true, animated);
    if (window)
        window->addSubview(v);
    if (animated) {
        // Starts one full height below, so for a window of height 800 it begins at y = 800 and
        // slides up to y = 0.
        v->setFrame(full.offsetBy(0, full.height()));
        UIView::animateWithDuration(kTransition, [&] { v->setFrame(full); });
    }
    // Holds the presented controller weakly, so if it is gone by the time finish runs, the
    // completion still fires without any did-appear.
    auto finish = [weak = std::weak_ptr<UIViewController>(controller), animated, completion] {
        if (auto c = weak.lock())
            c->endAppearance(true, animated);
        if (completion)
            completion();
    };
    if (animated)
        MainLoop::main().after(kTransition, weak_from_this(), finish);
    else
        finish();
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    auto presented = m_presented;
    // Called on a presented controller that presents nothing itself, this asks its presenter to
    // dismiss it.
    if (!presented) {
        if (auto presenter = m_presenting.lock())
            presenter->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    presented->beginAppearance(false, animated);
    // Keeps a strong hold on the presented controller so that it outlives the slide until the
    // links are cut.
    auto finish = [self = weak_from_this(), presented, animated, completion] {
        presented->view()->removeFromSuperview();
        presented->endAppearance(false, animated);
        presented->m_presenting.reset();
        if (auto s = self.lock())
            s->m_presented.reset();
        if (completion)
            completion();
    };
    if (animated) {
        auto v = presented->view();
        CGRect f = v->frame();
        // Slides the view down by its own height before finish removes it.
        UIView::animateWithDuration(kTransition, [&] { v->setFrame(f.offsetBy(0, f.height())); });
        MainLoop::main().after(kTransition, finish);
    } else {
        finish();
    }
}

} // namespace platform
