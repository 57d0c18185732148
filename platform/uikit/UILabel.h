#pragma once
// A text in one font and colour, vertically centred in the bounds, wrapped or truncated.
#include "platform/uikit/UIView.h"

namespace platform {

class UILabel : public UIView {
public:
    explicit UILabel(CGRect frame = {});

    const std::string& text() const { return m_text; }
    void setText(const std::string& text);
    Font font() const { return m_style.font; }
    void setFont(const Font& font);
    Color textColor() const { return m_textColor; }
    void setTextColor(const Color& c);
    NSTextAlignment textAlignment() const { return m_style.alignment; }
    void setTextAlignment(NSTextAlignment a);
    int numberOfLines() const { return m_style.numberOfLines; }
    void setNumberOfLines(int n);
    NSLineBreakMode lineBreakMode() const { return m_style.lineBreakMode; }
    void setLineBreakMode(NSLineBreakMode m);
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool a);
    double minimumScaleFactor() const { return m_minimumScale; }
    void setMinimumScaleFactor(double f);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h);
    void setHighlightedTextColor(std::optional<Color> c) { m_highlightedColor = c; }

    // The font the text is drawn with after shrinking to fit (if allowed).
    Font effectiveFont() const;
    // Where the text lands in `bounds` with at most `lines` lines (0: the label's own).
    CGRect textRectForBounds(const CGRect& bounds, int lines) const;
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(Canvas& canvas, const CGRect& rect) override;

    std::string className() const override { return "UILabel"; }
    std::optional<std::string> descriptionText() const override { return m_text; }

private:
    TextStyle drawStyle() const;
    std::string m_text;
    TextStyle m_style;
    Color m_textColor = Color::blackColor();
    std::optional<Color> m_highlightedColor;
    bool m_highlighted = false;
    bool m_adjusts = false;
    double m_minimumScale = 0;
};

} // namespace platform
