/*
 * Builds and drives the nearby-list screen. viewDidLoad assembles the view tree in a fixed order:
 * the bar buttons, a hidden map view used as the position source, the header, the table with that
 * header on top, the pull-to-refresh view above the table's content, the notification observers,
 * the share prompt, the empty-state view over the table, and the swipe recognizers. Appearing or
 * becoming active starts autoRefresh. Resigning active hides the indicator and ends a refresh, and
 * entering the background dismisses every tracked alert. Rows come from NearbyWifiList and are
 * drawn by NearbyWifiRowView.
 */
#include "app/AppViewController.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/mapkit/MAMapServices.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "radio/LDScanWifiManager.h"
#include "ui/CustomizedHUD.h"
#include "ui/LDColor.h"

#include <cstdlib>

using namespace platform;

namespace {

Color screenBackground() { return LDColor::LDColorWithRed(46, 50, 62, 1); }

// atoi reads only the leading digits, so "10.3" gives 10 and a version without leading digits
// gives 0.
int systemMajorVersion() { return std::atoi(env().profile.systemVersion.c_str()); }

} // namespace

// Removes every observer registered with this object as key, so the centre keeps no callbacks for
// a destroyed screen.
AppViewController::~AppViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

// The screen's width, not the view's, sizes the header and the rows.
double AppViewController::listWidth() const { return UIScreen::mainScreen().bounds().size.width; }

void AppViewController::viewDidLoad()
{
    assertMainThread("AppViewController::viewDidLoad");
    LDTViewController::viewDidLoad();
    setTitle(std::string("凌渡WiFi"));
    auto root = view();
    root->setBackgroundColor(screenBackground());

    {
        auto bar = tNavigationBar();
        bar->setRightButtonTitle(std::nullopt, self(), &AppViewController::showMapView);
        if (auto right = bar->rightButton()) {
            right->setContentEdgeInsets({0, 30, 0, 0});
            right->setImage(UIImage::imageNamed("wifi_icon_nav_map"), UIControlStateNormal);
        }
        bar->setLeftButtonTitle(std::nullopt, self(), &AppViewController::showMenuView);
        if (auto left = bar->leftButton()) {
            left->setContentEdgeInsets({0, 0, 0, 30});
            left->setImage(UIImage::imageNamed("nav_icon_about"), UIControlStateNormal);
        }
    }

    // The map key is set before this method creates the map view.
    mapkit::MAMapServices::sharedServices().setApiKey(env().config.mapKey);
    // From major version 7 on, automatic insets are turned off, because the list frame already
    // starts below the bar.
    if (systemMajorVersion() > 6)
        setAutomaticallyAdjustsScrollViewInsets(false);

    // The list fills the space below the bar. For example, a root 548 high with the bar ending at
    // 64 gives a frame at y 64 that is 484 high.
    const double top = navigationBarMaxY();
    const CGRect listFrame{{0, top}, {root->bounds().size.width, root->bounds().size.height - top}};

    _myMapView = mapkit::MAMapView::initWithFrame(listFrame);
    // The stack may size the screen's view after it loaded; the list follows it.
    const unsigned fill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
    _myMapView->setAutoresizingMask(fill);
    _myMapView->setDelegate(self());
    _myMapView->setShowsCompass(false);
    _myMapView->setShowsScale(true);
    _myMapView->setZoomLevel(_myMapView->maxZoomLevel() - 2, true);
    // The map is put into the view before it shows the user's location and starts following. It
    // stays hidden and serves only to deliver positions.
    _myMapView->setUserTrackingMode(mapkit::MAUserTrackingModeNone, true);
    root->addSubview(_myMapView);
    _myMapView->setShowsUserLocation(true);
    _myMapView->setUserTrackingMode(mapkit::MAUserTrackingModeFollow, true);
    _myMapView->setHidden(true);

    // Starting from no alerts and no records means a reloaded view never shows stale rows.
    _alertArr.clear();
    _list.setRecords({});

    // The header has to exist here, because the table takes it as its header further down.
    configHeader();

    _tableview = std::make_shared<UITableView>(listFrame, UITableViewStyle::Plain);
    _tableview->setAutoresizingMask(fill);
    _tableview->setDelegate(self());
    _tableview->setDataSource(self());
    _tableview->setBackgroundColor(Color::clearColor());
    _tableview->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    root->addSubview(_tableview);
    _tableview->setTableHeaderView(_currentWiFiStatusView);

    const CGRect tableBounds = _tableview->bounds();
    // Placed at minus the table's height, just above the content, so it shows only while the list
    // is pulled down. A table 484 high puts it at y -484.
    _refreshHeaderView = std::make_shared<EGORefreshTableHeaderView>(
        CGRect{{0, -tableBounds.size.height}, {_tableview->frame().size.width, tableBounds.size.height}});
    _refreshHeaderView->setDelegate(self());
    _refreshHeaderView->setBackgroundColor(screenBackground());
    _tableview->addSubview(_refreshHeaderView);

    observeApplicationNotifications();

    // The prompt's alerts go into _alertArr, so entering the background dismisses them too.
    _sharePrompt = WifiSharePrompt::forScreen<AppViewController>(
        self(), [](AppViewController& s, const std::shared_ptr<UIAlertView>& alert) { s.addAlert(alert); });

    // It has the table's frame and is added after the table, so it lies on top. showNothingView
    // and hiddenNothingView switch between the two.
    _nothingView = std::make_shared<NearbyEmptyView>(_tableview->frame(), systemMajorVersion());
    root->addSubview(_nothingView);

    auto right = std::make_shared<UISwipeGestureRecognizer>();
    right->setDirection(UISwipeGestureRecognizerDirectionRight);
    right->addTarget(self(), &AppViewController::rightGesture);
    root->addGestureRecognizer(right);
    auto left = std::make_shared<UISwipeGestureRecognizer>();
    left->setDirection(UISwipeGestureRecognizerDirectionLeft);
    left->addTarget(self(), &AppViewController::leftGesture);
    root->addGestureRecognizer(left);

    // Called for its side effect of recording the jailbreak flag; the result is ignored.
    isJailBreakAndSupportPro();
}

