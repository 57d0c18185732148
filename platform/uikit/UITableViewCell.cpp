/*
 * Builds and lays out one table row. The constructor puts a hidden highlight view beneath a
 * content view. The text label, detail label and image view are created inside the content view
 * the first time they are asked for. Every setter only records state and asks for layout or
 * redraw. layoutSubviews then sizes the content view, leaving room for the accessory and the
 * separator line, shows or hides the highlight, and places the image and labels according to the
 * style. drawRect paints the separator and the accessory mark in the area the content view leaves
 * free.
 */
#include "platform/uikit/UITableViewCell.h"

#include "platform/graphics/Canvas.h"

#include <cmath>

namespace platform {

namespace {
// Strip kept free at the right edge for the accessory mark; drawRect centres the mark 20 points in
// from the edge, so the mark falls inside this strip.
const double kAccessoryWidth = 33;
}

// The cell starts at 320 by 44 points, and the content view takes those bounds until the first
// layout resizes it.
UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 44))
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::whiteColor());
    m_highlightView = std::make_shared<UIView>();
    m_highlightView->setBackgroundColor(Color::colorWithWhite(217 / 255.0));
    m_highlightView->setHidden(true);
    // The highlight is added before the content view, so it sits beneath it and shows through
    // wherever the content has no background of its own.
    addSubview(m_highlightView);
    m_contentView = std::make_shared<UIView>(bounds());
    addSubview(m_contentView);
}

std::shared_ptr<UILabel> UITableViewCell::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = std::make_shared<UILabel>();
        // Subtitle rows use a smaller title so that two lines fit in the row.
        m_textLabel->setFont(Font::systemFontOfSize(m_style == UITableViewCellStyle::Subtitle ? 17 : 18));
        m_contentView->addSubview(m_textLabel);
        // The new label has no frame until the next layout places it.
        setNeedsLayout();
    }
    return m_textLabel;
}

std::shared_ptr<UILabel> UITableViewCell::detailTextLabel()
{
    if (!m_detailTextLabel) {
        m_detailTextLabel = std::make_shared<UILabel>();
        m_detailTextLabel->setFont(Font::systemFontOfSize(m_style == UITableViewCellStyle::Subtitle ? 12 : 17));
        m_detailTextLabel->setTextColor(Color::colorWithWhite(0.56));
        m_contentView->addSubview(m_detailTextLabel);
        setNeedsLayout();
    }
    return m_detailTextLabel;
}

std::shared_ptr<UIImageView> UITableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = std::make_shared<UIImageView>();
        m_contentView->addSubview(m_imageView);
        setNeedsLayout();
    }
    return m_imageView;
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType a)
{
    m_accessory = a;
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    setNeedsLayout();
}

void UITableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    setNeedsLayout();
}

void UITableViewCell::setSeparator(std::optional<double> leftInset, const Color& color)
{
    // Two empty insets compare equal, so repeating the same settings costs no layout or redraw.
    if (leftInset == m_separatorInset && color == m_separatorColor)
        return;
    m_separatorInset = leftInset;
    m_separatorColor = color;
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableViewCell::layoutSubviews()
{
    CGRect b = bounds();
    // Example: a 320 by 44 cell with a disclosure indicator and a separator gets a content view of
    // 287 by 43.5.
    double right = m_accessory == UITableViewCellAccessoryType::None ? 0 : kAccessoryWidth;
    double line = m_separatorInset ? 0.5 : 0;
    m_contentView->setFrame(CGRectMake(0, 0, b.width() - right, b.height() - line));
    // A selection style of None keeps the highlight hidden even while the row is selected or
    // pressed.
    bool showHighlight = (m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyle::None;
    m_highlightView->setHidden(!showHighlight);
    m_highlightView->setFrame(CGRectMake(0, 0, b.width(), b.height() - line));
    // The content view lets the highlight show through while pressed.
    CGRect c = m_contentView->bounds();
    double x = 15;
    if (m_imageView && m_imageView->image()) {
        CGSize s = m_imageView->bounds().size;
        // An image view with no size of its own takes the image's natural size.
        if (s.width <= 0 || s.height <= 0)
            s = m_imageView->image()->size();
        m_imageView->setFrame(CGRectMake(15, std::floor((c.height() - s.height) / 2), s.width, s.height));
        // Example: a 40-point-wide image pushes the labels to x = 70.
        x = 15 + s.width + 15;
    }
    // Clamped at zero so that a very narrow cell never gets a negative label width.
    double width = std::max(0.0, c.width() - x - 15);
    if (m_textLabel) {
        // The title and detail are stacked around the vertical centre only when there is detail
        // text. Example: with a content height of 43.5, the title sits at y 0 with height 21 and
        // the detail at y 22 with height 16.
        if (m_style == UITableViewCellStyle::Subtitle && m_detailTextLabel && !m_detailTextLabel->text().empty()) {
            m_textLabel->setFrame(CGRectMake(x, std::floor(c.height() / 2 - 21), width, 21));
            m_detailTextLabel->setFrame(CGRectMake(x, std::floor(c.height() / 2 + 1), width, 16));
        } else {
            m_textLabel->setFrame(CGRectMake(x, 0, width, c.height()));
        }
    }
    // Value1 gives the detail the same full frame as the title but right-aligned, so the two read
    // at opposite ends of the row.
    if (m_detailTextLabel && m_style == UITableViewCellStyle::Value1) {
        m_detailTextLabel->setTextAlignment(NSTextAlignment::Right);
        m_detailTextLabel->setFrame(CGRectMake(x, 0, width, c.height()));
    }
}

void UITableViewCell::drawRect(Canvas& canvas, const CGRect&)
{
    CGRect b = bounds();
    // The separator fills the half-point strip that layout leaves below the content view, from the
    // inset to the right edge.
    if (m_separatorInset)
        canvas.fillRect(CGRectMake(*m_separatorInset, b.height() - 0.5, b.width() - *m_separatorInset, 0.5),
                        m_separatorColor);
    // Other accessory types draw nothing here.
    if (m_accessory == UITableViewCellAccessoryType::DisclosureIndicator) {
        // A right-pointing chevron built from two strokes meeting 2.5 points right of the centre
        // point.
        double cx = b.width() - 20, cy = b.height() / 2;
        Color gray = Color::colorWithRed(199 / 255.0, 199 / 255.0, 204 / 255.0);
        canvas.strokeLine({cx - 4, cy - 6.5}, {cx + 2.5, cy}, gray, 2);
        canvas.strokeLine({cx + 2.5, cy}, {cx - 4, cy + 6.5}, gray, 2);
    } else if (m_accessory == UITableViewCellAccessoryType::Checkmark) {
        double cx = b.width() - 20, cy = b.height() / 2;
        Color blue = Color::colorWithRed(0, 122 / 255.0, 1);
        canvas.strokeLine({cx - 7, cy}, {cx - 2, cy + 5}, blue, 2);
        canvas.strokeLine({cx - 2, cy + 5}, {cx + 6, cy - 6}, blue, 2);
    }
}

} // namespace platform
