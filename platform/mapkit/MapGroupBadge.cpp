/*
 * Keeps the badge's members as weak references and draws it as a white-ringed blue disc with their
 * count centred on it.
 */
#include "platform/mapkit/MapGroupBadge.h"

#include "platform/graphics/Canvas.h"

namespace mapkit {

using platform::Color;

MapGroupBadge::MapGroupBadge()
    : UIView({{0, 0}, {kDiameter, kDiameter}})
{
    setOpaque(false);
}

void MapGroupBadge::setMembers(const std::vector<std::shared_ptr<MAAnnotation>>& members)
{
    // Only a change in count redraws, as the count is all drawRect shows.
    if (members.size() != m_members.size())
        setNeedsDisplay();
    m_members.assign(members.begin(), members.end());
}

void MapGroupBadge::drawRect(platform::Canvas& canvas, const platform::CGRect&)
{
    // The markers' blue, ringed in white so that neighbouring badges stay apart.
    const auto b = bounds();
    canvas.fillEllipse(b, Color::whiteColor());
    canvas.fillEllipse(b.insetBy(2.5, 2.5), Color::colorWithRed(0, 170 / 255.0, 1));
    // Counts of 100 or more use 11 points instead of 13 so three digits fit the disc.
    platform::TextStyle style{platform::Font::boldSystemFontOfSize(count() >= 100 ? 11 : 13)};
    style.alignment = platform::NSTextAlignment::Center;
    style.numberOfLines = 1;
    const auto text = std::to_string(count());
    const auto size = platform::TextLayout::measure(text, style, b.size);
    // The text rect is as tall as the measured text and centred vertically.
    canvas.drawText(text, style, {{0, (b.height() - size.height) / 2}, {b.width(), size.height}}, Color::whiteColor());
}

} // namespace mapkit
