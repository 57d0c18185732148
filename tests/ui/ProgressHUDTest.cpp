/*
 * Checks the indicator box that CustomizedHUD lays over a 320 by 568 host view in a visible
 * window. The show helper adds an indicator without animation, sets its text and forces layout, so
 * frames can be read right away. textSize measures text the way the label is expected to: a
 * 13-point system font in a 130 by 50 area. Tests cover layout per type, the two-line cut, hiding
 * the most recently added indicator, and how a shown indicator blocks touches.
 */
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UITouchDriver.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/TestEnvironment.h"
#include "ui/CustomizedHUD.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace {

class ProgressHUDTest : public ::testing::Test {
protected:
    testing_support::TestEnvironment t;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    // A fixed host size lets every expected position be worked out by hand from 320 and 568.
    std::shared_ptr<UIView> host = std::make_shared<UIView>(CGRectMake(0, 0, 320, 568));
    void SetUp() override
    {
        window->addSubview(host);
        window->makeKeyAndVisible();
    }

    // Measuring with the label's own limits lets tests compare heights without hard-coded font
    // metrics.
    static CGSize textSize(const std::string& text, int lines)
    {
        TextStyle style;
        style.font = Font::systemFontOfSize(13);
        style.numberOfLines = lines;
        return TextLayout::measure(text, style, {130, 50});
    }

    std::shared_ptr<CustomizedHUD> show(int type, const std::string& text)
    {
        auto hud = CustomizedHUD::showHUDAddedTo(host, type, false);
        hud->setLabelText(text);
        // Frames are set during layout, so without this call they would still be at their initial
        // values.
        hud->layoutIfNeeded();
        return hud;
    }
};

} // namespace

TEST_F(ProgressHUDTest, IndicatorAndTextLayoutByType)
{
    const std::string text = "正在搜索WiFi信号...";
    const double th = textSize(text, 2).height;
    ASSERT_GT(th, 0);
    struct Case {
        int type;
        double size;
        bool icon;
        double lift;
    };
    // Types 2 and 7 show a 37-point spinner, types 0 and 1 a 40-point image. The label is raised
    // by lift, which is 20 for every type except 2.
    for (auto c : {Case{2, 37, false, 0}, Case{7, 37, false, 20}, Case{1, 40, true, 20}, Case{0, 40, true, 20}}) {
        SCOPED_TRACE(c.type);
        auto hud = show(c.type, text);
        EXPECT_EQ(hud->frame(), host->bounds());
        EXPECT_EQ(hud->labelFont(), Font::systemFontOfSize(13));
        auto indicator = hud->indicator();
        ASSERT_TRUE(indicator);
        // Exactly one of these two casts succeeds for each type.
        EXPECT_EQ(c.icon, dynamic_cast<UIImageView*>(indicator.get()) != nullptr);
        EXPECT_EQ(!c.icon, dynamic_cast<UIActivityIndicatorView*>(indicator.get()) != nullptr);
        const CGRect i = indicator->frame();
        EXPECT_EQ(i.size, CGSizeMake(c.size, c.size));
        EXPECT_EQ(i.x(), std::floor((320 - c.size) / 2));
        // The indicator is centred, raised 30 points, then raised again by half the text height.
        // For example, a 37-point spinner with a 32-point text height gives 265 - 30 - 18 = 217.
        EXPECT_EQ(i.y(), std::floor((568 - c.size) / 2) - 30 - std::floor(th / 2 + 2.5));
        const CGRect l = hud->label()->frame();
        EXPECT_EQ(l.y(), std::floor(i.y() + c.size + 5) - c.lift);
        EXPECT_EQ(l.height(), th);
        EXPECT_LE(l.width(), 130);
        EXPECT_EQ(l.x(), std::floor((320 - l.width()) / 2));
        // The box is 150 by 100 for every type. It is centred across, (320 - 150) / 2 = 85, and
        // raised 30 from centre down the screen: (568 - 100) / 2 - 30 = 204.
        EXPECT_EQ(hud->boxRect(), CGRectMake(85, 204, 150, 100));
        // Each case hides its indicator so the next case finds the host holding no indicator.
        CustomizedHUD::hideHUDForView(host, false);
    }
    auto info = show(0, "x");
    // Types 0 and 1 both use an image and are told apart by its name.
    EXPECT_EQ(std::static_pointer_cast<UIImageView>(info->indicator())->image()->name(), "InfoIcon");
    auto warning = show(1, "x");
    EXPECT_EQ(std::static_pointer_cast<UIImageView>(warning->indicator())->image()->name(), "warningIcon");
}

