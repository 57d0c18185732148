#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/UIWindowRenderer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Records every edit the text view offers, and can refuse them.
class EditLog : public UITextViewDelegate {
public:
    bool textView(UITextView&, NSRange range, const std::string& text) override
    {
        offered.push_back(std::to_string(range.location) + "+" + std::to_string(range.length) + ":" + text);
        return accept;
    }
    void textViewDidEndEditing(UITextView&) override { ++ended; }
    std::vector<std::string> offered;
    bool accept = true;
    int ended = 0;
};

class TextInputTest : public ::testing::Test {
protected:
    testing_support::TestEnvironment t;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<UITextView> text = std::make_shared<UITextView>(CGRectMake(10, 80, 300, 120));
    std::shared_ptr<EditLog> log = std::make_shared<EditLog>();
    void SetUp() override
    {
        window->makeKeyAndVisible();
        window->addSubview(text);
        text->setDelegate(log);
    }
};

} // namespace

TEST_F(TextInputTest, TypingDeletingAndReplacingTheSelectionCountCharactersNotBytes)
{
    ASSERT_TRUE(text->becomeFirstResponder());
    text->insertText("凌渡");
    text->insertText("WiFi");
    EXPECT_EQ(text->text(), "凌渡WiFi");
    EXPECT_EQ(text->selectedRange().location, 6u);
    text->deleteBackward();
    text->moveCaret(-3, false); // between 渡 and W
    text->deleteBackward(); // a whole Chinese character goes
    EXPECT_EQ(text->text(), "凌WiF");
    EXPECT_EQ(text->selectedRange().location, 1u);

    // Shift-arrows grow the selection from the caret; typing replaces it.
    text->moveCaret(2, true);
    EXPECT_EQ(text->selectedRange().location, 1u);
    EXPECT_EQ(text->selectedRange().length, 2u);
    text->moveCaret(-1, true);
    EXPECT_EQ(text->selectedRange().length, 1u);
    text->insertText("网");
    EXPECT_EQ(text->text(), "凌网iF");
    // Replacing the whole selection by nothing leaves the text empty.
    text->selectAll();
    text->deleteBackward();
    EXPECT_EQ(text->text(), "");
    text->deleteBackward(); // nothing left: no edit is offered
    EXPECT_EQ(log->offered, (std::vector<std::string>{"0+0:凌渡", "2+0:WiFi", "5+1:", "1+1:", "1+1:网", "0+4:"}));

    // A refused edit changes nothing.
    text->setText("abc");
    log->accept = false;
    text->insertText("d");
    text->deleteBackward();
    EXPECT_EQ(text->text(), "abc");
}

TEST_F(TextInputTest, PasteReplacesTheSelectionAndCutCopiesWhatItRemoves)
{
    ASSERT_TRUE(text->becomeFirstResponder());
    text->setText("password: ????");
    text->setSelectedRange({10, 4});
    UIPasteboard::generalPasteboard().setString("renmin2014");
    text->paste();
    EXPECT_EQ(text->text(), "password: renmin2014");
    EXPECT_EQ(text->selectedRange().location, 20u);

    text->setSelectedRange({0, 10});
    text->cut();
    EXPECT_EQ(text->text(), "renmin2014");
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "password: ");
    // An empty pasteboard pastes nothing and offers no edit.
    UIPasteboard::generalPasteboard().setString("");
    auto before = log->offered.size();
    text->paste();
    EXPECT_EQ(log->offered.size(), before);
    EXPECT_EQ(text->text(), "renmin2014");
}

