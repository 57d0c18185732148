// The connect flow: header states, joining and its outcome, the scan cycle, the
// lifecycle, messages and alerts, the presenter's front controller.
#include "connect/LDFWModuleMainController.h"

#include "map/LDWFMapViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PerEnvironment.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "radio/LDScanWifiManager.h"
#include "service/LDFreeWifiManager.h"
#include "service/WifiShareManager.h"
#include "ui/CustomizedHUD.h"

#include <atomic>

using namespace platform;

namespace {

// Whether the screen was ever presented with a front controller in this environment.
struct FrontAppFlag {
    std::atomic<bool> value{false};
};

// There is one flag per environment. Nothing in this code clears it once it is set.
FrontAppFlag& frontAppFlag() { return *PerEnvironment<FrontAppFlag>::get(); }

} // namespace

// Presenter

void LDFWModuleMainController::setFrontMainController(std::weak_ptr<void> controller)
{
    _frontMainController = std::move(controller);
    // The flag stays set even after the weak controller expires, so isRunningAsFrontApp keeps
    // reporting true.
    frontAppFlag().value = true;
}

bool LDFWModuleMainController::isRunningAsFrontApp() { return frontAppFlag().value; }

void LDFWModuleMainController::popViewControllerWithAnimated(bool animated)
{
    // While the front controller is alive, Back is ignored. Once it has been released, the normal
    // pop happens.
    if (_frontMainController.lock())
        return;
    LDTViewController::popViewControllerWithAnimated(animated);
}

void LDFWModuleMainController::LDTNavigationBar(::LDTNavigationBar&, UIButton&) { popViewControllerWithAnimated(true); }

// This posts the method to a later turn of the main loop through a weak pointer, so a destroyed
// controller skips the call.
void LDFWModuleMainController::queue(void (LDFWModuleMainController::*method)())
{
    std::weak_ptr<LDFWModuleMainController> weak = self();
    MainLoop::main().post([weak, method] {
        if (auto s = weak.lock())
            ((*s).*method)();
    });
}

// Header states

void LDFWModuleMainController::connectNot() { _currentWiFiStatusView->connectNot(); }
void LDFWModuleMainController::connectioning() { _currentWiFiStatusView->connectioning(); }
// The header shows page 2's outcome first, then the connectivity line follows.
void LDFWModuleMainController::connectionOK()
{
    _currentWiFiStatusView->connectionOK();
    showConnectivity();
}
void LDFWModuleMainController::connectionError() { _currentWiFiStatusView->connectionError(); }

void LDFWModuleMainController::showCurrentConnectWifi()
{
    // Before viewDidLoad has built the header there is nothing to update.
    if (!_currentWiFiStatusView)
        return;
    auto name = LDScanWifiManager::sharedInstance()->getCurrentNetworkName();
    // A non-empty name shows page 2 as joined. Otherwise page 1 shows, and the name field reads
    // "无WiFi连接".
    if (name && !name->empty()) {
        connectionOK();
    } else {
        connectNot();
        name = "无WiFi连接";
    }
    _currentWiFiStatusView->setCurrentNetworkName(*name);
}

// Joining

void LDFWModuleMainController::autoConnectWiFi()
{
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // The first tap shows an explanation instead of joining. Its button 1, "开始凌渡", reaches
    // autoConnect through alertView. Later taps join directly.
    if (defaults.flagIsSet("hasShowedAlert")) {
        autoConnect();
        return;
    }
    defaults.setFlag("hasShowedAlert");
    showAlert(std::string("一键连接"),
              "此功能将会通过对凌渡WiFi的信号强度等相关属性，为您筛选可用WiFi进行连接，尽享凌渡WiFi为您提供的快速连接"
              "体验。您也可以通过从WiFi列表中自行选择WiFi进行连接。",
              "取消", {"开始凌渡"}, kAutoConnectAlertTag);
}

void LDFWModuleMainController::autoConnect()
{
    // When the list has no choice, nothing happens.
    if (auto choice = _list.autoConnectChoice())
        beginAssociateWifi(choice);
}

bool LDFWModuleMainController::firstSelect()
{
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // This returns false once per install, on the first call, and true from then on.
    if (defaults.flagIsSet("hasSelected"))
        return true;
    defaults.setFlag("hasSelected");
    return false;
}

