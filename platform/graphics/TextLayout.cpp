/*
 * Lays out, measures, wraps and draws text through Pango, on one context per thread whose metrics
 * are unhinted and whose glyph positions are not rounded. buildLayout turns a TextStyle and a
 * width into a PangoLayout. layoutFor keeps up to 512 of those per thread, most recently used
 * first, keyed by text, style and width. extentOfLines sizes the lines that fit a height. measure,
 * lineCount, caretRect and draw take their layouts from that cache and do not own them, while
 * wrapLines builds its own layout and releases it.
 */
#include "platform/graphics/TextLayout.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <list>
#include <memory>
#include <tuple>

namespace platform {
namespace {

// One unhinted Pango context per thread; layouts are cached because screens draw the
// same texts every frame.
PangoContext* sharedContext()
{
    // The g_object_unref deleter releases the context when the thread ends.
    thread_local std::unique_ptr<PangoContext, void (*)(void*)> ctx(nullptr, g_object_unref);
    if (!ctx) {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        ctx.reset(pango_font_map_create_context(map));
        cairo_font_options_t* opts = cairo_font_options_create();
        // With metric hinting and hint style both off, advances do not snap to the device grid, so
        // widths come out the same at every scale.
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx.get(), opts);
        cairo_font_options_destroy(opts);
        // Unrounded positions keep fractional advances, so a line's width is not a sum of whole
        // pixels.
        pango_context_set_round_glyph_positions(ctx.get(), FALSE);
    }
    return ctx.get();
}

// Widths are compared exactly, so 100 and 100.0001 make two entries.
struct Key {
    std::string text;
    TextStyle style;
    double width;
    bool operator==(const Key& o) const { return text == o.text && style == o.style && width == o.width; }
};

// Holds one reference to each cached layout and drops them all when the thread's cache is
// destroyed.
struct Cache {
    std::list<std::pair<Key, PangoLayout*>> entries;
    ~Cache()
    {
        for (auto& e : entries)
            g_object_unref(e.second);
    }
};

// The caller owns the returned reference.
PangoLayout* buildLayout(const std::string& text, const TextStyle& style, double width)
{
    PangoLayout* layout = pango_layout_new(sharedContext());
    // The layout keeps its own copy of the description, so it is freed at once.
    PangoFontDescription* desc = style.font.newDescription();
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    // A width of 0 or less, or one of 1e5 or more (measure passes 1e6 for "unbounded"), leaves
    // Pango's default of no width, so nothing wraps.
    if (width > 0 && width < 1e5)
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    switch (style.alignment) {
    case NSTextAlignment::Left:
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        break;
    case NSTextAlignment::Center:
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        break;
    case NSTextAlignment::Right:
        pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
        break;
    }
    // WORD_CHAR breaks at words and splits a word only when it alone is wider than the line.
    bool wraps =
        style.lineBreakMode == NSLineBreakMode::WordWrapping || style.lineBreakMode == NSLineBreakMode::CharWrapping;
    pango_layout_set_wrap(
        layout, style.lineBreakMode == NSLineBreakMode::CharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    // A non-wrapping mode with no line limit means a single line.
    int lines = style.numberOfLines;
    if (!wraps && lines == 0)
        lines = 1;
    if (!wraps) {
        // A single line, truncated or clipped.
        PangoEllipsizeMode mode = PANGO_ELLIPSIZE_NONE;
        if (style.lineBreakMode == NSLineBreakMode::TruncatingTail)
            mode = PANGO_ELLIPSIZE_END;
        if (style.lineBreakMode == NSLineBreakMode::TruncatingHead)
            mode = PANGO_ELLIPSIZE_START;
        if (style.lineBreakMode == NSLineBreakMode::TruncatingMiddle)
            mode = PANGO_ELLIPSIZE_MIDDLE;
        // A Clipping line (mode none) gets its width removed so it runs its full length; draw then
        // clips it and aligns it itself.
        if (lines == 1) {
            pango_layout_set_ellipsize(layout, width > 0 && width < 1e5 ? mode : PANGO_ELLIPSIZE_NONE);
            if (mode == PANGO_ELLIPSIZE_NONE)
                pango_layout_set_width(layout, -1);
        } else {
            // A negative height is a line count to Pango, which ellipsizes the last kept line;
            // with Clipping the mode is none and extentOfLines does the limiting.
            pango_layout_set_ellipsize(layout, mode);
            pango_layout_set_height(layout, -lines);
        }
    }
    return layout;
}

// The returned layout stays valid until the next call on this thread.
PangoLayout* layoutFor(const std::string& text, const TextStyle& style, double width)
{
    thread_local Cache cache;
    Key key{text, style, width};
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        if (it->first == key) {
            // splice moves the node without invalidating `it`, which now points at the front.
            cache.entries.splice(cache.entries.begin(), cache.entries, it);
            return it->second;
        }
    }
    PangoLayout* layout = buildLayout(text, style, width);
    cache.entries.emplace_front(std::move(key), layout);
    // The new layout is at the front, so eviction from the back never releases it.
    if (cache.entries.size() > 512) {
        g_object_unref(cache.entries.back().second);
        cache.entries.pop_back();
    }
    return layout;
}

// Height of the first `lines` lines (all when 0) and their widest extent.
CGSize extentOfLines(PangoLayout* layout, int lines, double maxHeight)
{
    int count = pango_layout_get_line_count(layout);
    int keep = lines > 0 ? std::min(lines, count) : count;
    double width = 0, height = 0;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    int index = 0;
    // A layout always has at least one line, so the do loop starts on a valid line.
    do {
        if (index >= keep)
            break;
        int y0, y1;
        pango_layout_iter_get_line_yrange(it, &y0, &y1);
        double bottom = y1 / double(PANGO_SCALE);
        // The 0.01 allowance absorbs Pango-unit rounding on a line that ends exactly at maxHeight.
        if (index > 0 && bottom > maxHeight + 0.01)
            break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        width = std::max(width, logical.width / double(PANGO_SCALE));
        height = bottom;
        ++index;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return {std::ceil(width), std::ceil(height)};
}

} // namespace

namespace TextLayout {

CGSize measure(const std::string& text, const TextStyle& style, CGSize constraint)
{
    if (text.empty())
        return {0, 0};
    PangoLayout* layout = layoutFor(text, style, constraint.width);
    return extentOfLines(layout, style.numberOfLines, constraint.height);
}

int lineCount(const std::string& text, const TextStyle& style, double width)
{
    if (text.empty())
        return 0;
    // Clearing the limit keeps Pango from cutting the count short, and it shares cache entries
    // with other unlimited calls.
    TextStyle s = style;
    s.numberOfLines = 0;
    return pango_layout_get_line_count(layoutFor(text, s, width));
}

double fontSizeToFitWidth(const std::string& text, const Font& font, double width, double minimumSize)
{
    TextStyle style;
    style.font = font;
    style.numberOfLines = 1;
    style.lineBreakMode = NSLineBreakMode::Clipping;
    double size = font.pointSize();
    // A 1e6 constraint is above the 1e5 cut-off, so this is the single-line natural width.
    double natural = measure(text, style, {1e6, 1e6}).width;
    if (natural <= width || natural <= 0)
        return size;
    // A proportional first guess, rounded down to a half point: size 17, width 100 and natural 150
    // give 17×100/150 = 11.33, which becomes 11.
    double fitted = std::floor(size * width / natural * 2) / 2;
    // Steps down by 0.5 until the text fits. The result is never below minimumSize, even when the
    // text does not fit at that size.
    while (fitted > minimumSize) {
        style.font = font.fontWithSize(fitted);
        if (measure(text, style, {1e6, 1e6}).width <= width)
            break;
        fitted -= 0.5;
    }
    return std::max(fitted, minimumSize);
}

std::vector<WrappedLine> wrapLines(std::string_view text, const TextStyle& style, double width)
{
    TextStyle s = style;
    s.numberOfLines = 0;
    // Laid out once for its breaks: not worth a place in the cache.
    PangoLayout* layout = buildLayout(std::string(text), s, width);
    std::vector<WrappedLine> lines;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        const PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        int y0, y1;
        pango_layout_iter_get_line_yrange(it, &y0, &y1);
        // start_index is relative to `text`; the height comes from the line's y-range.
        lines.push_back({std::size_t(line->start_index), std::size_t(line->length), (y1 - y0) / double(PANGO_SCALE)});
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    g_object_unref(layout);
    return lines;
}

CGRect caretRect(const std::string& text, const TextStyle& style, double width, std::size_t byteIndex)
{
    TextStyle s = style;
    s.numberOfLines = 0;
    // An empty text is laid out as one space so the caret still gets a line's height; the index is
    // then 0 and otherwise clamped to the text's size.
    PangoLayout* layout = layoutFor(text.empty() ? std::string(" ") : text, s, width);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout, text.empty() ? 0 : int(std::min(byteIndex, text.size())), &strong, nullptr);
    // The strong cursor's position, in layout coordinates, with a fixed width of 2.
    return CGRectMake(strong.x / double(PANGO_SCALE), strong.y / double(PANGO_SCALE), 2,
                      strong.height / double(PANGO_SCALE));
}

void draw(cairo_t* cr, const std::string& text, const TextStyle& style, const CGRect& rect, const Color& color)
{
    if (text.empty() || color.alpha <= 0)
        return;
    PangoLayout* layout = layoutFor(text, style, rect.width());
    CGSize used = extentOfLines(layout, style.numberOfLines, rect.height());
    cairo_save(cr);
    // The clip reaches 2 past each side for glyph overhang. Its height covers only the lines
    // extentOfLines kept (at least 1), which hides the lines beyond the rect.
    cairo_rectangle(cr, rect.x() - 2, rect.y(), rect.width() + 4, std::max(used.height, 1.0));
    cairo_clip(cr);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    double x = rect.x();
    // Example: a rect 100 wide holding 60, centred, moves x by 20. The free space can be negative,
    // so an overlong right-aligned line shifts left and loses its start to the clip.
    if (pango_layout_get_width(layout) < 0 && style.alignment != NSTextAlignment::Left) {
        // An unwrapped line carries no width of its own: align its extent here.
        double free = rect.width() - used.width;
        x += style.alignment == NSTextAlignment::Center ? free / 2 : free;
    }
    cairo_move_to(cr, x, rect.y());
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

} // namespace TextLayout
} // namespace platform

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig, Pango and GLib keep process-wide caches that they never free; they are
// not leaks of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libpango\nleak:libglib\nleak:libgobject\nleak:libharfbuzz\nleak:librsvg\nleak:"
           "libcairo\n";
}
#endif
