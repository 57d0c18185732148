#include "platform/uikit/UIPinchGestureRecognizer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"

#include <cmath>

namespace platform {

bool UIPinchGestureRecognizer::beginPinch(CGPoint windowCentre, std::weak_ptr<UIView> touched)
{
    if (isPinching())
        cancelPinch();
    UIGestureRecognizer::reset();
    if (!isEnabled())
        return false;
    m_start = m_last = windowCentre;
    m_touchView = std::move(touched);
    m_startTime = m_lastTime = env().clock->now();
    m_scale = m_lastRatio = 1;
    m_velocity = 0;
    if (!shouldBegin()) {
        fail();
        return false;
    }
    setState(UIGestureRecognizerState::Began);
    sendActions();
    return true;
}

void UIPinchGestureRecognizer::changePinch(CGPoint windowCentre, double distanceRatio)
{
    if (!isPinching() || !std::isfinite(distanceRatio) || distanceRatio <= 0)
        return;
    const double now = env().clock->now();
    const double dt = now - m_lastTime;
    // The owner may have reset the scale to take changes step by step.
    m_scale *= distanceRatio / m_lastRatio;
    m_velocity = dt > 0 ? (distanceRatio - m_lastRatio) / m_lastRatio / dt : 0;
    m_lastRatio = distanceRatio;
    m_lastTime = now;
    m_last = windowCentre;
    setState(UIGestureRecognizerState::Changed);
    sendActions();
}

void UIPinchGestureRecognizer::endPinch() { finish(UIGestureRecognizerState::Ended); }

void UIPinchGestureRecognizer::cancelPinch() { finish(UIGestureRecognizerState::Cancelled); }

void UIPinchGestureRecognizer::finish(UIGestureRecognizerState state)
{
    if (!isPinching())
        return;
    setState(state);
    sendActions();
    reset();
}

void UIPinchGestureRecognizer::reset()
{
    // The window resets every recogniser of a touch when it ends; a pinch in progress is not that touch's.
    if (!isPinching())
        UIGestureRecognizer::reset();
}

} // namespace platform
