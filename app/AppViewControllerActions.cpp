// What the user's taps lead to: the bar buttons and swipes, the password copy, the
// jailbreak edition's one-time offer and the alert buttons.
#include "app/AppViewController.h"

#include "map/LDWFMapViewController.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPasteboard.h"

using namespace platform;

void AppViewController::showMapView()
{
    // Leaving for the map uses the same cleanup as resigning active: the indicator is hidden and
    // the refresh ends.
    onApplicationWillResignActive();
    auto map = std::make_shared<LDWFMapViewController>();
    map->setMapApiKeyWithInFrontApp(false);
    // The map is pushed only when this screen sits in a navigation stack.
    if (auto nav = navigationController())
        nav->pushViewController(map, true);
}

bool AppViewController::isJailBreakAndSupportPro()
{
    auto& e = env();
    // Without a fileExists function, the device counts as not jailbroken. Every positive check
    // sets the flag again.
    bool jailbroken = e.fileExists && e.fileExists("/Applications/Cydia.app");
    if (jailbroken)
        NSUserDefaults::standardUserDefaults().setFlag("alertShowKey");
    return jailbroken;
}

void AppViewController::proUpdateAlert()
{
    if (!isJailBreakAndSupportPro())
        return;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // The flag is stored in the defaults and set before the alert shows, so the offer appears at
    // most once across launches.
    if (defaults.flagIsSet("alertShowForFirst"))
        return;
    defaults.setFlag("alertShowForFirst");
    updateAlertShow();
}

void AppViewController::updateAlertShow()
{
    auto alert = UIAlertView::make(std::string("凌渡提示"),
                                   std::string("凌渡为您准备了越狱专享功能，联网更方便，快来安装体验一下吧！"), self(),
                                   std::string("稍后"), {"安装"});
    alert->setTag(kProOfferAlertTag);
    alert->show();
    addAlert(alert);
}

void AppViewController::updateGo()
{
    UIApplication::sharedApplication().openURL("https://" + env().config.webHost + "/app/index.html");
}

void AppViewController::alertView(UIAlertView& alertView, long buttonIndex)
{
    // Alerts are told apart by tag. On the offer, button 1 is "安装", the first button after the
    // cancel button. On the new-version alert, the cancel button opens the stored address, and
    // only when one is set.
    if (alertView.tag() == WifiSharePrompt::kAlertTag)
        _sharePrompt->answer(buttonIndex);
    else if (alertView.tag() == kProOfferAlertTag && buttonIndex == 1)
        updateGo();
    else if (alertView.tag() == kNewVersionAlertTag && buttonIndex == alertView.cancelButtonIndex() && newVersionUrl)
        UIApplication::sharedApplication().openURL(*newVersionUrl);
}

void AppViewController::didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath)
{
    assertMainThread("AppViewController::didSelectRowAtIndexPath");
    tableView.deselectRowAtIndexPath(indexPath, true);
    _selectWiFi = getIconObjByIndexPath(indexPath);
    jumpSettingAlert();
}

void AppViewController::jumpSettingAlert()
{
    if (!_selectWiFi)
        return;
    // A record without an SSID is named with an empty string in the message.
    const std::string ssid = _selectWiFi->m_ssid().value_or("");
    const auto& password = _selectWiFi->m_pwd();
    std::shared_ptr<UIAlertView> alert;
    // The pasteboard is written only when there is a non-empty password.
    if (password && !password->empty()) {
        UIPasteboard::generalPasteboard().setString(*password);
        alert = UIAlertView::make(std::string("已复制WiFi密码"), "请在设置→Wi-Fi→选择“" + ssid + "”后粘贴密码完成连接",
                                  self(), std::string("我知道了"));
    } else {
        // Nothing was copied, so say so rather than claim a copy.
        alert = UIAlertView::make(std::string("暂无WiFi密码"),
                                  "“" + ssid + "”暂未提供密码，请在设置→Wi-Fi中选择该网络直接连接", self(),
                                  std::string("我知道了"));
    }
    // No branch in alertView handles this tag, so closing it only dismisses it.
    alert->setTag(kPasswordAlertTag);
    alert->show();
    addAlert(alert);
}

// Tracked alerts are the ones dismissed when the application enters the background or becomes
// active again.
void AppViewController::addAlert(const std::shared_ptr<UIAlertView>& alert) { _alertArr.push_back(alert); }
