/*
 * Runs the WiFi map screen's life cycle, search and messages. viewDidLoad builds the map view and
 * its locate and download buttons, then subscribes to application notifications. The first user
 * fix, reported through the map delegate, centres the map, stores the position with the location
 * manager and calls refreshNearWifi. refreshNearWifi checks location permission, shows a searching
 * indicator, sets the radius from the map's scale and asks the shared WiFi manager for nearby
 * hotspots. The manager answers through the requestServerMapData callbacks, which hide the
 * indicator and, when there are results, hand the records to the model and redraw the markers.
 * Every alert shown is kept in _alertArr so it can be dismissed when the app becomes active or
 * goes to the background.
 */
#include "map/LDWFMapViewController.h"

#include "location/LDWifiLocationManager.h"
#include "map/OfflineDownloadButton.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/mapkit/MAMapServices.h"
#include "platform/positioning/CLLocationManager.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "service/LDFreeWifiManager.h"
#include "ui/CustomizedHUD.h"

#include <cstdlib>

using namespace platform;

namespace {

// atoi reads only the leading integer of the version string, so "7.1" gives 7. A string with no
// leading digits gives 0, which the > 6 check below treats as an old version.
int systemMajorVersion() { return std::atoi(env().profile.systemVersion.c_str()); }

} // namespace

// Drops the notification handlers that observeApplicationNotifications registered for this
// controller.
LDWFMapViewController::~LDWFMapViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void LDWFMapViewController::viewDidLoad()
{
    assertMainThread("LDWFMapViewController::viewDidLoad");
    LDTViewController::viewDidLoad();
    setTitle(std::string("附近的免费WiFi"));
    auto root = view();

    auto bar = tNavigationBar();
    if (bar) {
        // A tap calls reloadWifiMapInCurrentRegion, which searches around the map's current centre
        // rather than around the user's fix.
        bar->setRightButtonTitle(std::nullopt, self(), &LDWFMapViewController::reloadWifiMapInCurrentRegion);
        if (auto right = bar->rightButton()) {
            right->setContentEdgeInsets({0, 30, 0, 0});
            right->setImage(UIImage::imageNamed("wifi_icon_nav_refresh"), UIControlStateNormal);
        }
    }

    // The key is set here on every load, before the map view is created.
    mapkit::MAMapServices::sharedServices().setApiKey(env().config.mapKey);
    // The map's frame already starts below the bar, so from version 7 on the automatic scroll-view
    // insets are turned off.
    if (systemMajorVersion() > 6)
        setAutomaticallyAdjustsScrollViewInsets(false);

    // The map fills the root view under the bar. For example, a root 568 high with the bar ending
    // at 64 gives a map at y 64 that is 504 high and as wide as the screen.
    const double top = navigationBarMaxY();
    _myMapView = mapkit::MAMapView::initWithFrame(
        {{0, top}, {UIScreen::mainScreen().bounds().size.width, root->bounds().size.height - top}});
    _myMapView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _myMapView->setDelegate(self());
    _myMapView->setShowsCompass(false);
    _myMapView->setShowsScale(true);
    // The zoom is set two levels below the maximum. Tracking is switched to Follow only after the
    // map is in the view and showing the user location.
    _myMapView->setZoomLevel(_myMapView->maxZoomLevel() - 2, true);
    _myMapView->setUserTrackingMode(mapkit::MAUserTrackingModeNone, true);
    root->addSubview(_myMapView);
    _myMapView->setShowsUserLocation(true);
    _myMapView->setUserTrackingMode(mapkit::MAUserTrackingModeFollow, true);

    _alertArr.clear();

    auto logo = std::make_shared<UIButton>(UIButtonType::Custom, CGRect{{10, 24}, {30, 30}});
    logo->setImage(UIImage::imageNamed("icon_lp"), UIControlStateNormal);
    _myMapView->addSubview(logo);
    const double mapHeight = _myMapView->frame().size.height;
    // The locate button sits 10 points in from the left and 60 up from the map's bottom, so its
    // 40-point height ends 20 points above that edge.
    _locateButton = std::make_shared<UIButton>(UIButtonType::Custom, CGRect{{10, mapHeight - 60}, {40, 40}});
    _locateButton->setImage(UIImage::imageNamed("icon_dingwei_nm"), UIControlStateNormal);
    _locateButton->addTarget(self(), &LDWFMapViewController::locateSelfAction, UIControlEventTouchUpInside);
    _myMapView->addSubview(_locateButton);
    _downloadButton =
        // Across from the locate button: the map's own zoom buttons stand above that one.
        std::make_shared<OfflineDownloadButton>(UIButtonType::Custom,
                                                CGRect{{_myMapView->frame().size.width - 50, mapHeight - 60}, {40, 40}});
    _downloadButton->setImage(UIImage::imageNamed("icon_download_nm"), UIControlStateNormal);
    _downloadButton->addTarget(self(), &LDWFMapViewController::downloadOfflineWifi, UIControlEventTouchUpInside);
    _myMapView->addSubview(_downloadButton);

    observeApplicationNotifications();
}