void AppViewController::observeApplicationNotifications()
{
    auto& centre = NSNotificationCenter::defaultCenter();
    // Removing first keeps a second call from registering every handler twice.
    centre.removeObserver(this);
    std::weak_ptr<AppViewController> weak = self();
    // The raw pointer is only the key for removal. The callbacks hold a weak reference and do
    // nothing once the screen is gone.
    auto on = [&centre, weak, this](const std::string& name, void (AppViewController::*handler)()) {
        // The application posts these on the main thread; the handlers check it.
        centre.addObserver(this, name, [weak, handler](const NSNotification&) {
            if (auto s = weak.lock())
                ((*s).*handler)();
        });
    };
    on(UIApplicationDidEnterBackgroundNotification, &AppViewController::onApplicationDidEnterBackground);
    on(UIApplicationWillResignActiveNotification, &AppViewController::onApplicationWillResignActive);
    on(UIApplicationDidBecomeActiveNotification, &AppViewController::onApplicationDidBecomeActive);
    observeConnectivity();
}

void AppViewController::viewWillAppear(bool animated)
{
    assertMainThread("AppViewController::viewWillAppear");
    LDTViewController::viewWillAppear(animated);
    showCurrentConnectWifi();
}

void AppViewController::viewDidAppear(bool animated)
{
    assertMainThread("AppViewController::viewDidAppear");
    LDTViewController::viewDidAppear(animated);
    autoRefresh();
}

void AppViewController::onApplicationDidEnterBackground()
{
    assertMainThread("AppViewController::onApplicationDidEnterBackground");
    // Looping over a local vector means alerts added during a dismissal do not disturb the loop.
    // clear() leaves the moved-from member surely empty.
    auto alerts = std::move(_alertArr);
    _alertArr.clear();
    for (auto& alert : alerts)
        if (alert && alert->isVisible())
            alert->dismissWithClickedButtonIndex(0, false);
}

void AppViewController::onApplicationWillResignActive()
{
    assertMainThread("AppViewController::onApplicationWillResignActive");
    CustomizedHUD::hideHUDForView(view(), false);
    doneAfterBackground();
}

void AppViewController::onApplicationDidBecomeActive()
{
    assertMainThread("AppViewController::onApplicationDidBecomeActive");
    // Becoming active also dismisses any alerts still left over, then refreshes.
    onApplicationDidEnterBackground();
    autoRefresh();
}

// Header

void AppViewController::configHeader() { _currentWiFiStatusView = std::make_shared<ConnectionHeaderView>(listWidth()); }

void AppViewController::showCurrentConnectWifi()
{
    // Before viewDidLoad there is no header, and the call does nothing.
    if (!_currentWiFiStatusView)
        return;
    _currentWiFiStatusView->showNetwork(LDScanWifiManager::sharedInstance()->getCurrentNetworkName());
    showConnectivity();
}

// List

void AppViewController::sortData() { _list.sortData(); }

void AppViewController::showNearByWifi()
{
    // Reloads, scrolls back to the top, then may show the one-time jailbreak offer.
    _tableview->reloadData();
    _tableview->setContentOffset({0, 0}, true);
    proUpdateAlert();
}

std::shared_ptr<LDWiFiRecord> AppViewController::getIconObjByIndexPath(const NSIndexPath& indexPath) const
{
    return _list.recordAt(indexPath.row);
}

void AppViewController::configureCell(UITableViewCell& cell, const NSIndexPath&)
{
    // Runs only for newly made cells. A reused cell already has its subviews, and show fills them
    // for each row.
    NearbyWifiRowView::build(cell, listWidth());
}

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
    // When rowAt has no row for the index, the cell is returned styled but empty.
    if (auto row = _list.rowAt(indexPath.row))
        NearbyWifiRowView::show(*cell, *row, listWidth());
    return cell;
}

// Indicator and empty state

void AppViewController::showHUDMsg(const std::string& message, int type)
{
    CustomizedHUD::hideHUDForView(view(), false);
    // Type 0 is treated as type 1.
    auto hud = CustomizedHUD::showHUDAddedTo(view(), type == 0 ? 1 : type, true);
    hud->setLabelText(message);
    // Not cancelled by a later indicator: whatever is up at 1.5 s goes.
    platform::after(1.5, self(), &AppViewController::hiddenHUD);
}

void AppViewController::hiddenHUD() { CustomizedHUD::hideHUDForView(view(), false); }

void AppViewController::showNothingView()
{
    _tableview->setHidden(true);
    _nothingView->setHidden(false);
}

void AppViewController::hiddenNothingView()
{
    _tableview->setHidden(false);
    _nothingView->setHidden(true);
}
