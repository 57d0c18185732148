/*
 * Checks the custom navigation bar and the screens that install it, all inside the headless test
 * environment. Bar height and item placement are read from the environment's profile, so tests set
 * the system version and width before a bar is built. Animated changes are observed by advancing
 * the test loop by fixed seconds and reading presentation values at the clock's current time.
 * Later tests put controllers into a navigation stack with showInStack and check the bar each
 * screen installs, what back-button taps do, and where a table sits below the bar.
 */
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UITouchDriver.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/TestEnvironment.h"
#include "ui/LDTTableViewController.h"
#include "ui/LDTViewController.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Frames are kept as centre and size, so thirds come back a rounding step off.
void expectRect(const CGRect& actual, const CGRect& expected)
{
    // Each coordinate is compared on its own, so a failure names the edge that drifted rather than
    // the whole rectangle.
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// Each test gets a fresh environment, so profile changes made through makeBar do not carry over
// into the next test.
class NavigationBarTest : public ::testing::Test {
protected:
    testing_support::TestEnvironment t;

    // The profile is written before construction because barHeight() reads it: version "6.1" gives
    // a 320 by 44 bar, while "7.1" gives a 320 by 64 bar.
    std::shared_ptr<LDTNavigationBar> makeBar(const char* version, double width)
    {
        t.env().profile.systemVersion = version;
        t.env().profile.width = width;
        return std::make_shared<LDTNavigationBar>(CGRectMake(0, 0, width, LDTNavigationBar::barHeight()));
    }
};

// A window with a navigation stack whose root is `root`.
std::shared_ptr<UIWindow> showInStack(const std::shared_ptr<UIViewController>& root)
{
    auto window = std::make_shared<UIWindow>();
    window->setRootViewController(UINavigationController::initWithRootViewController(root));
    window->makeKeyAndVisible();
    return window;
}

} // namespace

TEST_F(NavigationBarTest, HeightAndItemPlaceFollowTheSystemVersionComparedAsNumbers)
{
    struct Case {
        const char* version;
        double height;
        double itemY;
    };
    // "10.0" is a later version than "7.0", not an earlier text.
    for (auto c : {Case{"6.1", 44, 14 / 1.5}, Case{"7.1", 64, 34 / 1.3}, Case{"10.0", 64, 34 / 1.3},
                   Case{"7.0", 64, 34 / 1.3}, Case{"6.1.3", 44, 14 / 1.5}}) {
        // A three-part "6.1.3" still falls below 7 and takes the 44-point height, while "7.0" and
        // "10.0" both take 64.
        auto bar = makeBar(c.version, 320);
        SCOPED_TRACE(c.version);
        EXPECT_EQ(LDTNavigationBar::barHeight(), c.height);
        // A 160-wide title centred in 320 starts at x = 80; the title and the back button share
        // the version's y, for example 34 / 1.3 ≈ 26.15 from 7.0 on.
        expectRect(bar->titleLabel()->frame(), CGRectMake(80, c.itemY, 160, 30));
        expectRect(bar->backButton()->frame(), CGRectMake(5, c.itemY, 70, 30));
        // The background reaches 20 points above the bar's top, so over a 64-point bar it starts
        // at y = -20 and is 84 high.
        expectRect(bar->backgroundImageView()->frame(), CGRectMake(0, -20, 320, c.height + 20));
    }
}

