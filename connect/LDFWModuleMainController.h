#pragma once
// The scan-and-connect screen: the networks the radio sees now, shared ones first, and
// joining one with a tap or the one-tap choice while the status header shows how it
// goes. It sits in a navigation stack and is shown by whoever creates it; with a front
// controller set its Back does nothing.
//
// ScanWifiList holds the sections and their texts; ConnectStatusHeaderView and
// ScanWifiRowView draw the pieces. The controller keeps the operation names as short
// forwards and does the wiring: manager callbacks, notifications and delayed calls.
#include "connect/ConnectStatusHeaderView.h"
#include "connect/ScanWifiList.h"
#include "menu/MenuViewDelegate.h"
#include "menu/SideMenuSlider.h"
#include "menu/UpdateCheck.h"
#include "menu/WifiSharePrompt.h"
#include "platform/foundation/Bytes.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UITableView.h"
#include "radio/LDScanWifiManagerAssociateProtocol.h"
#include "radio/Reachability.h"
#include "service/LDFreeWifiManagerScanProtocol.h"
#include "ui/EGORefreshTableHeaderView.h"
#include "ui/LDTViewController.h"

#include <memory>
#include <string>
#include <vector>

class LDFWModuleMainController : public LDTViewController,
                                 public platform::UITableViewDataSource,
                                 public platform::UITableViewDelegate,
                                 public LDFreeWifiManagerScanProtocol,
                                 public LDScanWifiManagerAssociateProtocol,
                                 public EGORefreshTableHeaderDelegate,
                                 public platform::UIAlertViewDelegate,
                                 public MenuViewDelegate {
public:
    static constexpr long kAutoConnectAlertTag = 109, kSwitchAlertTag = 110, kNewVersionAlertTag = 1111;
    static constexpr double kOutcomeDelay = 5.0, kHUDDelay = 1.5, kResetOffsetDelay = 1.0;

    LDFWModuleMainController() = default;
    ~LDFWModuleMainController() override;

    // Presenter
    void setFrontMainController(std::weak_ptr<void> controller);
    std::shared_ptr<void> frontMainController() const { return _frontMainController.lock(); }
    static bool isRunningAsFrontApp();
    void popViewControllerWithAnimated(bool animated);
    void LDTNavigationBar(::LDTNavigationBar& bar, platform::UIButton& backButtonClicked) override;

    // Life cycle and application events
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void onApplicationDidBecomeActive();
    void onApplicationWillResignActive();
    void onApplicationDidEnterBackground();

    // List
    void loadNearByWifiData(const std::vector<std::shared_ptr<LDWifiNetwork>>& networks);
    std::shared_ptr<LDWifiNetwork> getIconObjByIndexPath(const platform::NSIndexPath& indexPath) const;
    void configureCell(platform::UITableViewCell& cell, const platform::NSIndexPath& indexPath);
    long numberOfSectionsInTableView(platform::UITableView&) override { return _list.numberOfSections(); }
    long numberOfRowsInSection(platform::UITableView&, long section) override
    {
        return _list.numberOfRowsInSection(section);
    }
    double heightForRowAtIndexPath(platform::UITableView&, const platform::NSIndexPath&) override;
    double heightForHeaderInSection(platform::UITableView&, long) override;
    std::shared_ptr<platform::UIView> viewForHeaderInSection(platform::UITableView& tableView, long section) override;
    std::shared_ptr<platform::UITableViewCell> cellForRowAtIndexPath(platform::UITableView& tableView,
                                                                     const platform::NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    void showNothingView();
    void hiddenNothingView();

    // Scan outcomes (on the main thread) and link changes (any thread)
    void delegateShowWifiListViewBeforeServer() override;
    void delegateShowWifiListViewAfterServer() override;
    void delegateShowWifiListRequestServerFailed() override;
    void delegateScanWifiFailed() override;
    void delegateScanWifiFailedFoNoNetwork() override;
    void onNotifyScanWifiLinkChanged();
    void showTitleByAfterServer(bool) { }

    // Header and joining
    void configHeadViews();
    void connectNot();
    void connectioning();
    void connectionOK();
    void connectionError();
    void showCurrentConnectWifi();
    void autoConnectWiFi();
    void autoConnect();
    void beginAssociateWifi(const std::shared_ptr<LDWifiNetwork>& network);
    bool firstSelect();
    void goToSystemPreference();
    void onReciveAssociateNetworkResult(bool joined) override;
    void delayToShowStatus();
    // How a join with the service's password went goes back to the service; a join with
    // a password the system had may lead to the question whether to share it.
    void reportJoin(bool joined);
    // How far the joined network reaches, on page 2 once no join or outcome is pending;
    // "去登录" opens the check address, where a portal shows its login page.
    void showConnectivity();
    void loginPortal();

    // Scan cycle
    void startAutoScan();
    void startScanAction();
    void doScanAction();
    bool checkCanStartScan() const;
    bool isCanRequest() const { return true; }
    void doneAfterBackground();
    void doneLoadingTableViewData();
    void firstDelayResetTableOffset();
    void egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView& view) override;
    bool egoRefreshTableHeaderDataSourceIsLoading() const { return _reloading; }
    void scrollViewDidScroll(platform::UIScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::UIScrollView& scrollView, bool decelerate) override;

    // Messages, alerts, map and menu
    void showHUDMsg(const std::string& message, int type);
    void hiddenHUD();
    void alertView(platform::UIAlertView& alertView, long buttonIndex) override;
    void showMapView();
    void showMenuView();
    void singleTap();
    void rightGesture();
    void leftGesture();
    void menuView(MyMenuView& menuView, long clickRowIndex) override;

    // Update check (menu entry with tag 3)
    void checkAppNewVersion();
    void parseNewVersionData(const std::optional<Bytes>& data);
    void showAlertWithTitle(const std::optional<std::string>& title, const std::string& message, long tag,
                            const std::string& cancelButtonTitle, const std::optional<std::string>& otherButtonTitle);

    // For tests and the headless dump.
    const ScanWifiList& list() const { return _list; }
    std::shared_ptr<ConnectStatusHeaderView> statusHeader() const { return _currentWiFiStatusView; }
    std::shared_ptr<platform::UITableView> tableView() const { return _tableview; }
    std::shared_ptr<platform::UIView> nothingView() const { return _nothingView; }
    const std::vector<std::shared_ptr<platform::UIAlertView>>& alerts() const { return _alertArr; }
    bool isConnecting() const { return _connectting; }
    bool isFirstLoad() const { return _isFirstLoad; }
    std::shared_ptr<MyMenuView> sideMenu() const { return _sideMenu.menuView(); }
    std::shared_ptr<platform::UIView> responseToTap() const { return _sideMenu.responseToTap(); }
    bool isCheckingVersion() const { return _updateCheck.isRequesting(); }
    std::shared_ptr<WifiSharePrompt> sharePrompt() const { return _sharePrompt; }
    const std::optional<std::string>& newVersionAddress() const { return newVersionUrl; }

private:
    std::shared_ptr<LDFWModuleMainController> self()
    {
        return std::static_pointer_cast<LDFWModuleMainController>(shared_from_this());
    }
    void observeNotifications();
    void observeConnectivity();
    void showAlert(std::optional<std::string> title, std::string message, std::string cancel,
                   std::vector<std::string> others, long tag);
    void queue(void (LDFWModuleMainController::*method)());
    double listWidth() const;

    ScanWifiList _list;
    std::shared_ptr<ConnectStatusHeaderView> _currentWiFiStatusView;
    std::shared_ptr<platform::UITableView> _tableview;
    std::shared_ptr<EGORefreshTableHeaderView> _refreshHeaderView;
    std::shared_ptr<platform::UIView> _nothingView;
    std::shared_ptr<Reachability> _reachability;
    std::vector<std::shared_ptr<platform::UIAlertView>> _alertArr;
    std::shared_ptr<LDWifiNetwork> _selectWiFi;
    std::weak_ptr<void> _frontMainController;
    SideMenuSlider _sideMenu; // menuView and _responseToTap, made on the first toggle
    UpdateCheck _updateCheck; // isRequesting
    std::shared_ptr<WifiSharePrompt> _sharePrompt;
    std::shared_ptr<LDWifiNetwork> _joinAttempt; // handed to the radio, outcome due
    bool _joinWithServicePassword = false;
    std::shared_ptr<LDWifiNetwork> _shareCandidate; // joined; asked about after the outcome
    std::optional<std::string> newVersionUrl;
    bool _connectting = false;
    bool _delayStatus = false;
    bool _isFirstLoad = true;
    bool _reloading = false;
    bool _scanning = false; // a scan cycle was started and has not ended
    double m_outcomeUntil = 0; // the join outcome's 5 s run until then; no connectivity line before
};
