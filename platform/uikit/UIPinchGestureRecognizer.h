#pragma once
// A two-finger pinch. Touches arrive one finger at a time here, so the window feeds the
// recogniser what the window system reports of two fingers: where their midpoint is
// and how their distance compares with the one at the start (tests drive it alike).
// Actions run at the start, on every change and at the end, as for any continuous
// gesture; `scale()` is the ratio since the start, unless the owner resets it.
#include "platform/uikit/UIGestureRecognizer.h"

namespace platform {

class UIPinchGestureRecognizer : public UIGestureRecognizer {
public:
    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }
    // Scale change per second, over the last change.
    double velocity() const { return m_velocity; }
    bool isPinching() const
    {
        return state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed;
    }

    // `windowCentre` is the fingers' midpoint in window points; `touched` the view under it.
    bool beginPinch(CGPoint windowCentre, std::weak_ptr<UIView> touched = {});
    // `distanceRatio`: the fingers' distance now over their distance at the start.
    void changePinch(CGPoint windowCentre, double distanceRatio);
    void endPinch();
    void cancelPinch();

    // A single finger is no pinch: it leaves the gesture alone.
    void touchesBegan(const UITouch&) override { }
    void reset() override;

private:
    void finish(UIGestureRecognizerState state);
    double m_scale = 1;
    double m_lastRatio = 1;
    double m_velocity = 0;
    double m_lastTime = 0;
};

} // namespace platform
