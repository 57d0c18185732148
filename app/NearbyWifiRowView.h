#pragma once
// The subviews of one row of the nearby list, found again by their tags: the icon, the
// network's name, its distance and the separator below.
#include "app/NearbyWifiList.h"
#include "platform/uikit/UITableViewCell.h"

namespace NearbyWifiRowView {

constexpr double kRowHeight = 64;
constexpr long kIconTag = 41, kNameTag = 11, kDistanceTag = 21, kSeparatorTag = 31;

// Builds the row's subviews once, in a fresh cell of a list `width` points wide.
void build(platform::UITableViewCell& cell, double width);
// Shows `row` in a cell built by build(); the last row's separator spans the full width.
void show(platform::UITableViewCell& cell, const NearbyWifiList::Row& row, double width);

} // namespace NearbyWifiRowView