void LDWFMapViewController::observeApplicationNotifications()
{
    auto& centre = NSNotificationCenter::defaultCenter();
    // Removing first means a second call, from another viewDidLoad, replaces the handlers instead
    // of adding duplicates.
    centre.removeObserver(this);
    std::weak_ptr<LDWFMapViewController> weak = self();
    // Each handler holds only a weak pointer, so a notification that arrives after the controller
    // is gone does nothing, and these handlers never keep the controller alive.
    auto on = [&centre, weak, this](const std::string& name, void (LDWFMapViewController::*handler)()) {
        centre.addObserver(this, name, [weak, handler](const NSNotification&) {
            if (auto s = weak.lock())
                ((*s).*handler)();
        });
    };
    on(UIApplicationDidBecomeActiveNotification, &LDWFMapViewController::onApplicationDidBecomeActive);
    on(UIApplicationWillResignActiveNotification, &LDWFMapViewController::onApplicationWillResignActive);
    on(UIApplicationDidEnterBackgroundNotification, &LDWFMapViewController::onApplicationDidEnterBackground);
}

void LDWFMapViewController::viewWillAppear(bool animated) { LDTViewController::viewWillAppear(animated); }

void LDWFMapViewController::viewWillDisappear(bool animated)
{
    assertMainThread("LDWFMapViewController::viewWillDisappear");
    LDTViewController::viewWillDisappear(animated);
    // The open callout and its marker view hold each other until the callout is closed.
    closeCallout(true);
    // Clearing the map's delegate and the manager's map target stops map events and late search
    // answers from reaching this controller once it leaves the screen.
    if (_myMapView)
        _myMapView->setDelegate({});
    LDFreeWifiManager::sharedInstance()->setMapactionTarget({});
}

// Becoming active runs the same alert dismissal as entering the background.
void LDWFMapViewController::onApplicationDidBecomeActive() { onApplicationDidEnterBackground(); }

void LDWFMapViewController::onApplicationWillResignActive() { CustomizedHUD::hideHUDForView(view(), false); }

void LDWFMapViewController::onApplicationDidEnterBackground()
{
    // Moving the list out first means a dismissal that touches _alertArr cannot change the vector
    // being iterated. The clear leaves the moved-from member empty, and alerts that are no longer
    // visible are simply dropped.
    auto alerts = std::move(_alertArr);
    _alertArr.clear();
    for (auto& alert : alerts)
        if (alert && alert->isVisible())
            alert->dismissWithClickedButtonIndex(0, false);
}

void LDWFMapViewController::popViewControllerWithAnimated(bool animated)
{
    // Before the first fix this stores (0, 0) as the current location.
    auto c = _lastUserLocation ? _lastUserLocation->coordinate() : mapkit::CLLocationCoordinate2D{};
    LDWifiLocationManager::sharedHelper()->setCurrentLocation(c.latitude, c.longitude, 0);
    LDTViewController::popViewControllerWithAnimated(animated);
}

// The bar's back button takes the same path as popViewControllerWithAnimated, so the location
// hand-off still happens.
void LDWFMapViewController::LDTNavigationBar(::LDTNavigationBar&, UIButton&) { popViewControllerWithAnimated(true); }

bool LDWFMapViewController::checkGpsSettings()
{
    // Location counts as usable when services are on and the authorization status is anything but
    // denied; an undetermined status passes. Otherwise the alert is shown and false is returned.
    if (CLLocationManager::locationServicesEnabled() &&
        CLLocationManager::authorizationStatus() != kCLAuthorizationStatusDenied)
        return true;
    showLocationAlert();
    return false;
}

void LDWFMapViewController::showLocationAlert()
{
    // The alert's message depends on the major version. The controller is the alert's delegate,
    // and the alert is tracked so it can be dismissed later.
    auto alert =
        UIAlertView::make(std::string("提示"), HotspotMap::locationAlertMessage(systemMajorVersion()), self(), "确定");
    alert->show();
    _alertArr.push_back(alert);
}

void LDWFMapViewController::showNoLocationInfo()
{
    // There is no fix yet. With permission in order, a short message says the position is not
    // known yet; with location off or denied, the settings alert appears instead.
    if (CLLocationManager::locationServicesEnabled() &&
        CLLocationManager::authorizationStatus() != kCLAuthorizationStatusDenied)
        showHUDMsg("无法获取位置信息，请稍后再试~", 0);
    else
        showLocationAlert();
}

