// Building the screen, the list and its rebuild triggers.
#include "connect/LDFWModuleMainController.h"

#include "connect/ScanWifiRowView.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "radio/LDScanWifiManager.h"
#include "ui/CustomizedHUD.h"
#include "ui/LDColor.h"

#include <cstdlib>

using namespace platform;

namespace {

// This is the header's background colour, reused for the screen, the list, the cells and the
// refresh header so they blend together.
Color screenColour() { return LDColor::LDColorWithRed(46, 50, 62, 1); }

// Lists are shown and rows joined only above major version 4.
bool versionAllowsList() { return std::atoi(env().profile.systemVersion.c_str()) > 4; }

} // namespace

// This removes every observer that observeNotifications registered under this controller.
LDFWModuleMainController::~LDFWModuleMainController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

// The header and the rows are built to the main screen's width, not to this view's bounds.
double LDFWModuleMainController::listWidth() const { return UIScreen::mainScreen().bounds().size.width; }

void LDFWModuleMainController::viewDidLoad()
{
    assertMainThread("LDFWModuleMainController::viewDidLoad");
    LDTViewController::viewDidLoad();
    // The stored "hasEnabledGPS" flag is dropped on every load of this view.
    NSUserDefaults::standardUserDefaults().removeObjectForKey("hasEnabledGPS");
    setTitle(std::string("凌渡WiFi"));
    auto root = view();

    if (auto bar = tNavigationBar()) {
        // Neither button gets a title; each shows an image. The right one opens the map and the
        // left one opens the menu.
        bar->setRightButtonTitle(std::nullopt, self(), &LDFWModuleMainController::showMapView);
        if (auto right = bar->rightButton()) {
            // The 30-point inset on the inner side pushes the image toward the screen edge while
            // the tap area stays wide. The left button below mirrors this.
            right->setContentEdgeInsets({0, 30, 0, 0});
            right->setImage(UIImage::imageNamed("wifi_icon_nav_map"), UIControlStateNormal);
        }
        bar->setLeftButtonTitle(std::nullopt, self(), &LDFWModuleMainController::showMenuView);
        if (auto left = bar->leftButton()) {
            left->setContentEdgeInsets({0, 0, 0, 30});
            left->setImage(UIImage::imageNamed("nav_icon_about"), UIControlStateNormal);
        }
    }
    // atoi reads only the major version, so "7.0" gives 7 and this applies from 7 on. A
    // non-numeric version gives 0 and keeps the automatic insets.
    if (std::atoi(env().profile.systemVersion.c_str()) > 6)
        setAutomaticallyAdjustsScrollViewInsets(false);
    root->setBackgroundColor(screenColour());

    // The header must exist before it is set as the table's header below.
    configHeadViews();

    // The list starts below the navigation bar and fills the rest of the view's height.
    const double top = navigationBarMaxY();
    const CGRect listFrame{{0, top}, {root->bounds().size.width, root->bounds().size.height - top}};
    const unsigned fill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
    _tableview = std::make_shared<UITableView>(listFrame, UITableViewStyle::Plain);
    _tableview->setAutoresizingMask(fill);
    _tableview->setDataSource(self());
    _tableview->setDelegate(self());
    _tableview->setBackgroundColor(screenColour());
    _tableview->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    _tableview->setTableHeaderView(_currentWiFiStatusView);
    root->addSubview(_tableview);

    const CGRect tableBounds = _tableview->bounds();
    // The refresh header sits one table-height above the content (negative y), so it shows only
    // when the list is pulled down.
    _refreshHeaderView = std::make_shared<EGORefreshTableHeaderView>(
        CGRect{{0, -tableBounds.size.height}, {_tableview->frame().size.width, tableBounds.size.height}});
    _refreshHeaderView->setDelegate(self());
    _refreshHeaderView->setBackgroundColor(screenColour());
    _tableview->addSubview(_refreshHeaderView);

    // Observers are added only after every view exists, because their handlers change those views.
    observeNotifications();

    // Alerts the share prompt shows are kept in _alertArr, so onApplicationDidEnterBackground
    // dismisses them as well.
    _sharePrompt = WifiSharePrompt::forScreen<LDFWModuleMainController>(
        self(),
        [](LDFWModuleMainController& s, const std::shared_ptr<UIAlertView>& alert) { s._alertArr.push_back(alert); });

    // The list starts with no networks. The _isFirstLoad gate starts open, so the first
    // startAutoScan scans.
    _alertArr.clear();
    _list.loadNearByWifiData({});
    _isFirstLoad = true;

    // Its change notifications are not needed: the update check asks it directly.
    _reachability = Reachability::reachabilityWithHostName(env().config.probeHost);
    _reachability->startNotifier();

    // The empty-state view takes the same frame as the list. showNothingView and hiddenNothingView
    // switch between the two.
    _nothingView = ScanWifiRowView::nothingView(listFrame, listWidth(), root->bounds().size.height, top);
    _nothingView->setAutoresizingMask(fill);
    root->addSubview(_nothingView);

    // A swipe right and a swipe left on the whole view each go to their own handler.
    auto right = std::make_shared<UISwipeGestureRecognizer>();
    right->setDirection(UISwipeGestureRecognizerDirectionRight);
    right->addTarget(self(), &LDFWModuleMainController::rightGesture);
    root->addGestureRecognizer(right);
    auto left = std::make_shared<UISwipeGestureRecognizer>();
    left->setDirection(UISwipeGestureRecognizerDirectionLeft);
    left->addTarget(self(), &LDFWModuleMainController::leftGesture);
    root->addGestureRecognizer(left);
}

