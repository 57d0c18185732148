// The side menu, the question screen and the feedback screen, headless: the menu alone,
// the two screens pushed from the list screen's menu against a real service.
#include "menu/LDFeedbackViewController.h"
#include "menu/LDQuestionViewController.h"
#include "menu/MyMenuView.h"
#include "tests/app/AppHarness.h"

#include "platform/uikit/UITouchDriver.h"
#include "server/LingduService.h"
#include "ui/MyAlignmentButton.h"

#include <gtest/gtest.h>

using app_testing::Harness;
using namespace platform;

namespace {

// Keeps every tag the menu hands its delegate, in call order, so a test can compare the whole
// sequence of row selections at once.
struct RecordingMenuDelegate final : MenuViewDelegate {
    std::vector<long> tags;
    void menuView(MyMenuView&, long tag) override { tags.push_back(tag); }
};

// Reads each entry's "title" in entry order; `at` throws if an entry has no title, so a malformed
// entry fails the test instead of adding an empty string.
std::vector<std::string> titles(const MyMenuView& menu)
{
    std::vector<std::string> out;
    for (const auto& e : menu.dataArray())
        out.push_back(e.at("title"));
    return out;
}

// Answers no flags for any host; put into the environment's reachability, it makes the feedback
// screen see no network.
class NeverReachable final : public ReachabilityProbe {
public:
    std::optional<std::uint32_t> flagsForHost(const std::string&) override { return std::nullopt; }
};

// Keeps only the application's alerts that still report themselves visible, so an alert dismissed
// earlier is not counted as on screen.
std::vector<std::shared_ptr<UIAlertView>> visibleAlerts()
{
    std::vector<std::shared_ptr<UIAlertView>> out;
    for (const auto& a : UIApplication::sharedApplication().visibleAlerts())
        if (a->isVisible())
            out.push_back(a);
    return out;
}

// Null when the window's root view controller is not a navigation controller, which makes the
// callers' checks on the top screen fail.
std::shared_ptr<UINavigationController> navigation(Harness& h)
{
    return std::dynamic_pointer_cast<UINavigationController>(h.delegate->window()->rootViewController());
}

// Opens the side menu, lets 0.3 s pass, then calls the list screen's own menu delegate method with
// `tag` as if that row had been chosen, and lets 0.5 s pass for the push. It returns null when the
// top screen is not a `T`.
template <class T> std::shared_ptr<T> openFromMenu(Harness& h, long tag)
{
    h.screen->showMenuView();
    h.t.loop().advance(0.3);
    h.screen->menuView(*h.screen->sideMenu(), tag);
    h.t.loop().advance(0.5);
    auto top = std::dynamic_pointer_cast<T>(navigation(h)->topViewController());
    // Laying out here means cells, header buttons and frames exist before the caller inspects
    // them.
    if (top)
        top->view()->layoutIfNeeded();
    return top;
}

} // namespace

