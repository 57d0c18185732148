#include "app/AppViewController.h"

#include "location/LDWifiLocationManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/mapkit/MAMapServices.h"
#include "platform/positioning/CLLocationManager.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "service/LDFreeWiFiNetParse.h"
#include "service/LDFreeWifiManager.h"
#include "ui/CustomizedHUD.h"
#include "ui/LDColor.h"

#include <cstdlib>

using namespace platform;

namespace {

Color screenBackground() { return LDColor::LDColorWithRed(46, 50, 62, 1); }
Color secondaryText() { return LDColor::LDColorWithRed(136, 136, 136, 1); }

int systemMajorVersion() { return std::atoi(env().profile.systemVersion.c_str()); }

} // namespace

AppViewController::~AppViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void AppViewController::viewDidLoad()
{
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

    mapkit::MAMapServices::sharedServices().setApiKey(env().config.mapKey);
    if (systemMajorVersion() > 6)
        setAutomaticallyAdjustsScrollViewInsets(false);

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
    _myMapView->setUserTrackingMode(mapkit::MAUserTrackingModeNone, true);
    root->addSubview(_myMapView);
    _myMapView->setShowsUserLocation(true);
    _myMapView->setUserTrackingMode(mapkit::MAUserTrackingModeFollow, true);
    _myMapView->setHidden(true);

    _alertArr.clear();
    _dataArray.clear();

    _currentWiFiStatusView =
        std::make_shared<UIScrollView>(CGRect{{0, 0}, {UIScreen::mainScreen().bounds().size.width, 120}});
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
    _refreshHeaderView = std::make_shared<EGORefreshTableHeaderView>(
        CGRect{{0, -tableBounds.size.height}, {_tableview->frame().size.width, tableBounds.size.height}});
    _refreshHeaderView->setDelegate(self());
    _refreshHeaderView->setBackgroundColor(screenBackground());
    _tableview->addSubview(_refreshHeaderView);

    auto& centre = NSNotificationCenter::defaultCenter();
    centre.removeObserver(this);
    std::weak_ptr<AppViewController> weak = self();
    auto on = [&centre, weak, this](const std::string& name, void (AppViewController::*handler)()) {
        centre.addObserver(this, name, [weak, handler](const NSNotification&) {
            // The platform delivers these on the main thread; our host does too, but be sure.
            MainLoop::main().postAndWait([weak, handler] {
                if (auto s = weak.lock())
                    ((*s).*handler)();
            });
        });
    };
    on(UIApplicationDidEnterBackgroundNotification, &AppViewController::onApplicationDidEnterBackground);
    on(UIApplicationWillResignActiveNotification, &AppViewController::onApplicationWillResignActive);
    on(UIApplicationDidBecomeActiveNotification, &AppViewController::onApplicationDidBecomeActive);

    _nothingView = std::make_shared<UIView>(_tableview->frame());
    _nothingView->setBackgroundColor(Color::clearColor());
    _nothingView->setHidden(true);
    _nothingView->setAutoresizingMask(fill);
    root->addSubview(_nothingView);
    const std::string hint = systemMajorVersion() == 5 ? "请到系统设置->隐私->定位服务中开启凌渡WiFi开关，"
                                                       : "请到系统设置->定位服务中开启凌渡WiFi开关，";
    const double width = UIScreen::mainScreen().bounds().size.width;
    auto label =
        std::make_shared<UILabel>(CGRect{{10, (_nothingView->bounds().size.height - 40) / 2}, {width - 20, 40}});
    label->setText(hint + "并检查网络是否可用。");
    label->setTextAlignment(NSTextAlignment::Center);
    label->setNumberOfLines(2);
    label->setFont(Font::systemFontOfSize(15));
    label->setTextColor(secondaryText());
    label->setBackgroundColor(Color::clearColor());
    label->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    _nothingView->addSubview(label);

    auto right = std::make_shared<UISwipeGestureRecognizer>();
    right->setDirection(UISwipeGestureRecognizerDirectionRight);
    right->addTarget(self(), &AppViewController::rightGesture);
    root->addGestureRecognizer(right);
    auto left = std::make_shared<UISwipeGestureRecognizer>();
    left->setDirection(UISwipeGestureRecognizerDirectionLeft);
    left->addTarget(self(), &AppViewController::leftGesture);
    root->addGestureRecognizer(left);

    isJailBreakAndSupportPro();
}

void AppViewController::viewWillAppear(bool animated)
{
    LDTViewController::viewWillAppear(animated);
    showCurrentConnectWifi();
}

void AppViewController::viewDidAppear(bool animated)
{
    LDTViewController::viewDidAppear(animated);
    autoRefresh();
}

void AppViewController::onApplicationDidEnterBackground()
{
    auto alerts = std::move(_alertArr);
    _alertArr.clear();
    for (auto& alert : alerts)
        if (alert && alert->isVisible())
            alert->dismissWithClickedButtonIndex(0, false);
}

void AppViewController::onApplicationWillResignActive()
{
    CustomizedHUD::hideHUDForView(view(), false);
    doneAfterBackground();
}

void AppViewController::onApplicationDidBecomeActive()
{
    onApplicationDidEnterBackground();
    autoRefresh();
}

void AppViewController::storeCurrentLocationFromLastUserLocation()
{
    auto c = _lastUserLocation ? _lastUserLocation->coordinate() : mapkit::CLLocationCoordinate2D{};
    LDWifiLocationManager::sharedHelper()->setCurrentLocation(c.latitude, c.longitude, 0);
}