void LDFWModuleMainController::observeNotifications()
{
    auto& centre = NSNotificationCenter::defaultCenter();
    // Old registrations are removed first, so calling this again does not deliver each
    // notification twice.
    centre.removeObserver(this);
    // The notification centre keeps only a weak reference. Blocks left after the controller is
    // gone do nothing.
    std::weak_ptr<LDFWModuleMainController> weak = self();
    // The helper captures centre and this only for use during this call. Handlers it registers run
    // on whatever thread posts the notification.
    auto on = [&centre, weak, this](const std::string& name, void (LDFWModuleMainController::*handler)()) {
        centre.addObserver(this, name, [weak, handler](const NSNotification&) {
            if (auto s = weak.lock())
                ((*s).*handler)();
        });
    };
    // The radio posts link changes on its own thread; the views are changed on the main one.
    centre.addObserver(this, LDScanWifiManager::linkDidChangeNotification, [weak](const NSNotification&) {
        // The weak pointer is checked again when the posted block runs, because the controller may
        // be gone by then.
        MainLoop::main().post([weak] {
            if (auto s = weak.lock())
                s->onNotifyScanWifiLinkChanged();
        });
    });
    on(UIApplicationDidBecomeActiveNotification, &LDFWModuleMainController::onApplicationDidBecomeActive);
    on(UIApplicationWillResignActiveNotification, &LDFWModuleMainController::onApplicationWillResignActive);
    on(UIApplicationDidEnterBackgroundNotification, &LDFWModuleMainController::onApplicationDidEnterBackground);
    observeConnectivity();
}

void LDFWModuleMainController::configHeadViews()
{
    // The header is built at the list width, and the profile's system version chooses its button
    // style.
    _currentWiFiStatusView = std::make_shared<ConnectStatusHeaderView>(listWidth(), env().profile.systemVersion);
    // The one-tap button leads to autoConnectWiFi and the map button to showMapView, both on touch
    // up inside.
    _currentWiFiStatusView->autoBtnConnect()->addTarget(self(), &LDFWModuleMainController::autoConnectWiFi,
                                                        UIControlEventTouchUpInside);
    _currentWiFiStatusView->autoBtnToMap()->addTarget(self(), &LDFWModuleMainController::showMapView,
                                                      UIControlEventTouchUpInside);
}

// List

void LDFWModuleMainController::loadNearByWifiData(const std::vector<std::shared_ptr<LDWifiNetwork>>& networks)
{
    // The list is rebuilt first, then the header is updated from the new list's state. The table
    // is then shown, reloaded and scrolled to the top with animation.
    _list.loadNearByWifiData(networks);
    _currentWiFiStatusView->showListResult(_list.hasSharedSection(), _list.statusText(), _list.statusHeight());
    hiddenNothingView();
    _tableview->reloadData();
    _tableview->setContentOffset({0, 0}, true);
}

std::shared_ptr<LDWifiNetwork> LDFWModuleMainController::getIconObjByIndexPath(const NSIndexPath& indexPath) const
{
    // This may return null for an index with no network, and callers check for that.
    return _list.getIconObjByIndexPath(indexPath.section, indexPath.row);
}

void LDFWModuleMainController::configureCell(UITableViewCell& cell, const NSIndexPath&)
{
    // A cell's subviews are built once, when the cell is created. ScanWifiRowView::show fills them
    // for each row.
    ScanWifiRowView::build(cell, listWidth());
}

double LDFWModuleMainController::heightForRowAtIndexPath(UITableView&, const NSIndexPath&)
{
    return ScanWifiRowView::kRowHeight;
}

