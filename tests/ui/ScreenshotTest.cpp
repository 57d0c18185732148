// Headless pictures of the toolkit's screens at scale 2, for people to look at
// (written to the build folder's screenshots/ui). The checks only catch blank or
// wrongly coloured output.
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/UIWindowRenderer.h"
#include "tests/support/TestEnvironment.h"
#include "ui/CustomizedHUD.h"
#include "ui/EGORefreshTableHeaderView.h"
#include "ui/LDTViewController.h"
#include "ui/UIImageBundleExtension.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace platform;

namespace {

// The folder comes from LINGDU_BUILD_DIR, or the system temp folder when that is unset. It is
// created on each call; create_directories does nothing if it already exists.
std::filesystem::path shotDir()
{
    const char* build = std::getenv("LINGDU_BUILD_DIR");
    auto dir =
        std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots" / "ui";
    std::filesystem::create_directories(dir);
    return dir;
}

// Red, green, blue of the pixel under point (x, y) at scale 2.
std::array<int, 3> rgbAt(UIWindowRenderer& r, double x, double y)
{
    // Points are doubled to reach scale-2 pixels. The packed pixel holds red in bits 16–23, green
    // in 8–15 and blue in 0–7; higher bits are dropped.
    auto p = r.surface().pixelAt(int(x * 2), int(y * 2));
    return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
}

// Twelve 64-point rows in the screen colour with white text, numbered from 1. A refresh trigger is
// ignored, since only the pulled look is pictured.
struct List : UITableViewDataSource, UITableViewDelegate, EGORefreshTableHeaderDelegate {
    std::shared_ptr<EGORefreshTableHeaderView> header;
    long numberOfRowsInSection(UITableView&, long) override { return 12; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, const NSIndexPath& path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell)
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Cell");
        cell->setBackgroundColor(LDTViewController::screenColor());
        cell->textLabel()->setTextColor(Color::whiteColor());
        cell->textLabel()->setText("凌渡WiFi-" + std::to_string(path.row + 1));
        return cell;
    }
    double heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override { return 64; }
    void scrollViewDidScroll(UIScrollView& s) override { header->egoRefreshScrollViewDidScroll(s); }
    void scrollViewDidEndDragging(UIScrollView& s, bool) override { header->egoRefreshScrollViewDidEndDragging(s); }
    void egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView&) override { }
};

class ScreenshotTest : public ::testing::Test {
protected:
    testing_support::TestEnvironment t;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<LDTViewController> root = std::make_shared<LDTViewController>();

    // Both bar buttons are made with no title, then given an image. The 30-point edge inset pushes
    // each image toward its outer side: right for the right button, left for the left one.
    void SetUp() override
    {
        window->setRootViewController(UINavigationController::initWithRootViewController(root));
        window->makeKeyAndVisible();
        root->setTitle("凌渡WiFi");
        auto bar = root->tNavigationBar();
        auto owner = std::make_shared<int>();
        bar->setRightButtonTitle(std::nullopt, owner, [](UIControl&) {});
        bar->rightButton()->setImage(BundleExtension::bundleImageNamed("wifi_icon_nav_map"), UIControlStateNormal);
        bar->rightButton()->setContentEdgeInsets(UIEdgeInsetsMake(0, 30, 0, 0));
        bar->setLeftButtonTitle(std::nullopt, owner, [](UIControl&) {});
        bar->leftButton()->setImage(BundleExtension::bundleImageNamed("nav_icon_about"), UIControlStateNormal);
        bar->leftButton()->setContentEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 30));
        // One second covers the buttons' 0.3 s fade-ins, so the pictures show them fully opaque.
        t.loop().advance(1);
    }

    std::filesystem::path shoot(const char* name)
    {
        UIWindowRenderer renderer(window, 2);
        // Pending layout and animations are run before drawing, so the picture matches the current
        // model.
        t.loop().runUntilIdle();
        renderer.render();
        auto path = shotDir() / name;
        EXPECT_TRUE(renderer.writePNG(path));
        auto bar = rgbAt(renderer, 160, 4);
        // A pixel near the top of the bar must have this fixed colour, which catches blank or
        // wrongly coloured output.
        EXPECT_EQ(bar, (std::array<int, 3>{38, 42, 52})) << name;
        return path;
    }
};

} // namespace

TEST_F(ScreenshotTest, NavigationBars)
{
    shoot("navigation-bar-list.png");
    auto feedback = std::make_shared<LDTViewController>();
    feedback->setTitle("意见反馈");
    root->navigationController()->pushViewController(feedback, false);
    auto owner = std::make_shared<int>();
    feedback->tNavigationBar()->setRightButtonTitle("提交", owner, [](UIControl&) {});
    // The pushed screen's bar and its new button fade in, so time passes before the second shot.
    t.loop().advance(1);
    shoot("navigation-bar-back.png");
}

TEST_F(ScreenshotTest, Indicators)
{
    CustomizedHUD::showHUDAddedTo(root->view(), 2, false)->setLabelText("正在搜索WiFi信号...");
    shoot("indicator-spinner.png");
    // Each indicator is hidden before the next is shown, so each picture holds exactly one
    // indicator.
    CustomizedHUD::hideHUDForView(root->view(), false);
    CustomizedHUD::showHUDAddedTo(root->view(), 1, false)->setLabelText("请连接网络后重试");
    shoot("indicator-warning.png");
    CustomizedHUD::hideHUDForView(root->view(), false);
    CustomizedHUD::showHUDAddedTo(root->view(), 1, false)
        ->setLabelText("此功能需要访问您的定位服务，请到系统设置->隐私->定位服务中开启凌渡WiFi开关。");
    shoot("indicator-two-lines.png");
}

TEST_F(ScreenshotTest, PulledList)
{
    auto list = std::make_shared<List>();
    auto view = root->view();
    // The table starts at the bottom of the custom bar and fills the rest of the view's height.
    const double top = root->navigationBarMaxY();
    auto table = std::make_shared<UITableView>(CGRectMake(0, top, 320, view->bounds().height() - top));
    table->setBackgroundColor(LDTViewController::screenColor());
    list->header = std::make_shared<EGORefreshTableHeaderView>(
        CGRectMake(0, -table->bounds().height(), 320, table->bounds().height()));
    list->header->setBackgroundColor(LDTViewController::screenColor());
    list->header->setDelegate(list);
    table->setDataSource(list);
    table->setDelegate(list);
    table->addSubview(list->header);
    view->addSubview(table);
    // The table was added after the bar, so the bar is brought back to the front. Otherwise the
    // table and its header, which extends above the table's top, would come later in drawing order
    // than the bar.
    view->bringSubviewToFront(root->tNavigationBar());

    table->beginDraggingAt(CGPointMake(160, 200));
    // 40 points is below the 60-point threshold, so the first shot shows the resting state.
    table->dragToTranslation(CGPointMake(0, 40));
    shoot("pull-normal.png");
    table->dragToTranslation(CGPointMake(0, 80));
    // 80 points arms the header, and 0.3 s lets the arrow finish turning before the shot.
    t.loop().advance(0.3);
    shoot("pull-armed.png");
    table->endDragging();
    // After release, 0.6 s lets the band settle at its loading position.
    t.loop().advance(0.6);
    shoot("pull-loading.png");
}
