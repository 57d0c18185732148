/*
 * Lays out the table in two steps. computeGeometry asks the data source and the delegate for
 * counts and heights, stores each section's header top and row tops, and sets the content size.
 * layoutVisible compares those offsets with the current bounds, returns off-screen cells to the
 * reuse pool and fetches cells for newly visible rows. layoutSubviews and didScroll run both
 * steps, recomputing the geometry first whenever a setter has marked the table for reload.
 * Selection and the pressed row are kept as index paths, so they survive cell recycling.
 */
#include "platform/uikit/UITableView.h"

#include <algorithm>
#include <cmath>

namespace platform {

double UITableViewDelegate::heightForRowAtIndexPath(UITableView& tableView, const NSIndexPath&)
{
    return tableView.rowHeight();
}

UITableView::UITableView(CGRect frame, UITableViewStyle style)
    : UIScrollView(frame)
    , m_style(style)
{
    // A short list can still be pulled vertically.
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == UITableViewStyle::Grouped ? Color::colorWithRed(239 / 255.0, 239 / 255.0, 244 / 255.0)
                                                          : Color::whiteColor());
    // Grouped sections get a 10-point footer unless the delegate or setter says otherwise.
    if (style == UITableViewStyle::Grouped)
        m_footerHeight = 10;
}

void UITableView::setDelegate(std::weak_ptr<UITableViewDelegate> d)
{
    m_tableDelegate = d;
    // The same object becomes the scroll delegate; if it has already expired, the scroll delegate
    // is cleared too.
    UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(d.lock()));
    setNeedsReload();
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle s)
{
    m_separatorStyle = s;
    setNeedsReload();
}
void UITableView::setSeparatorColor(const Color& c)
{
    m_separatorColor = c;
    setNeedsReload();
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> v)
{
    // The previous header is detached before it is replaced.
    if (m_headerView)
        m_headerView->removeFromSuperview();
    m_headerView = std::move(v);
    if (m_headerView)
        addSubview(m_headerView);
    setNeedsReload();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> v)
{
    if (m_footerView)
        m_footerView->removeFromSuperview();
    m_footerView = std::move(v);
    if (m_footerView)
        addSubview(m_footerView);
    setNeedsReload();
}

void UITableView::setBackgroundView(std::shared_ptr<UIView> v)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(v);
    // Index 0 keeps the background behind every cell and header.
    if (m_backgroundView)
        insertSubview(m_backgroundView, 0);
    // A background change needs only a layout pass, not new geometry.
    setNeedsLayout();
}

void UITableView::setNeedsReload()
{
    // Deferred: the next layoutSubviews or scroll recomputes the geometry.
    m_needsReload = true;
    setNeedsLayout();
}

void UITableView::reloadData()
{
    // Every visible cell goes to the pool first, so the data source can dequeue them while
    // layoutVisible refills the rows.
    for (auto& [ip, cell] : m_visible)
        enqueue(cell);
    m_visible.clear();
    for (auto& [s, h] : m_visibleHeaders)
        h->removeFromSuperview();
    m_visibleHeaders.clear();
    // Selection and press are dropped because the same index paths may now name different rows.
    m_selected.reset();
    m_pressed.reset();
    m_needsReload = true;
    // Unlike setNeedsReload, the geometry is recomputed and cells placed immediately.
    computeGeometry();
    layoutVisible();
}

