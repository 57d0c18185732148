#pragma once
// The pieces of the scan list: a row's six subviews, built once per cell and refilled
// from a row by tag; a section header, built per call; and the no-signal view.
#include "connect/ScanWifiList.h"
#include "platform/uikit/UITableViewCell.h"
#include "platform/uikit/UIView.h"

#include <memory>

namespace ScanWifiRowView {

constexpr double kRowHeight = 64;
constexpr double kHeaderHeight = 50;
constexpr long kNameTag = 11, kBarsTag = 20, kPercentTag = 21, kLockTag = 22, kSeparatorTag = 31, kSharedTag = 41;
constexpr long kHeaderLabelTag = 13;

void build(platform::UITableViewCell& cell, double width);
void show(platform::UITableViewCell& cell, const ScanWifiList::Row& row);
std::shared_ptr<platform::UIView> sectionHeader(const std::string& text, double width);
// Hidden at first; holds the one centred "呜呜~~搜不到WiFi信号了~" line, placed by the
// height of the screen's view (not of the list it stands in for).
std::shared_ptr<platform::UIView> nothingView(platform::CGRect frame, double width, double viewHeight,
                                              double navigationBarBottom);

} // namespace ScanWifiRowView
