/*
 * Declares a table view that turns data-source answers into per-section row offsets, builds cells
 * only for rows inside the visible bounds, and recycles the others by reuse identifier. A data
 * source supplies counts, cells and header titles; a delegate supplies heights, header views and
 * selection notices, and also receives the scroll callbacks. Setters that change the geometry only
 * mark the table for reload, and the next layout pass or scroll recomputes the offsets before
 * placing cells. Touches on rows turn into highlighting, selection and the delegate's
 * didSelectRowAtIndexPath call.
 */
#pragma once
// A scrolling list of sections and rows. Only the rows in view have cells: a row that
// scrolls out hands its cell to the reuse pool of its identifier, and the data source
// gets it back through dequeueReusableCellWithIdentifier, so a long list never holds
// more cells than fit on screen plus one.
//
// The data-source and delegate roles share the first part of their selectors
// ("tableView:..."); their members are therefore named by the second part:
// tableView:numberOfRowsInSection: is numberOfRowsInSection(tableView, section).
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITableViewCell.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class UITableView;

enum class UITableViewStyle { Plain = 0, Grouped = 1 };
enum class UITableViewCellSeparatorStyle { None = 0, SingleLine = 1 };
enum class UITableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };

// A height answer meaning "the table's own default".
inline constexpr double UITableViewAutomaticDimension = -1;

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    // One section unless overridden.
    virtual long numberOfSectionsInTableView(UITableView& tableView) { return 1; }
    // A negative count is treated as zero.
    virtual long numberOfRowsInSection(UITableView& tableView, long section) = 0;
    // Returning null makes the table use a default cell with no reuse identifier.
    virtual std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView,
                                                                   const NSIndexPath& indexPath) = 0;
    // A title gives the section a header of sectionHeaderHeight with a bold label, unless the
    // delegate answers a non-negative header height.
    virtual std::optional<std::string> titleForHeaderInSection(UITableView& tableView, long section)
    {
        return std::nullopt;
    }
};

class UITableViewDelegate : public UIScrollViewDelegate {
public:
    // Defaults to the table's rowHeight; a negative answer falls back to rowHeight too.
    virtual double heightForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath);
    // A negative answer lets a title decide: sectionHeaderHeight with a title, otherwise 10 for
    // grouped and 0 for plain.
    virtual double heightForHeaderInSection(UITableView& tableView, long section)
    {
        return UITableViewAutomaticDimension;
    }
    // A negative answer gives sectionFooterHeight, which is 10 for grouped tables and 0 for plain
    // ones unless set.
    virtual double heightForFooterInSection(UITableView& tableView, long section)
    {
        return UITableViewAutomaticDimension;
    }
    // A non-null view replaces the title-based header; it is asked for again each time the header
    // comes into view.
    virtual std::shared_ptr<UIView> viewForHeaderInSection(UITableView& tableView, long section) { return nullptr; }
    virtual std::shared_ptr<UIView> viewForFooterInSection(UITableView& tableView, long section) { return nullptr; }
    virtual void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) { }
    virtual void didDeselectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) { }
};

class UITableView : public UIScrollView {
public:
    explicit UITableView(CGRect frame = {}, UITableViewStyle style = UITableViewStyle::Plain);

    UITableViewStyle style() const { return m_style; }
    std::shared_ptr<UITableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    // Held weakly, so the owner must keep the data source alive.
    void setDataSource(std::weak_ptr<UITableViewDataSource> d)
    {
        m_dataSource = std::move(d);
        setNeedsReload();
    }
    std::shared_ptr<UITableViewDelegate> tableDelegate() const { return m_tableDelegate.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<UITableViewDelegate> d);

