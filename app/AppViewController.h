#pragma once
// The nearby free-WiFi list: the root screen. A hidden map view supplies the user's
// position and the scale for the search radius; the service client answers with the
// shared hotspots around the position, shown nearest first. A tap copies the password.
// Refreshes come from the first position, from appearing or becoming active, and from
// a pull on the list; one at a time, and none before a position has arrived.
//
// The controller wires the parts: NearbyWifiList holds the records, their order, the
// row texts and the refresh state; ConnectionHeaderView, NearbyWifiRowView and
// NearbyEmptyView draw the pieces. The operations below are short forwards to them.
#include "app/ConnectionHeaderView.h"
#include "app/NearbyEmptyView.h"
#include "app/NearbyWifiList.h"
#include "app/NearbyWifiRowView.h"
#include "menu/MenuViewDelegate.h"
#include "menu/MyMenuView.h"
#include "menu/SideMenuSlider.h"
#include "menu/UpdateCheck.h"
#include "menu/WifiSharePrompt.h"
#include "platform/foundation/Bytes.h"
#include "platform/mapkit/MAMapView.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UITableView.h"
#include "service/LDFreeWifiManagerMapProtocol.h"
#include "service/LDWiFiRecord.h"
#include "ui/EGORefreshTableHeaderView.h"
#include "ui/LDTViewController.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AppViewController : public LDTViewController,
                          public platform::UITableViewDataSource,
                          public platform::UITableViewDelegate,
                          public EGORefreshTableHeaderDelegate,
                          public mapkit::MAMapViewDelegate,
                          public LDFreeWifiManagerMapProtocol,
                          public platform::UIAlertViewDelegate,
                          public MenuViewDelegate {
public:
    static constexpr long kPasswordAlertTag = 111;
    static constexpr long kProOfferAlertTag = 200;
    static constexpr long kNewVersionAlertTag = 1111;
    static constexpr double kMenuStrip = SideMenuSlider::kMenuStrip; // of the screen left beside the open menu
    static constexpr double kMenuSlideSeconds = SideMenuSlider::kMenuSlideSeconds;
    static constexpr double kRowHeight = NearbyWifiRowView::kRowHeight;
    static constexpr long kIconTag = NearbyWifiRowView::kIconTag, kNameTag = NearbyWifiRowView::kNameTag,
                          kDistanceTag = NearbyWifiRowView::kDistanceTag,
                          kSeparatorTag = NearbyWifiRowView::kSeparatorTag;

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
    // No connection: the hotspots kept on the device, shown as an answer with a note.
    void requestServerMapDataOffline(const std::vector<std::shared_ptr<LDWiFiRecord>>& records) override;
    static constexpr const char* kOfflineMessage = "网络不可用，已显示离线保存的WiFi";

    // List
    void sortData();
    void showNearByWifi();
    std::shared_ptr<LDWiFiRecord> getIconObjByIndexPath(const platform::NSIndexPath& indexPath) const;
    void configureCell(platform::UITableViewCell& cell, const platform::NSIndexPath& indexPath);
    long numberOfSectionsInTableView(platform::UITableView&) override { return 1; }
    long numberOfRowsInSection(platform::UITableView&, long) override { return _list.count(); }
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
    // How far the joined network reaches, in the header's second line; "去登录" opens
    // the check address, where a portal shows its login page.
    void showConnectivity();
    void loginPortal();
    // A failed search's message: the portal line when a portal answered in the service's place.
    std::string searchFailureMessage() const;
    void showMapView();
    void showMenuView();
    void singleTap();
    void rightGesture();
    void leftGesture();
    void menuView(MyMenuView& menuView, long clickRowIndex) override;
    bool isJailBreakAndSupportPro();
    void proUpdateAlert();
    void updateAlertShow();
    void updateGo();
    void alertView(platform::UIAlertView& alertView, long buttonIndex) override;
    void showAlertWithTitle(const std::optional<std::string>& title, const std::string& message,
                            std::weak_ptr<platform::UIAlertViewDelegate> delegate, long tag,
                            const std::string& cancelButtonTitle, const std::optional<std::string>& otherButtonTitle);

    // Update check
    void checkAppNewVersion();
    void parseNewVersionData(const std::optional<Bytes>& data);

    // For tests and the headless dump.
    const std::vector<std::shared_ptr<LDWiFiRecord>>& dataArray() const { return _list.records(); }
    bool isConnecting() const { return _list.isRefreshing(); }
    std::shared_ptr<platform::UITableView> tableView() const { return _tableview; }
    std::shared_ptr<platform::UIView> nothingView() const { return _nothingView; }
    std::shared_ptr<mapkit::MAMapView> mapViewForTests() const { return _myMapView; }
    const std::vector<std::shared_ptr<platform::UIAlertView>>& alerts() const { return _alertArr; }
    std::shared_ptr<EGORefreshTableHeaderView> refreshHeader() const { return _refreshHeaderView; }
    std::shared_ptr<MyMenuView> sideMenu() const { return _sideMenu.menuView(); }
    std::shared_ptr<platform::UIView> responseToTap() const { return _sideMenu.responseToTap(); }
    std::shared_ptr<ConnectionHeaderView> headerView() const { return _currentWiFiStatusView; }
    bool isCheckingVersion() const { return _updateCheck.isRequesting(); }
    std::shared_ptr<WifiSharePrompt> sharePrompt() const { return _sharePrompt; }
    const std::optional<std::string>& newVersionAddress() const { return newVersionUrl; }
    std::shared_ptr<platform::UILabel> currentWiFiLabel() const
    {
        return _currentWiFiStatusView ? _currentWiFiStatusView->nameLabel() : nullptr;
    }
    std::shared_ptr<platform::UILabel> currentInfoLabel() const
    {
        return _currentWiFiStatusView ? _currentWiFiStatusView->infoLabel() : nullptr;
    }

private:
    std::shared_ptr<AppViewController> self()
    {
        return std::static_pointer_cast<AppViewController>(shared_from_this());
    }
    void storeCurrentLocationFromLastUserLocation();
    void observeApplicationNotifications();
    void observeConnectivity();
    void addAlert(const std::shared_ptr<platform::UIAlertView>& alert);
    double listWidth() const;

    std::shared_ptr<mapkit::MAMapView> _myMapView;
    std::shared_ptr<mapkit::MAUserLocation> _lastUserLocation;
    std::shared_ptr<ConnectionHeaderView> _currentWiFiStatusView;
    std::shared_ptr<EGORefreshTableHeaderView> _refreshHeaderView;
    std::shared_ptr<platform::UITableView> _tableview;
    NearbyWifiList _list; // the rows in display order, the user's position, the refresh guard
    std::shared_ptr<NearbyEmptyView> _nothingView;
    std::vector<std::shared_ptr<platform::UIAlertView>> _alertArr;
    std::shared_ptr<LDWiFiRecord> _selectWiFi;
    SideMenuSlider _sideMenu; // the menu is made on the first toggle
    UpdateCheck _updateCheck; // isRequesting
    std::shared_ptr<WifiSharePrompt> _sharePrompt;
    std::optional<std::string> newVersionUrl;
};
