#include "app/AppDelegate.h"

#include "app/AppViewController.h"
#include "connect/LDFWModuleMainController.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/SystemVersion.h"
#include "platform/reports/MobClick.h"
#include "platform/reports/UMFeedback.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/wifi/ConnectivityMonitor.h"
#include "radio/LDFWModuleUtility.h"

using namespace platform;

bool AppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication& app)
{
    // The analytics key is a setting whose default is the built-in value.
    const std::string appKey = env().config.analyticsKey;
    reports::UMFeedback::setAppkey(appKey);
    reports::MobClick::startWithAppkey(appKey, kReportPolicy, kChannelId);
    reports::MobClick::setAppVersion(
        NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").value_or(""));
    reports::MobClick::setEncryptEnabled(true);
    // The radio module includes no UI: its alerts are shown through this hook.
    LDFWModuleUtility::setAlertHook([](const std::string& title, const std::optional<std::string>& message,
                                       const std::vector<std::string>& buttons) {
        std::optional<std::string> cancel;
        if (!buttons.empty())
            cancel = buttons.front();
        UIAlertView::make(title, message, {}, cancel, {buttons.begin() + (buttons.empty() ? 0 : 1), buttons.end()})
            ->show();
    });

    CGRect frame = UIScreen::mainScreen().applicationFrame();
    frame.origin.x = 0;
    frame.origin.y -= 20;
    m_window = std::make_shared<UIWindow>(frame);

    if (m_root == RootScreen::Connect) {
        // Shown as a front screen: the stack presents it, so its Back has nowhere to go.
        auto connect = std::make_shared<LDFWModuleMainController>();
        auto nav = UINavigationController::initWithRootViewController(connect);
        connect->setFrontMainController(nav);
        m_window->setRootViewController(nav);
    } else {
        m_window->setRootViewController(
            UINavigationController::initWithRootViewController(std::make_shared<AppViewController>()));
    }

    // Versions are compared part by part, so "10.0" counts as after "7.0".
    if (versionAtLeast(env().profile.systemVersion, "7.0"))
        app.setStatusBarStyle(UIStatusBarStyle::LightContent, false);

    m_window->makeKeyAndVisible();
    // Listening from the start: the first check comes with the first activation.
    ConnectivityMonitor::sharedInstance();
    return true;
}

void AppDelegate::applicationDidBecomeActive(UIApplication&)
{
    ConnectivityMonitor::sharedInstance()->applicationDidBecomeActive();
}

void AppDelegate::applicationDidEnterBackground(UIApplication&)
{
    ConnectivityMonitor::sharedInstance()->applicationDidEnterBackground();
}

std::shared_ptr<AppDelegate> UIApplicationMain(AppDelegate::RootScreen root)
{
    auto delegate = std::make_shared<AppDelegate>(root);
    UIApplication::sharedApplication().launch(delegate);
    return delegate;
}
