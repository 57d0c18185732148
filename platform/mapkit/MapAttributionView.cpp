/*
 * Sizes, draws and handles taps for the attribution label; placeIn and drawRect share one 9-point,
 * single-line, tail-truncating style, so the measured text fits the plate that is drawn.
 */
#include "platform/mapkit/MapAttributionView.h"

#include "platform/graphics/Canvas.h"
#include "platform/uikit/UIApplication.h"

#include <algorithm>

namespace mapkit {

using platform::CGRect;
using platform::Color;

MapAttributionView::MapAttributionView(std::string text, std::string url)
    : m_text(std::move(text))
    , m_url(std::move(url))
{
    setOpaque(false);
}

platform::TextStyle MapAttributionView::style() const
{
    platform::TextStyle style{platform::Font::systemFontOfSize(9)};
    style.numberOfLines = 1;
    style.lineBreakMode = platform::NSLineBreakMode::TruncatingTail;
    return style;
}

void MapAttributionView::placeIn(platform::CGSize mapSize)
{
    // At most 20 points high, and the width is capped at the map's so long text truncates; the
    // added 8 by 2 points matches the 4 by 1 inset drawRect uses for the text.
    const auto measured = platform::TextLayout::measure(m_text, style(), {mapSize.width, 20});
    const double w = std::min(mapSize.width, measured.width + 8), h = measured.height + 2;
    setFrame({{mapSize.width - w, mapSize.height - h}, {w, h}});
}

void MapAttributionView::touchesEnded(const platform::UITouch& touch)
{
    // An empty URL leaves the label inert, and a touch that ends outside the view opens nothing.
    if (!m_url.empty() && pointInside(touch.locationInView(this)))
        platform::UIApplication::sharedApplication().openURL(m_url);
}

void MapAttributionView::drawRect(platform::Canvas& canvas, const CGRect&)
{
    const CGRect b = bounds();
    canvas.fillRect(b, Color::colorWithWhite(1, 0.7));
    canvas.drawText(m_text, style(), b.insetBy(4, 1), Color::colorWithWhite(0.2));
}

} // namespace mapkit
