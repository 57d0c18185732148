/*
 * Builds and fills the subviews of one row of the nearby list. build adds an icon, a name label, a
 * distance label and a separator to the cell's content view, tagging each with the header's
 * constants. show later finds those views by tag and writes a NearbyWifiList::Row into them, so
 * build must have run once on the cell first. The list's width fixes where the name, distance and
 * separator sit.
 */
#include "app/NearbyWifiRowView.h"

#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "ui/LDColor.h"

using namespace platform;

namespace NearbyWifiRowView {

namespace {

// The separator is 0.5 points tall at y 63.5, the bottom of a 64-point row. Other rows start it at
// x 62, under the name label; at width 320 that is {62, 63.5, 258, 0.5}. The last row spans 0 to
// width.
CGRect separatorFrame(bool last, double width)
{
    return last ? CGRect{{0, 63.5}, {width, 0.5}} : CGRect{{62, 63.5}, {width - 62, 0.5}};
}

} // namespace

void build(UITableViewCell& cell, double width)
{
    auto content = cell.contentView();

    auto iconImage = UIImage::imageNamed("wifi_icon_free");
    auto icon = std::make_shared<UIImageView>(iconImage);
    // An image that fails to load falls back to 32 by 32 points, and the icon is centred
    // vertically: a 32-point icon sits at y 16.
    CGSize size = iconImage ? iconImage->size() : CGSize{32, 32};
    icon->setFrame({{15, (kRowHeight - size.height) / 2}, size});
    icon->setTag(kIconTag);
    content->addSubview(icon);

    // The name ends at width - 112, before the distance label at width - 95. At width 320 these
    // are 146 wide and 80 wide, leaving 15 points on the right.
    auto name = std::make_shared<UILabel>(CGRect{{62, 0}, {width - 174, kRowHeight}});
    name->setFont(Font::systemFontOfSize(17));
    name->setTextColor(Color::whiteColor());
    name->setTextAlignment(NSTextAlignment::Left);
    name->setBackgroundColor(Color::clearColor());
    name->setTag(kNameTag);
    content->addSubview(name);

    auto distance = std::make_shared<UILabel>(CGRect{{width - 95, 0}, {80, kRowHeight}});
    distance->setFont(Font::systemFontOfSize(14));
    distance->setTextColor(LDColor::LDColorWithRed(136, 136, 136, 1));
    distance->setTextAlignment(NSTextAlignment::Right);
    distance->setBackgroundColor(Color::clearColor());
    distance->setText("15m");
    distance->setTag(kDistanceTag);
    content->addSubview(distance);

    // Every fresh cell gets the inset frame; show sets the real one.
    auto separator = std::make_shared<UIView>(separatorFrame(false, width));
    separator->setBackgroundColor(Color::colorWithWhite(1, 0.08));
    separator->setTag(kSeparatorTag);
    content->addSubview(separator);
}

void show(UITableViewCell& cell, const NearbyWifiList::Row& row, double width)
{
    // A tag that finds no view, or a view that is not a label, yields null, and that text is
    // skipped.
    if (auto name = std::dynamic_pointer_cast<UILabel>(cell.viewWithTag(kNameTag)))
        name->setText(row.name);
    if (auto distance = std::dynamic_pointer_cast<UILabel>(cell.viewWithTag(kDistanceTag)))
        distance->setText(row.distance);
    // The frame is set on every show, because a reused cell may last have shown the last row.
    if (auto separator = cell.viewWithTag(kSeparatorTag))
        separator->setFrame(separatorFrame(row.last, width));
}

} // namespace NearbyWifiRowView
