#pragma once
// A NetworkManager radio against python3-dbusmock's template on a private system bus:
// the bus lives for the suite, the mock for one test (so each starts clean), and the
// radio is made when the test has set the mock up. Events the radio emits are recorded.
#include "platform/wifi/NetworkManagerWiFiBackend.h"
#include "tests/support/NetworkManagerMock.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nm_test {

using testing_support::NetworkManagerMock;
using testing_support::VariantRef;

// NetworkManager's numbers, as its D-Bus interface gives them.
constexpr std::uint32_t deviceDisconnected = 30;
constexpr std::uint32_t devicePrepare = 40;
constexpr std::uint32_t deviceActivated = 100;
constexpr std::uint32_t deviceFailed = 120;
constexpr std::uint32_t reasonNoSecrets = 7;
constexpr std::uint32_t psk = 0x100;
constexpr std::uint32_t eap = 0x200;
constexpr std::uint32_t infrastructure = 2;
constexpr std::uint32_t adHoc = 1;

inline GVariant* bytes(const std::vector<std::uint8_t>& b)
{
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, b.data(), b.size(), 1);
}

class NetworkManagerFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bus = std::make_unique<testing_support::PrivateSystemBus>();
        if (s_bus->address().empty()) {
            s_why = s_bus->whyNot();
            s_bus.reset();
            return;
        }
        // libnm finds NetworkManager on the process's system bus only.
        s_bus->useAsSystemBus();
    }
    static void TearDownTestSuite() { s_bus.reset(); }

    void SetUp() override
    {
        if (!s_bus)
            GTEST_SKIP() << "no private D-Bus system bus here (" << s_why << "); the NetworkManager radio is untested";
        mock = std::make_unique<NetworkManagerMock>(*s_bus);
        ASSERT_TRUE(mock->start()) << "python3-dbusmock's NetworkManager did not start:\n" << mock->log();
    }

    void TearDown() override
    {
        if (backend) {
            backend->removeListener(m_listener);
            t.loop().runUntil([&] { return backend->idle(); }, 5);
            t.loop().runUntilIdle();
            t.env().wifi = nullptr;
            backend.reset();
        }
        t.loop().runUntilIdle();
        mock.reset();
    }

    // Makes the radio and waits until it has read what NetworkManager shows.
    void startRadio()
    {
        backend = platform::NetworkManagerWiFiBackend::make();
        t.env().wifi = backend;
        m_listener = backend->addListener([this](platform::WiFiEvent e) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(e);
        });
        ASSERT_TRUE(t.loop().runUntil([&] { return backend->ready(); }, 20)) << "the radio never read the bus";
    }

    std::vector<platform::WiFiEvent> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    int count(platform::WiFiEvent e)
    {
        auto all = events();
        return static_cast<int>(std::count(all.begin(), all.end(), e));
    }
    // Serves the main loop until `e` has been emitted `n` times in all.
    bool waitFor(platform::WiFiEvent e, int n = 1)
    {
        return t.loop().runUntil([&] { return count(e) >= n; }, 20);
    }
    bool waitUntil(const std::function<bool()>& done) { return t.loop().runUntil(done, 20); }

    std::string device() { return mock->addWiFiDevice("wlan0", "wlan0", deviceDisconnected); }

    // Has the radio ask for a scan, waits until NetworkManager got the request, then
    // has NetworkManager report a finished scan.
    void scanAnswered(const std::string& dev)
    {
        int before = count(platform::WiFiEvent::ScanComplete);
        if (!m_lastScanAdded) {
            mock->addProperty(dev, NetworkManagerMock::wirelessInterface, "LastScan", g_variant_new_int64(-1));
            m_lastScanAdded = true;
        }
        auto requests = mock->calls(dev, "RequestScan").size();
        backend->startScan();
        ASSERT_TRUE(waitUntil([&] { return mock->calls(dev, "RequestScan").size() > requests; }));
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&b, "{sv}", "LastScan", g_variant_new_int64(++m_lastScan));
        ASSERT_EQ(mock->update(dev, NetworkManagerMock::wirelessInterface, g_variant_builder_end(&b)), "");
        ASSERT_TRUE(waitFor(platform::WiFiEvent::ScanComplete, before + 1));
    }

    // One property of an object, set and announced (the template's SetProperty).
    void set(const std::string& path, const char* interface, const char* name, GVariant* value)
    {
        std::string error;
        VariantRef reply(mock->call(NetworkManagerMock::managerPath, NetworkManagerMock::mockInterface, "SetProperty",
                                    g_variant_new("(sssv)", path.c_str(), interface, name, value), &error));
        EXPECT_TRUE(reply.v) << "SetProperty " << path << " " << name << ": " << error;
    }

    static inline std::unique_ptr<testing_support::PrivateSystemBus> s_bus;
    static inline std::string s_why;

    testing_support::TestEnvironment t;
    std::unique_ptr<NetworkManagerMock> mock;
    std::shared_ptr<platform::NetworkManagerWiFiBackend> backend;

private:
    std::mutex m_mutex;
    std::vector<platform::WiFiEvent> m_events;
    platform::WiFiBackend::ListenerId m_listener = 0;
    bool m_lastScanAdded = false;
    gint64 m_lastScan = 1000;
};

} // namespace nm_test
