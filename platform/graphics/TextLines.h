#pragma once
// The wrapped lines of a text that is edited, kept from one edit to the next. An edit
// lays out again only from two lines before it until the new breaks fall back onto the
// old ones, in pieces of bounded size; drawing and the caret lay out each line alone, and
// only the lines that are asked for. So a keystroke costs about the same in a long text
// as in a short one, where laying the whole text out again made long texts crawl.
//
// Breaks are taken from a piece of the text laid out by Pango: every line of the piece
// but its last ends where it would in the whole text, because a line's end depends only
// on the text from its start up to the first unit that does not fit.
#include "platform/graphics/TextLayout.h"

#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace platform {

class TextLines {
public:
    struct Line {
        std::size_t start = 0;  // first byte
        std::size_t length = 0; // bytes, without a paragraph separator that ends it
        double top = 0;
        double height = 0;
    };

    // Lays `text` out anew when the style or width changed, otherwise only around what
    // differs from the text of the previous call.
    void update(const std::string& text, const TextStyle& style, double width);

    const std::string& text() const { return m_text; }
    const std::vector<Line>& lines() const { return m_lines; }
    double height() const { return m_lines.empty() ? 0 : m_lines.back().top + m_lines.back().height; }
    // The line that shows the caret before byte `index`.
    std::size_t lineForIndex(std::size_t index) const;
    // The caret before byte `index`, with the text's top left at (0, 0).
    CGRect caretRect(std::size_t index) const;
    // Draws the lines that meet `area` with the text's top left at `origin`.
    void draw(cairo_t* cr, CGPoint origin, const CGRect& area, const Color& color) const;
    // Lines laid out by the last update, for measuring.
    std::size_t linesLaidOutLastTime() const { return m_laidOut; }

private:
    std::string lineText(const Line& line) const { return m_text.substr(line.start, line.length); }
    // The left edge of a line by the alignment.
    double lineLeft(const std::string& text) const;
    void relayout(std::size_t oldSize, std::size_t prefix, std::size_t suffix);

    std::string m_text;
    TextStyle m_style;
    TextStyle m_lineStyle; // one unwrapped line
    double m_width = -1;
    std::vector<Line> m_lines;
    std::size_t m_laidOut = 0;
};

} // namespace platform