void LDWFMapViewController::refreshNearWifi()
{
    assertMainThread("LDWFMapViewController::refreshNearWifi");
    // Returns without searching when location is off or denied; checkGpsSettings has already shown
    // the alert.
    if (!checkGpsSettings())
        return;
    CustomizedHUD::hideHUDForView(view(), false);
    // This indicator is not hidden on a timer; it stays until one of the requestServerMapData
    // callbacks hides it.
    auto hud = CustomizedHUD::showHUDAddedTo(view(), 2, true);
    hud->setLabelText("正在搜索WiFi信号...");
    // The radius follows the current zoom: half the screen height converted to metres at the map's
    // scale.
    LDWifiLocationManager::sharedHelper()->setMapRadious(HotspotMap::searchRadius(
        _myMapView->metersPerPointForCurrentZoomLevel(), UIScreen::mainScreen().bounds().size.height));
    auto manager = LDFreeWifiManager::sharedInstance();
    // The target is set before the request so that the answer reaches this controller;
    // viewWillDisappear clears it again.
    manager->setMapactionTarget(self());
    manager->doActionToRequestServerNearBy();
}

void LDWFMapViewController::reloadWifiMapInCurrentRegion()
{
    auto c = _myMapView->centerCoordinate();
    // The map's centre, not the user's fix, becomes the current location before the search.
    LDWifiLocationManager::sharedHelper()->setCurrentLocation(c.latitude, c.longitude, 0);
    refreshNearWifi();
}

void LDWFMapViewController::locateSelfAction()
{
    // Without a fix, this explains why there is none. With a fix, permission is checked again
    // because it may have changed since the fix arrived.
    if (!_lastUserLocation) {
        showNoLocationInfo();
        return;
    }
    if (checkGpsSettings())
        _myMapView->setCenterCoordinate(_lastUserLocation->coordinate(), true);
}

void LDWFMapViewController::requestServerMapDataSucceed(const std::vector<std::shared_ptr<LDWiFiRecord>>& records)
{
    CustomizedHUD::hideHUDForView(view(), false);
    // Replaces the model's records and rebuilds every marker.
    setNearwifiList(records);
    showNearByWifi();
}

// When no hotspots come back, the indicator is hidden and the markers already on the map stay.
void LDWFMapViewController::requestServerMapDataEmpty() { CustomizedHUD::hideHUDForView(view(), false); }

void LDWFMapViewController::requestServerMapDataFailed()
{
    CustomizedHUD::hideHUDForView(view(), false);
    showHUDMsg("请连接网络后重试", 0);
}

void LDWFMapViewController::requestServerMapDataFailedForNoNetwork() { requestServerMapDataFailed(); }

void LDWFMapViewController::requestServerMapDataOffline(const std::vector<std::shared_ptr<LDWiFiRecord>>& records)
{
    // Draws the stored hotspots just like a live answer, then replaces the indicator with the
    // offline note using type 1.
    requestServerMapDataSucceed(records);
    showHUDMsg(kOfflineMessage, 1);
}

void LDWFMapViewController::mapView(mapkit::MAMapView& mapView,
                                    const std::shared_ptr<mapkit::MAUserLocation>& userLocation, bool)
{
    assertMainThread("LDWFMapViewController::mapView(didUpdateUserLocation)");
    // Updates that carry no location have nothing to store.
    if (!userLocation || !userLocation->location())
        return;
    const auto c = userLocation->coordinate();
    // Kept for the locate button and for the hand-off when the screen is popped.
    _lastUserLocation = userLocation;
    // Only the first fix, for which setUserPosition returns true, centres the map and starts a
    // search. Later fixes only update the stored position.
    if (_model.setUserPosition(c)) {
        mapView.setCenterCoordinate(c, true);
        LDWifiLocationManager::sharedHelper()->setCurrentLocation(c.latitude, c.longitude, 0);
        refreshNearWifi();
    }
    // Every fix, first or not, updates the manager's user coordinates.
    auto manager = LDWifiLocationManager::sharedHelper();
    manager->setUser_latitude(c.latitude);
    manager->setUser_longitude(c.longitude);
}

void LDWFMapViewController::showHUDMsg(const std::string& message, int type)
{
    CustomizedHUD::hideHUDForView(view(), false);
    // Type 0 becomes 1 and any other type is passed through. Each message replaces the current
    // indicator, and 1.5 seconds later hiddenHUD removes whatever indicator is on the view at that
    // moment.
    auto hud = CustomizedHUD::showHUDAddedTo(view(), type == 0 ? 1 : type, true);
    hud->setLabelText(message);
    platform::after(1.5, self(), &LDWFMapViewController::hiddenHUD);
}

void LDWFMapViewController::hiddenHUD() { CustomizedHUD::hideHUDForView(view(), false); }
