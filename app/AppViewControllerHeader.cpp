// Around the list: the current-connection header, the bar buttons, the jailbreak
// edition's one-time offer and the alert buttons.
#include "app/AppViewController.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "radio/LDScanWifiManager.h"
#include "ui/CustomizedHUD.h"
#include "ui/LDColor.h"

using namespace platform;

namespace {
// Height of the header strip; the bottom hairline drawn in configHeader sits at 119.5 with a
// height of 0.5, so it fills the last half point of these 120.
constexpr double kHeaderHeight = 120;
}

// Lays the icon, the two text lines and a bottom hairline into the existing
// _currentWiFiStatusView. It must run before showCurrentConnectWifi, which does nothing while
// _currentWiFi is still unset.
void AppViewController::configHeader()
{
    const double width = UIScreen::mainScreen().bounds().size.width;
    auto header = _currentWiFiStatusView;
    header->setFrame({{0, 0}, {width, kHeaderHeight}});
    header->setContentSize({width * 2, kHeaderHeight});
    header->setScrollEnabled(false);
    header->setBackgroundColor(LDColor::LDColorWithRed(46, 50, 62, 1));

    auto image = UIImage::imageNamed("wifi_auto_no");
    // A missing image still gets a 60×60 box, so the layout below has a size to work from. With a
    // 60-high icon the top is (120 − 60) / 2 = 30, which centres it vertically.
    CGSize iconSize = image ? image->size() : CGSize{60, 60};
    _topImageView = std::make_shared<UIImageView>(image);
    _topImageView->setFrame({{15, (kHeaderHeight - iconSize.height) / 2}, iconSize});
    header->addSubview(_topImageView);

    // Both text lines start 30 points right of the icon's right edge and stop 10 short of the
    // screen edge. For example, width 320 with a 60-wide icon gives x = 105 and lineWidth = 205,
    // ending at 310.
    const double x = iconSize.width + 45;
    const double lineWidth = width - iconSize.width - 55;
    _currentWiFi = std::make_shared<UILabel>(CGRect{{x, 30}, {lineWidth, 20}});
    _currentWiFi->setFont(Font::systemFontOfSize(17));
    _currentWiFi->setTextColor(Color::whiteColor());
    _currentWiFi->setTextAlignment(NSTextAlignment::Left);
    _currentWiFi->setBackgroundColor(Color::clearColor());
    _currentWiFi->setText("当前WiFi");
    header->addSubview(_currentWiFi);

    _currentInfo = std::make_shared<UILabel>(CGRect{{x, 50}, {lineWidth, 50}});
    _currentInfo->setTextColor(Color::whiteColor());
    // Screens 320 points wide or narrower get 13-point text, so the wrapping second line has more
    // room inside its 50-point height.
    _currentInfo->setFont(Font::systemFontOfSize(width > 320 ? 17 : 13));
    _currentInfo->setLineBreakMode(NSLineBreakMode::WordWrapping);
    _currentInfo->setNumberOfLines(0);
    _currentInfo->setBackgroundColor(Color::clearColor());
    _currentInfo->setText("连接成功！");
    header->addSubview(_currentInfo);

    auto line = std::make_shared<UIView>(CGRect{{0, 119.5}, {width, 0.5}});
    line->setBackgroundColor(Color::colorWithWhite(1, 0.08));
    header->addSubview(line);
}

// A non-empty name from the scan manager shows that name with the success text and the "ok" icon.
// A null or empty name shows the no-WiFi texts and the "no" icon.
void AppViewController::showCurrentConnectWifi()
{
    if (!_currentWiFi)
        return;
    auto name = LDScanWifiManager::sharedInstance()->getCurrentNetworkName();
    if (name && !name->empty()) {
        _currentWiFi->setText(*name);
        _currentInfo->setText("连接成功！");
        _topImageView->setImage(UIImage::imageNamed("wifi_auto_ok"));
    } else {
        _currentWiFi->setText("无WiFi连接");
        _currentInfo->setText("可在下方列表中自行选择连接");
        _topImageView->setImage(UIImage::imageNamed("wifi_auto_no"));
    }
}

// The map screen and the side menu come with their own screens; until then the
// buttons only end what the list was doing, as opening them would.
void AppViewController::showMapView() { onApplicationWillResignActive(); }
void AppViewController::showMenuView() { }
void AppViewController::rightGesture() { }
void AppViewController::leftGesture() { }

// Checks for Cydia through the environment's fileExists hook and answers false when the hook is
// unset. Each true result also sets the "alertShowKey" flag again.
bool AppViewController::isJailBreakAndSupportPro()
{
    auto& e = env();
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
    if (defaults.flagIsSet("alertShowForFirst"))
        return;
    // The flag is set before the alert is shown, so a second call, even while this alert is still
    // up, stops at the check above.
    defaults.setFlag("alertShowForFirst");
    updateAlertShow();
}

void AppViewController::updateAlertShow()
{
    // alertView treats button index 1, "安装", as accepting the offer; "稍后" is the cancel button.
    auto alert = UIAlertView::make(std::string("凌渡提示"),
                                   std::string("凌渡为您准备了越狱专享功能，联网更方便，快来安装体验一下吧！"), self(),
                                   std::string("稍后"), {"安装"});
    // The tag is the only thing alertView uses to tell this alert apart from the new-version
    // alert, which has the same delegate.
    alert->setTag(kProOfferAlertTag);
    alert->show();
    addAlert(alert);
}

void AppViewController::updateGo()
{
    UIApplication::sharedApplication().openURL("https://" + env().config.webHost + "/app/index.html");
}

// Routes by tag. In the new-version alert the cancel button is "立即更新", so the cancel index is the
// update choice, and it is acted on only when a URL was stored. Password alerts, and any other
// tag, do nothing here.
void AppViewController::alertView(UIAlertView& alertView, long buttonIndex)
{
    if (alertView.tag() == kProOfferAlertTag && buttonIndex == 1)
        updateGo();
    else if (alertView.tag() == kNewVersionAlertTag && buttonIndex == alertView.cancelButtonIndex() &&
             !newVersionUrl.empty())
        UIApplication::sharedApplication().openURL(newVersionUrl);
}
