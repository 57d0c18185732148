#pragma once
// The feedback screen: one text view for the message and a submit button that is
// enabled exactly while there is text. Submitting checks the network first, then posts
// the message through the feedback component; success shows one reused alert whose
// closing leaves the screen, failure an alert and the text kept for another try.
#include "menu/MyPlaceholderTextView.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/reports/UMFeedback.h"
#include "platform/uikit/UIAlertView.h"
#include "ui/LDTViewController.h"

#include <memory>
#include <optional>
#include <string>

class LDFeedbackViewController : public LDTViewController,
                                 public reports::UMFeedbackDataDelegate,
                                 public platform::UITextViewDelegate,
                                 public platform::UIAlertViewDelegate {
public:
    static std::shared_ptr<LDFeedbackViewController> init() { return std::make_shared<LDFeedbackViewController>(); }
    LDFeedbackViewController() = default;
    ~LDFeedbackViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void commitButtonClick();
    void keyboardWillShow(const platform::NSNotification& notification);
    void postFinishedWithError(const std::optional<std::string>& error) override;
    void alertView(platform::UIAlertView& alertView, long buttonIndex) override;
    bool textView(platform::UITextView& textView, platform::NSRange range, const std::string& text) override;

    std::shared_ptr<MyPlaceholderTextView> myTextView() const { return m_myTextView; }
    std::shared_ptr<platform::UIAlertView> successAlertView() const { return successAlertView_; }
    std::shared_ptr<platform::UIButton> commitButton() const;
    // The failure alert on screen, if any (for tests and the dump).
    std::shared_ptr<platform::UIAlertView> lastFailureAlert() const { return m_failureAlert; }

private:
    void showFailure(const std::string& message);
    std::shared_ptr<MyPlaceholderTextView> m_myTextView;
    std::shared_ptr<platform::UIAlertView> successAlertView_;
    std::shared_ptr<platform::UIAlertView> m_failureAlert;
};
