/*
 * Implements the root view that ties a controller, repaint tracking and input together. Building a
 * window registers it with the update cycle and marks the whole window dirty, and the destructor
 * unregisters it and tells the application. addDirtyRect collects a short list of clipped
 * rectangles that the renderer takes each update through takeDirtyRects. Touches go to the
 * dispatcher, wheel turns climb from the hit view up its superviews, and a pinch stays with one
 * recogniser from pinchBegan to pinchEnded.
 */
#include "platform/uikit/UIWindow.h"

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITouchDispatcher.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "platform/uikit/UIViewController.h"

namespace platform {

UIWindow::UIWindow(CGRect frame)
    : UIView(frame)
    , m_touches(std::make_unique<UITouchDispatcher>(*this))
{
    UIUpdateCycle::current().addWindow(this);
    addDirtyRect(bounds());
}

UIWindow::UIWindow()
    : UIWindow(UIScreen::mainScreen().bounds())
{
}

UIWindow::~UIWindow()
{
    UIUpdateCycle::current().removeWindow(this);
    UIApplication::sharedApplication().windowWillClose(this);
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller)
{
    // Setting the same controller again does nothing, so appear is not sent twice.
    if (m_rootViewController == controller)
        return;
    // Only a loaded view is removed, so view() never builds an old controller's view just to
    // discard it.
    if (m_rootViewController && m_rootViewController->isViewLoaded())
        m_rootViewController->view()->removeFromSuperview();
    m_rootViewController = std::move(controller);
    if (m_rootViewController) {
        auto v = m_rootViewController->view();
        v->setFrame(bounds());
        v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        addSubview(v);
        // A window that is not key defers appearance to makeKeyAndVisible.
        if (isKeyWindow())
            m_rootViewController->appear(false);
    }
}

void UIWindow::makeKeyWindow() { UIApplication::sharedApplication().setKeyWindow(this); }

void UIWindow::makeKeyAndVisible()
{
    bool wasKey = isKeyWindow();
    makeKeyWindow();
    setHidden(false);
    // appear fires only when the window becomes key, so repeated calls do not repeat the
    // appearance hooks.
    if (!wasKey && m_rootViewController)
        m_rootViewController->appear(false);
}

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication().keyWindow() == this; }

void UIWindow::addDirtyRect(const CGRect& r)
{
    CGRect clipped = r.intersection(bounds());
    if (clipped.isEmpty())
        return;
    // Few, coarse rectangles: a rectangle that overlaps another merges into it.
    for (auto& d : m_dirty) {
        // Insetting by -1 also merges rectangles that only touch. For example, (0,0,10,10) and a
        // new (10,0,5,5) become (0,0,15,10).
        if (d.intersects(clipped.insetBy(-1, -1))) {
            d = d.unionWith(clipped);
            UIUpdateCycle::current().requestUpdate();
            return;
        }
    }
    // At 8 rectangles the list collapses into one union, which keeps per-frame clipping cheap at
    // the cost of repainting more.
    if (m_dirty.size() >= 8) {
        CGRect all = clipped;
        for (auto& d : m_dirty)
            all = all.unionWith(d);
        m_dirty = {all};
    } else {
        m_dirty.push_back(clipped);
    }
    UIUpdateCycle::current().requestUpdate();
}

std::vector<CGRect> UIWindow::takeDirtyRects()
{
    std::vector<CGRect> out;
    // Swapping leaves m_dirty empty, so each dirty area is handed out once.
    out.swap(m_dirty);
    return out;
}

void UIWindow::displayIfNeeded()
{
    if (m_displayHandler)
        m_displayHandler();
}

void UIWindow::touchBegan(CGPoint p) { m_touches->began(p); }
void UIWindow::touchMoved(CGPoint p) { m_touches->moved(p); }
void UIWindow::touchEnded(CGPoint p) { m_touches->ended(p); }
void UIWindow::touchCancelled() { m_touches->cancelled(); }

void UIWindow::scrollWheel(CGPoint p, double dx, double dy, const UIWheelKind& kind)
{
    // The kind is readable through currentWheelKind only during this delivery and goes back to its
    // default afterwards.
    m_wheelKind = kind;
    for (auto v = hitTest(p); v; v = v->superview())
        if (v->handleScrollWheel(v->convertPointFromView(p, nullptr), dx, dy))
            break;
    m_wheelKind = {};
}

void UIWindow::pinchBegan(CGPoint centre)
{
    // A pinch still in progress ends before a new one begins.
    pinchEnded();
    // The fingers are no longer the single touch the window was following.
    touchCancelled();
    auto touched = hitTest(centre);
    for (auto v = touched; v; v = v->superview())
        for (auto& g : v->gestureRecognizers())
            if (auto pinch = std::dynamic_pointer_cast<UIPinchGestureRecognizer>(g); pinch && pinch->isEnabled()) {
                // The search stops at the first enabled pinch recogniser even when beginPinch
                // refuses, and m_pinch is then left empty.
                if (pinch->beginPinch(centre, touched))
                    m_pinch = pinch;
                return;
            }
}

void UIWindow::pinchChanged(CGPoint centre, double distanceRatio)
{
    if (m_pinch)
        m_pinch->changePinch(centre, distanceRatio);
}

void UIWindow::pinchEnded()
{
    // Moving out of m_pinch before calling endPinch means a second pinchEnded does nothing.
    if (auto pinch = std::move(m_pinch))
        pinch->endPinch();
}

} // namespace platform
