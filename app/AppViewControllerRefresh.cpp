// The refresh cycle: what starts a search, the search itself in the background, its
// four results, and the positions and the pull that lead to it.
#include "app/AppViewController.h"
#include "platform/foundation/ForeignAnswers.h"
#include "platform/wifi/ConnectivityMonitor.h"
#include "ui/ConnectivityLine.h"

#include "location/LDWifiLocationManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/positioning/CLLocationManager.h"
#include "platform/uikit/UIScreen.h"
#include "service/LDFreeWiFiNetParse.h"
#include "service/LDFreeWifiManager.h"
#include "ui/CustomizedHUD.h"

using namespace platform;

// Hands the list's user position to the shared location helper, with 0 as the third argument.
void AppViewController::storeCurrentLocationFromLastUserLocation()
{
    auto c = _list.userPosition();
    LDWifiLocationManager::sharedHelper()->setCurrentLocation(c.latitude, c.longitude, 0);
}

// Starts a search only while the table takes touches and location has once been enabled and is
// still allowed.
void AppViewController::autoRefresh()
{
    storeCurrentLocationFromLastUserLocation();
    if (_tableview && _tableview->isUserInteractionEnabled() && isFirstIn())
        refreshNearWifi();
}

// True only when checkGpsSettings has once stored "hasEnabledGPS" and location services are still
// on and not denied.
bool AppViewController::isFirstIn() const
{
    return NSUserDefaults::standardUserDefaults().flagIsSet("hasEnabledGPS") && locationAuthorization();
}

bool AppViewController::locationAuthorization() const
{
    return CLLocationManager::locationServicesEnabled() &&
        CLLocationManager::authorizationStatus() != kCLAuthorizationStatusDenied;
}

// When location is not usable, it shows the empty view and ends the refresh at once, because
// refreshNearWifi has already begun it.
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

