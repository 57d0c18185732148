/*
 * Builds a sample screen of hotspots and the app delegate that shows it. viewDidLoad fills the
 * fixed rows, then creates the table and the pull-to-refresh header, and registers the screen as
 * the data source and as the delegate of both. The table calls back into cellForRowAtIndexPath and
 * didSelectRowAtIndexPath. Its scroll callbacks are forwarded to the header, which calls
 * egoRefreshTableHeaderDidTriggerRefresh when a pull is let go. That shows an indicator, and
 * finishRefresh hides it 1.5 s later without changing the rows. The delegate wraps the screen in a
 * navigation controller inside a window.
 */
#include "shell/DemoScreen.h"

#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIScreen.h"
#include "ui/CustomizedHUD.h"

namespace shell {

using namespace platform;

namespace {
// Takes 0–255 channel values and scales them to the 0–1 range Color expects; for example, 136
// becomes about 0.533.
Color rgb(int r, int g, int b, double a = 1) { return Color::colorWithRed(r / 255.0, g / 255.0, b / 255.0, a); }
} // namespace

void DemoScreen::viewDidLoad()
{
    LDTViewController::viewDidLoad();
    setTitle("凌渡WiFi");
    m_rows = {{"CMCC-WEB", 15},         {"星巴克免费WiFi", 40}, {"ChinaNet", 120},   {"人民广场地铁站", 260},
              {"上海图书馆", 480},      {"ChinaUnicom", 730},   {"来福士广场", 910}, {"大光明电影院", 1200},
              {"南京东路步行街", 1500}, {"外滩观光", 2100}};
    double top = navigationBarMaxY();
    CGRect b = view()->bounds();
    m_table = std::make_shared<UITableView>(CGRectMake(0, top, b.width(), b.height() - top));
    m_table->setBackgroundColor(Color::clearColor());
    m_table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    // shared_from_this needs the screen to be owned by a shared_ptr already. The delegate's
    // make_shared provides that, so a screen built any other way would fail here.
    auto self = std::dynamic_pointer_cast<DemoScreen>(shared_from_this());
    m_table->setDataSource(self);
    m_table->setDelegate(self);
    view()->addSubview(m_table);
    CGRect tb = m_table->bounds();
    // Placing the header one full table height above y = 0 keeps it out of sight. It shows only
    // when the content is pulled down past its top.
    m_refresh = std::make_shared<EGORefreshTableHeaderView>(CGRectMake(0, -tb.height(), tb.width(), tb.height()));
    m_refresh->setDelegate(self);
    m_refresh->setBackgroundColor(rgb(46, 50, 62));
    m_table->addSubview(m_refresh);
    if (auto bar = tNavigationBar())
        bar->bringSubviewToFront(bar);
}

std::shared_ptr<UITableViewCell> DemoScreen::cellForRowAtIndexPath(UITableView& tv, const NSIndexPath& ip)
{
    // Reused cells already carry the four tagged subviews. Only a fresh cell builds them, and
    // every cell then gets its text and separator set below.
    auto cell = tv.dequeueReusableCellWithIdentifier("Cell");
    double w = UIScreen::mainScreen().bounds().width();
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Cell");
        auto icon = std::make_shared<UIImageView>(UIImage::imageNamed("wifi_icon_free"));
        CGRect f = icon->frame();
        // Centres the icon vertically in the 64-point row that heightForRowAtIndexPath reports;
        // for example, a 24-point icon gets y = 20.
        icon->setFrame(CGRectMake(15, (64 - f.height()) / 2, f.width(), f.height()));
        icon->setTag(41);
        // The width depends on the screen. With w = 320, the name spans x 62–208 and the distance
        // label spans x 225–305, leaving a 15-point right margin.
        auto name = std::make_shared<UILabel>(CGRectMake(62, 0, w - 174, 64));
        name->setFont(Font::systemFontOfSize(17));
        name->setTextColor(Color::whiteColor());
        name->setTag(11);
        auto distance = std::make_shared<UILabel>(CGRectMake(w - 95, 0, 80, 64));
        distance->setFont(Font::systemFontOfSize(14));
        distance->setTextColor(rgb(136, 136, 136));
        distance->setTextAlignment(NSTextAlignment::Right);
        distance->setTag(21);
        auto line = std::make_shared<UIView>(CGRectMake(62, 63.5, w - 62, 0.5));
        line->setBackgroundColor(Color::colorWithWhite(1, 0.08));
        line->setTag(31);
        for (auto& v : std::vector<std::shared_ptr<UIView>>{icon, name, distance, line})
            cell->contentView()->addSubview(v);
    }
    cell->setBackgroundColor(rgb(46, 50, 62));
    cell->contentView()->setBackgroundColor(rgb(46, 50, 62));
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    // The index is not checked here. It relies on the table asking only for rows below the count
    // that numberOfRowsInSection returns from m_rows.
    auto& row = m_rows[std::size_t(ip.row)];
    // The casts rely on tags 11 and 21 being the labels created above. A different view carrying
    // either tag would break them.
    std::static_pointer_cast<UILabel>(cell->viewWithTag(11))->setText(row.name);
    std::static_pointer_cast<UILabel>(cell->viewWithTag(21))->setText(std::to_string(row.metres) + "m");
    bool last = ip.row + 1 == long(m_rows.size());
    // The last row's separator runs the full width from x = 0. Every other row's separator starts
    // at x = 62, under the text.
    cell->viewWithTag(31)->setFrame(last ? CGRectMake(0, 63.5, w, 0.5) : CGRectMake(62, 63.5, w - 62, 0.5));
    return cell;
}

