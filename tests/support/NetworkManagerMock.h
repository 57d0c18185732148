#pragma once
// python3-dbusmock's NetworkManager template on a private system bus, and the calls
// the tests make on it: devices, access points, profiles, properties, and the record
// of the calls it received. Stop and start it again to have NetworkManager vanish and
// come back.
#include "tests/support/PrivateSystemBus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class NetworkManagerMock {
public:
    static constexpr const char* service = "org.freedesktop.NetworkManager";
    static constexpr const char* mockInterface = "org.freedesktop.DBus.Mock";
    static constexpr const char* managerPath = "/org/freedesktop/NetworkManager";
    static constexpr const char* deviceInterface = "org.freedesktop.NetworkManager.Device";
    static constexpr const char* wirelessInterface = "org.freedesktop.NetworkManager.Device.Wireless";
    static constexpr const char* apInterface = "org.freedesktop.NetworkManager.AccessPoint";

    explicit NetworkManagerMock(PrivateSystemBus& bus);
    ~NetworkManagerMock();

    // Starts the template and waits until it owns its name; false (see log()) when it did not.
    bool start();
    void stop();
    std::string log() const;

    // The template's own calls, on the mock interface of the manager object.
    std::string addWiFiDevice(const std::string& name, const std::string& iface, std::uint32_t state);
    // security: 0 open, else NetworkManager's key-management flags (WPA and RSN alike).
    std::string addAccessPoint(const std::string& device, const std::string& name, const std::string& ssid,
                               const std::string& bssid, std::uint32_t mode, std::uint32_t frequency,
                               std::uint8_t strength, std::uint32_t security);
    // Sets properties of an object and announces them, as NetworkManager does; the
    // error, if any. (The template cannot announce object paths or structures this way.)
    std::string update(const std::string& path, const std::string& interface, GVariant* properties /* a{sv} */);
    // Adds a property the template does not define (silently; `update` announces changes).
    void addProperty(const std::string& path, const std::string& interface, const std::string& name, GVariant* value);
    // Replaces or adds a method of the object; `code` is the template's Python.
    void addMethod(const std::string& path, const std::string& interface, const std::string& name,
                   const std::string& in, const std::string& out, const std::string& code);
    // The argument lists of the calls of `method` the object received.
    std::vector<GVariant*> calls(const std::string& path, const std::string& method);
    // Calls any method of the template's objects; nothing on failure (the error in `error`).
    GVariant* call(const std::string& path, const std::string& interface, const std::string& method, GVariant* args,
                   std::string* error = nullptr);

private:
    PrivateSystemBus& m_bus;
};

// Owned GVariant, freed at the end of the scope.
struct VariantRef {
    GVariant* v = nullptr;
    explicit VariantRef(GVariant* value = nullptr)
        : v(value)
    {
    }
    ~VariantRef()
    {
        if (v)
            g_variant_unref(v);
    }
    VariantRef(const VariantRef&) = delete;
    VariantRef& operator=(const VariantRef&) = delete;
};

} // namespace testing_support
