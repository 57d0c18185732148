/*
 * Builds the side menu's layout once: a logo, then name and version labels stacked from the top,
 * then a table of entries below them, all scaled down on short screens. The view is its own
 * table's data source and delegate. It draws rows from m_dataArray and turns a tapped row into
 * that entry's tag for the delegate. Use initWithFrame, because build needs a shared owner for
 * shared_from_this.
 */
#include "menu/MyMenuView.h"

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/uikit/UIScreen.h"
#include "ui/LDColor.h"

using namespace platform;

namespace {
constexpr double kIconSide = 90;
const char* const kCellIdentifier = "cellIdentifier";
} // namespace

MyMenuView::MyMenuView(CGRect frame)
    : UIView(frame)
{
}

std::shared_ptr<MyMenuView> MyMenuView::initWithFrame(CGRect frame, bool offersUpdateCheck)
{
    auto menu = std::make_shared<MyMenuView>(frame);
    // Runs after make_shared so that shared_from_this in build has an owner to share.
    menu->build(offersUpdateCheck);
    return menu;
}

// On a 480-point screen the logo's top becomes 84 × 60/71 ≈ 71 points instead of 84.
double MyMenuView::scaleFactor(double screenHeight) { return screenHeight <= 480 ? 60.0 / 71.0 : 1.0; }

void MyMenuView::build(bool offersUpdateCheck)
{
    setBackgroundColor(LDColor::LDColorWithRed(34, 38, 46, 1));
    // Scaled by the main screen's height, not by the menu's own bounds.
    const double k = scaleFactor(UIScreen::mainScreen().bounds().height());
    const double width = bounds().width(), height = bounds().height();
    auto& bundle = NSBundle::mainBundle();

    m_logoImageView = std::make_shared<UIImageView>(UIImage::imageNamed("setting_icon"));
    m_logoImageView->setFrame(CGRectMake((width - kIconSide) / 2, 84 * k, kIconSide, kIconSide));
    addSubview(m_logoImageView);
    // With k = 1 this is 84 + 90 = 174; both labels and the list hang from it.
    const double iconBottom = m_logoImageView->frame().maxY();

    m_productNameLabel = std::make_shared<UILabel>(CGRectMake(0, iconBottom + 5, width, 20));
    m_productNameLabel->setFont(Font::boldSystemFontOfSize(16));
    m_productNameLabel->setTextColor(Color::whiteColor());
    m_productNameLabel->setTextAlignment(NSTextAlignment::Center);
    m_productNameLabel->setBackgroundColor(Color::clearColor());
    m_productNameLabel->setText(bundle.objectForInfoDictionaryKey("CFBundleDisplayName").value_or(""));
    addSubview(m_productNameLabel);

    const CGRect name = m_productNameLabel->frame();
    m_versionLabel = std::make_shared<UILabel>(CGRectMake(0, name.maxY() + 5, name.width(), 18));
    m_versionLabel->setFont(Font::systemFontOfSize(14));
    m_versionLabel->setTextColor(Color::colorWithWhite(1, 0.4));
    m_versionLabel->setTextAlignment(NSTextAlignment::Center);
    m_versionLabel->setBackgroundColor(Color::clearColor());
    // A missing version key leaves just "V".
    m_versionLabel->setText("V" + bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").value_or(""));
    addSubview(m_versionLabel);

    // The tag, not the row, identifies an entry, because rows shift when optional entries are left
    // out. With the flag unset and the update check offered, row 2 carries tag 3.
    std::vector<Entry> entries = {{{"title", "意见反馈"}, {"iconName", "set_icon_feedback.png"}, {"tag", "0"}},
                                  {{"title", "常见问题"}, {"iconName", "set_icon_question.png"}, {"tag", "1"}}};
    if (NSUserDefaults::standardUserDefaults().flagIsSet("alertShowKey"))
        entries.push_back({{"title", "获取越狱专享功能"}, {"iconName", "set_icon_update.png"}, {"tag", "2"}});
    if (offersUpdateCheck)
        entries.push_back(
            {{"title", "检查更新"}, {"iconName", "set_icon_update.png"}, {"tag", std::to_string(kUpdateTag)}});
    entries.push_back(
        {{"title", "分享当前WiFi"}, {"iconName", "set_icon_share.png"}, {"tag", std::to_string(kShareTag)}});
    entries.push_back(
        {{"title", "离线数据"}, {"iconName", "set_icon_offline.png"}, {"tag", std::to_string(kOfflineDataTag)}});
    m_dataArray = std::move(entries);

    // Example at k = 1: 174 + 115 = 289, so on a 568-point menu the list gets 279 points, which
    // fits four 60-point rows but scrolls for five.
    const double listY = iconBottom + 115 * k;
    m_menuTableView = std::make_shared<UITableView>(CGRectMake(0, listY, width, height - listY));
    m_menuTableView->setBackgroundColor(Color::clearColor());
    m_menuTableView->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    // Still when its rows fit; rows past the screen's foot are scrolled to.
    m_menuTableView->setScrollEnabled(double(m_dataArray.size()) * kRowHeight > height - listY);
    auto self = std::static_pointer_cast<MyMenuView>(shared_from_this());
    m_menuTableView->setDelegate(self);
    m_menuTableView->setDataSource(self);
    addSubview(m_menuTableView);

    auto shadow = std::make_shared<UIImageView>(UIImage::imageNamed("list_yinying@2x.png"));
    shadow->setFrame(CGRectMake(width - 5, 0, 5, height));
    addSubview(shadow);
}

void MyMenuView::setDataArray(std::vector<Entry> entries)
{
    m_dataArray = std::move(entries);
    // Before build has made the table, the entries are only stored; scrolling stays as build set
    // it.
    if (m_menuTableView)
        m_menuTableView->reloadData();
}

std::shared_ptr<UITableViewCell> MyMenuView::cellForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath)
{
    // Styling is applied only to newly made cells and reused ones keep it; each row then sets its
    // own text and icon below.
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, std::string(kCellIdentifier));
        cell->setBackgroundColor(Color::clearColor());
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
        cell->textLabel()->setTextColor(Color::whiteColor());
        cell->textLabel()->setFont(Font::systemFontOfSize(15));
        // A separator at y = 59 of each 60-point row, as wide as the table was when the cell was
        // made.
        auto line = std::make_shared<UIView>(CGRectMake(0, kRowHeight - 1, tableView.bounds().width(), 0.5));
        line->setBackgroundColor(Color::colorWithWhite(0.2, 1));
        cell->contentView()->addSubview(line);
    }
    // An out-of-range row returns the cell unfilled, showing whatever a reused cell last held.
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= m_dataArray.size())
        return cell;
    const Entry& entry = m_dataArray[std::size_t(indexPath.row)];
    // at() throws std::out_of_range if an entry lacks "title" or "iconName", so entries given to
    // setDataArray need all three keys.
    cell->textLabel()->setText(entry.at("title"));
    auto icon = cell->imageView();
    icon->setImage(UIImage::imageNamed(entry.at("iconName")));
    icon->setContentMode(UIViewContentMode::Center);
    CGRect iconFrame = icon->frame();
    // The icon is forced to 22 × 22 at its current origin and drawn centered, unscaled.
    iconFrame.size = {22, 22};
    icon->setFrame(iconFrame);
    return cell;
}

void MyMenuView::didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath)
{
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= m_dataArray.size())
        return;
    // std::stol throws if the tag is not a number.
    const long tag = std::stol(m_dataArray[std::size_t(indexPath.row)].at("tag"));
    // With no delegate, or one already released, the tap is ignored.
    if (auto d = delegate())
        d->menuView(*this, tag);
}
