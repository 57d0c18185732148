/*
 * Declares the control base. Each target is stored as a record holding a weak owner, an owned
 * flag, an action and an event mask, filled by addTarget, addAction and the member-pointer
 * templates. Touch callbacks drive the tracking and highlighted flags. state() folds highlighted,
 * disabled and selected into one bitmask, which subclasses read during layout to choose their
 * appearance.
 */
#pragma once
// A view that tracks a touch and sends target-actions for control events
// (touch-up-inside above all). Targets are held weakly: an action whose target has
// gone is not sent.
#include "platform/uikit/UIView.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// Single-bit values, so several can be OR-ed into one mask for addTarget or
// sendActionsForControlEvents.
enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
};

// Normal is 0, meaning no flags; the other states can combine, such as highlighted and selected.
enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl& sender)>;
    using UIView::UIView;

    void addTarget(std::weak_ptr<const void> target, Action action, unsigned events);
    // An action without an owner: it is always sent.
    void addAction(Action action, unsigned events);
    template <class T> void addTarget(const std::shared_ptr<T>& target, void (T::*method)(), unsigned events)
    {
        // Only a weak copy is captured, so the control never keeps the target alive; the method
        // runs only while the target can be locked.
        std::weak_ptr<T> weak = target;
        addTarget(
            std::weak_ptr<const void>(target),
            [weak, method](UIControl&) {
                if (auto t = weak.lock())
                    ((*t).*method)();
            },
            events);
    }
    // Works like the overload above but passes the sender cast to S&; a sender that is not an S
    // makes dynamic_cast throw std::bad_cast.
    template <class T, class S> void addTarget(const std::shared_ptr<T>& target, void (T::*method)(S&), unsigned events)
    {
        std::weak_ptr<T> weak = target;
        addTarget(
            std::weak_ptr<const void>(target),
            [weak, method](UIControl& sender) {
                if (auto t = weak.lock())
                    ((*t).*method)(dynamic_cast<S&>(sender));
            },
            events);
    }
    // Drops owned and unowned actions alike.
    void removeAllTargets() { m_targets.clear(); }
    void sendActionsForControlEvents(unsigned events);
    std::size_t actionCount(unsigned events) const;

    bool isEnabled() const { return m_enabled; }
    // Returns the same value as isEnabled.
    bool enabled() const { return m_enabled; }
    virtual void setEnabled(bool e);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool h);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool s);
    unsigned state() const;
    // True from an accepted touch-down until the touch ends or is cancelled.
    bool isTracking() const { return m_tracking; }

    std::shared_ptr<UIView> hitTest(CGPoint point) override;
    void touchesBegan(const UITouch& touch) override;
    void touchesMoved(const UITouch& touch) override;
    void touchesEnded(const UITouch& touch) override;
    void touchesCancelled(const UITouch& touch) override;
    // A tap recogniser of an enclosing view does not take taps meant for a control.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& g) override;

private:
    struct Target {
        std::weak_ptr<const void> target;
        // False for addAction entries, whose empty weak pointer would otherwise count as expired
        // and never be sent.
        bool owned;
        Action action;
        unsigned events;
    };
    bool touchInside(const UITouch& touch) const;
    std::vector<Target> m_targets;
    bool m_enabled = true;
    bool m_highlighted = false;
    bool m_selected = false;
    bool m_tracking = false;
};

} // namespace platform