TEST(MyMenuView, EntriesByFlagAndPlacesByScreenHeight)
{
    // One screen height and flag setting per case, with the titles expected in entry order, the
    // icon's expected top and the expected gap from the icon's foot to the list's top.
    struct Case {
        double screenHeight;
        bool jailbreakFlag;
        bool updateRow;
        std::vector<std::string> titles;
        double iconY, listGap;
    };
    // The 480-point screen scales both spacings by 60/71: the icon's top becomes 84 × 60/71 ≈
    // 70.99 and the gap 115 × 60/71 ≈ 97.18.
    const double k = 60.0 / 71.0;
    const Case cases[] = {
        {568, false, false, {"意见反馈", "常见问题", "分享当前WiFi", "离线数据"}, 84, 115},
        {568, true, false, {"意见反馈", "常见问题", "获取越狱专享功能", "分享当前WiFi", "离线数据"}, 84, 115},
        {480, false, true, {"意见反馈", "常见问题", "检查更新", "分享当前WiFi", "离线数据"}, 84 * k, 115 * k},
        {480, true, true, {"意见反馈", "常见问题", "获取越狱专享功能", "检查更新", "分享当前WiFi", "离线数据"}, 84 * k,
         115 * k},
    };
    for (const auto& c : cases) {
        // A new environment per case, made before this case's height and flag are set, so each
        // menu is built under its own case's settings.
        testing_support::TestEnvironment t;
        t.env().profile.height = c.screenHeight;
        // The flag is stored before the menu is made, because the next test shows a flag stored
        // afterwards adds no entry.
        if (c.jailbreakFlag)
            NSUserDefaults::standardUserDefaults().setFlag("alertShowKey");
        // The frame starts a full menu width left of the screen and spans the screen's height; the
        // second argument decides whether the update row is included.
        auto menu = MyMenuView::initWithFrame(CGRectMake(-276, 0, 276, c.screenHeight), c.updateRow);
        EXPECT_EQ(titles(*menu), c.titles) << c.screenHeight;
        auto icon = menu->logoImageView()->frame();
        EXPECT_NEAR(icon.y(), c.iconY, 1e-9);
        EXPECT_EQ(icon.size, (CGSize{90, 90}));
        // Centred across the menu's 276 points: (276 − 90) / 2 = 93.
        EXPECT_EQ(icon.x(), (276 - 90) / 2.0);
        EXPECT_NEAR(menu->menuTableView()->frame().y(), icon.maxY() + c.listGap, 1e-9);
        EXPECT_NEAR(menu->menuTableView()->frame().maxY(), c.screenHeight, 1e-9);
        // Rows past the foot of the screen can still be reached.
        const bool fits = double(c.titles.size()) * MyMenuView::kRowHeight <= menu->menuTableView()->frame().height();
        // Scrolling is expected only when the rows' total height exceeds the list's height; for
        // example, six rows on the 480-point screen must scroll if 6 × kRowHeight is more than the
        // list is tall.
        EXPECT_EQ(menu->menuTableView()->isScrollEnabled(), !fits) << c.titles.size();
        EXPECT_EQ(menu->productNameLabel()->text(), "凌渡WiFi");
        EXPECT_EQ(menu->versionLabel()->text(), "V2.1.0");

        // Each row reports its entry's tag; the rows are drawn from the entries.
        auto delegate = std::make_shared<RecordingMenuDelegate>();
        // The delegate is set only now, so nothing recorded above can reach it.
        menu->setDelegate(delegate);
        auto& table = *menu->menuTableView();
        table.layoutIfNeeded();
        ASSERT_EQ(table.numberOfRowsInSection(0), long(c.titles.size()));
        for (long row = 0; row < long(c.titles.size()); ++row) {
            // On the small screen the last row is below the list's fold until it is scrolled to.
            auto cell = table.cellForRowAtIndexPath({0, row});
            // A row not on screen has no cell, so its title is taken from the entry it would be
            // drawn from.
            EXPECT_EQ(cell ? cell->textLabel()->text() : menu->dataArray()[std::size_t(row)].at("title"),
                      c.titles[std::size_t(row)]);
            // Rows are selected in order, so the recorded tags follow row order rather than tag
            // order.
            menu->didSelectRowAtIndexPath(table, {0, row});
        }
        std::vector<long> expected = {0, 1};
        // Tags are not row indexes: the flag row adds 2 and the update row 3, and the last two
        // rows always report 5 then 4. On 568 points without the flag the four rows give 0, 1, 5,
        // 4.
        if (c.jailbreakFlag)
            expected.push_back(2);
        if (c.updateRow)
            expected.push_back(3);
        expected.push_back(5);
        expected.push_back(4);
        EXPECT_EQ(delegate->tags, expected);
    }
}

TEST(MyMenuView, FlagStoredAfterTheMenuWasMadeDoesNotAddAnEntry)
{
    testing_support::TestEnvironment t;
    auto menu = MyMenuView::initWithFrame(CGRectMake(0, 0, 276, 568), false);
    NSUserDefaults::standardUserDefaults().setFlag("alertShowKey");
    // Still the four entries of a menu built without the flag: the entries are fixed when the menu
    // is made.
    EXPECT_EQ(menu->dataArray().size(), 4u);
    // Only the flag's own value counts as set.
    NSUserDefaults::standardUserDefaults().setObject("yes", "alertShowKey");
    // Storing the string "yes" under the same key does not count as the flag. A menu made
    // afterwards still has four entries, so only the value `setFlag` stores turns the row on.
    EXPECT_EQ(MyMenuView::initWithFrame(CGRectMake(0, 0, 276, 568), false)->dataArray().size(), 4u);
}

