#pragma once
// Routes one touch at a time through a window: gesture recognisers of the touched view
// and its ancestors first, then the view (and up its responder chain). When the finger
// moves far enough along an axis an enclosing scroll view can scroll, the scroll view
// takes the touch over and the view's touch is cancelled. Taps that follow each other
// quickly at one place count up in the touch's `tapCount` (2 for a double tap).
#include "platform/uikit/UIView.h"

#include <memory>
#include <vector>

namespace platform {

class UIWindow;
class UIScrollView;
class UIGestureRecognizer;

class UITouchDispatcher {
public:
    explicit UITouchDispatcher(UIWindow& window)
        : m_window(window)
    {
    }
    void began(CGPoint p);
    void moved(CGPoint p);
    void ended(CGPoint p);
    void cancelled();

private:
    void update(CGPoint p);
    void cancelViewTouch();
    void afterRecognizers();
    UIWindow& m_window;
    UITouch m_touch;
    bool m_active = false;
    std::shared_ptr<UIView> m_view; // receives the touch while not cancelled
    std::vector<std::shared_ptr<UIGestureRecognizer>> m_recognizers;
    std::shared_ptr<UIScrollView> m_scrollCandidate;
    std::shared_ptr<UIScrollView> m_dragging;
    CGPoint m_start;
    // The last tap that ended, to count quick taps at one place.
    int m_lastTapCount = 0;
    double m_lastTapTime = 0;
    CGPoint m_lastTapPoint;
};

} // namespace platform
