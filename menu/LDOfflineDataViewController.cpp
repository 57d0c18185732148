/*
 * Builds the offline-data screen as a column of three centred labels and a clear button, and keeps
 * its figures current. refreshStatistics reads the store's statistics on a background queue and
 * posts them to the main loop, where showStatistics fills the labels. It runs on each appearance
 * and after a confirmed clear. The confirmation alert is the state shared by the button click, the
 * alert callback and the application-state handler.
 */
#include "menu/LDOfflineDataViewController.h"

#include "menu/OfflineDataSummary.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "service/OfflineStore.h"
#include "ui/LDColor.h"

using namespace platform;

namespace {

// Makes a centred, transparent label with the given font size and colour, used for all three rows.
std::shared_ptr<UILabel> makeLabel(CGRect frame, double fontSize, Color color)
{
    auto label = std::make_shared<UILabel>(frame);
    label->setFont(Font::systemFontOfSize(fontSize));
    label->setTextColor(color);
    label->setTextAlignment(NSTextAlignment::Center);
    label->setBackgroundColor(Color::clearColor());
    return label;
}

} // namespace

LDOfflineDataViewController::~LDOfflineDataViewController()
{
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void LDOfflineDataViewController::viewDidLoad()
{
    assertMainThread("LDOfflineDataViewController::viewDidLoad");
    LDTViewController::viewDidLoad();
    setTitle(std::string("离线数据"));
    auto root = view();
    root->setBackgroundColor(LDColor::LDColorWithRed(46, 50, 62, 1));
    const double width = root->bounds().width();
    const Color grey = LDColor::LDColorWithRed(136, 136, 136, 1);
    // Rows stack downward from below the bar. With the bar ending at 64, the rows start at 94, 128
    // and 164 and the button at 248.
    double y = navigationBarMaxY() + 30;

    m_countLabel = makeLabel(CGRectMake(20, y, width - 40, 26), 20, Color::whiteColor());
    root->addSubview(m_countLabel);
    y += 34;
    m_sizeLabel = makeLabel(CGRectMake(20, y, width - 40, 20), 14, grey);
    root->addSubview(m_sizeLabel);
    y += 36;
    m_noteLabel = makeLabel(CGRectMake(20, y, width - 40, 60), 13, grey);
    m_noteLabel->setNumberOfLines(3);
    m_noteLabel->setText(
        std::string("搜索到的WiFi和密码会保存在本机，只有您能读取；没有网络时，列表、地图和扫描仍可显示它们。"));
    root->addSubview(m_noteLabel);
    y += 84;

    m_clearButton = std::make_shared<UIButton>(UIButtonType::Custom, CGRectMake(20, y, width - 40, 44));
    m_clearButton->setTitle(std::string(kClearTitle), UIControlStateNormal);
    m_clearButton->setTitleColor(Color::whiteColor(), UIControlStateNormal);
    m_clearButton->setBackgroundColor(LDColor::LDColorWithRed(214, 69, 65, 1));
    m_clearButton->layer().setCornerRadius(6);
    m_clearButton->addTarget(self(), &LDOfflineDataViewController::clearButtonClick, UIControlEventTouchUpInside);
    root->addSubview(m_clearButton);

    std::weak_ptr<LDOfflineDataViewController> weak = self();
    auto& centre = NSNotificationCenter::defaultCenter();
    // Both notifications lead to the same handler, which closes a confirmation alert that is still
    // open.
    for (const auto& name : {UIApplicationDidEnterBackgroundNotification, UIApplicationDidBecomeActiveNotification})
        centre.addObserver(this, name, [weak](const NSNotification&) {
            if (auto s = weak.lock())
                s->onApplicationDidEnterBackground();
        });
}

void LDOfflineDataViewController::viewWillAppear(bool animated)
{
    LDTViewController::viewWillAppear(animated);
    refreshStatistics();
}

void LDOfflineDataViewController::refreshStatistics()
{
    std::weak_ptr<LDOfflineDataViewController> weak = self();
    auto store = OfflineStore::sharedInstance();
    auto loop = env().mainLoop;
    // The store is read off the main thread. The weak reference lets a closed screen drop the
    // figures instead of being kept alive for them.
    dispatchDefault([weak, store, loop] {
        auto stats = store->statistics();
        loop->post([weak, stats] {
            if (auto s = weak.lock())
                s->showStatistics(stats.hotspots, stats.bytes);
        });
    });
}

void LDOfflineDataViewController::showStatistics(std::int64_t hotspots, std::uintmax_t bytes)
{
    m_countLabel->setText(OfflineDataSummary::countText(hotspots));
    m_sizeLabel->setText(OfflineDataSummary::sizeText(bytes));
    // Clearing is offered only when at least one hotspot is stored.
    m_clearButton->setEnabled(hotspots > 0);
}

void LDOfflineDataViewController::clearButtonClick()
{
    m_confirmAlert =
        UIAlertView::make(std::string(kClearTitle), std::string("将删除本机保存的全部WiFi和密码，确定清除吗？"), self(),
                          std::string("取消"), {std::string("清除")});
    m_confirmAlert->show();
}

void LDOfflineDataViewController::alertView(UIAlertView& alertView, long buttonIndex)
{
    if (&alertView != m_confirmAlert.get())
        return;
    // The alert is reset before anything else, so any further callback for the same alert no
    // longer matches and does nothing.
    m_confirmAlert.reset();
    if (buttonIndex == alertView.cancelButtonIndex())
        return;
    // Queued: the figures read next carry out the clearing first.
    OfflineStore::sharedInstance()->clear();
    refreshStatistics();
}

void LDOfflineDataViewController::onApplicationDidEnterBackground()
{
    // The alert is moved out before it is dismissed. If dismissing reports to alertView, the
    // pointer no longer matches and nothing is cleared.
    if (auto alert = std::move(m_confirmAlert); alert && alert->isVisible())
        alert->dismissWithClickedButtonIndex(0, false);
}
