#include "app/AppDelegate.h"

#include "app/AppViewController.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/SystemVersion.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/vendor/MobClick.h"
#include "platform/vendor/UMFeedback.h"
#include "radio/LDFWModuleUtility.h"

using namespace platform;

bool AppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication& app)
{
    // The analytics key is a setting whose default is the built-in value.
    const std::string appKey = env().config.analyticsKey;
    vendor::UMFeedback::setAppkey(appKey);
    vendor::MobClick::startWithAppkey(appKey, kReportPolicy, kChannelId);
    vendor::MobClick::setAppVersion(
        NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").value_or(""));
    vendor::MobClick::setEncryptEnabled(true);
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

    auto list = std::make_shared<AppViewController>();
    m_window->setRootViewController(UINavigationController::initWithRootViewController(list));

    // Versions are compared part by part, so "10.0" counts as after "7.0".
    if (versionAtLeast(env().profile.systemVersion, "7.0"))
        app.setStatusBarStyle(UIStatusBarStyle::LightContent, false);

    m_window->makeKeyAndVisible();
    return true;
}

std::shared_ptr<AppDelegate> UIApplicationMain()
{
    auto delegate = std::make_shared<AppDelegate>();
    UIApplication::sharedApplication().launch(delegate);
    return delegate;
}