void LDFWModuleMainController::beginAssociateWifi(const std::shared_ptr<LDWifiNetwork>& network)
{
    assertMainThread("LDFWModuleMainController::beginAssociateWifi");
    // This guard drops repeated taps while a join is in progress. Every early exit below resets
    // _connectting.
    if (_connectting || !network)
        return;
    _connectting = true;
    _selectWiFi = network;

    auto stopEarly = [this](const char* message) {
        _connectting = false;
        _delayStatus = false;
        doneAfterBackground();
        showHUDMsg(message, 0);
    };
    if (network->isCurrentNetwork())
        return stopEarly("当前WiFi已经连接");
    if (!checkCanStartScan())
        return stopEarly("请开启WiFi开关");
    // A network that is not service-open, needs a password and cannot be tried is sent to the
    // system settings alert.
    if (!network->isLDWFOpen() && network->requiresPassword() && !network->canAttemptJoin()) {
        _connectting = false;
        _delayStatus = false;
        goToSystemPreference();
        return;
    }
    // The very first selection shows the switch alert. Its button 1 calls this again with
    // _selectWiFi, and firstSelect then returns true, so the join goes ahead.
    if (!firstSelect()) {
        _connectting = false;
        _delayStatus = false;
        showAlert(std::string("WiFi切换提示"), "您正在切换至未加密码的WiFi环境，您要继续尝试连接吗？", "取消",
                  {"去连接"}, kSwitchAlertTag);
        return;
    }
    // The joining animation starts on the next main-loop turn.
    queue(&LDFWModuleMainController::connectioning);
    // The radio gives its own saved password precedence over the service's.
    auto record = network->sysWiFiNetwork();
    auto saved = record ? record->password().value_or("") : std::string();
    _joinAttempt = network;
    // The join counts as using the service's password only if the radio has no saved password or
    // the same one. For example, saved "abc" against service "xyz" gives false, and the outcome is
    // not reported.
    _joinWithServicePassword = network->isLDWFOpen() && (saved.empty() || saved == network->password());
    // The radio's result must come back to this controller, so it is set as the target before the
    // service starts the join.
    LDScanWifiManager::sharedInstance()->setAssocaiteTarget(self());
    LDFreeWifiManager::sharedInstance()->onUserDidSelectNetworkToConnect(network);
}

void LDFWModuleMainController::goToSystemPreference()
{
    doneAfterBackground();
    showAlert(std::string("凌渡提示"), "此WiFi未被共享，如您需要使用，请去设置中手动连接", "我知道了", {}, 0);
}

void LDFWModuleMainController::onReciveAssociateNetworkResult(bool joined)
{
    assertMainThread("LDFWModuleMainController::onReciveAssociateNetworkResult");
    // No connectivity line is shown until this time, 5 s after the result.
    m_outcomeUntil = env().clock->now() + kOutcomeDelay;
    _delayStatus = true;
    // delayToShowStatus runs 5 s later to show the outcome.
    platform::after(kOutcomeDelay, self(), &LDFWModuleMainController::delayToShowStatus);
    CustomizedHUD::hideHUDForView(view(), false);
    // delayToShowStatus reads this to choose between the OK and error states.
    _delayStatus = joined;
    reportJoin(joined);
    // This closes the cycle now and redraws the header from the current link, ahead of the delayed
    // outcome.
    doneAfterBackground();
}

void LDFWModuleMainController::reportJoin(bool joined)
{
    // The attempt is taken and cleared, so a second result for it reports nothing.
    auto network = std::exchange(_joinAttempt, nullptr);
    // Only a joined network that is not service-open came in with the system's password, so only
    // it is kept for the sharing question.
    _shareCandidate = joined && network && !network->isLDWFOpen() ? network : nullptr;
    if (!network || !_joinWithServicePassword || !env().config.reportJoins)
        return;
    auto failure = LDScanWifiManager::sharedInstance()->lastJoinFailure();
    // For example, a join the radio refused reports nothing.
    if (!joined && failure == LDScanWifiManager::JoinFailure::Refused)
        return; // never tried: says nothing of the password
    // Joined maps to kJoined, a wrong password to kWrongPassword, and any other failure to
    // kFailed.
    const char* result = joined ? WifiShareManager::kJoined
        : failure == LDScanWifiManager::JoinFailure::WrongPassword ? WifiShareManager::kWrongPassword
                                                                   : WifiShareManager::kFailed;
    WifiShareManager::sharedInstance()->report(network->BSSID(), result);
}

