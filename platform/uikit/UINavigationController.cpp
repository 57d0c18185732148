/*
 * Runs a stack of view controllers inside one container view. Push and pop change the stack first;
 * transition then adds or inserts the incoming view and keeps the bar on top. Next it either
 * slides with a UIView animation and finishes after kSlide on the main loop, or finishes at once.
 * Finishing removes the outgoing view and closes the appearance calls opened at the start, which
 * happen only while the container is visible.
 */
#include "platform/uikit/UINavigationController.h"

#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UIScreen.h"

namespace platform {

namespace {
// Slide length in seconds, shared by the animation and the finish timer so that both end together.
const double kSlide = 0.35;
}

std::shared_ptr<UINavigationController>
UINavigationController::initWithRootViewController(std::shared_ptr<UIViewController> root)
{
    auto nav = std::make_shared<UINavigationController>();
    if (root) {
        root->setParentViewController(nav);
        nav->m_stack.push_back(root);
    }
    return nav;
}

void UINavigationController::loadView()
{
    auto v = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->setBackgroundColor(Color::blackColor());
    setView(v);
    // The top screen's view is added first, so the bar added after it sits above.
    if (auto top = topViewController()) {
        auto tv = top->view();
        tv->setFrame(v->bounds());
        tv->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        v->addSubview(tv);
    }
    // navigationBar creates the bar on first use; layoutBar then makes sure it is a subview and in
    // front.
    navigationBar();
    layoutBar();
}

std::shared_ptr<UINavigationBar> UINavigationController::navigationBar()
{
    if (!m_bar) {
        // The bar is created lazily at y 20, 44 points tall and screen-wide; it joins the view
        // only if the view is loaded, otherwise layoutBar adds it later.
        m_bar = std::make_shared<UINavigationBar>(CGRectMake(0, 20, UIScreen::mainScreen().bounds().width(), 44));
        m_bar->setBackgroundColor(Color::colorWithWhite(0.97));
        m_bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        m_bar->setHidden(m_barHidden);
        if (isViewLoaded())
            view()->addSubview(m_bar);
    }
    return m_bar;
}

void UINavigationController::layoutBar()
{
    if (m_bar && isViewLoaded()) {
        // The bar is re-added only when another view holds it; bringing it to the front each time
        // keeps pushed views from covering it.
        if (m_bar->superviewPointer() != view().get())
            view()->addSubview(m_bar);
        view()->bringSubviewToFront(m_bar);
    }
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    m_barHidden = hidden;
    navigationBar()->setHidden(hidden);
}

void UINavigationController::transition(std::shared_ptr<UIViewController> from, std::shared_ptr<UIViewController> to,
                                        bool animated, bool forward)
{
    // Without a view the stack has already changed, and loadView will show the new top.
    if (!isViewLoaded())
        return;
    auto container = view();
    bool onScreen = isVisible();
    // Appearance is reported only while the container is on screen; onScreen is captured below so
    // that begin and end calls stay paired.
    if (onScreen && from)
        from->beginAppearance(false, animated);
    if (onScreen && to)
        to->beginAppearance(true, animated);
    CGRect full = container->bounds();
    auto tv = to ? to->view() : nullptr;
    if (tv) {
        tv->setFrame(full);
        tv->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // A pushed view goes on top; on a pop the revealed view goes below the leaving one, so the
        // leaving view can slide away over it.
        if (forward || !from)
            container->addSubview(tv);
        else
            container->insertSubviewBelowSubview(tv, from->view());
    }
    layoutBar();
    // Captures by value so it can run later from the main loop; it resets the leaving view's
    // transform and ends appearance for both controllers.
    auto finish = [from, to, animated, onScreen] {
        if (from && from->isViewLoaded()) {
            from->view()->removeFromSuperview();
            from->view()->setTransform({});
        }
        if (onScreen && from)
            from->endAppearance(false, animated);
        if (onScreen && to)
            to->endAppearance(true, animated);
    };
    // A slide needs both a leaving controller and an incoming view; otherwise the switch happens
    // at once.
    if (animated && from && tv) {
        auto fv = from->view();
        if (forward) {
            // On a push the new view starts one width to the right and slides in; on a pop the old
            // view slides out to the right.
            tv->setFrame(full.offsetBy(full.width(), 0));
            UIView::animateWithDuration(kSlide, [&] { tv->setFrame(full); });
        } else {
            UIView::animateWithDuration(kSlide, [&] { fv->setFrame(full.offsetBy(full.width(), 0)); });
        }
        MainLoop::main().after(kSlide, finish);
    } else {
        finish();
    }
}

void UINavigationController::pushViewController(std::shared_ptr<UIViewController> controller, bool animated)
{
    assertMainThread("UINavigationController::pushViewController");
    // A null controller is ignored.
    if (!controller)
        return;
    auto from = topViewController();
    controller->setParentViewController(weak_from_this());
    m_stack.push_back(controller);
    transition(from, controller, animated, true);
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated)
{
    assertMainThread("UINavigationController::popViewControllerAnimated");
    // The root is never popped: with fewer than two controllers nothing happens and null is
    // returned.
    if (m_stack.size() < 2)
        return nullptr;
    auto from = m_stack.back();
    m_stack.pop_back();
    transition(from, topViewController(), animated, false);
    // The parent is cleared only after the transition has started with this controller.
    from->setParentViewController({});
    return from;
}

void UINavigationController::popToRootViewControllerAnimated(bool animated)
{
    assertMainThread("UINavigationController::popToRootViewControllerAnimated");
    if (m_stack.size() < 2)
        return;
    auto from = m_stack.back();
    // Controllers between the root and the top leave without any appearance calls; only the top
    // one goes through transition.
    std::vector<std::shared_ptr<UIViewController>> dropped(m_stack.begin() + 1, m_stack.end());
    m_stack.resize(1);
    transition(from, topViewController(), animated, false);
    for (auto& c : dropped)
        c->setParentViewController({});
}

} // namespace platform
