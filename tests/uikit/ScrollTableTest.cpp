/*
 * Tests UITableView row reuse, scrolling, selection and section layout. A Rows object serves as
 * both data source and delegate: it hands out rows, records every distinct cell it returns, and
 * logs selections and drag callbacks. The fixture wires it in, adds the table to the key window
 * and runs the loop once, so the first rows are laid out before each test body runs.
 */
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITouchDriver.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>

using namespace platform;

namespace {

// Serves 1000 rows of 64 points; cells come from the reuse queue when possible, and distinctCells
// counts every separate cell object ever returned.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    long rows = 1000;
    std::set<UITableViewCell*> distinctCells;
    std::vector<NSIndexPath> selected;
    std::vector<std::string> scrollEvents;

    long numberOfRowsInSection(UITableView&, long) override { return rows; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tv, const NSIndexPath& ip) override
    {
        auto cell = tv.dequeueReusableCellWithIdentifier("Cell");
        if (!cell)
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Cell");
        distinctCells.insert(cell.get());
        cell->textLabel()->setText("row " + std::to_string(ip.row));
        return cell;
    }
    double heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override { return 64; }
    void didSelectRowAtIndexPath(UITableView& tv, const NSIndexPath& ip) override
    {
        selected.push_back(ip);
        // Deselecting at once means no selection remains after a tap.
        tv.deselectRowAtIndexPath(ip, true);
    }
    void scrollViewWillBeginDragging(UIScrollView&) override { scrollEvents.push_back("begin"); }
    // Logs whether the scroll will keep moving, and the offset truncated to an int.
    void scrollViewDidEndDragging(UIScrollView& sv, bool decelerate) override
    {
        scrollEvents.push_back(std::string("end ") + (decelerate ? "bounce" : "rest") + " " +
                               std::to_string(int(sv.contentOffset().y)));
    }
    void scrollViewDidEndDecelerating(UIScrollView&) override { scrollEvents.push_back("settled"); }
};

class ScrollTableTest : public ::testing::Test {
protected:
    testing_support::TestEnvironment t;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<UITableView> table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 568));
    void SetUp() override
    {
        window->makeKeyAndVisible();
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        t.loop().runUntilIdle();
    }
};

} // namespace

TEST_F(ScrollTableTest, ScrollingALongListReusesCellsNoMoreThanFitPlusOne)
{
    // 568 / 64 rows fit in part or whole: 9; plus one while a row straddles each edge.
    EXPECT_EQ(table->visibleCells().size(), 9u);
    EXPECT_EQ(table->contentSize().height, 64000);
    // 300 × 37 − 100 × 53 = 5800; rows 90 through 99 cover 5800..6368 with both end rows cut,
    // giving 10 cells.
    for (int i = 0; i < 300; ++i)
        table->scrollByWheel(0, 37);
    for (int i = 0; i < 100; ++i)
        table->scrollByWheel(0, -53);
    EXPECT_LE(rows->distinctCells.size(), 10u);
    EXPECT_LE(table->visibleCells().size(), 10u);
    // Every visible cell shows its own row.
    for (auto& ip : table->indexPathsForVisibleRows())
        EXPECT_EQ(table->cellForRowAtIndexPath(ip)->textLabel()->text(), "row " + std::to_string(ip.row));
    // An oversized scroll is clamped to content height minus table height, 63432.
    table->scrollByWheel(0, 1e9);
    EXPECT_EQ(table->contentOffset().y, 64000 - 568);
    // After clamping, the last row (999) has a cell.
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 999}));
}