// The right centre is width - 10 - 35 (half of the 70-point width), so 320 gives 275 and 375 gives
// 330; its frame x is then width - 80. The left centre is 10 + 35 = 45 for both widths.
TEST_F(NavigationBarTest, TitleButtonsAreCentredTenPointsFromTheEdges)
{
    struct Case {
        double width;
        double rightCentre;
    };
    for (auto c : {Case{320, 275}, Case{375, 330}}) {
        auto bar = makeBar("7.1", c.width);
        // Any shared object serves as the owner here, since the actions do nothing.
        auto owner = std::make_shared<int>(0);
        bar->setRightButtonTitle("提交", owner, [](UIControl&) {});
        bar->setLeftButtonTitle("取消", owner, [](UIControl&) {});
        SCOPED_TRACE(c.width);
        auto right = bar->rightButton(), left = bar->leftButton();
        ASSERT_TRUE(right && left);
        EXPECT_EQ(right->bounds().size, CGSizeMake(70, 30));
        EXPECT_DOUBLE_EQ(right->center().x, c.rightCentre);
        EXPECT_NEAR(right->center().y, 41.15, 0.01);
        EXPECT_DOUBLE_EQ(right->frame().x(), c.width - 80);
        EXPECT_DOUBLE_EQ(left->center().x, 45);
        EXPECT_EQ(right->titleForState(UIControlStateNormal), "提交");
        EXPECT_EQ(right->titleColorForState(UIControlStateHighlighted), Color::colorWithWhite(1, 0.3));
        // Installed transparent, faded in over 0.3 s.
        t.loop().advance(0.3);
        // The fade-in lasts 0.3 s, so after exactly that long the presentation alpha has reached
        // 1.
        EXPECT_EQ(right->presentationAlpha(t.clock().now()), 1);
    }
}

// Installing any left button sets the back button's alpha to 0. Neither removing the left button
// nor the end of its fade restores it.
TEST_F(NavigationBarTest, LeftButtonHidesTheBackButtonForGood)
{
    auto bar = makeBar("8.1", 320);
    EXPECT_EQ(bar->backButton()->alpha(), 1);
    auto button = std::make_shared<UIButton>(UIButtonType::Custom, CGRectMake(0, 0, 44, 30));
    bar->setLeftButton(button, true);
    EXPECT_EQ(bar->backButton()->alpha(), 0);
    EXPECT_EQ(button->superview(), bar);
    // A 44-wide button centred at 32 sits 10 points from the left edge: 10 + 22.
    EXPECT_DOUBLE_EQ(button->center().x, 32);

    // Removing the left button fades it out, then drops it; the back button stays hidden.
    bar->setLeftButton(nullptr, true);
    // While the fade runs, the bar still reports the old button. Only the completion at 0.3 s
    // clears the slot and detaches the button.
    EXPECT_EQ(bar->leftButton(), button);
    t.loop().advance(0.3);
    EXPECT_EQ(bar->leftButton(), nullptr);
    EXPECT_EQ(button->superview(), nullptr);
    EXPECT_EQ(bar->backButton()->alpha(), 0);

    // Replacing a left button removes the old one at once.
    auto first = std::make_shared<UIButton>(UIButtonType::Custom, CGRectMake(0, 0, 70, 30));
    auto second = std::make_shared<UIButton>(UIButtonType::Custom, CGRectMake(0, 0, 70, 30));
    // Non-animated calls act at once, so no loop advance is needed before checking the old button
    // is gone.
    bar->setLeftButton(first, false);
    bar->setLeftButton(second, false);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(bar->leftButton(), second);
}

TEST_F(NavigationBarTest, BarFadesInHalfASecondAndTheBackButtonInThreeTenths)
{
    auto bar = makeBar("8.1", 320);
    // Each call moves the clock forward, so two calls of 0.25 add up to the full 0.5 s hide.
    auto alphaAfter = [&](UIView& v, double seconds) {
        t.loop().advance(seconds);
        return v.presentationAlpha(t.clock().now());
    };
    bar->hiddenNavigationBarWithAnimated(true);
    EXPECT_EQ(bar->alpha(), 0);
    // Halfway through the fade the model alpha is already 0 while the presented one is near 0.5;
    // the 0.2 tolerance leaves room for the timing curve.
    EXPECT_NEAR(alphaAfter(*bar, 0.25), 0.5, 0.2);
    EXPECT_EQ(alphaAfter(*bar, 0.25), 0);
    bar->showNavigationBarWithAnimated(false);
    // A non-animated show takes effect with no time passing, so advancing by 0 is enough.
    EXPECT_EQ(alphaAfter(*bar, 0), 1);

    bar->hiddenBackButtonAnimated(true);
    // The back button uses a 0.3 s fade, so 0.15 s is its midpoint.
    EXPECT_NEAR(alphaAfter(*bar->backButton(), 0.15), 0.5, 0.2);
    EXPECT_EQ(alphaAfter(*bar->backButton(), 0.15), 0);
    bar->showBackButtonAnimated(false);
    EXPECT_EQ(bar->backButton()->alpha(), 1);
}