void UITableView::enqueue(const std::shared_ptr<UITableViewCell>& cell)
{
    // Selection and highlight are cleared here; a cell without a reuse identifier is removed and
    // not kept by the table.
    cell->removeFromSuperview();
    cell->setSelected(false);
    cell->setHighlighted(false);
    if (cell->reuseIdentifier())
        m_reusePool[*cell->reuseIdentifier()].push_back(cell);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto it = m_reusePool.find(identifier);
    // Null when the identifier has no pool or the pool is empty, so the data source must then
    // create a cell.
    if (it == m_reusePool.end() || it->second.empty())
        return nullptr;
    // Last in, first out.
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

long UITableView::numberOfSections() const { return long(m_sections.size()); }

long UITableView::numberOfRowsInSection(long section) const
{
    if (section < 0 || section >= long(m_sections.size()))
        return 0;
    // rowY holds one extra closing entry, hence minus one.
    return long(m_sections[std::size_t(section)].rowY.size()) - 1;
}

void UITableView::computeGeometry()
{
    // The flag is cleared first, and everything below is rebuilt from the current answers.
    m_needsReload = false;
    m_sections.clear();
    auto ds = dataSource();
    auto del = tableDelegate();
    double y = m_headerView ? m_headerView->frame().height() : 0;
    if (m_headerView)
        m_headerView->setFrame(CGRectMake(0, 0, bounds().width(), m_headerView->frame().height()));
    // Without a data source there are no sections, and the content is only the table header and
    // footer views.
    long sections = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
    for (long s = 0; s < sections; ++s) {
        Section sec;
        sec.headerY = y;
        double hh = del ? del->heightForHeaderInSection(*this, s) : UITableViewAutomaticDimension;
        if (hh < 0) {
            // ds is non-null here, because sections is zero without it.
            bool hasHeader = ds->titleForHeaderInSection(*this, s).has_value();
            // Automatic height: a title gives sectionHeaderHeight (22 by default); without a
            // title, grouped sections get 10 and plain ones 0.
            hh = hasHeader ? m_headerHeight : (m_style == UITableViewStyle::Grouped ? 10 : 0);
        }
        sec.headerH = hh;
        y += hh;
        // A negative row count counts as zero.
        long rows = std::max(0L, ds->numberOfRowsInSection(*this, s));
        sec.rowY.reserve(std::size_t(rows) + 1);
        for (long r = 0; r < rows; ++r) {
            sec.rowY.push_back(y);
            double h = del ? del->heightForRowAtIndexPath(*this, {s, r}) : m_rowHeight;
            // A negative height, such as UITableViewAutomaticDimension, falls back to rowHeight.
            y += h < 0 ? m_rowHeight : h;
        }
        // The closing entry is the bottom of the last row and the top of the footer.
        sec.rowY.push_back(y);
        double fh = del ? del->heightForFooterInSection(*this, s) : UITableViewAutomaticDimension;
        if (fh < 0)
            fh = m_footerHeight;
        sec.footerH = fh;
        y += fh;
        m_sections.push_back(std::move(sec));
    }
    if (m_footerView) {
        // The table footer view follows the last section's footer.
        m_footerView->setFrame(CGRectMake(0, y, bounds().width(), m_footerView->frame().height()));
        y += m_footerView->frame().height();
    }
    // The content width equals the bounds width.
    setContentSize({bounds().width(), y});
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& ip) const
{
    if (ip.section < 0 || ip.section >= long(m_sections.size()))
        return {};
    auto& sec = m_sections[std::size_t(ip.section)];
    // The row must have both a top and a following entry: with rowY of size 3, only rows 0 and 1
    // are valid.
    if (ip.row < 0 || ip.row + 1 >= long(sec.rowY.size()))
        return {};
    double y0 = sec.rowY[std::size_t(ip.row)], y1 = sec.rowY[std::size_t(ip.row) + 1];
    return CGRectMake(0, y0, bounds().width(), y1 - y0);
}

CGRect UITableView::rectForHeaderInSection(long section) const
{
    if (section < 0 || section >= long(m_sections.size()))
        return {};
    auto& sec = m_sections[std::size_t(section)];
    // The header rectangle may have zero height, when the section has no header.
    return CGRectMake(0, sec.headerY, bounds().width(), sec.headerH);
}

std::shared_ptr<UIView> UITableView::makeHeader(long section)
{
    auto del = tableDelegate();
    // A delegate view takes precedence; otherwise a title-based header is built anew on each call.
    if (del)
        if (auto v = del->viewForHeaderInSection(*this, section))
            return v;
    auto ds = dataSource();
    auto title = ds ? ds->titleForHeaderInSection(*this, section) : std::nullopt;
    if (!title)
        return nullptr;
    auto header = std::make_shared<UIView>();
    // Plain headers get a light backdrop; grouped headers are transparent.
    header->setBackgroundColor(m_style == UITableViewStyle::Plain ? Color::colorWithWhite(0.97) : Color::clearColor());
    // 15 points of inset on each side, as tall as a standard section header.
    auto label = std::make_shared<UILabel>(CGRectMake(15, 0, bounds().width() - 30, m_headerHeight));
    label->setText(*title);
    label->setFont(Font::boldSystemFontOfSize(14));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    header->addSubview(label);
    return header;
}

void UITableView::layoutVisible()
{
    // Prevents a nested pass while this one is adding and framing subviews.
    if (m_inLayout)
        return;
    m_inLayout = true;
    CGRect visible = bounds();
    double top = visible.minY(), bottom = visible.maxY();
    // Cells that left the view go back to the pool first, so that new rows reuse them.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        CGRect r = rectForRowAtIndexPath(it->first);
        // An empty rectangle means the row no longer exists after new geometry; a row that only
        // touches an edge counts as outside.
        if (r.isEmpty() || r.maxY() <= top || r.minY() >= bottom) {
            enqueue(it->second);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_visibleHeaders.begin(); it != m_visibleHeaders.end();) {
        CGRect r = rectForHeaderInSection(it->first);
        if (r.isEmpty() || r.maxY() <= top || r.minY() >= bottom) {
            it->second->removeFromSuperview();
            it = m_visibleHeaders.erase(it);
        } else {
            ++it;
        }
    }
    auto ds = dataSource();
    bool lines = m_separatorStyle == UITableViewCellSeparatorStyle::SingleLine;
    for (long s = 0; ds && s < long(m_sections.size()); ++s) {
        auto& sec = m_sections[std::size_t(s)];
        // Sections are stored in vertical order, so none after this one can be visible.
        if (sec.headerY >= bottom)
            break;
        // The whole section, footer included, lies above the view.
        if (sec.rowY.back() + sec.footerH <= top)
            continue;
        CGRect hr = rectForHeaderInSection(s);
        // A header is built only if it has height, is in view and is not already shown; makeHeader
        // may return null when there is no title.
        if (hr.height() > 0 && hr.maxY() > top && hr.minY() < bottom && !m_visibleHeaders.count(s)) {
            if (auto h = makeHeader(s)) {
                h->setFrame(hr);
                addSubview(h);
                m_visibleHeaders[s] = h;
            }
        }
        // First row that reaches into view.
        auto first = std::upper_bound(sec.rowY.begin(), sec.rowY.end() - 1, top);
        // The last row whose top is at or above `top`. With rowY {22,66,110,154} and top 80,
        // upper_bound finds 110 at index 2, giving row 1 (66 to 110); a top above the first row
        // gives 0.
        long r = std::max(0L, long(first - sec.rowY.begin()) - 1);
        long rows = long(sec.rowY.size()) - 1;
        // Stops at the first row starting at or below the bottom edge.
        for (; r < rows && sec.rowY[std::size_t(r)] < bottom; ++r) {
            NSIndexPath ip{s, r};
            CGRect rr = rectForRowAtIndexPath(ip);
            // A row ending exactly at the top edge is not visible.
            if (rr.maxY() <= top)
                continue;
            auto found = m_visible.find(ip);
            std::shared_ptr<UITableViewCell> cell;
            if (found != m_visible.end()) {
                cell = found->second;
            } else {
                // The data source is asked only for rows that have no cell yet.
                cell = ds->cellForRowAtIndexPath(*this, ip);
                // The fallback cell has no reuse identifier, so it never enters the pool.
                if (!cell)
                    cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, std::nullopt);
                ++m_cellsCreated;
                // Cells stay together at the bottom, below headers and anything the owner added.
                std::size_t below = (m_backgroundView ? 1 : 0) + m_visible.size();
                m_visible[ip] = cell;
                // Restores the selected look, because enqueue cleared it when the cell was
                // recycled.
                cell->setSelected(m_selected == ip);
                insertSubview(cell, below);
            }
            // Reapplied to every visible cell on each pass, so style and colour changes reach
            // existing cells; the line is inset 15 points.
            cell->setSeparator(lines ? std::optional<double>(15) : std::nullopt, m_separatorColor);
            // The frame is reapplied in case the geometry changed since the cell was placed.
            cell->setFrame(rr);
        }
    }
    if (m_backgroundView)
        m_backgroundView->setFrame(bounds());
    // Headers and the table's own header stay above the rows.
    for (auto& [s, h] : m_visibleHeaders)
        bringSubviewToFront(h);
    m_inLayout = false;
}