TEST_F(ScrollTableTest, TappingARowSelectsItButADragDoesNot)
{
    // 640 / 64 puts row 10 at the top; row 12 spans content 768..832, so it shows at 128..192.
    table->scrollByWheel(0, 640); // row 10 at the top
    auto cell = table->cellForRowAtIndexPath({0, 12});
    ASSERT_TRUE(cell);
    UITouchDriver::tap(*cell);
    ASSERT_EQ(rows->selected.size(), 1u);
    EXPECT_EQ(rows->selected[0], (NSIndexPath{0, 12}));
    // Empty because the delegate deselected the row straight away.
    EXPECT_FALSE(table->indexPathForSelectedRow());
    UITouchDriver::dragFromCenter(*table, 0, -100);
    EXPECT_EQ(rows->selected.size(), 1u);
    t.loop().advance(0.5);
    // Moving the finger up 100 points adds 100 to the offset: 640 + 100.
    EXPECT_EQ(table->contentOffset().y, 740);
}

TEST_F(ScrollTableTest, PullingPastTheTopSpringsBackWithinTheInsets)
{
    // The trailing false leaves the finger down, as the isDragging check shows.
    UITouchDriver::dragFromCenter(*table, 0, 61, 4, false);
    EXPECT_TRUE(table->isDragging());
    // The offset follows the finger one for one past the top: 61 down gives −61.
    EXPECT_EQ(table->contentOffset().y, -61);
    // moveTo positions are measured from where the drag began: 30 gives −30.
    UITouchDriver::moveTo(*table, 0, 30);
    EXPECT_EQ(table->contentOffset().y, -30);
    UITouchDriver::moveTo(*table, 0, 61);
    UITouchDriver::release(*table);
    EXPECT_FALSE(table->isDragging());
    // The offset is final at once; the delegate hears the end after the animation.
    EXPECT_EQ(table->contentOffset().y, 0);
    // Lifting reports decelerate true and the offset at the moment of lifting, −61, before
    // springing back.
    EXPECT_EQ(rows->scrollEvents, (std::vector<std::string>{"begin", "end bounce -61"}));
    t.loop().advance(0.3);
    EXPECT_EQ(rows->scrollEvents.back(), "settled");

    // An inset set while the finger lifts is where the content comes to rest.
    struct Holder : Rows {
        // Inherits Rows, so only the drag callback changes; the top inset becomes 55 while the
        // finger lifts.
        void scrollViewDidEndDragging(UIScrollView& sv, bool) override
        {
            auto i = sv.contentInset();
            i.top = 55;
            sv.setContentInset(i);
        }
    };
    auto holder = std::make_shared<Holder>();
    table->setDelegate(holder);
    UITouchDriver::dragFromCenter(*table, 0, 70);
    EXPECT_EQ(table->contentOffset().y, -55);
}

TEST_F(ScrollTableTest, SectionsHeadersAndTheTableHeaderStack)
{
    struct Sections : Rows {
        long numberOfSectionsInTableView(UITableView&) override { return 3; }
        // Sections hold 1, 2 and 3 rows, six in all.
        long numberOfRowsInSection(UITableView&, long s) override { return s + 1; }
        double heightForHeaderInSection(UITableView&, long) override { return 50; }
        std::shared_ptr<UIView> viewForHeaderInSection(UITableView&, long s) override
        {
            auto v = std::make_shared<UIView>();
            v->setTag(100 + s);
            return v;
        }
    };
    auto sections = std::make_shared<Sections>();
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, 320, 120));
    table->setTableHeaderView(header);
    table->setDataSource(sections);
    table->setDelegate(sections);
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->rectForHeaderInSection(0), CGRectMake(0, 120, 320, 50));
    // Table header 120 + section 0 header 50 + its one row 64 + section 1 header 50 = 284.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), CGRectMake(0, 120 + 50 + 64 + 50, 320, 64));
    // 120 + 150 + 384 = 654.
    EXPECT_EQ(table->contentSize().height, 120 + 3 * 50 + 6 * 64);
    // The header of section 2 carries tag 102 and is placed inside the table.
    EXPECT_TRUE(table->viewWithTag(102));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 120 + 50 + 10}), (NSIndexPath{0, 0}));
    // y 130 falls in section 0's header (120..170), so no row is found.
    EXPECT_FALSE(table->indexPathForRowAtPoint({10, 130}));
}