// beginRefresh refuses a second search while one is running. Every exit after it reaches
// doneAfterBackground, either directly or through the result handlers below, and that call ends
// the refresh.
void AppViewController::refreshNearWifi()
{
    assertMainThread("AppViewController::refreshNearWifi");
    if (!_list.beginRefresh())
        return;
    if (!checkGpsSettings())
        return;
    if (!_list.canSearch()) {
        // No position yet in this run: searching around (0, 0) would show an empty ocean
        // and keep the first real position from starting the search. It starts it instead.
        doneAfterBackground();
        return;
    }
    CustomizedHUD::hideHUDForView(view(), false);
    auto hud = CustomizedHUD::showHUDAddedTo(view(), 2, true);
    hud->setLabelText("正在搜索WiFi信号...");

    // The map's scale is read here, on the main thread; the rest runs in the background.
    const double radius =
        _myMapView->metersPerPointForCurrentZoomLevel() * (UIScreen::mainScreen().bounds().size.height - 64) * 0.5;
    std::weak_ptr<AppViewController> weak = self();
    // The block captures only the weak pointer and the radius, so it reads no controller state off
    // the main thread.
    dispatchDefault([weak, radius] {
        auto key = LDFreeWiFiNetParse::obtainSignKey();
        if (key != LDFreeWiFiNetParse::SignKeyOutcome::Stored) {
            // Without a connection the hotspots kept on the device may still answer.
            if (key == LDFreeWiFiNetParse::SignKeyOutcome::NoAnswer) {
                LDWifiLocationManager::sharedHelper()->setMapRadious(radius);
                auto manager = LDFreeWifiManager::sharedInstance();
                manager->setMapactionTarget(weak);
                // When the stored hotspots answer, the failure message below is skipped.
                if (manager->answerNearByFromStore())
                    return;
            }
            // The message and the end of the refresh touch views, so they are posted back to the
            // main loop.
            MainLoop::main().post([weak] {
                if (auto s = weak.lock()) {
                    s->showHUDMsg(s->searchFailureMessage(), 1);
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

// Clears the refresh flag, refreshes the header's network name, then finishes the pull header on a
// later main-loop turn with a delay of 0.
void AppViewController::doneAfterBackground()
{
    _list.endRefresh();
    showCurrentConnectWifi();
    platform::after(0, self(), &AppViewController::doneLoadingTableViewData);
}

// Closes the pull-to-refresh header and scrolls the table back to the top.
void AppViewController::doneLoadingTableViewData()
{
    if (!_tableview)
        return;
    _refreshHeaderView->egoRefreshScrollViewDataSourceDidFinishedLoading(*_tableview);
    _tableview->setContentOffset({0, 0}, true);
}

// Ends the refresh before storing, sorting and reloading, so a pull made during the reload can
// start a new search.
void AppViewController::requestServerMapDataSucceed(const std::vector<std::shared_ptr<LDWiFiRecord>>& records)
{
    assertMainThread("AppViewController::requestServerMapDataSucceed");
    doneAfterBackground();
    hiddenNothingView();
    CustomizedHUD::hideHUDForView(view(), false);
    _list.setRecords(records);
    sortData();
    showNearByWifi();
}

// An empty answer leaves the current rows and the empty view as they were and shows no message.
void AppViewController::requestServerMapDataEmpty()
{
    assertMainThread("AppViewController::requestServerMapDataEmpty");
    doneAfterBackground();
    CustomizedHUD::hideHUDForView(view(), false);
}

// searchFailureMessage picks the portal line when a portal answered the search, and the generic
// retry text otherwise.
void AppViewController::requestServerMapDataFailed()
{
    assertMainThread("AppViewController::requestServerMapDataFailed");
    doneAfterBackground();
    showNothingView();
    CustomizedHUD::hideHUDForView(view(), false);
    showHUDMsg(searchFailureMessage(), 1);
}

void AppViewController::requestServerMapDataFailedForNoNetwork() { requestServerMapDataFailed(); }

// Records kept on the device are shown exactly like a server answer; only the message differs.
void AppViewController::requestServerMapDataOffline(const std::vector<std::shared_ptr<LDWiFiRecord>>& records)
{
    requestServerMapDataSucceed(records);
    // Behind a portal the login is what the user needs to hear of; the kept hotspots show all the same.
    const bool portal =
        ConnectivityMonitor::sharedInstance()->state() == Connectivity::Portal && ForeignAnswers::lastWasForeign();
    showHUDMsg(portal ? std::string(ConnectivityLine::kPortal) : std::string(kOfflineMessage), 1);
}

// Ignores updates that carry no location. The first fix centres the map, stores the position and
// starts the first search, which refreshNearWifi held back until a position existed. Later fixes
// only update the stored position.
void AppViewController::mapView(mapkit::MAMapView& mapView, const std::shared_ptr<mapkit::MAUserLocation>& userLocation,
                                bool)
{
    assertMainThread("AppViewController::mapView(didUpdateUserLocation)");
    if (!userLocation || !userLocation->location())
        return;
    const auto c = userLocation->coordinate();
    const bool first = !_lastUserLocation;
    _lastUserLocation = userLocation;
    _list.setUserPosition({c.latitude, c.longitude});
    if (first) {
        mapView.setCenterCoordinate(c, true);
        LDWifiLocationManager::sharedHelper()->setCurrentLocation(c.latitude, c.longitude, 0);
        refreshNearWifi();
    }
    LDWifiLocationManager::sharedHelper()->setUser_latitude(c.latitude);
    LDWifiLocationManager::sharedHelper()->setUser_longitude(c.longitude);
}

void AppViewController::mapView(mapkit::MAMapView&, const CLError& error)
{
    assertMainThread("AppViewController::mapView(didFailToLocateUserWithError)");
    // A denied location shows the message only when isFirstIn is also true.
    if (error.code == kCLErrorDenied && isFirstIn())
        showNoLocationInfo();
}

void AppViewController::showNoLocationInfo() { showHUDMsg("无法获取位置信息，请稍后再试~", 1); }

// Stores the newest position first, so the pulled search centres on it.
void AppViewController::egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView&)
{
    assertMainThread("AppViewController::egoRefreshTableHeaderDidTriggerRefresh");
    storeCurrentLocationFromLastUserLocation();
    refreshNearWifi();
}

// Forwards scrolling to the pull header so it can track how far it is pulled.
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
