#pragma once
// A modal alert: title, message and buttons in a box over a dimmed window. It finishes
// through its delegate: a tapped button reports alertView:clickedButtonAtIndex: and
// then the dismissal; dismissing by code reports only the dismissal. No nested loop
// runs: show() returns at once and the answer comes later.
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class UIAlertView;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    // alertView:clickedButtonAtIndex:
    virtual void alertView(UIAlertView& alertView, long buttonIndex) { }
    // alertView:willDismissWithButtonIndex: and alertView:didDismissWithButtonIndex:
    virtual void willDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) { }
    virtual void didDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) { }
};

class UIAlertView : public UIView {
public:
    UIAlertView(std::optional<std::string> title, std::optional<std::string> message,
                std::weak_ptr<UIAlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
                std::vector<std::string> otherButtonTitles = {});
    static std::shared_ptr<UIAlertView> make(std::optional<std::string> title, std::optional<std::string> message,
                                             std::weak_ptr<UIAlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {})
    {
        return std::make_shared<UIAlertView>(std::move(title), std::move(message), std::move(delegate),
                                             std::move(cancelButtonTitle), std::move(otherButtonTitles));
    }

    std::optional<std::string> title() const { return m_title; }
    void setTitle(std::optional<std::string> t);
    std::optional<std::string> message() const { return m_message; }
    void setMessage(std::optional<std::string> m);
    std::shared_ptr<UIAlertViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<UIAlertViewDelegate> d) { m_delegate = std::move(d); }

    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return long(m_buttons.size()); }
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return m_cancelIndex; }

    void show();
    bool isVisible() const { return m_visible; }
    bool visible() const { return m_visible; }
    // Closes the alert as if `index` had been chosen, without telling clickedButtonAtIndex.
    void dismissWithClickedButtonIndex(long index, bool animated);
    // What a tap on a button does (also for tests).
    void tapButtonAtIndex(long index);
    // The buttons as laid out (index order).
    std::vector<std::shared_ptr<UIButton>> buttons() const { return m_buttons; }

    void layoutSubviews() override;
    std::string className() const override { return "UIAlertView"; }
    std::optional<std::string> descriptionText() const override;

private:
    void rebuild();
    std::optional<std::string> m_title, m_message;
    std::weak_ptr<UIAlertViewDelegate> m_delegate;
    long m_cancelIndex = -1;
    std::vector<std::shared_ptr<UIButton>> m_buttons;
    std::shared_ptr<UIView> m_box;
    std::shared_ptr<UILabel> m_titleLabel, m_messageLabel;
    std::vector<std::shared_ptr<UIView>> m_lines;
    bool m_visible = false;
};

} // namespace platform
