#include "tests/support/NetworkManagerMock.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace testing_support {

NetworkManagerMock::NetworkManagerMock(PrivateSystemBus& bus)
    : m_bus(bus)
{
}

NetworkManagerMock::~NetworkManagerMock() { stop(); }

bool NetworkManagerMock::start()
{
    // Debian's interpreter, whatever python3 comes first on PATH: the template lives there.
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    m_pid =
        spawnProgram({python, "-m", "dbusmock", "--template", "networkmanager"}, m_bus.folder() / "networkmanager.log");
    for (int i = 0; m_pid > 0 && i < 1500; ++i) {
        if (m_bus.nameHasOwner(service))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void NetworkManagerMock::stop() { endProgram(m_pid); }

std::string NetworkManagerMock::log() const
{
    std::ifstream in(m_bus.folder() / "networkmanager.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

GVariant* NetworkManagerMock::call(const std::string& path, const std::string& interface, const std::string& method,
                                   GVariant* args, std::string* error)
{
    return m_bus.call(service, path, interface, method, args, error);
}

std::string NetworkManagerMock::addWiFiDevice(const std::string& name, const std::string& iface, std::uint32_t state)
{
    VariantRef reply(call(managerPath, mockInterface, "AddWiFiDevice",
                          g_variant_new("(ssi)", name.c_str(), iface.c_str(), static_cast<gint32>(state))));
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
    VariantRef reply(call(path, mockInterface, "UpdateProperties",
                          g_variant_new("(s@a{sv})", interface.c_str(), properties), &error));
    return reply.v ? std::string() : error;
}

void NetworkManagerMock::addProperty(const std::string& path, const std::string& interface, const std::string& name,
                                     GVariant* value)
{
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
