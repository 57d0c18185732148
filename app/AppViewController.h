#pragma once
// The nearby free-WiFi list: the root screen. A hidden map view supplies the user's
// position and the scale for the search radius; the service client answers with the
// shared hotspots around the position, shown nearest first. A tap copies the password.
// Refreshes come from the first position, from appearing or becoming active, and from
// a pull on the list; one at a time.
#include "platform/mapkit/MAMapView.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "service/LDFreeWifiManagerMapProtocol.h"
#include "service/LDWiFiRecord.h"
#include "ui/EGORefreshTableHeaderView.h"
#include "ui/LDTViewController.h"

#include <memory>
#include <string>
#include <vector>

class AppViewController : public LDTViewController,
                          public platform::UITableViewDataSource,
                          public platform::UITableViewDelegate,
                          public EGORefreshTableHeaderDelegate,
                          public mapkit::MAMapViewDelegate,
                          public LDFreeWifiManagerMapProtocol,
                          public platform::UIAlertViewDelegate {
public:
    static constexpr long kPasswordAlertTag = 111;
    static constexpr long kProOfferAlertTag = 200;
    static constexpr long kNewVersionAlertTag = 1111;
    static constexpr double kRowHeight = 64;
    static constexpr long kIconTag = 41, kNameTag = 11, kDistanceTag = 21, kSeparatorTag = 31;

    AppViewController() = default;
    ~AppViewController() override;

    // Life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Application notifications
    void onApplicationDidBecomeActive();
    void onApplicationWillResignActive();
    void onApplicationDidEnterBackground();

    // Refresh
    void autoRefresh();
    bool isFirstIn() const;
    bool locationAuthorization() const;
    bool checkGpsSettings();
    void refreshNearWifi();
    void doneAfterBackground();
    void doneLoadingTableViewData();

    // Results (on the main thread)
    void requestServerMapDataSucceed(const std::vector<std::shared_ptr<LDWiFiRecord>>& records) override;
    void requestServerMapDataEmpty() override;
    void requestServerMapDataFailed() override;
    void requestServerMapDataFailedForNoNetwork() override;

    // List
    void sortData();
    void showNearByWifi();
    std::shared_ptr<LDWiFiRecord> getIconObjByIndexPath(const platform::NSIndexPath& indexPath) const;
    void configureCell(platform::UITableViewCell& cell, const platform::NSIndexPath& indexPath);
    long numberOfSectionsInTableView(platform::UITableView&) override { return 1; }
    long numberOfRowsInSection(platform::UITableView&, long) override { return long(_dataArray.size()); }
    double heightForRowAtIndexPath(platform::UITableView&, const platform::NSIndexPath&) override { return kRowHeight; }
    std::shared_ptr<platform::UITableViewCell> cellForRowAtIndexPath(platform::UITableView& tableView,
                                                                     const platform::NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;

    // Password
    void jumpSettingAlert();

    // Indicator and empty state
    void showHUDMsg(const std::string& message, int type);
    void hiddenHUD();
    void showNothingView();
    void hiddenNothingView();

    // Map
    void mapView(mapkit::MAMapView& mapView, const std::shared_ptr<mapkit::MAUserLocation>& userLocation,
                 bool updatingLocation) override;
    void mapView(mapkit::MAMapView& mapView, const platform::CLError& error) override;
    void showNoLocationInfo();

    // Pull header and scroll forwarding
    void egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView& view) override;
    void scrollViewDidScroll(platform::UIScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::UIScrollView& scrollView, bool decelerate) override;

    // Header, bar buttons, menu, jailbreak edition, alert buttons
    void configHeader();
    void showCurrentConnectWifi();
    void showMapView();
    void showMenuView();
    void rightGesture();
    void leftGesture();
    bool isJailBreakAndSupportPro();
    void proUpdateAlert();
    void updateAlertShow();
    void updateGo();
    void alertView(platform::UIAlertView& alertView, long buttonIndex) override;

    // For tests and the headless dump.
    const std::vector<std::shared_ptr<LDWiFiRecord>>& dataArray() const { return _dataArray; }
    bool isConnecting() const { return _connectting; }
    std::shared_ptr<platform::UITableView> tableView() const { return _tableview; }
    std::shared_ptr<platform::UIView> nothingView() const { return _nothingView; }
    std::shared_ptr<mapkit::MAMapView> mapViewForTests() const { return _myMapView; }
    const std::vector<std::shared_ptr<platform::UIAlertView>>& alerts() const { return _alertArr; }
    std::shared_ptr<EGORefreshTableHeaderView> refreshHeader() const { return _refreshHeaderView; }
    std::shared_ptr<platform::UILabel> currentWiFiLabel() const { return _currentWiFi; }
    std::shared_ptr<platform::UILabel> currentInfoLabel() const { return _currentInfo; }

private:
    std::shared_ptr<AppViewController> self()
    {
        return std::static_pointer_cast<AppViewController>(shared_from_this());
    }
    void storeCurrentLocationFromLastUserLocation();
    void addAlert(const std::shared_ptr<platform::UIAlertView>& alert);

    std::shared_ptr<mapkit::MAMapView> _myMapView;
    std::shared_ptr<mapkit::MAUserLocation> _lastUserLocation;
    std::shared_ptr<platform::UIScrollView> _currentWiFiStatusView;
    std::shared_ptr<EGORefreshTableHeaderView> _refreshHeaderView;
    std::shared_ptr<platform::UITableView> _tableview;
    std::vector<std::shared_ptr<LDWiFiRecord>> _dataArray;
    std::shared_ptr<platform::UILabel> _currentWiFi;
    std::shared_ptr<platform::UILabel> _currentInfo;
    std::shared_ptr<platform::UIImageView> _topImageView;
    std::shared_ptr<platform::UIView> _nothingView;
    std::vector<std::shared_ptr<platform::UIAlertView>> _alertArr;
    std::shared_ptr<LDWiFiRecord> _selectWiFi;
    std::shared_ptr<platform::UIView> _responseToTap;
    bool _connectting = false;
    bool isRequesting = false;
    std::string newVersionUrl;
};
