/*
 * Keeps the wrapped lines of an edited text between edits. update finds the bytes shared at the
 * start and end of the old and new text. relayout then rewraps from two lines before the change,
 * piece by piece through TextLayout::wrapLines, until a new line starts where a shifted old line
 * did, and it keeps the old lines from there with their starts moved. Line tops are recomputed
 * from the first rewrapped line down. caretRect and draw lay each line out alone as one clipped
 * line and apply the alignment through lineLeft.
 */
#include "platform/graphics/TextLines.h"

#include <algorithm>

namespace platform {

namespace {

// Bytes laid out at once when looking for breaks: several lines of a phone-wide view.
constexpr std::size_t kPiece = 512;

// Where a piece may end: at the start of a character, and never inside a CR LF pair.
std::size_t pieceEnd(const std::string& text, std::size_t at)
{
    // UTF-8 continuation bytes are 10xxxxxx, so this moves forward to the next lead byte.
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    // Pango treats CR LF as one separator, so a piece must not end between them.
    if (at > 0 && at < text.size() && text[at - 1] == '\r' && text[at] == '\n')
        ++at;
    return at;
}

} // namespace

void TextLines::update(const std::string& text, const TextStyle& style, double width)
{
    // With no lines yet there is nothing to reuse. relayout with empty m_lines wraps from byte 0
    // to the end and keeps nothing.
    if (!(style == m_style) || width != m_width || m_lines.empty()) {
        m_style = style;
        m_lineStyle = style;
        m_lineStyle.lineBreakMode = NSLineBreakMode::Clipping;
        m_lineStyle.numberOfLines = 1;
        m_width = width;
        m_text = text;
        m_lines.clear();
        relayout(text.size(), 0, 0);
        return;
    }
    if (text == m_text) {
        m_laidOut = 0;
        return;
    }
    const std::size_t oldSize = m_text.size();
    const std::size_t common = std::min(oldSize, text.size());
    // Example: old "abcd" and new "abXcd" give common 4 and prefix 2. The suffix is then 2 (capped
    // at common − prefix so it never overlaps the prefix), so changeEnd is 3 and delta is +1.
    const std::size_t prefix = std::size_t(
        std::mismatch(text.begin(), text.begin() + long(common), m_text.begin()).first - text.begin());
    std::size_t suffix = 0;
    while (suffix < common - prefix && m_text[oldSize - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    m_text = text;
    relayout(oldSize, prefix, suffix);
}

// The text changed between `prefix` and `suffix` bytes from its end (old size `oldSize`);
// m_lines still hold the old text's lines.
void TextLines::relayout(std::size_t oldSize, std::size_t prefix, std::size_t suffix)
{
    const std::string& text = m_text;
    const std::size_t changeEnd = text.size() - suffix;
    const long long delta = static_cast<long long>(text.size()) - static_cast<long long>(oldSize);
    // Two lines back: shortening a line's first word can pull it up onto the line before.
    const std::size_t first = m_lines.empty() ? 0 : std::max<std::size_t>(lineForIndex(prefix), 2) - 2;
    const std::size_t from = m_lines.empty() ? 0 : m_lines[first].start;

    std::vector<Line> fresh;
    std::size_t resume = m_lines.size(); // the first old line that is kept after the fresh ones
    bool done = false;
    for (std::size_t pos = from, piece = kPiece; !done;) {
        // Pieces end on a character boundary; the last piece runs to the text's end.
        const std::size_t end = pos + piece >= text.size() ? text.size() : pieceEnd(text, pos + piece);
        const bool last = end == text.size();
        auto wrapped = TextLayout::wrapLines(std::string_view(text).substr(pos, end - pos), m_style, m_width);
        std::size_t next = pos;
        if (!last) {
            // The piece's last line may go on past the piece.
            next = pos + wrapped.back().start;
            wrapped.pop_back();
            if (wrapped.empty()) {
                // One line longer than the whole piece (say 700 bytes without a break) leaves
                // nothing after the drop, so the same start is retried with twice the bytes.
                piece *= 2;
                continue;
            }
        }
        for (const auto& w : wrapped) {
            const std::size_t start = pos + w.start;
            // Only lines at or past the changed bytes can match; `start − delta` maps back into
            // old offsets, and old starts are sorted, so a binary search finds it.
            if (start >= changeEnd) {
                // Past the change, a break where an old line began: the rest is as it was.
                const auto oldStart = std::size_t(static_cast<long long>(start) - delta);
                auto it = std::lower_bound(m_lines.begin() + long(first), m_lines.end(), oldStart,
                                           [](const Line& l, std::size_t s) { return l.start < s; });
                if (it != m_lines.end() && it->start == oldStart) {
                    resume = std::size_t(it - m_lines.begin());
                    done = true;
                    break;
                }
            }
            // The top is filled in below, once all lines are in order.
            fresh.push_back({start, w.length, 0, w.height});
        }
        done = done || last;
        pos = next;
        piece = kPiece;
    }

    std::vector<Line> lines(m_lines.begin(), m_lines.begin() + long(first));
    lines.reserve(first + fresh.size() + (m_lines.size() - resume));
    lines.insert(lines.end(), fresh.begin(), fresh.end());
    for (std::size_t k = resume; k < m_lines.size(); ++k) {
        Line line = m_lines[k];
        line.start = std::size_t(static_cast<long long>(line.start) + delta);
        lines.push_back(line);
    }
    // The tops of all later lines, kept ones included, are recomputed, because fresh lines may
    // differ in count or height.
    double top = first > 0 ? lines[first - 1].top + lines[first - 1].height : 0;
    for (std::size_t k = first; k < lines.size(); ++k) {
        lines[k].top = top;
        top += lines[k].height;
    }
    m_lines = std::move(lines);
    // Only freshly wrapped lines count; kept ones do not.
    m_laidOut = fresh.size();
}

std::size_t TextLines::lineForIndex(std::size_t index) const
{
    auto it = std::upper_bound(m_lines.begin(), m_lines.end(), index,
                               [](std::size_t i, const Line& l) { return i < l.start; });
    return it == m_lines.begin() ? 0 : std::size_t(it - m_lines.begin() - 1);
}

double TextLines::lineLeft(const std::string& text) const
{
    if (m_style.alignment == NSTextAlignment::Left || m_width <= 0)
        return 0;
    // The free space is negative when the line is wider than m_width.
    const double free = m_width - TextLayout::measure(text, m_lineStyle, {1e6, 1e6}).width;
    return m_style.alignment == NSTextAlignment::Center ? free / 2 : free;
}

CGRect TextLines::caretRect(std::size_t index) const
{
    if (m_lines.empty())
        return {};
    const Line& line = m_lines[lineForIndex(index)];
    const std::string text = lineText(line);
    // Clamped to the line's length, so an index inside a trailing separator lands at the line's
    // end.
    const std::size_t at = index > line.start ? std::min(index - line.start, line.length) : 0;
    const CGRect r = TextLayout::caretRect(text, m_lineStyle, m_width, at);
    return CGRectMake(lineLeft(text) + r.x(), line.top + r.y(), r.width(), r.height());
}

void TextLines::draw(cairo_t* cr, CGPoint origin, const CGRect& area, const Color& color) const
{
    const double top = area.minY() - origin.y, bottom = area.maxY() - origin.y;
    // Skips lines whose bottom is at or above the area's top, in text coordinates, and stops at
    // the first line starting below the area.
    auto it = std::upper_bound(m_lines.begin(), m_lines.end(), top,
                               [](double y, const Line& l) { return y < l.top + l.height; });
    for (; it != m_lines.end() && it->top < bottom; ++it)
        TextLayout::draw(cr, lineText(*it), m_lineStyle, CGRectMake(origin.x, origin.y + it->top, m_width, it->height),
                         color);
}

} // namespace platform
