/*
 * Drives a mock service named "networkmanager" on a private system bus through the mock's control
 * methods. It can add Wi-Fi devices, access points, properties and methods, update properties, and
 * read back recorded method calls. Every request passes through call(), which forwards to the bus
 * with the fixed service name. start() launches the mock, and the destructor stops it.
 */
#include "tests/support/NetworkManagerMock.h"

namespace testing_support {

NetworkManagerMock::NetworkManagerMock(PrivateSystemBus& bus)
    : m_bus(bus)
{
}

NetworkManagerMock::~NetworkManagerMock() { stop(); }

// startMock returns an empty string on success, so any text it returns makes start() false.
bool NetworkManagerMock::start() { return m_bus.startMock("networkmanager", service).empty(); }

void NetworkManagerMock::stop() { m_bus.stopMock(); }

std::string NetworkManagerMock::log() const { return m_bus.mockLog(); }

GVariant* NetworkManagerMock::call(const std::string& path, const std::string& interface, const std::string& method,
                                   GVariant* args, std::string* error)
{
    return m_bus.call(service, path, interface, method, args, error);
}

std::string NetworkManagerMock::addWiFiDevice(const std::string& name, const std::string& iface, std::uint32_t state)
{
    // The state is cast to gint32 to match the "i" slot of the "(ssi)" format.
    VariantRef reply(call(managerPath, mockInterface, "AddWiFiDevice",
                          g_variant_new("(ssi)", name.c_str(), iface.c_str(), static_cast<gint32>(state))));
    // An empty path means the call got no reply. "&s" borrows from the reply, and the std::string
    // return value is built before reply's VariantRef releases it.
    const char* path = "";
    if (reply.v)
        g_variant_get(reply.v, "(&s)", &path);
    return path;
}

std::string NetworkManagerMock::addAccessPoint(const std::string& device, const std::string& name,
                                               const std::string& ssid, const std::string& bssid, std::uint32_t mode,
                                               std::uint32_t frequency, std::uint8_t strength, std::uint32_t security)
{
    VariantRef reply(call(managerPath, mockInterface, "AddAccessPoint",
                          g_variant_new("(ssssuuuyu)", device.c_str(), name.c_str(), ssid.c_str(), bssid.c_str(), mode,
                                        frequency, 54000u, strength, security)));
    const char* path = "";
    if (reply.v)
        g_variant_get(reply.v, "(&s)", &path);
    return path;
}

std::string NetworkManagerMock::update(const std::string& path, const std::string& interface, GVariant* properties)
{
    std::string error;
    // The caller's properties go in unchanged through "@a{sv}". The method returns an empty string
    // on success and otherwise the bus error text.
    VariantRef reply(call(path, mockInterface, "UpdateProperties",
                          g_variant_new("(s@a{sv})", interface.c_str(), properties), &error));
    return reply.v ? std::string() : error;
}

void NetworkManagerMock::addProperty(const std::string& path, const std::string& interface, const std::string& name,
                                     GVariant* value)
{
    // The reply is held only so VariantRef releases it, and any failure is dropped silently.
    VariantRef reply(
        call(path, mockInterface, "AddProperty", g_variant_new("(ssv)", interface.c_str(), name.c_str(), value)));
}

void NetworkManagerMock::addMethod(const std::string& path, const std::string& interface, const std::string& name,
                                   const std::string& in, const std::string& out, const std::string& code)
{
    VariantRef reply(
        call(path, mockInterface, "AddMethod",
             g_variant_new("(sssss)", interface.c_str(), name.c_str(), in.c_str(), out.c_str(), code.c_str())));
}

std::vector<GVariant*> NetworkManagerMock::calls(const std::string& path, const std::string& method)
{
    std::vector<GVariant*> result;
    VariantRef reply(call(path, mockInterface, "GetMethodCalls", g_variant_new("(s)", method.c_str())));
    if (!reply.v)
        return result;
    // Each array entry pairs a number with the call's arguments, and child 1 (the av) is kept.
    // g_variant_get_child_value returns new references, so the caller must unref every element.
    GVariant* list = g_variant_get_child_value(reply.v, 0); // a(tav)
    for (gsize i = 0; i < g_variant_n_children(list); ++i) {
        GVariant* entry = g_variant_get_child_value(list, i);
        result.push_back(g_variant_get_child_value(entry, 1));
        g_variant_unref(entry);
    }
    g_variant_unref(list);
    return result;
}

} // namespace testing_support
