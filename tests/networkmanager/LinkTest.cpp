/*
 * Checks that the access point NetworkManager reports as active becomes the radio's current
 * network and reaches the scan manager, and how the radio reacts when NetworkManager leaves the
 * bus or is missing at start. SetUp adds one device and one access point to the mock. connect()
 * then asks the mock for a profile and an active connection on that access point. record() and
 * postedCount() count the scan manager's notifications in a mutex-guarded list, which the tests
 * poll from waitUntil.
 */
#include "platform/foundation/NSNotificationCenter.h"
#include "radio/LDScanWifiManager.h"
#include "tests/networkmanager/NetworkManagerFixture.h"

using namespace platform;
using namespace nm_test;

namespace {

// Counts the scan manager's success and failure callbacks. The counters are atomic because the
// test reads them inside wait predicates while the callbacks arrive.
struct ScanTarget : LDScanWifiManagerProtocol {
    std::atomic<int> succeeded{0};
    std::atomic<int> failed{0};
    void onSerarchNearbyWifiSucceed() override { ++succeeded; }
    void onSerarchNearbyWifiFailed() override { ++failed; }
};

} // namespace

class NetworkManagerLink : public NetworkManagerFixture {
protected:
    void SetUp() override
    {
        NetworkManagerFixture::SetUp();
        // The base SetUp skips when there is no private bus and asserts when the mock fails to
        // start. In either case there is no usable mock, so the rest of SetUp must not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        dev = device();
        // Keeps the access point's object path, which connect() passes as the active connection's
        // specific object. The BSSID is given in upper case here, and the first test expects it
        // back in lower case.
        cafe = mock->addAccessPoint(dev, "cafe", "Cafe", "00:1C:F0:0A:05:01", infrastructure, 2437, 70, 0);
    }
    // The device activated on the access point, as NetworkManager shows a connection.
    void connect()
    {
        // The settings path passed to AddActiveConnection below ends in the profile name given
        // here, "cafeprofile", so the two calls must keep the same name.
        VariantRef profile(mock->call(NetworkManagerMock::managerPath, NetworkManagerMock::mockInterface,
                                      "AddWiFiConnection",
                                      g_variant_new("(ssss)", dev.c_str(), "cafeprofile", "Cafe", "")));
        const char* devices[] = {dev.c_str()};
        VariantRef active(
            mock->call(NetworkManagerMock::managerPath, NetworkManagerMock::mockInterface, "AddActiveConnection",
                       g_variant_new("(@assssu)", g_variant_new_strv(devices, 1),
                                     "/org/freedesktop/NetworkManager/Settings/cafeprofile", cafe.c_str(), "0", 2u)));
        // An ASSERT inside a helper returns only from connect(), not from the calling test. The
        // caller carries on even if this fails.
        ASSERT_TRUE(active.v);
    }
    void record(const std::string& name)
    {
        // The lambda captures name by value, so each observer records its own notification name
        // whatever the caller's string later becomes.
        t.env().notificationCenter->addObserver(this, name, [this, name](const NSNotification&) {
            std::lock_guard lock(mutex);
            posted.push_back(name);
        });
    }
    int postedCount(const std::string& name)
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(posted.begin(), posted.end(), name));
    }
    std::string dev, cafe;
    std::mutex mutex;
    std::vector<std::string> posted;
};

TEST_F(NetworkManagerLink, TheActivatedAccessPointIsCurrentAndItsChangesReachTheScanManager)
{
    // The observer is registered before connect(), so the first link change after connecting is
    // counted.
    startRadio();
    auto manager = LDScanWifiManager::sharedInstance();
    record(LDScanWifiManager::linkDidChangeNotification);
    EXPECT_TRUE(manager->isWiFiEnabled());
    EXPECT_FALSE(manager->getCurrentNetworkName());

    connect();
    ASSERT_TRUE(waitUntil([&] { return postedCount(LDScanWifiManager::linkDidChangeNotification) >= 1; }));
    auto current = backend->currentAccessPoint();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->ssid, "Cafe");
    EXPECT_EQ(manager->getCurrentNetworkName(), "Cafe");
    // The BSSID was added as "00:1C:F0:0A:05:01" and is expected back lower-cased.
    EXPECT_EQ(manager->getCurrentNetworkBSSID(), "00:1c:f0:0a:05:01");

    // The scan manager's list marks it current.
    auto target = std::make_shared<ScanTarget>();
    manager->setActionTarget(target);
    // LastScan starts at -1. Setting it to 5000 once the request has reached the mock is what
    // reports the scan as finished.
    mock->addProperty(dev, NetworkManagerMock::wirelessInterface, "LastScan", g_variant_new_int64(-1));
    manager->scan();
    // Waiting for RequestScan to reach the mock ensures the LastScan change comes after the scan
    // started.
    ASSERT_TRUE(waitUntil([&] { return !mock->calls(dev, "RequestScan").empty(); }));
    set(dev, NetworkManagerMock::wirelessInterface, "LastScan", g_variant_new_int64(5000));
    ASSERT_TRUE(waitUntil([&] { return target->succeeded == 1; }));
    auto networks = manager->networks();
    // Only "cafe" exists on the device, so exactly one network is listed, and it must be flagged
    // current.
    ASSERT_EQ(networks.size(), 1u);
    EXPECT_TRUE(networks[0]->isCurrentNetwork());
    EXPECT_EQ(networks[0]->SSID(), "Cafe");

    // Disconnected: another link change, and nothing is current any more.
    int changes = postedCount(LDScanWifiManager::linkDidChangeNotification);
    // The notification count is taken before disconnecting, so the wait below needs a new link
    // change rather than the one from connect().
    VariantRef done(mock->call(NetworkManagerMock::managerPath, NetworkManagerMock::mockInterface,
                               "SetDeviceDisconnected", g_variant_new("(s)", dev.c_str())));
    ASSERT_TRUE(waitUntil([&] { return !backend->currentAccessPoint(); }));
    ASSERT_TRUE(waitUntil([&] { return postedCount(LDScanWifiManager::linkDidChangeNotification) > changes; }));
    EXPECT_FALSE(manager->getCurrentNetworkName());
    // Clears the target so the manager keeps no reference to this test's ScanTarget.
    manager->setActionTarget({});
}

