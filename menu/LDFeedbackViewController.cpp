/*
 * Runs the feedback screen: a placeholder text view under the navigation bar, whose right button
 * submits. The edit callback keeps that button enabled only while the resulting text is non-empty,
 * and a keyboard notification shrinks the text view to the space above the keyboard. Submitting
 * disables the button and posts through the shared feedback component. Its completion re-enables
 * the button if text remains and shows either a failure alert or the single success alert, whose
 * closing pops the screen.
 */
#include "menu/LDFeedbackViewController.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "radio/Reachability.h"
#include "ui/LDColor.h"

#include <cmath>

using namespace platform;

LDFeedbackViewController::~LDFeedbackViewController()
{
    // Removes the keyboard observer that viewDidLoad registers with this object as the key.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    reports::UMFeedback::sharedInstance().clearExpiredDelegate();
}

std::shared_ptr<UIButton> LDFeedbackViewController::commitButton() const
{
    return tNavigationBar() ? tNavigationBar()->rightButton() : nullptr;
}

void LDFeedbackViewController::viewDidLoad()
{
    assertMainThread("LDFeedbackViewController::viewDidLoad");
    LDTViewController::viewDidLoad();
    setTitle(std::string("意见反馈"));
    auto self = std::static_pointer_cast<LDFeedbackViewController>(shared_from_this());
    if (auto bar = tNavigationBar()) {
        bar->setRightButtonTitle(std::string("提交"), self, &LDFeedbackViewController::commitButtonClick);
        if (auto button = bar->rightButton()) {
            button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 30, 0, 0));
            // The button starts disabled because the text view is empty until an edit enables it.
            button->setEnabled(false);
        }
    }
    auto root = view();
    root->setBackgroundColor(LDColor::LDColorWithRed(46, 50, 62, 1));

    const CGRect bounds = root->bounds();
    m_myTextView = MyPlaceholderTextView::initWithFrame(
        CGRectMake(20, navigationBarMaxY(), bounds.width() - 40, bounds.height() - 45));
    m_myTextView->setFont(Font::systemFontOfSize(15));
    m_myTextView->setTextColor(Color::whiteColor());
    m_myTextView->setPlaceholderText("请输入您的宝贵意见");
    m_myTextView->setPlaceholderColor(Color::colorWithWhite(1, 0.2));
    m_myTextView->setDelegate(self);
    root->addSubview(m_myTextView);

    reports::UMFeedback::sharedInstance().setDelegate(self);
    std::weak_ptr<LDFeedbackViewController> weak = self;
    // The closure holds only a weak reference, so the notification centre does not keep a closed
    // screen alive.
    NSNotificationCenter::defaultCenter().addObserver(this, UIKeyboardWillShowNotification,
                                                      [weak](const NSNotification& n) {
                                                          if (auto s = weak.lock())
                                                              s->keyboardWillShow(n);
                                                      });
}

void LDFeedbackViewController::viewDidAppear(bool animated)
{
    LDTViewController::viewDidAppear(animated);
    m_myTextView->becomeFirstResponder();
}

void LDFeedbackViewController::keyboardWillShow(const NSNotification& notification)
{
    const auto& frame = notification.userInfo.contains(UIKeyboardFrameEndUserInfoKey)
        ? notification.userInfo[UIKeyboardFrameEndUserInfoKey]
        : nlohmann::json();
    // The end frame must be four numbers with the height last; any other shape leaves the text
    // view as it is.
    if (!frame.is_array() || frame.size() != 4 || !frame[3].is_number())
        return;
    const double keyboard = std::trunc(frame[3].get<double>());
    CGRect r = m_myTextView->frame();
    // Example: bounds 568, navigation bar bottom 64 and keyboard 216.4, truncated to 216, give 568
    // − 64 − 216 − 10 = 278.
    r.size.height = view()->bounds().height() - navigationBarMaxY() - keyboard - 10;
    m_myTextView->setFrame(r);
}

bool LDFeedbackViewController::textView(UITextView& textView, NSRange range, const std::string& text)
{
    std::size_t inserted = 0;
    // Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx), so "你好"
    // (6 bytes) adds 2.
    for (unsigned char c : text)
        inserted += (c & 0xC0) != 0x80;
    // This is the length after the edit. Deleting the last character gives 1 − 1 + 0 = 0 and
    // disables the button. Every edit is accepted.
    const bool empty = textView.length() - range.length + inserted == 0;
    if (auto button = commitButton())
        button->setEnabled(!empty);
    return true;
}

void LDFeedbackViewController::commitButtonClick()
{
    assertMainThread("LDFeedbackViewController::commitButtonClick");
    // When the probe host is unreachable, nothing is posted and the button stays as it was.
    if (!Reachability::reachabilityWithHostName(env().config.probeHost)->isReachable()) {
        showFailure("提交失败，请检查网络");
        return;
    }
    // Text still being composed counts, as it did for enabling the button.
    nlohmann::json message = {
        {"content", m_myTextView->shownText()}, {"gender", "1"}, {"age_group", "3"}, {"type", "user_reply"}};
    // The button stays disabled while the post runs, so a second tap cannot send the message
    // again; postFinishedWithError enables it again.
    if (auto button = commitButton())
        button->setEnabled(false);
    reports::UMFeedback::sharedInstance().post(message);
}

void LDFeedbackViewController::postFinishedWithError(const std::optional<std::string>& error)
{
    assertMainThread("LDFeedbackViewController::postFinishedWithError");
    // The button is re-enabled after success and failure alike while text remains, so a failed
    // message can be sent again.
    if (!m_myTextView->shownText().empty())
        if (auto button = commitButton())
            button->setEnabled(true);
    if (error) {
        showFailure("提交失败");
        return;
    }
    // The success alert is made on the first success and then reused. Showing it is skipped while
    // it is already on screen.
    if (!successAlertView_) {
        auto self = std::static_pointer_cast<LDFeedbackViewController>(shared_from_this());
        successAlertView_ = UIAlertView::make(std::nullopt, std::string("提交成功"), self, std::string("确定"));
    }
    if (!successAlertView_->isVisible())
        successAlertView_->show();
}

void LDFeedbackViewController::showFailure(const std::string& message)
{
    // Each failure replaces the previous alert. The alert has no delegate, so closing it never
    // reaches alertView.
    m_failureAlert = UIAlertView::make(std::nullopt, message, {}, std::string("确定"));
    m_failureAlert->show();
}

void LDFeedbackViewController::alertView(UIAlertView& alertView, long)
{
    // Only closing the success alert leaves the screen.
    if (&alertView != successAlertView_.get())
        return;
    if (auto nav = navigationController())
        nav->popViewControllerAnimated(true);
}
