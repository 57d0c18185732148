/*
 * Turns the window's focus and visibility reports into the shared application's foreground,
 * background and activation calls, keeping m_hidden and m_focused so that each report sends only
 * what its change of state implies.
 */
#include "shell/WindowLifecycle.h"

#include "platform/uikit/UIApplication.h"

namespace shell {

using platform::UIApplication;

void WindowLifecycle::focusGained()
{
    m_focused = true;
    auto& app = UIApplication::sharedApplication();
    // Some window managers hand the focus to a restored window before they map it.
    if (m_hidden) {
        m_hidden = false;
        app.enterForeground();
    }
    app.becomeActive();
}

void WindowLifecycle::focusLost()
{
    m_focused = false;
    UIApplication::sharedApplication().resignActive();
}

void WindowLifecycle::hidden()
{
    if (m_hidden)
        return;
    m_hidden = true;
    UIApplication::sharedApplication().enterBackground();
}

void WindowLifecycle::shown()
{
    if (!m_hidden)
        return;
    m_hidden = false;
    auto& app = UIApplication::sharedApplication();
    app.enterForeground();
    // The application becomes active here only if the focus is already held; otherwise focusGained
    // does it when the focus arrives.
    if (m_focused)
        app.becomeActive();
}

} // namespace shell
