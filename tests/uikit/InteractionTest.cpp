/*
 * Checks how touches, wheel events and alerts move through a window: hit testing picks a view,
 * then controls and the gesture recognisers on its ancestors compete for the touch. The
 * application separately tracks shown alerts and its activation state. Each test builds views
 * under the fixture's key window and drives them through UITouchDriver or direct calls. It then
 * checks counters and logs filled by closures and delegates. The fixture's TestEnvironment
 * supplies the run loop whose advance calls time the multi-tap series, and the URL opener that
 * records accepted links.
 */
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITouchDriver.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Button target held by shared_ptr, so the test can drop its only owner before the last tap.
struct Counter {
    int count = 0;
    void hit() { ++count; }
};

// The TestEnvironment is declared before the window, so it is constructed first and destroyed last
// by member order.
class InteractionTest : public ::testing::Test {
protected:
    testing_support::TestEnvironment t;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    void SetUp() override { window->makeKeyAndVisible(); }
};

} // namespace

TEST_F(InteractionTest, HitTestingFindsTheTopmostInteractiveViewThroughTransformsAndOffsets)
{
    auto parent = std::make_shared<UIView>(CGRectMake(100, 100, 100, 100));
    // Bounds origin (0,50) means a child at y 50 appears at the parent's top edge, so window point
    // (110,110) lands at bounds point (10,60).
    parent->setBounds(CGRectMake(0, 50, 100, 100)); // content scrolled by 50
    auto under = std::make_shared<UIView>(CGRectMake(0, 50, 50, 50));
    auto over = std::make_shared<UIView>(CGRectMake(0, 50, 50, 50));
    auto hidden = std::make_shared<UIView>(CGRectMake(0, 50, 50, 50));
    hidden->setHidden(true);
    auto label = std::make_shared<UIView>(CGRectMake(50, 50, 50, 50));
    label->setUserInteractionEnabled(false);
    parent->addSubview(under);
    parent->addSubview(over);
    parent->addSubview(hidden);
    parent->addSubview(label);
    window->addSubview(parent);

    // Bounds point (10,60) lies in under, over and hidden; hidden is skipped, and over, added
    // after under, is the topmost remaining.
    EXPECT_EQ(window->hitTest({110, 110}), over);
    // A view without interaction passes the touch to the one below it (here its parent).
    EXPECT_EQ(window->hitTest({160, 110}), parent);
    // x 99 is one point left of the parent's frame, which starts at 100, so only the window
    // contains it.
    EXPECT_EQ(window->hitTest({99, 110}), window);
    over->removeFromSuperview();
    EXPECT_EQ(window->hitTest({110, 110}), under);

    // A half turn about the centre maps the top-left corner to the bottom-right.
    parent->setTransform(CGAffineTransformMakeRotation(M_PI));
    // (190,190) is 40 right of and below the centre (150,150); the half turn makes it 40 left of
    // and above bounds centre (50,100), that is (10,60), inside under.
    EXPECT_EQ(window->hitTest({190, 190}), under);
    // (110,110) maps to bounds point (90,140), outside every remaining child but inside the
    // parent.
    EXPECT_NE(window->hitTest({110, 110}), under);
    // Under's origin (0,50) is 50 left of and above bounds centre (50,100); after the half turn it
    // is 50 right of and below (150,150), giving (200,200).
    CGPoint p = under->convertPointToView({0, 0}, nullptr);
    EXPECT_NEAR(p.x, 200, 1e-9);
    EXPECT_NEAR(p.y, 200, 1e-9);
}

TEST_F(InteractionTest, ButtonsSendTouchUpInsideOnlyWhenReleasedInsideAndEnabled)
{
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(CGRectMake(10, 10, 70, 30));
    window->addSubview(button);
    auto counter = std::make_shared<Counter>();
    button->addTarget(counter, &Counter::hit, UIControlEventTouchUpInside);

    UITouchDriver::tap(*button);
    EXPECT_EQ(counter->count, 1);
    // 200 points right of the centre ends far outside the 70-point-wide frame, so the release is
    // not inside.
    UITouchDriver::dragFromCenter(*button, 200, 0); // released far outside
    EXPECT_EQ(counter->count, 1);
    button->setEnabled(false);
    UITouchDriver::tap(*button);
    EXPECT_EQ(counter->count, 1);
    // An action whose target has gone is not sent.
    button->setEnabled(true);
    counter.reset();
    // No assertion follows: the test passes as long as this tap completes after the Counter's only
    // owner is gone.
    UITouchDriver::tap(*button);
}