// The animated removal's completion fires at 0.3 s, after second is already installed. It must
// drop only the button it was removing, so second stays put once 0.5 s has passed.
TEST_F(NavigationBarTest, RemovalFadeDoesNotDropAButtonInstalledMeanwhile)
{
    auto bar = makeBar("8.1", 320);
    auto first = std::make_shared<UIButton>(UIButtonType::Custom, CGRectMake(0, 0, 70, 30));
    auto second = std::make_shared<UIButton>(UIButtonType::Custom, CGRectMake(0, 0, 70, 30));
    bar->setRightButton(first, false);
    bar->setRightButton(nullptr, true);
    bar->setRightButton(second, false);
    t.loop().advance(0.5);
    EXPECT_EQ(bar->rightButton(), second);
    EXPECT_EQ(second->superview(), bar);
}

TEST_F(NavigationBarTest, LogoSitsLeftOfTheMeasuredTitle)
{
    auto bar = makeBar("8.1", 320);
    bar->setNavTitle(std::nullopt);
    // With no title the measured width is 0, which gives the starting x of 60.
    EXPECT_EQ(bar->logoView()->frame(), CGRectMake(60, 6.5, 17, 17)); // (160 - 0) / 2 - 20
    bar->setNavTitle("凌渡WiFi");
    // With text the logo moves further left as the title widens. x below 40 holds only if the
    // title measures over 40 points, and x above 0 keeps the logo inside the bar.
    double x = bar->logoView()->frame().x();
    EXPECT_LT(x, 60 - 20);
    EXPECT_GT(x, 0);
    EXPECT_EQ(bar->titleLabel()->text(), "凌渡WiFi");
}

TEST_F(NavigationBarTest, HairlineFollowsTheBarWidth)
{
    auto bar = makeBar("8.1", 320);
    bar->setFrame(CGRectMake(0, 0, 375, 64));
    bar->layoutIfNeeded();
    const UIView* hairline = nullptr;
    // The hairline is found as the one subview whose height is 0.5.
    for (auto& v : bar->subviews())
        if (v->frame().height() == 0.5)
            hairline = v.get();
    ASSERT_TRUE(hairline);
    // The hairline is inset 1 point on each side (1 + 373 + 1 = 375) and lies along the bottom
    // edge, 64 - 0.5 = 63.5.
    EXPECT_EQ(hairline->frame(), CGRectMake(1, 63.5, 373, 0.5));
    // The title keeps its size and stays centred.
    EXPECT_DOUBLE_EQ(bar->titleLabel()->frame().width(), 160);
    // Layout recentres the fixed 160-wide title on the new width: 375 / 2 = 187.5.
    EXPECT_DOUBLE_EQ(bar->titleLabel()->center().x, 187.5);
}