void LDFWModuleMainController::delayToShowStatus()
{
    // The outcome state is queued to the next turn, while showCurrentConnectWifi runs now.
    queue(_delayStatus ? &LDFWModuleMainController::connectionOK : &LDFWModuleMainController::connectionError);
    showCurrentConnectWifi();
    _connectting = false;
    _delayStatus = false;
    // The candidate is taken once, so the sharing question is asked at most once per join.
    if (auto joined = std::exchange(_shareCandidate, nullptr))
        _sharePrompt->offerAfterJoin(*joined);
}

// Scan cycle

void LDFWModuleMainController::startAutoScan()
{
    // The join flags are cleared and any kept alerts are dismissed. A scan starts only while the
    // _isFirstLoad gate is open, and this closes it until doneAfterBackground opens it again.
    _connectting = false;
    _delayStatus = false;
    onApplicationDidEnterBackground();
    if (_isFirstLoad) {
        startScanAction();
        _isFirstLoad = false;
    }
}

void LDFWModuleMainController::startScanAction()
{
    assertMainThread("LDFWModuleMainController::startScanAction");
    // Without a table, or while it ignores touches, no scan starts.
    if (!_tableview || !_tableview->isUserInteractionEnabled())
        return;
    // Delayed calls registered for this controller are dropped before a new cycle starts.
    MainLoop::main().cancel(this);
    if (checkCanStartScan() && isCanRequest()) {
        showCurrentConnectWifi();
        doScanAction();
        return;
    }
    // With the radio off, the cycle ends at once. The empty-state view and a message show, and the
    // list scrolls back up after 1 s.
    showNothingView();
    doneAfterBackground();
    showHUDMsg("需要开启WiFi开关才能搜索", 0);
    platform::after(kResetOffsetDelay, self(), &LDFWModuleMainController::firstDelayResetTableOffset);
}

void LDFWModuleMainController::doScanAction()
{
    // This marks a cycle in progress. doneAfterBackground clears it, as does viewWillDisappear.
    _scanning = true;
    CustomizedHUD::hideHUDForView(view(), false);
    auto hud = CustomizedHUD::showHUDAddedTo(view(), 2, true);
    hud->setLabelText("正在搜索WiFi信号...");
    auto manager = LDFreeWifiManager::sharedInstance();
    // The manager reports back through the delegate scan-outcome methods.
    manager->setScanActionTarget(self());
    manager->doBeginScanWifiAction();
}

bool LDFWModuleMainController::checkCanStartScan() const
{
    return LDScanWifiManager::sharedInstance()->isWiFiEnabled();
}

void LDFWModuleMainController::doneAfterBackground()
{
    _scanning = false;
    // Reopening the gate lets the next appearance or activation scan again.
    _isFirstLoad = true;
    _connectting = false;
    showCurrentConnectWifi();
    // Queuing this lets the pull-down header close after the current turn's updates.
    queue(&LDFWModuleMainController::doneLoadingTableViewData);
}

void LDFWModuleMainController::doneLoadingTableViewData()
{
    _reloading = false;
    if (_tableview && _refreshHeaderView)
        _refreshHeaderView->egoRefreshScrollViewDataSourceDidFinishedLoading(*_tableview);
}

void LDFWModuleMainController::firstDelayResetTableOffset()
{
    if (_tableview)
        _tableview->setContentOffset({0, 0}, true);
}

void LDFWModuleMainController::egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView&)
{
    // egoRefreshTableHeaderDataSourceIsLoading reports this until doneLoadingTableViewData clears
    // it.
    _reloading = true;
    startScanAction();
}

void LDFWModuleMainController::scrollViewDidScroll(UIScrollView& scrollView)
{
    if (_refreshHeaderView)
        _refreshHeaderView->egoRefreshScrollViewDidScroll(scrollView);
}

void LDFWModuleMainController::scrollViewDidEndDragging(UIScrollView& scrollView, bool)
{
    // With the radio off, a finished drag ends the cycle instead of triggering a refresh.
    if (!checkCanStartScan()) {
        doneAfterBackground();
        return;
    }
    if (_refreshHeaderView)
        _refreshHeaderView->egoRefreshScrollViewDidEndDragging(scrollView);
}

// Life cycle

void LDFWModuleMainController::viewWillAppear(bool animated)
{
    LDTViewController::viewWillAppear(animated);
    showCurrentConnectWifi();
}