TEST_F(InteractionTest, GestureRecognizersSeeTouchesFirstAndAskTheirDelegate)
{
    // allow is read on each gestureRecognizerShouldBegin, so the test can veto the tap recogniser
    // partway through.
    struct Refuser : UIGestureRecognizerDelegate {
        bool allow = true;
        bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override { return allow; }
    };
    auto area = std::make_shared<UIView>(CGRectMake(0, 0, 320, 400));
    window->addSubview(area);
    auto child = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    area->addSubview(child);
    // The button sits inside area, so area's recognisers also see touches that start on it.
    auto button = std::make_shared<UIButton>(UIButtonType::Custom, CGRectMake(200, 0, 100, 100));
    area->addSubview(button);
    int taps = 0, rights = 0, lefts = 0, buttonTaps = 0;
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addAction([&](UIGestureRecognizer&) { ++taps; });
    auto refuser = std::make_shared<Refuser>();
    tap->setDelegate(refuser);
    auto right = std::make_shared<UISwipeGestureRecognizer>();
    right->setDirection(UISwipeGestureRecognizerDirectionRight);
    right->addAction([&](UIGestureRecognizer&) { ++rights; });
    auto left = std::make_shared<UISwipeGestureRecognizer>();
    left->setDirection(UISwipeGestureRecognizerDirectionLeft);
    left->addAction([&](UIGestureRecognizer&) { ++lefts; });
    area->addGestureRecognizer(tap);
    area->addGestureRecognizer(right);
    area->addGestureRecognizer(left);
    button->addAction([&](UIControl&) { ++buttonTaps; }, UIControlEventTouchUpInside);

    UITouchDriver::tap(*child); // a tap in a subview reaches the recogniser
    EXPECT_EQ(taps, 1);
    // 80 right with 5 down is taken as a rightward swipe, and the next line's -80 as a leftward
    // one.
    UITouchDriver::dragFromCenter(*child, 80, 5);
    UITouchDriver::dragFromCenter(*child, -80, 5);
    UITouchDriver::dragFromCenter(*child, 5, 80); // mostly vertical: neither swipe
    EXPECT_EQ(rights, 1);
    EXPECT_EQ(lefts, 1);
    EXPECT_EQ(taps, 1); // a moving finger is no tap
    UITouchDriver::tap(*button); // the button keeps its own taps
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(taps, 1);
    // With the delegate refusing, the tap recogniser never begins, so its action does not run.
    refuser->allow = false;
    UITouchDriver::tap(*child);
    EXPECT_EQ(taps, 1);
    // A disabled recogniser stays silent even though the delegate allows it again.
    tap->setEnabled(false);
    refuser->allow = true;
    UITouchDriver::tap(*child);
    EXPECT_EQ(taps, 1);
}

TEST_F(InteractionTest, QuickTapsAtOnePlaceCountUpAsMultipleTaps)
{
    struct Taps : UIView {
        using UIView::UIView;
        std::vector<int> counts;
        // Records the tapCount of each finished touch, in order.
        void touchesEnded(const UITouch& touch) override { counts.push_back(touch.tapCount); }
    };
    auto view = std::make_shared<Taps>(CGRectMake(0, 0, 320, 400));
    window->addSubview(view);
    int doubles = 0;
    auto doubleTap = std::make_shared<UITapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    // Keeps touches delivered to the view while the recogniser runs, so counts sees every ending
    // touch.
    doubleTap->setCancelsTouchesInView(false);
    doubleTap->addAction([&](UIGestureRecognizer&) { ++doubles; });
    view->addGestureRecognizer(doubleTap);

    UITouchDriver::tapAt(*view, {100, 100});
    // 0.2 s between taps still falls within the multi-tap window.
    t.loop().advance(0.2);
    UITouchDriver::tapAt(*view, {110, 95}); // close enough in time and place
    UITouchDriver::tapAt(*view, {110, 95});
    t.loop().advance(0.5);
    UITouchDriver::tapAt(*view, {110, 95}); // too late
    UITouchDriver::tapAt(*view, {200, 300}); // too far
    UITouchDriver::dragFromCenter(*view, 40, 0); // a drag ends the series
    UITouchDriver::tapAt(*view, {160, 200});
    // Six taps plus one drag give seven entries: 1, 2, 3 for the quick series, then 1 each for the
    // late tap, the distant tap, the drag and the tap after it.
    EXPECT_EQ(view->counts, (std::vector<int>{1, 2, 3, 1, 1, 1, 1}));
    EXPECT_EQ(doubles, 2);
}

TEST_F(InteractionTest, TheWheelGoesToTheFirstViewUnderThePointerThatTakesIt)
{
    struct WheelTaker : UIView {
        using UIView::UIView;
        CGPoint at{-1, -1};
        // Returning true claims the wheel event, so the scroll view underneath does not scroll; p
        // is stored in the taker's own coordinates.
        bool handleScrollWheel(CGPoint p, double, double) override
        {
            at = p;
            return true;
        }
    };
    auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 400));
    scroll->setContentSize({320, 2000});
    window->addSubview(scroll);
    auto plain = std::make_shared<UIView>(CGRectMake(0, 0, 320, 100));
    auto taker = std::make_shared<WheelTaker>(CGRectMake(0, 100, 320, 100));
    scroll->addSubview(plain);
    scroll->addSubview(taker);

    window->scrollWheel({50, 50}, 0, 40); // over a plain view: its scroll view scrolls
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 40);
    // Window y 150 plus the offset of 40 gives content y 190; the taker starts at content y 100,
    // so it sees y 90.
    window->scrollWheel({50, 150}, 0, 40); // over a view that takes it (at 150 + 40 in the content)
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 40);
    EXPECT_DOUBLE_EQ(taker->at.x, 50);
    EXPECT_DOUBLE_EQ(taker->at.y, 90);
}

