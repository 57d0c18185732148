#pragma once
// The system bundle that provides the WiFi component. Loading it by path and asking
// a class in it for its shared object is how the platform hands the component out;
// on a device without WiFi there is no such bundle.
#include <memory>
#include <string>

namespace platform {

class SystemWiFiComponent;

class WiFiComponentBundle {
public:
    static constexpr const char* path = "/usr/lib/lingdu/SystemWiFi.bundle";
    static constexpr const char* componentClassName = "SystemWiFiComponent";

    // Nothing when no bundle lives at `bundlePath`.
    static std::shared_ptr<WiFiComponentBundle> bundleWithPath(const std::string& bundlePath);

    bool load();
    void unload();
    bool isLoaded() const { return m_loaded; }
    // The shared object of class `name`; nothing when not loaded or no such class.
    std::shared_ptr<SystemWiFiComponent> sharedInstanceOfClass(const std::string& name) const;

private:
    bool m_loaded = false;
};

} // namespace platform
