/*
 * Exercises the pull-to-refresh header placed above a 30-row table at (0, 64), 320 by 504.
 * ListOwner is the table's data source and delegate. It forwards scroll and end-of-drag events to
 * the header, which is the only way the header learns of a pull, and it counts refresh triggers.
 * Tests drag with pull, release with letGo, then read the header's state, status text, arrow
 * angle, and the table's inset and offset.
 */
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITouchDriver.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/TestEnvironment.h"
#include "ui/EGORefreshTableHeaderView.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace platform;

namespace {

// A list screen's part in the pull: forwards scrolling to the header and counts refreshes.
struct ListOwner : UITableViewDataSource, UITableViewDelegate, EGORefreshTableHeaderDelegate {
    std::shared_ptr<EGORefreshTableHeaderView> header;
    int refreshes = 0;
    long numberOfRowsInSection(UITableView&, long) override { return 30; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, const NSIndexPath& path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell)
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Cell");
        cell->textLabel()->setText("WiFi " + std::to_string(path.row));
        return cell;
    }
    // Without these two forwards, the header never sees the table move or the finger lift.
    void scrollViewDidScroll(UIScrollView& s) override { header->egoRefreshScrollViewDidScroll(s); }
    void scrollViewDidEndDragging(UIScrollView& s, bool) override { header->egoRefreshScrollViewDidEndDragging(s); }
    void egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView&) override { ++refreshes; }
};

class RefreshHeaderTest : public ::testing::Test {
protected:
    testing_support::TestEnvironment t;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<UITableView> table = std::make_shared<UITableView>(CGRectMake(0, 64, 320, 504));
    std::shared_ptr<ListOwner> owner = std::make_shared<ListOwner>();

    void SetUp() override
    {
        // The header is as tall as the table and sits just above its content, so a pull reveals
        // only the header's bottom band.
        owner->header = std::make_shared<EGORefreshTableHeaderView>(CGRectMake(0, -504, 320, 504));
        owner->header->setDelegate(owner);
        table->setDataSource(owner);
        table->setDelegate(owner);
        table->addSubview(owner->header);
        window->addSubview(table);
        window->makeKeyAndVisible();
        // Running until idle lets the table lay out before any drag starts.
        t.loop().runUntilIdle();
    }

    EGORefreshTableHeaderView& header() { return *owner->header; }
    std::string text() { return header().statusLabel()->text(); }
    // The arrow's rotation reads about pi while armed and 0 at rest.
    double arrowAngle() { return header().refreshLayer()->transform().rotationAngle(); }

    // Pulls the list down by each distance in turn, without letting go.
    void pull(std::initializer_list<double> distances)
    {
        // Each distance is the total translation from the start point, so {61, 30} moves out past
        // the threshold and then back.
        table->beginDraggingAt(CGPointMake(160, 200));
        for (double d : distances)
            table->dragToTranslation(CGPointMake(0, d));
    }
    void letGo()
    {
        // Half a second lets the inset and offset animations settle before the checks.
        table->endDragging();
        t.loop().advance(0.5);
    }
};

} // namespace

TEST_F(RefreshHeaderTest, StartsNormalWithItsBandAtTheBottom)
{
    EXPECT_EQ(header().state(), EGOOPullRefreshNormal);
    EXPECT_EQ(text(), "下拉刷新");
    // The 18-point arrow's centre is at 476.5 = 504 - 27.5, the middle of the bottom 55-point
    // band. The label starts at 504 - 55 = 449.
    EXPECT_EQ(header().refreshLayer()->frame(), CGRectMake(116, 467.5, 18, 18));
    EXPECT_EQ(header().refreshLayerRound()->frame(), CGRectMake(116, 467.5, 18, 18));
    EXPECT_TRUE(header().refreshLayerRound()->isHidden());
    EXPECT_EQ(header().statusLabel()->frame(), CGRectMake(144, 449, 160, 55));
    EXPECT_EQ(header().refreshLayer()->layer().contents()->name(), "wifi_refresh_down");
}