void UITableView::layoutSubviews()
{
    // A pending reload drops all cells and headers before recomputing, but keeps the selection,
    // unlike reloadData.
    if (m_needsReload) {
        for (auto& [ip, cell] : m_visible)
            enqueue(cell);
        m_visible.clear();
        for (auto& [s, h] : m_visibleHeaders)
            h->removeFromSuperview();
        m_visibleHeaders.clear();
        computeGeometry();
    }
    layoutVisible();
}

void UITableView::didScroll()
{
    // New geometry without discarding cells; layoutVisible then drops cells whose rows have moved
    // out of view or no longer exist.
    if (m_needsReload)
        computeGeometry();
    layoutVisible();
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& ip) const
{
    auto it = m_visible.find(ip);
    return it == m_visible.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const
{
    std::vector<std::shared_ptr<UITableViewCell>> out;
    for (auto& [ip, c] : m_visible)
        out.push_back(c);
    return out;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const
{
    std::vector<NSIndexPath> out;
    for (auto& [ip, c] : m_visible)
        out.push_back(ip);
    return out;
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint p) const
{
    for (long s = 0; s < long(m_sections.size()); ++s) {
        auto& sec = m_sections[std::size_t(s)];
        // Points in headers, footers or outside every section match no row.
        if (p.y < sec.rowY.front() || p.y >= sec.rowY.back())
            continue;
        auto it = std::upper_bound(sec.rowY.begin(), sec.rowY.end(), p.y);
        // The row whose top is the last at or above y: with rowY {22,66,110} and y = 70,
        // upper_bound finds index 2, giving row 1.
        return NSIndexPath{s, long(it - sec.rowY.begin()) - 1};
    }
    return std::nullopt;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell& cell) const
{
    for (auto& [ip, c] : m_visible)
        if (c.get() == &cell)
            return ip;
    return std::nullopt;
}

void UITableView::selectRowAtIndexPath(const NSIndexPath& ip, bool animated, UITableViewScrollPosition position)
{
    // The old cell loses its selected look only if it is visible; the stored selection is replaced
    // either way.
    if (m_selected && *m_selected != ip)
        if (auto old = cellForRowAtIndexPath(*m_selected))
            old->setSelected(false, animated);
    m_selected = ip;
    // An off-screen row has no cell yet; layoutVisible applies the selected look when it appears.
    if (auto c = cellForRowAtIndexPath(ip))
        c->setSelected(true, animated);
    if (position != UITableViewScrollPosition::None)
        scrollToRowAtIndexPath(ip, position, animated);
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& ip, bool animated)
{
    if (auto c = cellForRowAtIndexPath(ip))
        c->setSelected(false, animated);
    if (m_selected == ip)
        m_selected.reset();
}

void UITableView::scrollToRowAtIndexPath(const NSIndexPath& ip, UITableViewScrollPosition position, bool animated)
{
    CGRect r = rectForRowAtIndexPath(ip);
    if (r.isEmpty())
        return;
    double h = bounds().height();
    double y = r.minY();
    // Top uses the row's top. Middle centres the row: a row from 440 to 484 in a view 400 high
    // gives 462 - 200 = 262. Bottom aligns the row's bottom with the view's bottom.
    if (position == UITableViewScrollPosition::Middle)
        y = r.midY() - h / 2;
    if (position == UITableViewScrollPosition::Bottom)
        y = r.maxY() - h;
    // Clamped, so a row near either end never scrolls past the content edges.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

void UITableView::touchesBegan(const UITouch& touch)
{
    // Each touch starts clean; with selection off, no row is pressed.
    m_pressed.reset();
    if (!m_allowsSelection)
        return;
    // Table coordinates already include the scroll offset, matching the stored row offsets.
    auto ip = indexPathForRowAtPoint(touch.locationInView(this));
    if (!ip)
        return;
    m_pressed = ip;
    if (auto c = cellForRowAtIndexPath(*ip))
        c->setHighlighted(true);
}

void UITableView::touchesEnded(const UITouch& touch)
{
    // Copied and reset first, so every early return leaves no pressed row.
    auto pressed = m_pressed;
    m_pressed.reset();
    if (!pressed)
        return;
    if (auto c = cellForRowAtIndexPath(*pressed))
        c->setHighlighted(false);
    auto ip = indexPathForRowAtPoint(touch.locationInView(this));
    // A release over another row, or over no row, only removes the highlight.
    if (ip != pressed)
        return;
    // Selection is recorded without scrolling before the delegate is told.
    selectRowAtIndexPath(*ip, false, UITableViewScrollPosition::None);
    if (auto d = tableDelegate())
        d->didSelectRowAtIndexPath(*this, *ip);
}

void UITableView::touchesCancelled(const UITouch&)
{
    // A cancelled touch only removes the highlight; the selection is untouched.
    if (m_pressed)
        if (auto c = cellForRowAtIndexPath(*m_pressed))
            c->setHighlighted(false);
    m_pressed.reset();
}

} // namespace platform
