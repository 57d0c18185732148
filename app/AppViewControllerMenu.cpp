// The side menu of the list screen and what its entries open, and the update check.
#include "app/AppViewController.h"

#include "menu/LDFeedbackViewController.h"
#include "menu/LDOfflineDataViewController.h"
#include "menu/LDQuestionViewController.h"
#include "menu/VersionFile.h"
#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UINavigationController.h"
#include "ui/CustomizedHUD.h"

using namespace platform;

// Must be called on the main thread, which assertMainThread checks. It toggles the side menu over
// this view and the table.
void AppViewController::showMenuView()
{
    assertMainThread("AppViewController::showMenuView");
    _sideMenu.toggle(self(), *view(), *_tableview);
}

// A tap toggles the menu only while the table's user interaction is off; leftGesture acts in that
// same state, and rightGesture only while it is on.
void AppViewController::singleTap()
{
    if (!_tableview->isUserInteractionEnabled())
        showMenuView();
}

void AppViewController::leftGesture()
{
    if (!_tableview->isUserInteractionEnabled())
        showMenuView();
}

void AppViewController::rightGesture()
{
    if (_tableview->isUserInteractionEnabled())
        showMenuView();
}

// Rows 0–2 are fixed indices: feedback, questions in style 1, and the same web page as the pro
// offer. The other entries come by MyMenuView tag. Without a navigation controller the push
// entries do nothing, and unknown indices are ignored.
void AppViewController::menuView(MyMenuView&, long clickRowIndex)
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
    case 2:
        updateGo();
        break;
    case MyMenuView::kUpdateTag:
        checkAppNewVersion();
        break;
    case MyMenuView::kOfflineDataTag:
        if (nav)
            nav->pushViewController(LDOfflineDataViewController::init(), true);
        break;
    case MyMenuView::kShareTag:
        _sharePrompt->shareCurrent(false); // this screen does not scan
        break;
    default:
        break;
    }
}

// Adds at most one other button. Unlike updateAlertShow and jumpSettingAlert, the alert is not
// passed to addAlert. An empty weak delegate means no callbacks.
void AppViewController::showAlertWithTitle(const std::optional<std::string>& title, const std::string& message,
                                           std::weak_ptr<UIAlertViewDelegate> delegate, long tag,
                                           const std::string& cancelButtonTitle,
                                           const std::optional<std::string>& otherButtonTitle)
{
    std::vector<std::string> others;
    if (otherButtonTitle)
        others.push_back(*otherButtonTitle);
    auto alert = UIAlertView::make(title, message, std::move(delegate), cancelButtonTitle, std::move(others));
    alert->setTag(tag);
    alert->show();
}

void AppViewController::checkAppNewVersion()
{
    // Only a weak pointer goes into the callback, so a controller destroyed before the answer
    // arrives is simply skipped.
    std::weak_ptr<AppViewController> weak = self();
    _updateCheck.start(view(), [weak](const std::optional<Bytes>& body) {
        if (auto s = weak.lock())
            s->parseNewVersionData(body);
    });
}

void AppViewController::parseNewVersionData(const std::optional<Bytes>& data)
{
    // The answer may arrive on any thread; this re-posts the same call to the main loop and does
    // the work there.
    if (!MainLoop::isMainThread()) {
        std::weak_ptr<AppViewController> weak = self();
        MainLoop::main().post([weak, data] {
            if (auto s = weak.lock())
                s->parseNewVersionData(data);
        });
        return;
    }
    CustomizedHUD::hideHUDForView(view(), false);
    // Clearing the URL first keeps a URL from an earlier check from being opened after an
    // up-to-date or failed check.
    newVersionUrl.reset();
    // The version text is split on "\r\n" and compared with the installed version; on a new
    // version the download URL is written into newVersionUrl.
    switch (VersionFile::outcome(data, "\r\n", UpdateCheck::installedVersion(), &newVersionUrl)) {
    case VersionFile::Outcome::NewVersion:
        // Tagged so that alertView can recognise it; its cancel button, "立即更新", is the one that
        // opens newVersionUrl.
        showAlertWithTitle(std::nullopt, "检测到新版本，是否立即更新?", self(), kNewVersionAlertTag, "立即更新",
                           std::string("暂不更新"));
        break;
    case VersionFile::Outcome::UpToDate:
        // No delegate and tag 0, so pressing "确定" triggers nothing.
        showAlertWithTitle(std::nullopt, "当前已经是最新版本", {}, 0, "确定", std::nullopt);
        break;
    case VersionFile::Outcome::NoInformation:
        showAlertWithTitle(std::nullopt, "未获取到版本信息，请稍后再试", {}, 0, "确定", std::nullopt);
        break;
    }
}
