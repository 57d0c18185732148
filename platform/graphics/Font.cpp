/*
 * Fonts are plain values of family, size and weight. Pango descriptions are built from them on
 * demand, and line height comes from laying out sample text through TextLayout.
 */
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

#include <pango/pango.h>

namespace platform {

Font::Font(std::string family, double pointSize, bool bold)
    : m_family(std::move(family))
    , m_size(pointSize)
    , m_bold(bold)
{
}

// Both system constructors share one family and differ only in weight.
Font Font::systemFontOfSize(double size) { return Font(systemFamily(), size, false); }
Font Font::boldSystemFontOfSize(double size) { return Font(systemFamily(), size, true); }

const std::string& Font::systemFamily()
{
    static const std::string family = "WenQuanYi Micro Hei";
    return family;
}

PangoFontDescription* Font::newDescription() const
{
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, m_family.c_str());
    pango_font_description_set_weight(d, m_bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Absolute size: one font point is one layout point, whatever the screen scale.
    pango_font_description_set_absolute_size(d, m_size * PANGO_SCALE);
    return d;
}

double Font::lineHeight() const
{
    TextStyle style;
    style.font = *this;
    style.numberOfLines = 1;
    // Measuring "Ag" on one line in a box too large to wrap gives the height of a line with both
    // tall and descending glyphs.
    return TextLayout::measure("Ag", style, {1e6, 1e6}).height;
}

} // namespace platform