double LDFWModuleMainController::heightForHeaderInSection(UITableView&, long) { return ScanWifiRowView::kHeaderHeight; }

std::shared_ptr<UIView> LDFWModuleMainController::viewForHeaderInSection(UITableView&, long section)
{
    return ScanWifiRowView::sectionHeader(_list.headerText(section), listWidth());
}

std::shared_ptr<UITableViewCell> LDFWModuleMainController::cellForRowAtIndexPath(UITableView& tableView,
                                                                                 const NSIndexPath& indexPath)
{
    // Reused cells skip configureCell. The colours and selection style are set again on every
    // pass.
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, std::string("Cell"));
        configureCell(*cell, indexPath);
    }
    cell->setBackgroundColor(screenColour());
    cell->contentView()->setBackgroundColor(screenColour());
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    if (auto row = _list.rowAt(indexPath.section, indexPath.row))
        ScanWifiRowView::show(*cell, *row);
    return cell;
}

void LDFWModuleMainController::didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath)
{
    assertMainThread("LDFWModuleMainController::didSelectRowAtIndexPath");
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Joining is allowed only above major version 4. A row with no network is ignored.
    if (versionAllowsList())
        if (auto network = getIconObjByIndexPath(indexPath))
            beginAssociateWifi(network);
}

void LDFWModuleMainController::showNothingView()
{
    // Exactly one of the table and the empty-state view is visible after each of these calls.
    _tableview->setHidden(true);
    _nothingView->setHidden(false);
}

void LDFWModuleMainController::hiddenNothingView()
{
    _tableview->setHidden(false);
    _nothingView->setHidden(true);
}

// Scan outcomes

void LDFWModuleMainController::delegateShowWifiListViewBeforeServer()
{
    assertMainThread("LDFWModuleMainController::delegateShowWifiListViewBeforeServer");
    // The radio's results arrive before the service answers. The refresh and the busy indicator
    // end here, but doneAfterBackground is not called, so the cycle stays open for the server
    // step.
    _refreshHeaderView->egoRefreshScrollViewDataSourceDidFinishedLoading(*_tableview);
    CustomizedHUD::hideHUDForView(view(), false);
    if (versionAllowsList())
        loadNearByWifiData(LDScanWifiManager::sharedInstance()->networks());
    showTitleByAfterServer(false);
}

void LDFWModuleMainController::delegateShowWifiListViewAfterServer()
{
    assertMainThread("LDFWModuleMainController::delegateShowWifiListViewAfterServer");
    // The service's answer fills the list again with the updated networks and closes the cycle.
    if (versionAllowsList())
        loadNearByWifiData(LDScanWifiManager::sharedInstance()->networks());
    showTitleByAfterServer(true);
    doneAfterBackground();
}

void LDFWModuleMainController::delegateShowWifiListRequestServerFailed()
{
    assertMainThread("LDFWModuleMainController::delegateShowWifiListRequestServerFailed");
    // The list stays as it was. Only the cycle ends and a message shows.
    doneAfterBackground();
    showHUDMsg("请连接网络后重试", 0);
}

void LDFWModuleMainController::delegateScanWifiFailedFoNoNetwork()
{
    assertMainThread("LDFWModuleMainController::delegateScanWifiFailedFoNoNetwork");
    // The list and its visibility stay as they were, unlike in delegateScanWifiFailed below.
    CustomizedHUD::hideHUDForView(view(), false);
    showHUDMsg("搜索WiFi失败,请重试", 0);
    doneAfterBackground();
}

void LDFWModuleMainController::delegateScanWifiFailed()
{
    assertMainThread("LDFWModuleMainController::delegateScanWifiFailed");
    // A failed scan replaces the list with the empty-state view before the message appears.
    showNothingView();
    CustomizedHUD::hideHUDForView(view(), false);
    showHUDMsg("搜索WiFi失败,请重试", 0);
    doneAfterBackground();
}

void LDFWModuleMainController::onNotifyScanWifiLinkChanged()
{
    assertMainThread("LDFWModuleMainController::onNotifyScanWifiLinkChanged");
    CustomizedHUD::hideHUDForView(view(), false);
    auto name = LDScanWifiManager::sharedInstance()->getCurrentNetworkName();
    // With no current network name, the header returns to page 1 with the retry hint and the list
    // is not rebuilt.
    if (!name || name->empty()) {
        connectionError();
        return;
    }
    // The name is set before the rebuild so the header and the list reflect the same link.
    _currentWiFiStatusView->setCurrentNetworkName(*name);
    loadNearByWifiData(LDScanWifiManager::sharedInstance()->networks());
}