TEST_F(NavigationBarTest, ScreenInstallsItsBarAndHidesThePlatformOne)
{
    auto root = std::make_shared<LDTViewController>();
    root->setTitle("凌渡WiFi");
    // The bar is installed when the screen is shown in a navigation stack, not when it is built.
    auto window = showInStack(root);
    auto bar = root->tNavigationBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame(), CGRectMake(0, 0, 320, 64));
    EXPECT_EQ(bar->titleLabel()->text(), "凌渡WiFi");
    EXPECT_TRUE(bar->logoView()->isHidden());
    EXPECT_EQ(root->navigationBarMaxY(), 64.0f);
    EXPECT_EQ(root->view()->backgroundColor(), Color::colorWithRed(46 / 255.0f, 50 / 255.0f, 62 / 255.0f));
    auto nav = root->navigationController();
    EXPECT_FALSE(nav->isNavigationBarHidden());
    // The controller still reports its bar as not hidden while the platform bar's view is hidden,
    // so the custom bar takes its place.
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    EXPECT_FALSE(nav->interactivePopGestureRecognizer()->isEnabled());
    // The bar is the view's last subview, so it is drawn over the screen's content.
    EXPECT_EQ(root->view()->subviews().back(), bar);

    // A later title change is passed on to the bar's label.
    root->setTitle("附近的免费WiFi");
    EXPECT_EQ(bar->titleLabel()->text(), "附近的免费WiFi");

    // Outside a navigation stack there is no bar.
    auto alone = std::make_shared<LDTViewController>();
    // Calling view() forces the view to load, which is when a screen inside a stack would install
    // its bar.
    alone->view();
    EXPECT_EQ(alone->tNavigationBar(), nullptr);
    EXPECT_EQ(alone->navigationBarMaxY(), 0.0f);
}

TEST_F(NavigationBarTest, BackButtonPopsOrDismissesTheOnlyScreen)
{
    auto root = std::make_shared<LDTViewController>();
    auto window = showInStack(root);
    auto nav = root->navigationController();
    auto second = std::make_shared<LDTViewController>();
    nav->pushViewController(second, false);
    // Running until idle lets the push finish before the second screen's bar is inspected.
    t.loop().runUntilIdle();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    ASSERT_TRUE(second->tNavigationBar());
    EXPECT_TRUE(UITouchDriver::tap(*second->tNavigationBar()->backButton()));
    // One second is well past any transition, so the pop has completed.
    t.loop().advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // The only screen of the stack is dismissed, not popped.
    EXPECT_TRUE(UITouchDriver::tap(*root->tNavigationBar()->backButton()));
    t.loop().advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    auto presented = std::make_shared<LDTViewController>();
    root->presentViewController(presented, false);
    t.loop().runUntilIdle();
    // On a presented screen, popViewControllerWithAnimated dismisses it, leaving root with nothing
    // presented.
    presented->popViewControllerWithAnimated(false);
    t.loop().advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(NavigationBarTest, TableScreenFillsTheSpaceBelowTheBarAndAboveATabBar)
{
    struct Case {
        const char* version;
        bool inTabBar;
        double top;
        double height;
    };
    // At 8.1 the table starts at the bar's 64-point bottom, and inside a tab bar it is 49 points
    // shorter (504 against 455). At 6.1 the top follows the 44-point bar.
    for (auto c : {Case{"8.1", false, 64, 504}, Case{"8.1", true, 64, 455}, Case{"6.1", true, 44, 524}}) {
        SCOPED_TRACE(std::string(c.version) + (c.inTabBar ? " in tab bar" : ""));
        t.env().profile.systemVersion = c.version;
        auto screen = std::make_shared<LDTTableViewController>(1);
        auto nav = UINavigationController::initWithRootViewController(screen);
        std::shared_ptr<UITabBarController> tabs;
        if (c.inTabBar) {
            tabs = std::make_shared<UITabBarController>();
            // The navigation controller is placed in the tab bar before the view loads, so layout
            // already sees the tab bar.
            tabs->setViewControllers({nav});
        }
        // Loading the view creates and lays out the table that the checks below read.
        screen->view();
        auto table = screen->tableView();
        EXPECT_EQ(table->frame(), CGRectMake(0, c.top, 320, c.height));
        EXPECT_EQ(table->style(), UITableViewStyle::Grouped);
        EXPECT_EQ(table->rowHeight(), 50);
        EXPECT_FALSE(table->showsVerticalScrollIndicator());
        EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    }
}
