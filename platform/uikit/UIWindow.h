#pragma once
// The root of a view tree on screen. It holds the root controller's view, collects the
// areas that need repainting, and turns touches (from the host or a test) into
// gesture-recogniser, view and scroll-view events.
#include "platform/uikit/UIView.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// How a wheel turn came: in the whole notches of a mouse wheel or the fine steps of a
// touchpad, and whether the zoom modifier (Ctrl) was held.
struct UIWheelKind {
    bool wholeSteps = true;
    bool zoomModifier = false;
};

class UIViewController;
class UITouchDispatcher;
class UIPinchGestureRecognizer;

class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame);
    UIWindow(); // the main screen's bounds
    ~UIWindow() override;

    std::shared_ptr<UIViewController> rootViewController() const { return m_rootViewController; }
    void setRootViewController(std::shared_ptr<UIViewController> controller);
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    // Areas (window coordinates) to repaint in the next update.
    void addDirtyRect(const CGRect& r);
    const std::vector<CGRect>& dirtyRects() const { return m_dirty; }
    std::vector<CGRect> takeDirtyRects();
    // Called once per update after layout; the renderer paints from here.
    void setDisplayHandler(std::function<void()> handler) { m_displayHandler = std::move(handler); }
    void displayIfNeeded();

    // Touch input in window coordinates (mouse or test).
    void touchBegan(CGPoint p);
    void touchMoved(CGPoint p);
    void touchEnded(CGPoint p);
    void touchCancelled();
    // A wheel turn over `p`: offered to the view there, then up its superviews, until one
    // uses it (a scroll view scrolls, the map zooms).
    void scrollWheel(CGPoint p, double dx, double dy, const UIWheelKind& kind = {});
    // While a wheel turn is delivered: how it came (a view that treats a touchpad or the
    // modifier differently, the map, asks).
    const UIWheelKind& currentWheelKind() const { return m_wheelKind; }
    // Two fingers from the window system: their midpoint and their distance over the one
    // at the start. The pinch recogniser nearest the view under the midpoint follows them.
    void pinchBegan(CGPoint centre);
    void pinchChanged(CGPoint centre, double distanceRatio);
    void pinchEnded();

    std::string className() const override { return "UIWindow"; }

private:
    std::shared_ptr<UIViewController> m_rootViewController;
    std::vector<CGRect> m_dirty;
    std::function<void()> m_displayHandler;
    std::unique_ptr<UITouchDispatcher> m_touches;
    std::shared_ptr<UIPinchGestureRecognizer> m_pinch;
    UIWheelKind m_wheelKind;
};

} // namespace platform