TEST_F(RefreshHeaderTest, PullShortOfTheThresholdDoesNothing)
{
    // The first pass lets go at 59. The second starts a fresh pull to 60 and is released only
    // after the loop.
    for (double d : {59.0, 60.0}) {
        pull({d});
        EXPECT_EQ(text(), "下拉刷新") << d;
        EXPECT_EQ(header().state(), EGOOPullRefreshNormal);
        if (d == 59) {
            letGo();
            EXPECT_EQ(owner->refreshes, 0);
            EXPECT_EQ(table->contentOffset().y, 0);
            EXPECT_EQ(table->contentInset().top, 0);
        }
    }
    // Letting go at exactly 60 points triggers.
    letGo();
    // The threshold includes 60 on release, although 60 does not yet change the text to the armed
    // message.
    EXPECT_EQ(owner->refreshes, 1);
    EXPECT_EQ(header().state(), EGOOPullRefreshLoading);
}

TEST_F(RefreshHeaderTest, PullPastTheThresholdTriggersOnceAndKeepsTheBandVisible)
{
    // Passing 60 arms the header: the status text changes, the state becomes Pulling, and the
    // arrow turns half a circle.
    pull({30, 61});
    EXPECT_EQ(text(), "松手刷新");
    EXPECT_EQ(header().state(), EGOOPullRefreshPulling);
    EXPECT_NEAR(std::abs(arrowAngle()), std::numbers::pi, 1e-9);
    letGo();
    EXPECT_EQ(owner->refreshes, 1);
    EXPECT_TRUE(header().loading());
    EXPECT_EQ(text(), "加载中...");
    EXPECT_FALSE(header().refreshLayerRound()->isHidden());
    EXPECT_TRUE(header().refreshLayer()->isHidden());
    EXPECT_EQ(header().refreshLayerRound()->layer().contents()->name(), "wifi_refresh");
    EXPECT_TRUE(header().refreshLayerRound()->layer().hasRunningAnimations());
    // An inset of 55 and an offset of -55 keep the loading band in view after the finger lifts.
    EXPECT_EQ(table->contentInset().top, 55);
    EXPECT_EQ(table->contentOffset().y, -55);

    // While loading, another pull changes nothing and triggers nothing.
    pull({40, 90});
    EXPECT_EQ(text(), "加载中...");
    EXPECT_EQ(header().state(), EGOOPullRefreshLoading);
    letGo();
    // While loading, end-of-drag neither re-triggers nor moves the offset.
    EXPECT_EQ(owner->refreshes, 1);
    EXPECT_EQ(table->contentOffset().y, -55);

    // The owner reports the end: back to the top, upright arrow, no spinner.
    header().egoRefreshScrollViewDataSourceDidFinishedLoading(*table);
    t.loop().advance(0.3);
    EXPECT_FALSE(header().loading());
    EXPECT_EQ(table->contentOffset(), CGPointMake(0, 0));
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(text(), "下拉刷新");
    EXPECT_TRUE(header().refreshLayer()->transform().isIdentity());
    EXPECT_FALSE(header().refreshLayer()->isHidden());
    EXPECT_TRUE(header().refreshLayerRound()->isHidden());
    EXPECT_FALSE(header().refreshLayerRound()->layer().hasRunningAnimations());

    // And a new pull works again.
    pull({70});
    letGo();
    EXPECT_EQ(owner->refreshes, 2);
}

TEST_F(RefreshHeaderTest, PullingBackBeforeLettingGoDisarms)
{
    pull({61, 30});
    EXPECT_EQ(text(), "下拉刷新");
    EXPECT_EQ(header().state(), EGOOPullRefreshNormal);
    EXPECT_TRUE(header().refreshLayer()->transform().isIdentity());
    letGo();
    EXPECT_EQ(owner->refreshes, 0);
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(RefreshHeaderTest, ScrollingDownWhileLoadingShrinksTheBand)
{
    pull({61});
    letGo();
    ASSERT_EQ(table->contentInset().top, 55);
    // While loading, the top inset follows the offset, held between 0 and 55: an offset of -20
    // gives 20, and a positive offset gives 0.
    table->setContentOffset(CGPointMake(0, -20));
    EXPECT_EQ(table->contentInset().top, 20);
    table->setContentOffset(CGPointMake(0, 100));
    EXPECT_EQ(table->contentInset().top, 0);
}

TEST_F(RefreshHeaderTest, FingerDragThroughTheWindowTriggers)
{
    // Real touches pass through the window here, instead of the table's drag helpers used in the
    // other tests.
    ASSERT_TRUE(UITouchDriver::drag(*table, CGPointMake(160, 100), 0, 120, 6));
    t.loop().advance(0.5);
    EXPECT_EQ(owner->refreshes, 1);
    EXPECT_EQ(text(), "加载中...");
}