TEST_F(NetworkManagerLink, NetworkManagerVanishingTurnsTheRadioOffFailsWhatIsPendingAndComingBackRestoresIt)
{
    connect();
    startRadio();
    ASSERT_TRUE(backend->currentAccessPoint());
    mock->addProperty(dev, NetworkManagerMock::wirelessInterface, "LastScan", g_variant_new_int64(-1));
    backend->startScan();
    ASSERT_TRUE(waitUntil([&] { return !mock->calls(dev, "RequestScan").empty(); }));
    // Counts are taken before stopping the mock, so each wait below needs one more event than had
    // been seen.
    int powerChanges = count(WiFiEvent::PowerChanged);
    int linkChanges = count(WiFiEvent::LinkChanged);

    mock->stop();
    ASSERT_TRUE(waitFor(WiFiEvent::ScanFailed));
    ASSERT_TRUE(waitFor(WiFiEvent::PowerChanged, powerChanges + 1));
    ASSERT_TRUE(waitFor(WiFiEvent::LinkChanged, linkChanges + 1));
    ASSERT_TRUE(waitUntil([&] { return !backend->running(); }));
    EXPECT_FALSE(backend->powered());
    EXPECT_TRUE(backend->interfaces().empty());
    EXPECT_FALSE(backend->currentAccessPoint());
    // With NetworkManager gone, a fresh scan fails at once, which makes two ScanFailed events in
    // all. A join also fails without leaving the radio associating.
    backend->startScan();
    ASSERT_TRUE(waitFor(WiFiEvent::ScanFailed, 2));
    backend->join("00:1c:f0:0a:05:01", "Cafe", std::nullopt);
    ASSERT_TRUE(waitFor(WiFiEvent::JoinFailed));
    EXPECT_FALSE(backend->isAssociating());

    // Restarted: found again without any help.
    ASSERT_TRUE(mock->start()) << mock->log();
    device();
    ASSERT_TRUE(waitUntil([&] { return backend->powered() && !backend->interfaces().empty(); }));
    EXPECT_TRUE(backend->running());
}

TEST_F(NetworkManagerLink, AbsentAtStartTheRadioIsOffWithNoInterfaceAndTheScanManagerStartsNoScan)
{
    // NetworkManager is absent before the radio is ever made.
    mock->stop();
    startRadio();
    EXPECT_FALSE(backend->running());
    EXPECT_FALSE(backend->powered());
    EXPECT_TRUE(backend->interfaces().empty());
    backend->startScan();
    ASSERT_TRUE(waitFor(WiFiEvent::ScanFailed));

    auto manager = LDScanWifiManager::sharedInstance();
    auto target = std::make_shared<ScanTarget>();
    manager->setActionTarget(target);
    EXPECT_FALSE(manager->isWiFiEnabled());
    manager->scan();
    // Runs the loop until the backend is idle, for up to 5 seconds, then drains idle work. Any
    // scan the manager had started would have reported before the check below.
    t.loop().runUntil([&] { return backend->idle(); }, 5);
    t.loop().runUntilIdle();
    EXPECT_EQ(target->succeeded + target->failed, 0) << "radio off: no scan, no report";
    manager->setActionTarget({});

    std::string why;
    // onSystemBus fills why with the reason it answers false. After the mock starts, the same call
    // answers true.
    EXPECT_FALSE(NetworkManagerWiFiBackend::onSystemBus(why));
    EXPECT_NE(why.find("not on the system bus"), std::string::npos) << why;
    ASSERT_TRUE(mock->start());
    EXPECT_TRUE(NetworkManagerWiFiBackend::onSystemBus(why)) << why;
}