namespace {
// Logs each delegate callback with the alert's tag and button index, so tests can check both order
// and source.
struct AlertLog : UIAlertViewDelegate {
    std::vector<std::string> events;
    void alertView(UIAlertView& a, long i) override
    {
        events.push_back("clicked " + std::to_string(a.tag()) + ":" + std::to_string(i));
    }
    void didDismissWithButtonIndex(UIAlertView& a, long i) override
    {
        events.push_back("dismissed " + std::to_string(a.tag()) + ":" + std::to_string(i));
    }
};
} // namespace

TEST_F(InteractionTest, AlertsFinishThroughTheirDelegate)
{
    auto log = std::make_shared<AlertLog>();
    {
        // This shared_ptr ends with the block, leaving the application as the alert's only owner.
        auto alert = UIAlertView::make("凌渡提示", "凌渡为您准备了越狱专享功能", log, "稍后", {"安装"});
        alert->setTag(200);
        alert->show();
    }
    // The application keeps a shown alert alive; it covers the window modally.
    ASSERT_EQ(UIApplication::sharedApplication().visibleAlerts().size(), 1u);
    auto alert = UIApplication::sharedApplication().visibleAlerts()[0];
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "安装");
    EXPECT_EQ(window->hitTest({5, 5}), alert);

    // Tapping button 1 sends the clicked callback, then the dismissed one, both with index 1.
    UITouchDriver::tap(*alert->buttons()[1]);
    EXPECT_EQ(log->events, (std::vector<std::string>{"clicked 200:1", "dismissed 200:1"}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(UIApplication::sharedApplication().visibleAlerts().empty());
    // Dismissal also takes the alert out of the view tree.
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(InteractionTest, DismissingByCodeWithButtonZeroSkipsTheClickedCallback)
{
    auto log = std::make_shared<AlertLog>();
    auto a = UIAlertView::make("已复制WiFi密码", "请在设置→Wi-Fi→选择“CMCC”后粘贴密码完成连接", log, "我知道了");
    a->setTag(111);
    // No title and an empty weak delegate: dismissing this alert must log nothing.
    auto b = UIAlertView::make(std::nullopt, "提交失败", std::weak_ptr<UIAlertViewDelegate>(), "确定");
    a->show();
    b->show();
    a->dismissWithClickedButtonIndex(0, false);
    b->dismissWithClickedButtonIndex(0, false);
    a->dismissWithClickedButtonIndex(0, false); // already closed: nothing more
    // Only a's dismissal appears: closing by code skips the clicked callback, b has no delegate,
    // and the repeated dismissal is ignored.
    EXPECT_EQ(log->events, (std::vector<std::string>{"dismissed 111:0"}));
    EXPECT_TRUE(UIApplication::sharedApplication().visibleAlerts().empty());
    // An alert may be shown again after it closed.
    a->show();
    EXPECT_TRUE(a->isVisible());
}

TEST_F(InteractionTest, ActivationEventsArePostedOncePerChange)
{
    std::vector<std::string> seen;
    auto& centre = NSNotificationCenter::defaultCenter();
    // Only key's address is used, as the observer token; removeObserver(&key) later drops all
    // three registrations at once.
    int key;
    for (auto& name : {UIApplicationDidBecomeActiveNotification, UIApplicationWillResignActiveNotification,
                       UIApplicationDidEnterBackgroundNotification})
        centre.addObserver(&key, name, [&seen](const NSNotification& n) { seen.push_back(n.name); });
    auto& app = UIApplication::sharedApplication();
    app.becomeActive();
    // A second becomeActive while already active posts nothing.
    app.becomeActive();
    // Leaving the active state posts resign first, then background.
    app.enterBackground();
    // Returning to the foreground posts none of the three observed names; only the following
    // becomeActive does.
    app.enterForeground();
    app.becomeActive();
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  UIApplicationDidBecomeActiveNotification, UIApplicationWillResignActiveNotification,
                  UIApplicationDidEnterBackgroundNotification, UIApplicationDidBecomeActiveNotification}));
    centre.removeObserver(&key);
    EXPECT_TRUE(app.openURL("https://127.0.0.1:18686/app/index.html"));
    // This URL is refused and never reaches the opener, which records only the accepted one.
    EXPECT_FALSE(app.openURL("file:///etc/passwd"));
    EXPECT_EQ(t.urlOpener().opened(), std::vector<std::string>{"https://127.0.0.1:18686/app/index.html"});
}
