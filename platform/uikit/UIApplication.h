#pragma once
// The application object: its delegate, key window, first responder, the alerts on
// screen, status-bar and network-activity state, URL opening, and the activation
// events the host reports (posted as the platform's notifications on the default
// centre). One per environment, so each test starts with a fresh one.
#include <memory>
#include <string>
#include <vector>

namespace platform {

class UIView;
class UIWindow;
class UIAlertView;
class UIApplication;

inline const std::string UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline const std::string UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline const std::string UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline const std::string UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline const std::string UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline const std::string UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline const std::string UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
// userInfo value: [x, y, width, height] of the keyboard at the end of its move.
inline const std::string UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

enum class UIStatusBarStyle { Default = 0, LightContent = 1 };
enum class UIApplicationState { Active, Inactive, Background };

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication& app) { return true; }
    virtual void applicationWillResignActive(UIApplication& app) { }
    virtual void applicationDidEnterBackground(UIApplication& app) { }
    virtual void applicationWillEnterForeground(UIApplication& app) { }
    virtual void applicationDidBecomeActive(UIApplication& app) { }
    virtual void applicationWillTerminate(UIApplication& app) { }
    virtual std::shared_ptr<UIWindow> window() const { return nullptr; }
};

class UIApplication {
public:
    static UIApplication& sharedApplication();

    std::shared_ptr<UIApplicationDelegate> delegate() const { return m_delegate; }
    // Keeps the delegate, runs its launch, then reports the application active.
    bool launch(std::shared_ptr<UIApplicationDelegate> delegate);

    UIWindow* keyWindow() const { return m_keyWindow; }
    void setKeyWindow(UIWindow* w);
    void windowWillClose(UIWindow* w);

    std::shared_ptr<UIView> firstResponder() const { return m_firstResponder.lock(); }
    void setFirstResponder(std::weak_ptr<UIView> view);

    // Opens http and https addresses in the desktop's browser.
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const;

    bool isNetworkActivityIndicatorVisible() const { return m_networkActivity; }
    void setNetworkActivityIndicatorVisible(bool v) { m_networkActivity = v; }
    UIStatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(UIStatusBarStyle s, bool animated = false) { m_statusBarStyle = s; }
    UIApplicationState applicationState() const { return m_state; }

    // Host events, delivered on the main thread.
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void terminate();

    // Alerts on screen, oldest first (kept alive while shown).
    const std::vector<std::shared_ptr<UIAlertView>>& visibleAlerts() const { return m_alerts; }
    void alertDidShow(std::shared_ptr<UIAlertView> alert);
    void alertDidHide(UIAlertView* alert);

private:
    std::shared_ptr<UIApplicationDelegate> m_delegate;
    UIWindow* m_keyWindow = nullptr;
    std::weak_ptr<UIView> m_firstResponder;
    std::vector<std::shared_ptr<UIAlertView>> m_alerts;
    bool m_networkActivity = false;
    UIStatusBarStyle m_statusBarStyle = UIStatusBarStyle::Default;
    UIApplicationState m_state = UIApplicationState::Inactive;
};

} // namespace platform