void DemoScreen::didSelectRowAtIndexPath(UITableView& tv, const NSIndexPath& ip)
{
    tv.deselectRowAtIndexPath(ip, true);
    auto& row = m_rows[std::size_t(ip.row)];
    // The same fixed text is copied whichever row was tapped. Only the alert's message names the
    // row.
    UIPasteboard::generalPasteboard().setString("demo-password");
    auto self = std::dynamic_pointer_cast<DemoScreen>(shared_from_this());
    auto alert = UIAlertView::make("已复制WiFi密码", "请在设置→Wi-Fi→选择“" + row.name + "”后粘贴密码完成连接", self,
                                   "我知道了");
    alert->setTag(111);
    alert->show();
}

void DemoScreen::scrollViewDidScroll(UIScrollView& sv) { m_refresh->egoRefreshScrollViewDidScroll(sv); }
void DemoScreen::scrollViewDidEndDragging(UIScrollView& sv, bool) { m_refresh->egoRefreshScrollViewDidEndDragging(sv); }

void DemoScreen::egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView&)
{
    // Hides any indicator still showing, so a second pull does not stack two of them.
    CustomizedHUD::hideHUDForView(view(), false);
    auto hud = CustomizedHUD::showHUDAddedTo(view(), 2, true);
    hud->setLabelText("正在搜索WiFi信号...");
    // Keeps the screen alive until the timer fires, then calls finishRefresh, which lets the
    // header retract.
    after(1.5, std::dynamic_pointer_cast<DemoScreen>(shared_from_this()), &DemoScreen::finishRefresh);
}

void DemoScreen::finishRefresh()
{
    CustomizedHUD::hideHUDForView(view(), false);
    m_refresh->egoRefreshScrollViewDataSourceDidFinishedLoading(*m_table);
}

bool DemoAppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication& app)
{
    CGRect f = UIScreen::mainScreen().applicationFrame();
    // Stretches the window 20 points upward over the status bar. For example, an application frame
    // at y 20 with height 460 gives a window at y 0 with height 480.
    m_window = std::make_shared<UIWindow>(CGRectMake(0, f.y() - 20, f.width(), f.height() + 20));
    auto nav = UINavigationController::initWithRootViewController(std::make_shared<DemoScreen>());
    m_window->setRootViewController(nav);
    app.setStatusBarStyle(UIStatusBarStyle::LightContent);
    m_window->makeKeyAndVisible();
    return true;
}

} // namespace shell
