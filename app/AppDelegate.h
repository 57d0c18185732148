#pragma once
// The application delegate: starts the analytics and feedback components, makes the one
// window with the navigation stack whose root is the nearby list (or the scan-and-connect
// screen, presented with the stack as its front controller), and sets the status bar. The screens observe
// activation changes themselves; the connectivity monitor hears them from here.
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

#include <memory>

class AppDelegate : public platform::UIApplicationDelegate {
public:
    static constexpr const char* kAppKey = "5f0e1d2c3b4a596877869504";
    static constexpr int kReportPolicy = 1;
    static constexpr const char* kChannelId = "1503004";

    enum class RootScreen { List, Connect };
    explicit AppDelegate(RootScreen root = RootScreen::List)
        : m_root(root)
    {
    }

    std::shared_ptr<platform::UIWindow> window() const override { return m_window; }
    void setWindow(std::shared_ptr<platform::UIWindow> w) { m_window = std::move(w); }

    // application:didFinishLaunchingWithOptions:
    bool applicationDidFinishLaunchingWithOptions(platform::UIApplication& app) override;
    void applicationDidBecomeActive(platform::UIApplication& app) override;
    void applicationDidEnterBackground(platform::UIApplication& app) override;

private:
    RootScreen m_root;
    std::shared_ptr<platform::UIWindow> m_window;
};

// The entry point's work: runs the launch with AppDelegate; the host then runs the loop.
std::shared_ptr<AppDelegate> UIApplicationMain(AppDelegate::RootScreen root = AppDelegate::RootScreen::List);
