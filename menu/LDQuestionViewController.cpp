/*
 * Supplies the question-and-answer table. viewDidLoad copies the fixed question list into a
 * question-to-answer map and an ordered question list, one section per question. Headers are
 * buttons tagged with their section. Tapping another header makes that section the current one and
 * reloads the table, so only that section shows a row. The row's height is the measured height of
 * the answer text, which the cell shows in a multi-line label.
 */
#include "menu/LDQuestionViewController.h"

#include "platform/foundation/Environment.h"
#include "platform/graphics/TextLayout.h"
#include "ui/MyAlignmentButton.h"

#include <cmath>
#include <cstdlib>

using namespace platform;

namespace {

// Question and answer pairs in display order; each pair's position is its section number.
const std::pair<const char*, const char*> kQuestions[] = {
    {"什么是凌渡WiFi？",
     "凌渡WiFi是一款WiFi热点管理工具，用户可通过本软件免费接入由网友共享的WiFi热点；另有免费WiFi地图，亿万WiFi热点尽由"
     "您掌握，让您随时随地体验真正便捷、可靠的免费WiFi。"},
    {"凌渡WiFi主要功能",
     "凌渡WiFi致力于为广大用户提供更加便捷的免费上网服务，来满足用户“随时随地连WiFi，想用多久用多久”的需求。"},
    {"如何使用凌渡WiFi ",
     "打开【凌渡WiFi】会自动搜索附近可用免费WiFi，并显示在首页上，用户可在WiFi列表中自由选择可连WiFi，只需轻轻一点，系"
     "统便会自动获取该WiFi的密码，您只需要在手机中的“设置”->“无线局域网”中，选择同名WiFi，把密码粘贴上即可。"},
    {"凌渡WiFi的WiFi地图如何使用？",
     "进入凌渡WiFi，点击首页右上角的小图标，即可进入WiFi地图。凌渡WiFi会主动定位用户的位置，并为用户展示周边的WiFi热点"
     "。地图页右上角是刷新按钮，可刷新WiFi地图的热点信息；地图页左下角是定位按钮，可重新定位用户位置。"},
    {"为什么我已连接上WiFi但网速却很慢？",
     "连接后的网速视WiFi客观状况而定，本软件为用户提供便捷的接入方式，但无法改变实际网速。建议用户：在网速较慢时，检查"
     "该网络的实际情况，并尝试切换其他WiFi。"},
    {"凌渡WiFi为什么会使用到数据流量？",
     "在未接入WiFi的情况下，查看附近的WiFi列表和WiFi地图时，需要少量的运营商流量来获取相关信息，所产生的流量费用由运营"
     "商收取。"},
    {"凌渡WiFi的使命是什么？",
     "让更多的人可以免费上网，便于人们释放和获取信息，加快现代信息流动速度，让人类社会更快地发展。"},
};

// Must match the cell label's font and wrapping, or the measured row height will not fit the text
// shown.
TextStyle answerStyle()
{
    TextStyle style;
    style.font = Font::systemFontOfSize(15);
    style.lineBreakMode = NSLineBreakMode::WordWrapping;
    style.numberOfLines = 0;
    return style;
}

} // namespace

std::shared_ptr<LDQuestionViewController> LDQuestionViewController::initWithStyle(std::int32_t style)
{
    return std::make_shared<LDQuestionViewController>(style);
}

void LDQuestionViewController::viewDidLoad()
{
    LDTTableViewController::viewDidLoad();
    for (const auto& [question, answer] : kQuestions) {
        dataDict_[question] = answer;
        indexKeyArray_.push_back(question);
    }
    tableView()->setBackgroundView(nullptr);
    tableView()->reloadData();
}

std::string LDQuestionViewController::answerForSection(long section) const
{
    // Out-of-range sections give an empty string rather than failing.
    if (section < 0 || std::size_t(section) >= indexKeyArray_.size())
        return {};
    auto it = dataDict_.find(indexKeyArray_[std::size_t(section)]);
    return it == dataDict_.end() ? std::string() : it->second;
}

double LDQuestionViewController::heightForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath)
{
    const CGSize size =
        TextLayout::measure(answerForSection(indexPath.section), answerStyle(), {tableView.bounds().width() - 30, 1e7});
    // atoi takes the leading major number, so "7.1" counts as 7. A measured height of 54 becomes
    // 64 from 7 on and 74 before 7.
    const bool from7 = std::atoi(env().profile.systemVersion.c_str()) >= 7;
    return size.height + (from7 ? 10 : 20);
}

std::shared_ptr<UIView> LDQuestionViewController::viewForHeaderInSection(UITableView& tableView, long section)
{
    const double width = tableView.bounds().width();
    auto button = std::make_shared<MyAlignmentButton>(UIButtonType::Custom, CGRectMake(0, 0, width, kHeaderHeight));
    button->setTag(section);
    button->setTitle(section >= 0 && std::size_t(section) < indexKeyArray_.size()
                         ? std::optional<std::string>(indexKeyArray_[std::size_t(section)])
                         : std::nullopt,
                     UIControlStateNormal);
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignment::Left);
    button->titleLabel()->setFont(Font::systemFontOfSize(15));
    button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 15, 0, 15));
    // Only sections other than the open one get the icon.
    if (section != curSection_) {
        button->setImage(UIImage::imageNamed("icon_list_wenti_open.png"), UIControlStateNormal);
        // Puts the 12-point icon at the right edge: 22 above and below in a 56-point header, and
        // on a 320-wide table 293 on the left and 15 on the right.
        button->setImageEdgeInsets(
            UIEdgeInsetsMake((kHeaderHeight - 12) / 2, width - 12 - 15, (kHeaderHeight - 12) / 2, 15));
    }
    auto self = std::static_pointer_cast<LDQuestionViewController>(shared_from_this());
    button->addTarget(self, &LDQuestionViewController::headButtonClick, UIControlEventTouchUpInside);
    return button;
}

std::shared_ptr<UITableViewCell> LDQuestionViewController::cellForRowAtIndexPath(UITableView& tableView,
                                                                                 const NSIndexPath& indexPath)
{
    // Cells are styled only when created. Reused cells keep that style and just get new text.
    auto cell = tableView.dequeueReusableCellWithIdentifier("cellname");
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, std::string("cellname"));
        cell->setBackgroundColor(Color::clearColor());
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        auto label = cell->textLabel();
        label->setTextColor(Color::colorWithWhite(1, 0.5));
        label->setFont(Font::systemFontOfSize(15));
        label->setNumberOfLines(0);
        label->setLineBreakMode(NSLineBreakMode::WordWrapping);
    }
    cell->textLabel()->setText(answerForSection(indexPath.section));
    return cell;
}

void LDQuestionViewController::headButtonClick(UIButton& sender)
{
    // Tapping the question that is already open does nothing, so one section always stays open.
    if (sender.tag() == curSection_)
        return;
    curSection_ = sender.tag();
    tableView()->reloadData();
}
