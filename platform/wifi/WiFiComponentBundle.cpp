/*
 * Answers for the one fixed bundle path only when the environment has a WiFi backend, and hands
 * out the shared component only while loaded and only for the component's class name.
 */
#include "platform/wifi/WiFiComponentBundle.h"

#include "platform/foundation/Environment.h"
#include "platform/wifi/SystemWiFiComponent.h"

namespace platform {

std::shared_ptr<WiFiComponentBundle> WiFiComponentBundle::bundleWithPath(const std::string& bundlePath)
{
    // Any other path, or an environment whose wifi is empty, gives no bundle at all.
    if (bundlePath != path || !env().wifi)
        return nullptr;
    return std::make_shared<WiFiComponentBundle>();
}

bool WiFiComponentBundle::load()
{
    m_loaded = true;
    return true;
}

void WiFiComponentBundle::unload() { m_loaded = false; }

std::shared_ptr<SystemWiFiComponent> WiFiComponentBundle::sharedInstanceOfClass(const std::string& name) const
{
    // After unload() the flag is false again, so lookups return nothing until the next load().
    if (!m_loaded || name != componentClassName)
        return nullptr;
    return SystemWiFiComponent::sharedInstance();
}

} // namespace platform
