/*
 * Draws the scan list's rows, section headers and empty-state view. build adds six tagged subviews
 * to a cell's content view, laid out from the width W. show later finds each one by tag and
 * refills it from a ScanWifiList::Row, so build must run on a cell before show. show skips any
 * subview that is missing or of another type. sectionHeader and nothingView build new views on
 * every call.
 */
#include "connect/ScanWifiRowView.h"

#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "ui/LDColor.h"

using namespace platform;

namespace ScanWifiRowView {

namespace {

// A missing image counts as zero size, so frames can still be computed.
CGSize sizeOf(const std::shared_ptr<UIImage>& image) { return image ? image->size() : CGSize{0, 0}; }

Color grey() { return LDColor::LDColorWithRed(136, 136, 136, 1); }

// Centres the image vertically in the row: a 24-point-high image gets y = (64 - 24) / 2 = 20.
std::shared_ptr<UIImageView> imageView(const std::string& name, double x, long tag)
{
    auto image = UIImage::imageNamed(name);
    auto view = std::make_shared<UIImageView>(image);
    const CGSize size = sizeOf(image);
    view->setFrame({{x, (kRowHeight - size.height) / 2}, size});
    view->setBackgroundColor(Color::clearColor());
    view->setTag(tag);
    return view;
}

} // namespace

// Layout runs from the right edge inward. For W = 320 the name spans 62 to 208, the percent label
// 275 to 305, the bars end at 270, and the lock sits 5 points left of the bars.
void build(UITableViewCell& cell, double W)
{
    auto content = cell.contentView();
    content->addSubview(imageView("wifi_icon_free", 15, kSharedTag));

    auto name = std::make_shared<UILabel>(CGRect{{62, 0}, {W - 174, kRowHeight}});
    name->setFont(Font::systemFontOfSize(17));
    name->setTextAlignment(NSTextAlignment::Left);
    name->setTextColor(Color::whiteColor());
    name->setBackgroundColor(Color::clearColor());
    name->setTag(kNameTag);
    content->addSubview(name);

    auto percent = std::make_shared<UILabel>(CGRect{{W - 45, 0}, {30, kRowHeight}});
    percent->setFont(Font::systemFontOfSize(11));
    percent->setTextColor(grey());
    percent->setBackgroundColor(Color::clearColor());
    // This text stands only until show writes the row's own percent.
    percent->setText("30%");
    percent->setTag(kPercentTag);
    content->addSubview(percent);

    // Bar and lock positions use the widths of these first images, not of whatever images show
    // sets later.
    const double barsWidth = sizeOf(UIImage::imageNamed("wifi_strong_1")).width;
    content->addSubview(imageView("wifi_strong_1", W - 50 - barsWidth, kBarsTag));
    const double lockWidth = sizeOf(UIImage::imageNamed("free_wifi_lock")).width;
    content->addSubview(imageView("free_wifi_lock", W - 50 - barsWidth - 5 - lockWidth, kLockTag));

    // A 0.5-point line at y 63.5 lies along the bottom edge of the 64-point row.
    auto separator = std::make_shared<UIView>(CGRect{{62, 63.5}, {W - 62, 0.5}});
    separator->setBackgroundColor(Color::whiteColor());
    separator->setAlpha(0.08);
    separator->setTag(kSeparatorTag);
    content->addSubview(separator);
}

// Each lookup casts to the expected type; a tag held by some other kind of view is left untouched.
void show(UITableViewCell& cell, const ScanWifiList::Row& row)
{
    if (auto name = std::dynamic_pointer_cast<UILabel>(cell.viewWithTag(kNameTag)))
        name->setText(row.name);
    if (auto shared = cell.viewWithTag(kSharedTag))
        shared->setHidden(!row.sharedMark);
    if (auto lock = std::dynamic_pointer_cast<UIImageView>(cell.viewWithTag(kLockTag)))
        lock->setImage(UIImage::imageNamed(row.lockImage));
    if (auto bars = std::dynamic_pointer_cast<UIImageView>(cell.viewWithTag(kBarsTag)))
        bars->setImage(UIImage::imageNamed(row.barsImage));
    if (auto percent = std::dynamic_pointer_cast<UILabel>(cell.viewWithTag(kPercentTag)))
        percent->setText(row.percent);
    if (auto separator = cell.viewWithTag(kSeparatorTag))
        separator->setHidden(row.separatorHidden);
}

std::shared_ptr<UIView> sectionHeader(const std::string& text, double W)
{
    auto header = std::make_shared<UIView>(CGRect{{0, 0}, {W - 62, kHeaderHeight}});
    header->setBackgroundColor(LDColor::LDColorWithRed(42, 46, 57, 1));
    auto label = std::make_shared<UILabel>(CGRect{{62, 20}, {W - 62, 20}});
    label->setBackgroundColor(Color::clearColor());
    label->setFont(Font::systemFontOfSize(17));
    label->setTextAlignment(NSTextAlignment::Left);
    label->setTextColor(grey());
    label->setText(text);
    label->setTag(kHeaderLabelTag);
    header->addSubview(label);
    return header;
}

std::shared_ptr<UIView> nothingView(CGRect frame, double W, double viewHeight, double navigationBarBottom)
{
    auto view = std::make_shared<UIView>(frame);
    view->setBackgroundColor(LDColor::LDColorWithRed(46, 50, 62, 1));
    view->setHidden(true);
    // The line is centred in the view height minus the navigation bar: with a height of 568 and a
    // bar bottom of 64, y = (568 - 20 - 64) / 2 = 242.
    auto label = std::make_shared<UILabel>(CGRect{{0, (viewHeight - 20 - navigationBarBottom) / 2}, {W, 20}});
    label->setText("呜呜~~搜不到WiFi信号了~");
    label->setTextAlignment(NSTextAlignment::Center);
    label->setFont(Font::systemFontOfSize(15));
    label->setTextColor(grey());
    label->setBackgroundColor(Color::clearColor());
    view->addSubview(label);
    return view;
}

} // namespace ScanWifiRowView