void LDFWModuleMainController::viewDidAppear(bool animated)
{
    LDTViewController::viewDidAppear(animated);
    startAutoScan();
}

void LDFWModuleMainController::viewWillDisappear(bool animated)
{
    LDTViewController::viewWillDisappear(animated);
    // Pending delayed calls, including the 5 s outcome, are dropped. The radio and the service
    // lose this controller as their target, and the radio stops with resources released (false).
    MainLoop::main().cancel(this);
    LDFreeWifiManager::sharedInstance()->setScanActionTarget({});
    auto radio = LDScanWifiManager::sharedInstance();
    radio->setAssocaiteTarget({});
    radio->stopScanning();
    radio->releaseManagerResources(false);
    // A scan just stopped will never report: without this its busy indicator would stay up
    // and its closed gate would keep the next appearance from scanning again. A gate that
    // a cycle with the radio off left closed stays closed.
    if (_scanning) {
        CustomizedHUD::hideHUDForView(view(), false);
        _scanning = false;
        _isFirstLoad = true;
    }
}

void LDFWModuleMainController::onApplicationDidBecomeActive() { startAutoScan(); }

void LDFWModuleMainController::onApplicationWillResignActive()
{
    // This is the same teardown as leaving the view, except that resources are released with true
    // and the cycle is always ended.
    MainLoop::main().cancel(this);
    _shareCandidate.reset(); // its outcome was just dropped
    auto radio = LDScanWifiManager::sharedInstance();
    radio->stopScanning();
    radio->releaseManagerResources(true);
    CustomizedHUD::hideHUDForView(view(), false);
    doneAfterBackground();
}

void LDFWModuleMainController::onApplicationDidEnterBackground()
{
    // The member is emptied before the loop. Only visible alerts are dismissed, with button 0 and
    // no animation.
    auto alerts = std::move(_alertArr);
    _alertArr.clear();
    for (auto& alert : alerts)
        if (alert && alert->isVisible())
            alert->dismissWithClickedButtonIndex(0, false);
}

// Messages and alerts

void LDFWModuleMainController::showHUDMsg(const std::string& message, int type)
{
    // Any indicator showing is replaced. Type 0 becomes mode 1, and the message hides after 1.5 s.
    CustomizedHUD::hideHUDForView(view(), false);
    auto hud = CustomizedHUD::showHUDAddedTo(view(), type == 0 ? 1 : type, true);
    hud->setLabelText(message);
    platform::after(kHUDDelay, self(), &LDFWModuleMainController::hiddenHUD);
}

void LDFWModuleMainController::hiddenHUD() { CustomizedHUD::hideHUDForView(view(), false); }

void LDFWModuleMainController::showAlert(std::optional<std::string> title, std::string message, std::string cancel,
                                         std::vector<std::string> others, long tag)
{
    // This controller is the delegate, so taps reach alertView. The alert is kept in _alertArr for
    // dismissal when backgrounding.
    auto alert = UIAlertView::make(std::move(title), std::move(message), self(), std::move(cancel), std::move(others));
    alert->setTag(tag);
    alert->show();
    _alertArr.push_back(alert);
}

void LDFWModuleMainController::alertView(UIAlertView& alertView, long buttonIndex)
{
    // "立即更新" is the update alert's cancel button.
    if (alertView.tag() == kNewVersionAlertTag && buttonIndex == 0) {
        // Without a known address the button does nothing.
        if (newVersionUrl)
            UIApplication::sharedApplication().openURL(*newVersionUrl);
        return;
    }
    if (alertView.tag() == WifiSharePrompt::kAlertTag) {
        // The share prompt handles its alert's answers, whatever the button index.
        _sharePrompt->answer(buttonIndex);
        return;
    }
    // The remaining alerts act only on button 1, their first other button.
    if (buttonIndex != 1)
        return;
    if (alertView.tag() == kAutoConnectAlertTag)
        autoConnect();
    else if (alertView.tag() == kSwitchAlertTag && _selectWiFi)
        beginAssociateWifi(_selectWiFi);
}

void LDFWModuleMainController::showMapView()
{
    // Leaving for the map stops the radio and closes the cycle, just as resigning active does.
    onApplicationWillResignActive();
    auto map = std::make_shared<LDWFMapViewController>();
    // The map picks its key mode from whether this environment ever had a front controller.
    map->setMapApiKeyWithInFrontApp(isRunningAsFrontApp());
    if (auto nav = navigationController())
        nav->pushViewController(map, true);
}
