/*
 * Checks UIWindowRenderer, which paints a window's views into a pixel surface at a scale factor.
 * It also checks that changes made within one loop turn are batched into one layout, one draw and
 * one frame. Each test builds a window, attaches a renderer and runs the TestEnvironment loop
 * until idle so the update cycle completes before pixels or counters are read.
 */
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/UIWindowRenderer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Counts layoutSubviews and drawRect calls, to show how many times the update cycle touched the
// view.
struct CountingView : UIView {
    using UIView::UIView;
    int layouts = 0;
    int draws = 0;
    void layoutSubviews() override { ++layouts; }
    void drawRect(Canvas&, const CGRect&) override { ++draws; }
};

// Keeps the low 24 bits, so colour checks ignore the alpha byte.
std::uint32_t rgb(std::uint32_t argb) { return argb & 0xFFFFFF; }

} // namespace

TEST(Render, PaintsBackgroundsTextAndImagesAtScale)
{
    testing_support::TestEnvironment t;
    auto window = std::make_shared<UIWindow>();
    window->setBackgroundColor(Color::colorWithRed(46 / 255.0, 50 / 255.0, 62 / 255.0));
    auto label = std::make_shared<UILabel>(CGRectMake(10, 30, 300, 40));
    label->setText("凌渡WiFi 附近的免费WiFi");
    label->setTextColor(Color::whiteColor());
    label->setFont(Font::boldSystemFontOfSize(17));
    window->addSubview(label);
    auto red = std::make_shared<UIView>(CGRectMake(10, 100, 50, 50));
    red->setBackgroundColor(Color::redColor());
    red->layer().setCornerRadius(10);
    window->addSubview(red);
    auto icon = std::make_shared<UIImageView>(UIImage::imageNamed("wifi_icon_free.png"));
    // Keeps the size the image view took from its image, and only moves it.
    icon->setFrame(CGRectMake(80, 100, icon->frame().width(), icon->frame().height()));
    window->addSubview(icon);
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(CGRectMake(5, 200, 70, 30));
    button->setTitle("返回", UIControlStateNormal);
    button->setImage(UIImage::imageNamed("icon_title_back"), UIControlStateNormal);
    window->addSubview(button);
    UIWindowRenderer renderer(window, 2);
    t.loop().runUntilIdle();
    // 640 pixels at scale 2 means a window 320 points wide.
    EXPECT_EQ(renderer.surface().pixelWidth(), 640);
    // Pixel (70,250) halves to point (35,125), the middle of the red view (10..60, 100..150),
    // clear of its 10-point rounded corners.
    EXPECT_EQ(rgb(renderer.surface().pixelAt(70, 250)), 0xFF0000u);
    // Point (2,2) is above the label, which starts at y 30, so it shows the window colour; 46, 50
    // and 62 are hex 2E, 32 and 3E.
    EXPECT_EQ(rgb(renderer.surface().pixelAt(4, 4)), 0x2E323Eu);
    // Setting this environment variable saves the rendered frame to the named file.
    if (const char* out = std::getenv("LINGDU_SHOT"))
        renderer.writePNG(out);
}

TEST(Render, BatchesLayoutAndPaintingOncePerTurn)
{
    testing_support::TestEnvironment t;
    auto window = std::make_shared<UIWindow>();
    auto view = std::make_shared<CountingView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(view);
    UIWindowRenderer renderer(window, 1);
    t.loop().runUntilIdle();
    // Counters are reset after the first frame, so only the batched changes below are counted.
    view->layouts = view->draws = 0;
    auto frames = renderer.framesPainted();
    for (int i = 0; i < 10; ++i) {
        view->setFrame(CGRectMake(i, 0, 100 + i, 100));
        view->setNeedsLayout();
        view->setNeedsDisplay();
        view->setBackgroundColor(Color::colorWithWhite(i / 10.0));
    }
    t.loop().runUntilIdle();
    EXPECT_EQ(view->layouts, 1);
    EXPECT_EQ(view->draws, 1);
    EXPECT_EQ(renderer.framesPainted(), frames + 1);
    // Nothing changed: nothing is painted.
    EXPECT_FALSE(renderer.render());
    EXPECT_EQ(view->draws, 1);
}
