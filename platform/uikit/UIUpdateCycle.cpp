/*
 * Collects invalidations into one posted pass per main-loop turn. The pass lays out every
 * registered window first and then paints each one.
 */
#include "platform/uikit/UIUpdateCycle.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <memory>

namespace platform {

UIUpdateCycle& UIUpdateCycle::current() { return *PerEnvironment<UIUpdateCycle>::get(); }

void UIUpdateCycle::requestUpdate()
{
    assertMainThread("UIUpdateCycle::requestUpdate");
    // Requests made while a pass is queued or running are dropped, because that pass picks up
    // their changes.
    if (m_pending || m_running)
        return;
    m_pending = true;
    MainLoop::main().post([this] { run(); });
}

void UIUpdateCycle::run()
{
    assertMainThread("UIUpdateCycle::run");
    m_pending = false;
    ++m_updates;
    // What layout and painting invalidate belongs to this same pass.
    m_running = true;
    // Copied so that windows added or removed during layout or display cannot disturb either loop.
    auto windows = m_windows;
    for (UIWindow* w : windows)
        w->layoutIfNeeded();
    for (UIWindow* w : windows)
        w->displayIfNeeded();
    m_running = false;
}

void UIUpdateCycle::addWindow(UIWindow* window)
{
    if (std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end())
        m_windows.push_back(window);
}

void UIUpdateCycle::removeWindow(UIWindow* window)
{
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
}

} // namespace platform