TEST_F(TextInputTest, CompositionIsShownAndOfferedButEntersTheTextOnlyWhenCommitted)
{
    ASSERT_TRUE(text->becomeFirstResponder());
    text->insertText("去");
    UIWindowRenderer renderer(window, 1);
    // Dark pixels right of the committed character, where the composition goes.
    auto ink = [&] {
        renderer.render();
        int n = 0;
        for (int y = 80; y < 120; ++y)
            for (int x = 32; x < 160; ++x)
                n += ((renderer.surface().pixelAt(x, y) >> 16) & 0xFF) < 128;
        return n;
    };
    int plain = ink();
    const CGRect caretBefore = text->textInputRect();
    text->setMarkedText("ling'du");
    EXPECT_TRUE(text->hasMarkedText());
    EXPECT_EQ(text->text(), "去");
    EXPECT_EQ(text->shownText(), "去ling'du");
    // Offered as the edit it would make, so that a delegate counts it as text.
    EXPECT_EQ(log->offered, (std::vector<std::string>{"0+0:去", "1+0:ling'du"}));
    EXPECT_GT(ink(), plain + 50); // the composition is drawn at the caret
    EXPECT_GT(text->textInputRect().minX(), caretBefore.minX() + 20) << "the input method's box follows it";

    text->insertText("凌渡");
    EXPECT_FALSE(text->hasMarkedText());
    EXPECT_EQ(text->text(), "去凌渡");
    EXPECT_EQ(log->offered.back(), "1+0:凌渡");

    // A composition stands in for the selection; cancelled, it gives the selection back.
    text->setSelectedRange({1, 2});
    text->setMarkedText("x");
    EXPECT_EQ(text->shownText(), "去x");
    EXPECT_EQ(log->offered.back(), "1+2:x");
    text->setMarkedText("");
    EXPECT_FALSE(text->hasMarkedText());
    EXPECT_EQ(text->shownText(), "去凌渡");
    EXPECT_EQ(log->offered.back(), "1+0:");

    // A refused composition is not shown.
    log->accept = false;
    text->setMarkedText("no");
    EXPECT_FALSE(text->hasMarkedText());
    log->accept = true;

    // A lost focus takes an unfinished composition with it, and says so.
    text->setSelectedRange({3, 0});
    text->setMarkedText("wifi");
    text->resignFirstResponder();
    EXPECT_FALSE(text->hasMarkedText());
    EXPECT_EQ(text->text(), "去凌渡");
    EXPECT_EQ(log->offered.back(), "3+0:");
}

TEST_F(TextInputTest, FocusAnnouncesTheKeyboardWithTheProfilesHeight)
{
    t.env().profile.keyboardHeight = 253;
    std::vector<std::pair<std::string, nlohmann::json>> seen;
    int key;
    auto record = [&](const NSNotification& n) { seen.push_back({n.name, n.userInfo}); };
    NSNotificationCenter::defaultCenter().addObserver(&key, UIKeyboardWillShowNotification, record);
    NSNotificationCenter::defaultCenter().addObserver(&key, UIKeyboardWillHideNotification, record);

    ASSERT_TRUE(text->becomeFirstResponder());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, UIKeyboardWillShowNotification);
    CGRect screen = window->bounds();
    EXPECT_EQ(seen[0].second[UIKeyboardFrameEndUserInfoKey],
              (nlohmann::json{0, screen.height() - 253, screen.width(), 253}));
    EXPECT_TRUE(text->becomeFirstResponder()); // already focused: announced once
    EXPECT_EQ(seen.size(), 1u);

    // Another text view taking the focus ends this one's editing first.
    auto other = std::make_shared<UITextView>(CGRectMake(10, 300, 300, 100));
    window->addSubview(other);
    ASSERT_TRUE(other->becomeFirstResponder());
    EXPECT_EQ(log->ended, 1);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].first, UIKeyboardWillHideNotification);
    EXPECT_EQ(seen[2].first, UIKeyboardWillShowNotification);
    EXPECT_EQ(UIApplication::sharedApplication().firstResponder(), other);
    // The input method's window goes to the caret, in window points.
    CGRect caret = other->textInputRect();
    EXPECT_GE(caret.minY(), 300);
    EXPECT_LT(caret.maxY(), 400);

    other->removeFromSuperview(); // leaving the window gives the focus up
    EXPECT_EQ(seen.back().first, UIKeyboardWillHideNotification);
    EXPECT_FALSE(UIApplication::sharedApplication().firstResponder());
    text->setEditable(false);
    EXPECT_FALSE(text->becomeFirstResponder());
    NSNotificationCenter::defaultCenter().removeObserver(&key);
}
