/*
 * Implements target-action and touch tracking. A touch beginning on an enabled control starts
 * tracking, turns on the highlight and sends touch-down. Moves set the highlight by whether the
 * touch is within a margin, and ending or cancelling sends the matching event. Every send walks a
 * copy of the target list, and changes to enabled, highlighted or selected request layout and
 * display so subclasses redraw from state().
 */
#include "platform/uikit/UIControl.h"

#include "platform/uikit/UIGestureRecognizer.h"

namespace platform {

void UIControl::addTarget(std::weak_ptr<const void> target, Action action, unsigned events)
{
    m_targets.push_back({std::move(target), true, std::move(action), events});
}

void UIControl::addAction(Action action, unsigned events)
{
    m_targets.push_back({{}, false, std::move(action), events});
}

void UIControl::sendActionsForControlEvents(unsigned events)
{
    // Keeps the control alive while actions run, in case one drops its last owner; this requires
    // the control to already be owned by a shared_ptr.
    auto keep = shared_from_this();
    auto targets = m_targets; // an action may change the targets
    for (auto& t : targets)
        if ((t.events & events) && (!t.owned || !t.target.expired()))
            t.action(*this);
}

std::size_t UIControl::actionCount(unsigned events) const
{
    std::size_t n = 0;
    // Also counts registrations whose owners are gone.
    for (auto& t : m_targets)
        if (t.events & events)
            ++n;
    return n;
}

void UIControl::setEnabled(bool e)
{
    if (e == m_enabled)
        return;
    m_enabled = e;
    // Disabling clears the highlight directly, without a second layout request.
    if (!e)
        m_highlighted = false;
    setNeedsLayout();
    setNeedsDisplay();
}

void UIControl::setHighlighted(bool h)
{
    if (h == m_highlighted)
        return;
    m_highlighted = h;
    setNeedsLayout();
    setNeedsDisplay();
}

void UIControl::setSelected(bool s)
{
    if (s == m_selected)
        return;
    m_selected = s;
    setNeedsLayout();
    setNeedsDisplay();
}

// Example: a selected, disabled control gives 2 | 4 = 6; with no flags set the result is 0,
// normal.
unsigned UIControl::state() const
{
    unsigned s = UIControlStateNormal;
    if (m_highlighted)
        s |= UIControlStateHighlighted;
    if (!m_enabled)
        s |= UIControlStateDisabled;
    if (m_selected)
        s |= UIControlStateSelected;
    return s;
}

std::shared_ptr<UIView> UIControl::hitTest(CGPoint point)
{
    auto hit = UIView::hitTest(point);
    // A disabled control swallows touches without acting on them.
    return hit;
}

bool UIControl::touchInside(const UITouch& touch) const
{
    // The platform keeps a touch "inside" a little beyond the bounds.
    return bounds().insetBy(-20, -20).contains(touch.locationInView(this));
}

void UIControl::touchesBegan(const UITouch& touch)
{
    // An ignored touch leaves tracking off, so the later moved, ended and cancelled calls do
    // nothing either.
    if (!m_enabled)
        return;
    m_tracking = true;
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::touchesMoved(const UITouch& touch)
{
    if (!m_tracking)
        return;
    setHighlighted(touchInside(touch));
}

void UIControl::touchesEnded(const UITouch& touch)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    setHighlighted(false);
    // Inside or outside is judged only by where the touch ends.
    sendActionsForControlEvents(touchInside(touch) ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
}

void UIControl::touchesCancelled(const UITouch&)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchCancel);
}

// Tap recognisers attached to other views are refused; this control's own taps and all other
// gestures are allowed.
bool UIControl::gestureRecognizerShouldBegin(UIGestureRecognizer& g) { return !(g.isTap() && g.view().get() != this); }

} // namespace platform
