// The side menu of the scan-and-connect screen, what its entries open, and the update
// check (the menu entry with tag 3).
#include "connect/LDFWModuleMainController.h"

#include "menu/LDFeedbackViewController.h"
#include "menu/LDOfflineDataViewController.h"
#include "menu/LDQuestionViewController.h"
#include "menu/MyMenuView.h"
#include "menu/VersionFile.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UINavigationController.h"
#include "radio/LDScanWifiManager.h"
#include "radio/Reachability.h"
#include "ui/CustomizedHUD.h"

using namespace platform;

// Side menu

void LDFWModuleMainController::showMenuView()
{
    // Toggling needs the table view as well as the root view, so nothing happens until
    // `_tableview` exists.
    assertMainThread("LDFWModuleMainController::showMenuView");
    if (_tableview)
        _sideMenu.toggle(self(), *view(), *_tableview);
}

// A tap toggles only while the table view has user interaction off. That is the same condition as
// leftGesture and the opposite of rightGesture, so each gesture acts in only one of the two
// states.
void LDFWModuleMainController::singleTap()
{
    if (_tableview && !_tableview->isUserInteractionEnabled())
        showMenuView();
}

void LDFWModuleMainController::leftGesture()
{
    if (_tableview && !_tableview->isUserInteractionEnabled())
        showMenuView();
}

// A right swipe toggles only while the table view takes touches, the opposite state to the tap and
// the left swipe.
void LDFWModuleMainController::rightGesture()
{
    if (_tableview && _tableview->isUserInteractionEnabled())
        showMenuView();
}

// Rows 0 and 1 and the offline-data entry are pushed only when the controller sits in a navigation
// controller; otherwise the tap does nothing.
void LDFWModuleMainController::menuView(MyMenuView&, long clickRowIndex)
{
    auto nav = navigationController();
    switch (clickRowIndex) {
    case 0:
        if (nav)
            nav->pushViewController(LDFeedbackViewController::init(), true);
        break;
    case 1:
        if (nav)
            nav->pushViewController(LDQuestionViewController::initWithStyle(1), true);
        break;
    case MyMenuView::kUpdateTag:
        checkAppNewVersion();
        break;
    case MyMenuView::kOfflineDataTag:
        if (nav)
            nav->pushViewController(LDOfflineDataViewController::init(), true);
        break;
    case MyMenuView::kShareTag: {
        // The last scan may already know that the service has it.
        auto radio = LDScanWifiManager::sharedInstance();
        // With no BSSID the lookup is skipped, so the prompt gets false. It gets true only if the
        // joined network was in the last scan's dictionary and that entry isLDWFOpen.
        auto bssid = radio->getCurrentNetworkBSSID();
        auto known = radio->networksDictionary();
        auto found = bssid ? known.find(*bssid) : known.end();
        _sharePrompt->shareCurrent(found != known.end() && found->second->isLDWFOpen());
        break;
    }
    default: // the jailbreak edition (2) is the list screen's
        break;
    }
}

// Update check: the probe host first, lines split at LF, every outcome but a newer
// version with an address answered by a message, the alert kept with the screen's others.

void LDFWModuleMainController::checkAppNewVersion()
{
    assertMainThread("LDFWModuleMainController::checkAppNewVersion");
    // When the probe host is unreachable, the user gets the retry message and no request is
    // started.
    if (!Reachability::reachabilityWithHostName(env().config.probeHost)->isReachable()) {
        showHUDMsg("请连接网络后重试", 0);
        return;
    }
    // The callback holds only a weak pointer, so an answer that arrives after the controller is
    // gone is dropped.
    std::weak_ptr<LDFWModuleMainController> weak = self();
    _updateCheck.start(view(), [weak](const std::optional<Bytes>& body) {
        if (auto s = weak.lock())
            s->parseNewVersionData(body);
    });
}

void LDFWModuleMainController::parseNewVersionData(const std::optional<Bytes>& data)
{
    // This can be entered from any thread. Off the main thread it re-posts itself with a copy of
    // the data, so the HUD and alert work below only ever runs on the main thread.
    if (!MainLoop::isMainThread()) {
        std::weak_ptr<LDFWModuleMainController> weak = self();
        MainLoop::main().post([weak, data] {
            if (auto s = weak.lock())
                s->parseNewVersionData(data);
        });
        return;
    }
    // The HUD on the view is hidden first, so the result message or alert replaces it.
    CustomizedHUD::hideHUDForView(view(), false);
    // The address is cleared before the outcome is computed, so an address left by an earlier
    // check cannot outlive a check that finds no new version.
    newVersionUrl.reset();
    if (VersionFile::outcome(data, "\n", UpdateCheck::installedVersion(), &newVersionUrl) ==
        VersionFile::Outcome::NewVersion)
        showAlertWithTitle(std::nullopt, "检测到新版本，是否立即更新?", kNewVersionAlertTag, "立即更新",
                           std::string("暂不更新"));
    else
        showHUDMsg("已经是最新版本", 0);
}

// Turns the one optional extra button into the list showAlert takes; nullopt gives an empty list.
void LDFWModuleMainController::showAlertWithTitle(const std::optional<std::string>& title, const std::string& message,
                                                  long tag, const std::string& cancelButtonTitle,
                                                  const std::optional<std::string>& otherButtonTitle)
{
    std::vector<std::string> others;
    if (otherButtonTitle)
        others.push_back(*otherButtonTitle);
    showAlert(title, message, cancelButtonTitle, std::move(others), tag);
}
