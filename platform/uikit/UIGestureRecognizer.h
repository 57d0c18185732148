#pragma once
// Gesture recognisers see a touch before the view it lands in. A recogniser that
// recognises sends its actions and, by default, cancels the touch in the view.
#include "platform/uikit/UIView.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class UIGestureRecognizer;

class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& g) { return true; }
    // gestureRecognizer:shouldReceiveTouch:
    virtual bool gestureRecognizer(UIGestureRecognizer& g, const UITouch& touch) { return true; }
};

enum class UIGestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed };

class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
public:
    using Action = std::function<void(UIGestureRecognizer&)>;
    virtual ~UIGestureRecognizer() = default;

    // The action runs only while `target` lives.
    void addTarget(std::weak_ptr<const void> target, Action action);
    // An action without an owner: it always runs.
    void addAction(Action action);
    template <class T> void addTarget(const std::shared_ptr<T>& target, void (T::*method)())
    {
        std::weak_ptr<T> weak = target;
        addTarget(std::weak_ptr<const void>(target), [weak, method](UIGestureRecognizer&) {
            if (auto t = weak.lock())
                ((*t).*method)();
        });
    }
    template <class T> void addTarget(const std::shared_ptr<T>& target, void (T::*method)(UIGestureRecognizer&))
    {
        std::weak_ptr<T> weak = target;
        addTarget(std::weak_ptr<const void>(target), [weak, method](UIGestureRecognizer& g) {
            if (auto t = weak.lock())
                ((*t).*method)(g);
        });
    }

    std::shared_ptr<UIView> view() const { return m_view.lock(); }
    void setView(std::weak_ptr<UIView> v) { m_view = std::move(v); }
    bool isEnabled() const { return m_enabled; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool e) { m_enabled = e; }
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool c) { m_cancelsTouchesInView = c; }
    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<UIGestureRecognizerDelegate> d) { m_delegate = std::move(d); }
    UIGestureRecognizerState state() const { return m_state; }
    CGPoint locationInView(const UIView* view) const;

    // Driven by the window's touch dispatch.
    virtual void touchesBegan(const UITouch& touch);
    virtual void touchesMoved(const UITouch& touch) { }
    virtual void touchesEnded(const UITouch& touch) { }
    void touchesCancelled(const UITouch&) { m_state = UIGestureRecognizerState::Cancelled; }
    virtual void reset() { m_state = UIGestureRecognizerState::Possible; }
    virtual bool isTap() const { return false; }

protected:
    // Asks the delegate and the view, then recognises and sends the actions.
    bool recognize();
    // Whether the delegate, the view and the touched view let the gesture begin.
    bool shouldBegin();
    void sendActions();
    void setState(UIGestureRecognizerState s) { m_state = s; }
    void fail() { m_state = UIGestureRecognizerState::Failed; }
    CGPoint m_start;
    std::weak_ptr<UIView> m_touchView;
    double m_startTime = 0;
    CGPoint m_last;

private:
    struct Target {
        std::weak_ptr<const void> target;
        bool owned;
        Action action;
    };
    std::vector<Target> m_targets;
    std::weak_ptr<UIView> m_view;
    std::weak_ptr<UIGestureRecognizerDelegate> m_delegate;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    UIGestureRecognizerState m_state = UIGestureRecognizerState::Possible;
};

// A single tap: the finger goes down and up without moving more than 10 points.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    int numberOfTapsRequired() const { return m_taps; }
    void setNumberOfTapsRequired(int n) { m_taps = n; }
    void touchesMoved(const UITouch& touch) override;
    void touchesEnded(const UITouch& touch) override;
    bool isTap() const override { return true; }

private:
    int m_taps = 1;
};

enum UISwipeGestureRecognizerDirection : unsigned {
    UISwipeGestureRecognizerDirectionRight = 1 << 0,
    UISwipeGestureRecognizerDirectionLeft = 1 << 1,
    UISwipeGestureRecognizerDirectionUp = 1 << 2,
    UISwipeGestureRecognizerDirectionDown = 1 << 3,
};

// A swipe: the finger travels at least 30 points in an allowed direction, mostly along it.
class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
    unsigned direction() const { return m_direction; }
    void setDirection(unsigned d) { m_direction = d; }
    void touchesMoved(const UITouch& touch) override;
    void touchesEnded(const UITouch& touch) override;

private:
    unsigned m_direction = UISwipeGestureRecognizerDirectionRight;
};

} // namespace platform
