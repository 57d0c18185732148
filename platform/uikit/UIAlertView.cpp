/*
 * Builds a modal alert as a full-screen dimming view holding a centred 270-point box with a title,
 * a message and a row or stack of buttons. Buttons are indexed in the order added, with the cancel
 * button first when given. A tap tells the delegate of the click, then dismisses with the same
 * index. show attaches the alert to the key window and registers it with the application;
 * dismissal reverses that, notifying the delegate before and after. layoutSubviews rebuilds the
 * box's frames and separator lines on every pass from the current texts and buttons.
 */
#include "platform/uikit/UIAlertView.h"

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

#include <cmath>

namespace platform {

namespace {
const double kWidth = 270;
const double kButtonHeight = 44;
const Color kBlue = Color::colorWithRed(0, 122 / 255.0, 1);
} // namespace

UIAlertView::UIAlertView(std::optional<std::string> title, std::optional<std::string> message,
                         std::weak_ptr<UIAlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : UIView(UIScreen::mainScreen().bounds())
    , m_title(std::move(title))
    , m_message(std::move(message))
    , m_delegate(std::move(delegate))
{
    setBackgroundColor(Color::blackColor().colorWithAlphaComponent(0.4));
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_box = std::make_shared<UIView>();
    m_box->setBackgroundColor(Color::colorWithWhite(0.97, 0.98));
    m_box->layer().setCornerRadius(7);
    m_box->setClipsToBounds(true);
    addSubview(m_box);
    m_titleLabel = std::make_shared<UILabel>();
    m_titleLabel->setFont(Font::boldSystemFontOfSize(17));
    m_messageLabel = std::make_shared<UILabel>();
    m_messageLabel->setFont(Font::systemFontOfSize(14));
    for (auto& l : {m_titleLabel, m_messageLabel}) {
        l->setNumberOfLines(0);
        l->setLineBreakMode(NSLineBreakMode::WordWrapping);
        l->setTextAlignment(NSTextAlignment::Center);
        m_box->addSubview(l);
    }
    // The cancel button is added first so its index is 0; the other titles follow from 1.
    if (cancelButtonTitle) {
        addButtonWithTitle(*cancelButtonTitle);
        m_cancelIndex = 0;
    }
    for (auto& t : otherButtonTitles)
        addButtonWithTitle(t);
}

void UIAlertView::setTitle(std::optional<std::string> t)
{
    m_title = std::move(t);
    setNeedsLayout();
}
void UIAlertView::setMessage(std::optional<std::string> m)
{
    m_message = std::move(m);
    setNeedsLayout();
}

long UIAlertView::addButtonWithTitle(const std::string& title)
{
    auto b = std::make_shared<UIButton>(UIButtonType::System);
    b->setTitle(title, UIControlStateNormal);
    b->setTitleColor(kBlue, UIControlStateNormal);
    b->titleLabel()->setFont(Font::systemFontOfSize(17));
    b->setBackgroundImage(nullptr, UIControlStateNormal);
    // The index is the button's position, which layout and the delegate calls use; it is also set
    // as the button's tag.
    long index = long(m_buttons.size());
    b->setTag(index);
    b->addAction([this, index](UIControl&) { tapButtonAtIndex(index); }, UIControlEventTouchUpInside);
    m_buttons.push_back(b);
    m_box->addSubview(b);
    setNeedsLayout();
    return index;
}

std::string UIAlertView::buttonTitleAtIndex(long index) const
{
    // An out-of-range index gives an empty string.
    if (index < 0 || index >= long(m_buttons.size()))
        return {};
    return m_buttons[std::size_t(index)]->titleForState(UIControlStateNormal).value_or("");
}

void UIAlertView::show()
{
    // Showing twice does nothing. Without a key window the alert is registered with the
    // application but not placed in any window.
    if (m_visible)
        return;
    m_visible = true;
    auto self = std::static_pointer_cast<UIAlertView>(shared_from_this());
    UIApplication::sharedApplication().alertDidShow(self);
    if (UIWindow* w = UIApplication::sharedApplication().keyWindow()) {
        setFrame(w->bounds());
        w->addSubview(self);
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void UIAlertView::dismissWithClickedButtonIndex(long index, bool animated)
{
    if (!m_visible)
        return;
    // This strong reference keeps the alert alive through removeFromSuperview and the delegate
    // calls that follow.
    auto self = std::static_pointer_cast<UIAlertView>(shared_from_this());
    auto d = delegate();
    if (d)
        d->willDismissWithButtonIndex(*this, index);
    m_visible = false;
    removeFromSuperview();
    UIApplication::sharedApplication().alertDidHide(this);
    if (d)
        d->didDismissWithButtonIndex(*this, index);
}

void UIAlertView::tapButtonAtIndex(long index)
{
    if (!m_visible || index < 0 || index >= long(m_buttons.size()))
        return;
    auto self = shared_from_this();
    if (auto d = delegate())
        d->alertView(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void UIAlertView::layoutSubviews()
{
    const double pad = 16;
    double y = 20;
    // Labels are 238 points wide. Example: a 20-point title and a 34-point message are placed at
    // 20 and 46, y ends at 100 after the gap, and two buttons make the box 144 high.
    double textWidth = kWidth - 2 * pad;
    m_titleLabel->setText(m_title.value_or(""));
    m_messageLabel->setText(m_message.value_or(""));
    for (auto& l : {m_titleLabel, m_messageLabel}) {
        // An empty text hides its label and takes no vertical space.
        l->setHidden(l->text().empty());
        if (l->text().empty())
            continue;
        CGSize s = l->sizeThatFits({textWidth, 0});
        l->setFrame(CGRectMake(pad, y, textWidth, s.height));
        y += s.height + 6;
    }
    y += 14;
    // Separator lines from the previous layout are removed first, so repeated layouts do not pile
    // them up.
    for (auto& line : m_lines)
        line->removeFromSuperview();
    m_lines.clear();
    auto hairline = [this](CGRect r) {
        auto v = std::make_shared<UIView>(r);
        v->setBackgroundColor(Color::colorWithWhite(0.8));
        m_box->addSubview(v);
        m_lines.push_back(v);
    };
    // Two buttons sit side by side (cancel on the left); otherwise they stack, cancel last.
    if (m_buttons.size() == 2) {
        hairline(CGRectMake(0, y, kWidth, 0.5));
        hairline(CGRectMake(kWidth / 2, y, 0.5, kButtonHeight));
        m_buttons[0]->setFrame(CGRectMake(0, y, kWidth / 2, kButtonHeight));
        m_buttons[1]->setFrame(CGRectMake(kWidth / 2, y, kWidth / 2, kButtonHeight));
        y += kButtonHeight;
    } else {
        std::vector<std::shared_ptr<UIButton>> order;
        for (std::size_t i = 0; i < m_buttons.size(); ++i)
            if (long(i) != m_cancelIndex)
                order.push_back(m_buttons[i]);
        // Example: three buttons with cancel at index 0 are stacked in the order 1, 2, 0.
        if (m_cancelIndex >= 0)
            order.push_back(m_buttons[std::size_t(m_cancelIndex)]);
        for (auto& b : order) {
            hairline(CGRectMake(0, y, kWidth, 0.5));
            b->setFrame(CGRectMake(0, y, kWidth, kButtonHeight));
            y += kButtonHeight;
        }
    }
    if (m_cancelIndex >= 0)
        m_buttons[std::size_t(m_cancelIndex)]->titleLabel()->setFont(Font::boldSystemFontOfSize(17));
    CGRect b = bounds();
    // The box is centred and floored to whole points; its height is the final y.
    m_box->setFrame(CGRectMake(std::floor((b.width() - kWidth) / 2), std::floor((b.height() - y) / 2), kWidth, y));
}

std::optional<std::string> UIAlertView::descriptionText() const
{
    std::string s = m_title.value_or("");
    // Gives "Title / Message", either part alone without the separator, and an empty string when
    // both are missing.
    if (m_message)
        s += (s.empty() ? "" : " / ") + *m_message;
    return s;
}

} // namespace platform
