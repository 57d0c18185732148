/*
 * Keeps a label's text and a TextStyle; each setter here stores its value and asks for a redraw.
 * drawStyle works out the style actually used, with the shrunk font and the line-break mode
 * adjusted for several lines. Measuring, the text rectangle and drawing all go through it, so the
 * measured size matches what is drawn.
 */
#include "platform/uikit/UILabel.h"

#include "platform/graphics/Canvas.h"

#include <cmath>

namespace platform {

UILabel::UILabel(CGRect frame)
    : UIView(frame)
{
    m_style.font = Font::systemFontOfSize(17);
    m_style.numberOfLines = 1;
    m_style.lineBreakMode = NSLineBreakMode::TruncatingTail;
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void UILabel::setText(const std::string& text)
{
    // Unchanged text skips the redraw.
    if (text == m_text)
        return;
    m_text = text;
    setNeedsDisplay();
}
void UILabel::setFont(const Font& font)
{
    m_style.font = font;
    setNeedsDisplay();
}
void UILabel::setTextColor(const Color& c)
{
    m_textColor = c;
    setNeedsDisplay();
}
void UILabel::setTextAlignment(NSTextAlignment a)
{
    m_style.alignment = a;
    setNeedsDisplay();
}
void UILabel::setNumberOfLines(int n)
{
    m_style.numberOfLines = n;
    setNeedsDisplay();
}
void UILabel::setLineBreakMode(NSLineBreakMode m)
{
    m_style.lineBreakMode = m;
    setNeedsDisplay();
}
void UILabel::setAdjustsFontSizeToFitWidth(bool a)
{
    m_adjusts = a;
    setNeedsDisplay();
}
void UILabel::setMinimumScaleFactor(double f)
{
    m_minimumScale = f;
    setNeedsDisplay();
}
void UILabel::setHighlighted(bool h)
{
    m_highlighted = h;
    setNeedsDisplay();
}

Font UILabel::effectiveFont() const
{
    // Shrinking applies only to a single, non-empty line with the option on.
    if (!m_adjusts || m_style.numberOfLines != 1 || m_text.empty())
        return m_style.font;
    // A minimum scale of 0.5 on a 20 pt font sets a 10 pt floor; the floor passed on is never
    // below 1 pt.
    double minimum = m_minimumScale > 0 ? m_style.font.pointSize() * m_minimumScale : 0;
    double size = TextLayout::fontSizeToFitWidth(m_text, m_style.font, bounds().width(), std::max(minimum, 1.0));
    return m_style.font.fontWithSize(size);
}

TextStyle UILabel::drawStyle() const
{
    TextStyle s = m_style;
    s.font = effectiveFont();
    // Lines that wrap still honour the line limit.
    if (s.numberOfLines != 1 &&
        (s.lineBreakMode == NSLineBreakMode::TruncatingTail || s.lineBreakMode == NSLineBreakMode::Clipping))
        s.lineBreakMode = NSLineBreakMode::WordWrapping;
    return s;
}

CGRect UILabel::textRectForBounds(const CGRect& b, int lines) const
{
    TextStyle s = drawStyle();
    if (lines > 0)
        s.numberOfLines = lines;
    CGSize size = TextLayout::measure(m_text, s, b.size);
    // Text taller than the bounds is cut to their height, and the rest is centred: 21 pt of text
    // in 44 pt gives an offset of floor(11.5) = 11.
    double h = std::min(size.height, b.height());
    return CGRectMake(b.x(), b.y() + std::floor((b.height() - h) / 2), b.width(), h);
}

CGSize UILabel::sizeThatFits(CGSize size) const
{
    TextStyle s = drawStyle();
    // A width of 0 or less measures as if the width had no limit.
    double w = size.width > 0 ? size.width : 1e6;
    return TextLayout::measure(m_text, s, {w, 1e6});
}

void UILabel::drawRect(Canvas& canvas, const CGRect&)
{
    if (m_text.empty())
        return;
    CGRect r = textRectForBounds(bounds(), 0);
    // The highlighted colour is used only when the label is highlighted and such a colour is set.
    Color c = m_highlighted && m_highlightedColor ? *m_highlightedColor : m_textColor;
    canvas.drawText(m_text, drawStyle(), r, c);
}

} // namespace platform