    double rowHeight() const { return m_rowHeight; }
    // Takes effect at the next layout or scroll, as with the other height setters.
    void setRowHeight(double h)
    {
        m_rowHeight = h;
        setNeedsReload();
    }
    double sectionHeaderHeight() const { return m_headerHeight; }
    void setSectionHeaderHeight(double h)
    {
        m_headerHeight = h;
        setNeedsReload();
    }
    double sectionFooterHeight() const { return m_footerHeight; }
    void setSectionFooterHeight(double h)
    {
        m_footerHeight = h;
        setNeedsReload();
    }
    UITableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle s);
    Color separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const Color& c);
    bool allowsSelection() const { return m_allowsSelection; }
    // Checked at touch-down only; an existing selection is kept.
    void setAllowsSelection(bool a) { m_allowsSelection = a; }

    std::shared_ptr<UIView> tableHeaderView() const { return m_headerView; }
    void setTableHeaderView(std::shared_ptr<UIView> v);
    std::shared_ptr<UIView> tableFooterView() const { return m_footerView; }
    void setTableFooterView(std::shared_ptr<UIView> v);
    std::shared_ptr<UIView> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<UIView> v);

    // Asks the data source again; the visible rows are rebuilt at once.
    void reloadData();
    // Null when no cell with this identifier is waiting; a returned cell has had prepareForReuse
    // called.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    long numberOfSections() const;
    // Answers from the last computed geometry, without asking the data source.
    long numberOfRowsInSection(long section) const;
    // Null for rows without a visible cell.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath) const;
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleRows() const;
    // Null for points over headers, footers or no section.
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint p) const;
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell& cell) const;
    // An empty rectangle for index paths out of range.
    CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath) const;
    CGRect rectForHeaderInSection(long section) const;

    // Kept while rows scroll out of view; reloadData clears it.
    std::optional<NSIndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRowAtIndexPath(const NSIndexPath& indexPath, bool animated, UITableViewScrollPosition position);
    void deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated);
    void scrollToRowAtIndexPath(const NSIndexPath& indexPath, UITableViewScrollPosition position, bool animated);

    // How many cells the data source has been given to fill in total (created or reused).
    std::size_t cellsCreated() const { return m_cellsCreated; }

    void layoutSubviews() override;
    void touchesBegan(const UITouch& touch) override;
    void touchesEnded(const UITouch& touch) override;
    void touchesCancelled(const UITouch& touch) override;
    std::string className() const override { return "UITableView"; }

protected:
    void didScroll() override;

private:
    // Offsets of one section: for a 22-point header at y 0 and two 44-point rows, headerY is 0 and
    // rowY is {22, 66, 110}; the footer starts at rowY.back().
    struct Section {
        double headerY = 0, headerH = 0, footerH = 0;
        std::vector<double> rowY; // top of each row, and one past the last
    };
    void setNeedsReload();
    void computeGeometry();
    void layoutVisible();
    void enqueue(const std::shared_ptr<UITableViewCell>& cell);
    std::shared_ptr<UIView> makeHeader(long section);

    UITableViewStyle m_style;
    std::weak_ptr<UITableViewDataSource> m_dataSource;
    std::weak_ptr<UITableViewDelegate> m_tableDelegate;
    double m_rowHeight = 44;
    double m_headerHeight = 22;
    double m_footerHeight = 0;
    UITableViewCellSeparatorStyle m_separatorStyle = UITableViewCellSeparatorStyle::SingleLine;
    Color m_separatorColor = Color::colorWithRed(200 / 255.0, 199 / 255.0, 204 / 255.0);
    bool m_allowsSelection = true;
    std::shared_ptr<UIView> m_headerView, m_footerView, m_backgroundView;
    // Starts true, so the first layout computes the geometry.
    bool m_needsReload = true;
    std::vector<Section> m_sections;
    // Ordered by index path, so visibleCells and indexPathsForVisibleRows come out in row order.
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> m_visible;
    std::map<long, std::shared_ptr<UIView>> m_visibleHeaders;
    // One stack of idle cells per reuse identifier.
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> m_reusePool;
    // May name a row that has no visible cell.
    std::optional<NSIndexPath> m_selected;
    // The row under the current touch, if selection was allowed when it began.
    std::optional<NSIndexPath> m_pressed;
    std::size_t m_cellsCreated = 0;
    // Set while layoutVisible runs, so a nested call returns at once.
    bool m_inLayout = false;
};

} // namespace platform