TEST_F(ProgressHUDTest, LongMessageIsCutToTwoLinesInAFixedBox)
{
    const std::string text = "此功能需要访问您的定位服务，请到系统设置->隐私->定位服务中开启凌渡WiFi开关。";
    // This precondition makes sure the text really needs more than two lines at 130 wide;
    // otherwise the checks below prove nothing.
    ASSERT_GT(TextLayout::lineCount(text, TextStyle{Font::systemFontOfSize(13)}, 130), 2);
    auto hud = show(1, text);
    EXPECT_EQ(hud->label()->numberOfLines(), 2);
    EXPECT_EQ(hud->label()->frame().height(), textSize(text, 2).height);
    TextStyle whole{Font::systemFontOfSize(13)};
    // The label is shorter than the text's full height in a 1000-high area, so the message is cut,
    // not shown in full.
    EXPECT_LT(hud->label()->frame().height(), TextLayout::measure(text, whole, {130, 1000}).height);
    EXPECT_EQ(hud->boxRect().size, CGSizeMake(150, 100));
    EXPECT_FALSE(hud->label()->adjustsFontSizeToFitWidth());
}

TEST_F(ProgressHUDTest, WithoutTextTheIndicatorStaysAtTheOffsetCentre)
{
    auto hud = show(2, "");
    // Empty text leaves only the 30-point raise, 265 - 30 = 235; no term for text height is
    // applied.
    EXPECT_EQ(hud->indicator()->frame(), CGRectMake(141, 235, 37, 37));
    EXPECT_TRUE(hud->label()->isHidden());
}

TEST_F(ProgressHUDTest, HideRemovesOnlyTheLastIndicatorAndAnswersFalseWithoutOne)
{
    auto other = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    host->addSubview(other);
    // A host with only an unrelated subview yields false and keeps that subview.
    EXPECT_FALSE(CustomizedHUD::hideHUDForView(host, true));
    EXPECT_EQ(host->subviews().size(), 1u);

    auto first = show(2, "a");
    auto second = show(1, "b");
    // The last-added indicator is the one removed; the earlier one stays on the host.
    EXPECT_TRUE(CustomizedHUD::hideHUDForView(host, false));
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(first->superview(), host);

    // Animated: it fades for 0.3 s, then leaves.
    EXPECT_TRUE(CustomizedHUD::hideHUDForView(host, true));
    // An animated hide sets alpha to 0 at once but detaches the indicator only when the 0.3 s fade
    // ends, so it is still attached at 0.29 s and gone by 0.31 s.
    EXPECT_EQ(first->alpha(), 0);
    t.loop().advance(0.29);
    EXPECT_EQ(first->superview(), host);
    t.loop().advance(0.02);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_FALSE(CustomizedHUD::hideHUDForView(host, false));
    EXPECT_EQ(host->subviews().size(), 1u);
}

TEST_F(ProgressHUDTest, ShownIndicatorTakesTheTouchesOfTheViewBeneath)
{
    auto button = std::make_shared<UIButton>(UIButtonType::Custom, CGRectMake(10, 500, 100, 40));
    int taps = 0;
    button->addAction([&](UIControl&) { ++taps; }, UIControlEventTouchUpInside);
    host->addSubview(button);
    UITouchDriver::tap(*button);
    EXPECT_EQ(taps, 1);

    // The indicator covers the host's full bounds, so once it has faded in it receives the tap
    // meant for the button.
    auto hud = CustomizedHUD::showHUDAddedTo(host, 2, true);
    t.loop().advance(0.3);
    EXPECT_EQ(hud->alpha(), 1);
    UITouchDriver::tap(*button);
    EXPECT_EQ(taps, 1);
    CustomizedHUD::hideHUDForView(host, false);
    UITouchDriver::tap(*button);
    // After the hide, touches reach the button again.
    EXPECT_EQ(taps, 2);
}
