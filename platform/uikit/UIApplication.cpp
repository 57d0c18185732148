/*
 * Implements the per-environment application object. launch stores the delegate and makes the
 * application active. The host-event methods move the state between active, inactive and
 * background, telling the delegate first and then posting a notification on the default centre.
 * The alert list holds strong references to shown alerts until each reports itself hidden.
 */
#include "platform/uikit/UIApplication.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/Services.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>

namespace platform {

UIApplication& UIApplication::sharedApplication() { return *PerEnvironment<UIApplication>::get(); }

bool UIApplication::launch(std::shared_ptr<UIApplicationDelegate> delegate)
{
    m_delegate = std::move(delegate);
    // With no delegate, launch counts as succeeded.
    bool ok = m_delegate ? m_delegate->applicationDidFinishLaunchingWithOptions(*this) : true;
    // Called even when the delegate returns false, so the state always ends active.
    becomeActive();
    return ok;
}

void UIApplication::setKeyWindow(UIWindow* w) { m_keyWindow = w; }

void UIApplication::windowWillClose(UIWindow* w)
{
    if (m_keyWindow == w)
        m_keyWindow = nullptr;
}

void UIApplication::setFirstResponder(std::weak_ptr<UIView> view)
{
    // Read before the field is overwritten so that both the view losing focus and the one gaining
    // it are redrawn; either may already be expired.
    auto old = m_firstResponder.lock();
    m_firstResponder = std::move(view);
    if (old)
        old->setNeedsDisplay();
    if (auto now = m_firstResponder.lock())
        now->setNeedsDisplay();
}

bool UIApplication::openURL(const std::string& url)
{
    // Fails without trying when the scheme is refused or no opener is installed.
    if (!canOpenURL(url) || !env().urlOpener)
        return false;
    return env().urlOpener->openURL(url);
}

bool UIApplication::canOpenURL(const std::string& url) const
{
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

void UIApplication::becomeActive()
{
    // Repeated calls post nothing, and resignActive has the same guard, so activation and
    // resignation events alternate.
    if (m_state == UIApplicationState::Active)
        return;
    m_state = UIApplicationState::Active;
    if (m_delegate)
        m_delegate->applicationDidBecomeActive(*this);
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification, this);
}

void UIApplication::resignActive()
{
    if (m_state != UIApplicationState::Active)
        return;
    m_state = UIApplicationState::Inactive;
    if (m_delegate)
        m_delegate->applicationWillResignActive(*this);
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillResignActiveNotification, this);
}

void UIApplication::enterBackground()
{
    // Leaving active first means an active app reports resign and then background, while an
    // inactive one reports only the background step; a second call returns early.
    resignActive();
    if (m_state == UIApplicationState::Background)
        return;
    m_state = UIApplicationState::Background;
    if (m_delegate)
        m_delegate->applicationDidEnterBackground(*this);
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification, this);
}

void UIApplication::enterForeground()
{
    if (m_state != UIApplicationState::Background)
        return;
    // Returns to inactive, not active: the host must call becomeActive afterwards to finish coming
    // to the foreground.
    m_state = UIApplicationState::Inactive;
    if (m_delegate)
        m_delegate->applicationWillEnterForeground(*this);
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillEnterForegroundNotification, this);
}

void UIApplication::terminate()
{
    // There is no state change and no guard, so each call reports termination again.
    if (m_delegate)
        m_delegate->applicationWillTerminate(*this);
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillTerminateNotification, this);
}

void UIApplication::alertDidShow(std::shared_ptr<UIAlertView> alert)
{
    // Showing an alert that is already listed does nothing, so it keeps its place in the
    // oldest-first order.
    if (std::find(m_alerts.begin(), m_alerts.end(), alert) == m_alerts.end())
        m_alerts.push_back(std::move(alert));
}

void UIApplication::alertDidHide(UIAlertView* alert)
{
    // Matches by raw pointer, so an alert can remove itself from its own methods; a pointer that
    // is not listed leaves the list unchanged.
    m_alerts.erase(std::remove_if(m_alerts.begin(), m_alerts.end(), [alert](auto& a) { return a.get() == alert; }),
                   m_alerts.end());
}

} // namespace platform
