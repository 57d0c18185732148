// The rows of the nearby list, their order, and the password copy.
#include "app/AppViewController.h"

#include "location/LDWifiLocationManager.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIScreen.h"
#include "service/SafeAddition.h"
#include "ui/LDColor.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

using namespace platform;

namespace {

// The same dark colour as the header, so cells and the header read as one surface.
Color screenBackground() { return LDColor::LDColorWithRed(46, 50, 62, 1); }

// A decimal text read as the platform reads it: leading number, 0 when there is none.
double doubleValue(const LDWiFiRecord::Text& text) { return text ? SafeAddition::leadingDouble(*text) : 0.0; }

// Whole metres followed by "m"; for example 153 gives "153m".
std::string distanceText(std::int64_t metres)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llum", static_cast<unsigned long long>(metres));
    return buffer;
}

} // namespace

// Measures every record from the last user location, or from a value-initialised (0, 0) coordinate
// before the first fix. It then stable-sorts by compareWithDisAs, so records that compare equal
// keep the order in which they arrived.
void AppViewController::sortData()
{
    auto c = _lastUserLocation ? _lastUserLocation->coordinate() : mapkit::CLLocationCoordinate2D{};
    for (auto& record : _dataArray) {
        double metres = LDWifiLocationManager::distanceBetweenTwoLocationOtherLat(
            doubleValue(record->m_lat()), doubleValue(record->m_lng()), c.latitude, c.longitude);
        // The cast drops the fraction, so 152.9 m is stored as 152.
        record->setM_distance(static_cast<std::int64_t>(metres));
    }
    auto sorted = _dataArray;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->compareWithDisAs(*b) < 0; });
    _dataArray = std::move(sorted);
}

// Reloading comes before scrolling to the top, so the top rows are the new nearest ones. The
// one-time pro offer is considered only after results have been shown.
void AppViewController::showNearByWifi()
{
    _tableview->reloadData();
    _tableview->setContentOffset({0, 0}, true);
    proUpdateAlert();
}

// A negative row or one past the end gives nullptr; every caller here checks for that before using
// the record.
std::shared_ptr<LDWiFiRecord> AppViewController::getIconObjByIndexPath(const NSIndexPath& indexPath) const
{
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= _dataArray.size())
        return nullptr;
    return _dataArray[std::size_t(indexPath.row)];
}

// Runs once per newly created cell. It tags each subview so that reuses of the cell can find them
// again, and the "15m" placeholder is overwritten in cellForRowAtIndexPath.
void AppViewController::configureCell(UITableViewCell& cell, const NSIndexPath&)
{
    const double width = UIScreen::mainScreen().bounds().size.width;
    auto content = cell.contentView();

    auto iconImage = UIImage::imageNamed("wifi_icon_free");
    auto icon = std::make_shared<UIImageView>(iconImage);
    CGSize size = iconImage ? iconImage->size() : CGSize{32, 32};
    icon->setFrame({{15, (kRowHeight - size.height) / 2}, size});
    icon->setTag(kIconTag);
    content->addSubview(icon);

    // The name runs from x 62 to width − 112, and the distance from width − 95 to width − 15,
    // right-aligned; on a 375-wide screen that gives 62–263 and 280–360.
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

    // The separator is indented to x 62 so it lines up with the name; the last row widens it to
    // full width.
    auto separator = std::make_shared<UIView>(CGRect{{62, 63.5}, {width - 62, 0.5}});
    separator->setBackgroundColor(Color::colorWithWhite(1, 0.08));
    separator->setTag(kSeparatorTag);
    content->addSubview(separator);
}

// Cells are created and given subviews only when none can be reused, while colours and selection
// style are set on every pass. Texts change only when a record exists for the row.
std::shared_ptr<UITableViewCell> AppViewController::cellForRowAtIndexPath(UITableView& tableView,
                                                                          const NSIndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, std::string("Cell"));
        configureCell(*cell, indexPath);
    }
    cell->setBackgroundColor(screenBackground());
    cell->contentView()->setBackgroundColor(screenBackground());
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);

    // For a row with no record, a reused cell keeps whatever name and distance it showed before.
    if (auto record = getIconObjByIndexPath(indexPath)) {
        const double width = UIScreen::mainScreen().bounds().size.width;
        // dynamic_pointer_cast yields null if the tag finds a view that is not a label, and the
        // update is then skipped.
        if (auto name = std::dynamic_pointer_cast<UILabel>(cell->viewWithTag(kNameTag)))
            name->setText(record->m_ssid().value_or(""));
        if (auto distance = std::dynamic_pointer_cast<UILabel>(cell->viewWithTag(kDistanceTag)))
            distance->setText(distanceText(record->m_distance()));
        if (auto separator = cell->viewWithTag(kSeparatorTag)) {
            // With 5 records, row 4 is the last one and gets the full-width line; rows 0–3 get the
            // indented line.
            bool last = std::size_t(indexPath.row) + 1 == _dataArray.size();
            separator->setFrame(last ? CGRect{{0, 63.5}, {width, 0.5}} : CGRect{{62, 63.5}, {width - 62, 0.5}});
        }
    }
    return cell;
}

// An out-of-range row leaves _selectWiFi null, and jumpSettingAlert then shows nothing.
void AppViewController::didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    _selectWiFi = getIconObjByIndexPath(indexPath);
    jumpSettingAlert();
}

// A non-empty password is placed on the general pasteboard before the alert appears, so the alert
// can say it is already copied. A missing SSID shows as empty quotes.
void AppViewController::jumpSettingAlert()
{
    if (!_selectWiFi)
        return;
    const std::string ssid = _selectWiFi->m_ssid().value_or("");
    const auto& password = _selectWiFi->m_pwd();
    std::shared_ptr<UIAlertView> alert;
    if (password && !password->empty()) {
        UIPasteboard::generalPasteboard().setString(*password);
        alert = UIAlertView::make(std::string("已复制WiFi密码"), "请在设置→Wi-Fi→选择“" + ssid + "”后粘贴密码完成连接",
                                  self(), std::string("我知道了"));
    } else {
        // Nothing was copied, so say so rather than claim a copy.
        alert = UIAlertView::make(std::string("暂无WiFi密码"),
                                  "“" + ssid + "”暂未提供密码，请在设置→Wi-Fi中选择该网络直接连接", self(),
                                  std::string("我知道了"));
    }
    // alertView does nothing for this tag, so dismissing either alert has no further effect.
    alert->setTag(kPasswordAlertTag);
    alert->show();
    addAlert(alert);
}

// Only appends: each alert shown through this method stays referenced by _alertArr.
void AppViewController::addAlert(const std::shared_ptr<UIAlertView>& alert) { _alertArr.push_back(alert); }
