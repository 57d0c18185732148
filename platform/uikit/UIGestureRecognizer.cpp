/*
 * Implements discrete recognisers. touchesBegan resets the state to possible and records the start
 * point, time and touched view. Each subclass's move and end handlers either fail or call
 * recognize, which asks shouldBegin before ending and sending each live target's action once.
 * Locations are kept in window coordinates and converted on request.
 */
#include "platform/uikit/UIGestureRecognizer.h"

#include <cmath>

namespace platform {

void UIGestureRecognizer::addTarget(std::weak_ptr<const void> target, Action action)
{
    m_targets.push_back({std::move(target), true, std::move(action)});
}

void UIGestureRecognizer::addAction(Action action) { m_targets.push_back({{}, false, std::move(action)}); }

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const
{
    // With a null view, the raw window point is returned.
    return view ? view->convertPointFromView(m_last, nullptr) : m_last;
}

void UIGestureRecognizer::touchesBegan(const UITouch& touch)
{
    // Each new touch resets a recogniser that had failed or ended.
    m_state = UIGestureRecognizerState::Possible;
    m_start = m_last = touch.windowLocation;
    m_startTime = touch.timestamp;
    m_touchView = touch.view;
}

bool UIGestureRecognizer::shouldBegin()
{
    auto v = view();
    auto d = delegate();
    auto touched = m_touchView.lock();
    // Any of three can veto: the delegate, the view the recogniser is attached to, and the touched
    // view when it differs. This is how a control refuses another view's tap.
    return !((d && !d->gestureRecognizerShouldBegin(*this)) || (v && !v->gestureRecognizerShouldBegin(*this)) ||
             (touched && touched != v && !touched->gestureRecognizerShouldBegin(*this)));
}

void UIGestureRecognizer::sendActions()
{
    // Kept alive and iterated over a copy, as in UIControl, since an action may remove targets or
    // the recogniser itself.
    auto keep = shared_from_this();
    auto targets = m_targets;
    for (auto& t : targets) {
        if (!t.owned || !t.target.expired())
            t.action(*this);
    }
}

bool UIGestureRecognizer::recognize()
{
    // Only proceeds from possible, so a recogniser fires at most once per touch.
    if (m_state != UIGestureRecognizerState::Possible)
        return false;
    if (!shouldBegin()) {
        fail();
        return false;
    }
    m_state = UIGestureRecognizerState::Ended;
    sendActions();
    return true;
}

void UITapGestureRecognizer::touchesMoved(const UITouch& touch)
{
    m_last = touch.windowLocation;
    // Moving more than 10 points from the start fails the tap; a move of 6 by 8 is exactly 10 and
    // still counts.
    if (std::hypot(m_last.x - m_start.x, m_last.y - m_start.y) > 10)
        fail();
}

void UITapGestureRecognizer::touchesEnded(const UITouch& touch)
{
    m_last = touch.windowLocation;
    if (state() != UIGestureRecognizerState::Possible)
        return;
    if (std::hypot(m_last.x - m_start.x, m_last.y - m_start.y) > 10) {
        fail();
        return;
    }
    // With too few taps the recogniser stays possible until the next touchesBegan resets it.
    if (touch.tapCount >= m_taps)
        recognize();
}

void UISwipeGestureRecognizer::touchesMoved(const UITouch& touch)
{
    m_last = touch.windowLocation;
    if (state() != UIGestureRecognizerState::Possible)
        return;
    double dx = m_last.x - m_start.x, dy = m_last.y - m_start.y;
    const double distance = 30;
    bool hit = false;
    // Example: dx 40 and dy 15 is horizontal, since 15 < 20, and recognises only if Right is set,
    // failing otherwise. With dx and dy both 40, neither branch matches and the recogniser stays
    // possible.
    if (std::abs(dx) >= distance && std::abs(dy) < std::abs(dx) * 0.5) {
        hit = (dx > 0 && (m_direction & UISwipeGestureRecognizerDirectionRight)) ||
            (dx < 0 && (m_direction & UISwipeGestureRecognizerDirectionLeft));
        if (!hit)
            fail();
    } else if (std::abs(dy) >= distance && std::abs(dx) < std::abs(dy) * 0.5) {
        hit = (dy > 0 && (m_direction & UISwipeGestureRecognizerDirectionDown)) ||
            (dy < 0 && (m_direction & UISwipeGestureRecognizerDirectionUp));
        if (!hit)
            fail();
    }
    if (hit)
        recognize();
}

void UISwipeGestureRecognizer::touchesEnded(const UITouch& touch)
{
    // A final check at the end point; a swipe that is still undecided then fails.
    touchesMoved(touch);
    if (state() == UIGestureRecognizerState::Possible)
        fail();
}

} // namespace platform