TEST(QuestionScreen, OpensOnTheFirstAnswerAndHeaderTapsOpenOneAtATime)
{
    Harness h;
    h.launch();
    h.settle();
    // Tag 1 is the question screen's menu tag.
    auto screen = openFromMenu<LDQuestionViewController>(h, 1);
    ASSERT_TRUE(screen);
    auto table = screen->tableView();
    // Seven sections, each with its question as the header and at most one answer row.
    ASSERT_EQ(table->numberOfSections(), 7);
    EXPECT_EQ(screen->questions()[2], "如何使用凌渡WiFi ");

    // Only an open section shows its answer row, so the visible cells' texts are the open answers.
    auto openAnswers = [&] {
        std::vector<std::string> answers;
        for (const auto& cell : table->visibleCells())
            answers.push_back(cell->textLabel()->text());
        return answers;
    };
    // Headers are found among the table's subviews by a tag equal to their section; null when none
    // matches.
    auto header = [&](long section) -> std::shared_ptr<MyAlignmentButton> {
        for (const auto& v : table->subviews())
            if (auto b = std::dynamic_pointer_cast<MyAlignmentButton>(v); b && b->tag() == section)
                return b;
        return nullptr;
    };
    EXPECT_EQ(screen->curSection(), 0);
    EXPECT_EQ(openAnswers(), std::vector<std::string>{screen->answerForSection(0)});
    EXPECT_TRUE(screen->answerForSection(0).starts_with("凌渡WiFi是一款WiFi热点管理工具"));
    ASSERT_TRUE(header(0) && header(1));
    EXPECT_FALSE(header(0)->imageForState(UIControlStateNormal)); // the open one has no arrow
    EXPECT_TRUE(header(1)->imageForState(UIControlStateNormal));

    // Tapping a closed header moves the single open section there: section 0's answer is no longer
    // shown.
    ASSERT_TRUE(UITouchDriver::tap(*header(1)));
    table->layoutIfNeeded();
    EXPECT_EQ(screen->curSection(), 1);
    EXPECT_EQ(openAnswers(), std::vector<std::string>{screen->answerForSection(1)});
    // Tapping the header of the section already open leaves it open, so exactly one answer stays
    // visible.
    ASSERT_TRUE(UITouchDriver::tap(*header(1)));
    table->layoutIfNeeded();
    EXPECT_EQ(screen->curSection(), 1);
    EXPECT_EQ(openAnswers().size(), 1u);

    // The answer row is as high as its text at the table's width less 30, plus 10 from 7.0.
    TextStyle style;
    // The answer is measured in a 15-point system font at the table's width less 30, with a height
    // of 1e7 so the text is never cut.
    style.font = Font::systemFontOfSize(15);
    const double text =
        TextLayout::measure(screen->answerForSection(1), style, {table->bounds().width() - 30, 1e7}).height;
    // Exact equality holds because the expected height is computed the same way the screen
    // computes it.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({1, 0}).height(), text + 10);
}

TEST(FeedbackScreen, SubmitIsEnabledExactlyWhileThereIsText)
{
    Harness h;
    h.launch();
    h.settle();
    auto screen = openFromMenu<LDFeedbackViewController>(h, 0);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "意见反馈");
    auto text = screen->myTextView();
    auto submit = screen->commitButton();
    // On opening, the text view holds the keyboard, and the empty text leaves submit off and the
    // placeholder shown.
    EXPECT_TRUE(text->isFirstResponder());
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_FALSE(text->placeholderView()->isHidden());
    // The keyboard took its height off the text view.
    EXPECT_EQ(text->frame().height(), screen->view()->bounds().height() - 64 - kKeyboardHeight - 10);

    // A single character toggles both the button and the placeholder, and deleting it toggles them
    // back.
    text->insertText("a");
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_TRUE(text->placeholderView()->isHidden());
    text->deleteBackward();
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_FALSE(text->placeholderView()->isHidden());

    text->insertText("凌渡 ok");
    EXPECT_TRUE(submit->isEnabled());
    // The text has five characters (two ideographs, a space, then "o" and "k"), so the range 0–5
    // selects all of it.
    text->setSelectedRange({0, 5});
    text->deleteBackward(); // the whole text, replaced by nothing
    EXPECT_EQ(text->text(), "");
    EXPECT_FALSE(submit->isEnabled());
    text->insertText("x");
    // Selecting the single "x" and typing over it replaces the text in one step.
    text->setSelectedRange({0, 1});
    text->insertText("y"); // replacing the whole text by something keeps it enabled
    EXPECT_TRUE(submit->isEnabled());

    // What an input method is composing counts as text, for the button and the placeholder.
    text->selectAll();
    // The text is emptied first, so below only the composition can turn the button on.
    text->deleteBackward();
    ASSERT_FALSE(submit->isEnabled());
    text->setMarkedText("ling");
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_TRUE(text->placeholderView()->isHidden());
    // Clearing the marked text leaves nothing at all, so both the button and the placeholder
    // return to the empty state.
    text->setMarkedText(""); // the composition cancelled
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_FALSE(text->placeholderView()->isHidden());
    text->setMarkedText("ling");
    // Committing while composing replaces the marked "ling" with the committed character, so the
    // text is exactly that one character.
    text->insertText("凌");
    EXPECT_EQ(text->text(), "凌");
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_TRUE(text->placeholderView()->isHidden());
    // Composing over the whole text stands in for it: still text.
    text->selectAll();
    // Composition over the whole selection replaces it, and the marked text alone still counts as
    // text.
    text->setMarkedText("du");
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_TRUE(text->placeholderView()->isHidden());
}