void AppViewController::autoRefresh()
{
    storeCurrentLocationFromLastUserLocation();
    if (_tableview && _tableview->isUserInteractionEnabled() && isFirstIn())
        refreshNearWifi();
}

bool AppViewController::isFirstIn() const
{
    return NSUserDefaults::standardUserDefaults().flagIsSet("hasEnabledGPS") && locationAuthorization();
}

bool AppViewController::locationAuthorization() const
{
    return CLLocationManager::authorizationStatus() != kCLAuthorizationStatusDenied;
}

bool AppViewController::checkGpsSettings()
{
    if (!locationAuthorization()) {
        showNothingView();
        doneAfterBackground();
        return false;
    }
    NSUserDefaults::standardUserDefaults().setFlag("hasEnabledGPS");
    return true;
}

void AppViewController::refreshNearWifi()
{
    if (_connectting)
        return;
    _connectting = true;
    if (!checkGpsSettings())
        return;
    CustomizedHUD::hideHUDForView(view(), false);
    auto hud = CustomizedHUD::showHUDAddedTo(view(), 2, true);
    hud->setLabelText("正在搜索WiFi信号...");

    // The map's scale is read here, on the main thread; the rest runs in the background.
    const double radius =
        _myMapView->metersPerPointForCurrentZoomLevel() * (UIScreen::mainScreen().bounds().size.height - 64) * 0.5;
    std::weak_ptr<AppViewController> weak = self();
    dispatchDefault([weak, radius] {
        if (!LDFreeWiFiNetParse::generateSignKey()) {
            MainLoop::main().post([weak] {
                if (auto s = weak.lock()) {
                    s->showHUDMsg("请连接网络后重试", 1);
                    s->doneAfterBackground();
                }
            });
            return;
        }
        LDWifiLocationManager::sharedHelper()->setMapRadious(radius);
        auto manager = LDFreeWifiManager::sharedInstance();
        manager->setMapactionTarget(weak);
        manager->doActionToRequestServerNearBy();
    });
}

void AppViewController::doneAfterBackground()
{
    _connectting = false;
    showCurrentConnectWifi();
    std::weak_ptr<AppViewController> weak = self();
    MainLoop::main().post([weak] {
        if (auto s = weak.lock())
            s->doneLoadingTableViewData();
    });
}

void AppViewController::doneLoadingTableViewData()
{
    if (!_tableview)
        return;
    _refreshHeaderView->egoRefreshScrollViewDataSourceDidFinishedLoading(*_tableview);
    _tableview->setContentOffset({0, 0}, true);
}

void AppViewController::requestServerMapDataSucceed(const std::vector<std::shared_ptr<LDWiFiRecord>>& records)
{
    doneAfterBackground();
    hiddenNothingView();
    CustomizedHUD::hideHUDForView(view(), false);
    _dataArray = records;
    sortData();
    showNearByWifi();
}

void AppViewController::requestServerMapDataEmpty()
{
    doneAfterBackground();
    CustomizedHUD::hideHUDForView(view(), false);
}

void AppViewController::requestServerMapDataFailed()
{
    doneAfterBackground();
    showNothingView();
    CustomizedHUD::hideHUDForView(view(), false);
    showHUDMsg("请连接网络后重试", 1);
}

void AppViewController::requestServerMapDataFailedForNoNetwork() { requestServerMapDataFailed(); }

void AppViewController::showHUDMsg(const std::string& message, int type)
{
    CustomizedHUD::hideHUDForView(view(), false);
    auto hud = CustomizedHUD::showHUDAddedTo(view(), type == 0 ? 1 : type, true);
    hud->setLabelText(message);
    // Not cancelled by a later indicator: whatever is up at 1.5 s goes.
    std::weak_ptr<AppViewController> weak = self();
    MainLoop::main().after(1.5, weak, [weak] {
        if (auto s = weak.lock())
            s->hiddenHUD();
    });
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

void AppViewController::mapView(mapkit::MAMapView& mapView, const std::shared_ptr<mapkit::MAUserLocation>& userLocation,
                                bool)
{
    if (!userLocation || !userLocation->location())
        return;
    if (!_lastUserLocation) {
        mapView.setCenterCoordinate(userLocation->coordinate(), true);
        _lastUserLocation = userLocation;
        LDWifiLocationManager::sharedHelper()->setCurrentLocation(userLocation->coordinate().latitude,
                                                                  userLocation->coordinate().longitude, 0);
        refreshNearWifi();
    }
    _lastUserLocation = userLocation;
    LDWifiLocationManager::sharedHelper()->setUser_latitude(userLocation->coordinate().latitude);
    LDWifiLocationManager::sharedHelper()->setUser_longitude(userLocation->coordinate().longitude);
}

void AppViewController::mapView(mapkit::MAMapView&, const CLError& error)
{
    if (error.code == kCLErrorDenied && isFirstIn())
        showNoLocationInfo();
}

void AppViewController::showNoLocationInfo() { showHUDMsg("无法获取位置信息，请稍后再试~", 1); }

void AppViewController::egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView&)
{
    storeCurrentLocationFromLastUserLocation();
    refreshNearWifi();
}

void AppViewController::scrollViewDidScroll(UIScrollView& scrollView)
{
    if (_refreshHeaderView)
        _refreshHeaderView->egoRefreshScrollViewDidScroll(scrollView);
}

void AppViewController::scrollViewDidEndDragging(UIScrollView& scrollView, bool)
{
    if (_refreshHeaderView)
        _refreshHeaderView->egoRefreshScrollViewDidEndDragging(scrollView);
}