TEST(FeedbackScreen, OfflineSubmitPostsNothing)
{
    Harness h;
    h.launch();
    h.settle();
    auto screen = openFromMenu<LDFeedbackViewController>(h, 0);
    ASSERT_TRUE(screen);
    screen->myTextView()->insertText("离线");
    // Reachability is swapped only after the screen is open and text is typed, so only the submit
    // meets the missing network.
    h.t.env().reachability = std::make_shared<NeverReachable>();
    // Comparing the request count before and after the tap shows the offline check ends the submit
    // before any request is sent.
    const int before = h.http->total();
    UITouchDriver::tap(*screen->commitButton());
    h.t.loop().runUntilIdle();
    EXPECT_EQ(h.http->total(), before);
    auto alerts = visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "提交失败，请检查网络");
    // The offline alert has a message but no title.
    EXPECT_FALSE(alerts[0]->title());
    // The button is turned back on so the user can try again.
    EXPECT_TRUE(screen->commitButton()->isEnabled());
    EXPECT_EQ(h.service.service().feedback().count(), 0);
}

TEST(FeedbackScreen, PostReachesTheServiceAndTwoSuccessesReuseOneAlert)
{
    Harness h;
    h.launch();
    h.settle();
    auto screen = openFromMenu<LDFeedbackViewController>(h, 0);
    ASSERT_TRUE(screen);
    // Emoji, quotes, a backslash and a newline check that the stored content matches the typed
    // text character for character.
    const std::string message = "很好用 👍 \"quotes\" \\ 换行\n";
    screen->myTextView()->insertText(message);

    // Taps submit, checks that the button is off while the post is in flight, then runs the loop
    // for up to 20 until the button is back on; it returns whether that happened.
    auto submitAndWait = [&] {
        UITouchDriver::tap(*screen->commitButton());
        EXPECT_FALSE(screen->commitButton()->isEnabled()); // while in flight
        return h.t.loop().runUntil([&] { return screen->commitButton()->isEnabled(); }, 20);
    };
    ASSERT_TRUE(submitAndWait());
    auto success = screen->successAlertView();
    ASSERT_TRUE(success && success->isVisible());
    EXPECT_EQ(success->message(), "提交成功");
    // A success while the alert is up does not show it twice.
    screen->postFinishedWithError(std::nullopt);
    // A repeated success callback while the alert is up keeps the same alert object, and only one
    // alert is visible.
    EXPECT_EQ(screen->successAlertView(), success);
    EXPECT_EQ(visibleAlerts().size(), 1u);
    // Dismissed by code (as on leaving the foreground), the next success shows the same one.
    success->dismissWithClickedButtonIndex(0, false);
    // A dismissal by code, unlike tapping the alert's button, leaves the feedback screen on top.
    EXPECT_EQ(navigation(h)->topViewController(), screen);
    // The marked "ok" is sent with the committed text, so the second stored post is the message
    // followed by "ok".
    screen->myTextView()->setMarkedText("ok"); // still composing: posted as shown
    ASSERT_TRUE(submitAndWait());
    EXPECT_EQ(screen->successAlertView(), success);
    EXPECT_TRUE(success->isVisible());
    EXPECT_EQ(visibleAlerts().size(), 1u);

    auto stored = h.service.service().feedback().all();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].content, message);
    // The stored gender, age group and type are the same for the posts this test makes, whatever
    // the text.
    EXPECT_EQ(stored[0].gender, "1");
    EXPECT_EQ(stored[0].ageGroup, "3");
    EXPECT_EQ(stored[0].type, "user_reply");
    EXPECT_EQ(stored[1].content, message + "ok");

    // Closing the success alert leaves the screen.
    success->tapButtonAtIndex(0);
    // Tapping the alert's only button closes it and pops the screen; 0.5 s lets the pop finish.
    h.t.loop().advance(0.5);
    EXPECT_EQ(navigation(h)->topViewController(), h.screen);
}

TEST(FeedbackScreen, FailedPostKeepsTheTextForAnotherTry)
{
    Harness h;
    h.launch();
    h.settle();
    auto screen = openFromMenu<LDFeedbackViewController>(h, 0);
    ASSERT_TRUE(screen);
    screen->myTextView()->insertText("再试一次");
    // With the transport down, the post fails after it is sent, not at the reachability check.
    h.http->setDown(true);
    UITouchDriver::tap(*screen->commitButton());
    ASSERT_TRUE(h.t.loop().runUntil([&] { return screen->lastFailureAlert() != nullptr; }, 20));
    EXPECT_EQ(screen->lastFailureAlert()->message(), "提交失败");
    // The typed text is not cleared on failure, and the button is enabled again for another try.
    EXPECT_EQ(screen->myTextView()->text(), "再试一次");
    EXPECT_TRUE(screen->commitButton()->isEnabled());
    EXPECT_FALSE(screen->successAlertView());
}
