/*
 * Drives the simulated radio through the platform's WiFi interfaces: the system component's scan,
 * join and forget calls, the MobileWiFi and CaptiveNetwork functions, and the Darwin notify
 * center. The radio answers on its own thread. So each test seeds access points, makes its call,
 * then drains the radio or waits for recorded notifications before reading results.
 */
#include "platform/wifi/CaptiveNetwork.h"
#include "platform/wifi/DarwinNotifyCenter.h"
#include "platform/wifi/MobileWiFi.h"
#include "platform/wifi/SystemWiFiComponent.h"
#include "platform/wifi/WiFiComponentBundle.h"
#include "tests/wifi/WiFiTestFixture.h"

using namespace platform;
using wifi_test::ap;

namespace {

class SimulatedRadio : public wifi_test::WiFiFixture {
protected:
    // Loads the component bundle and asks it for the component's shared instance. A missing bundle
    // gives nullptr, while a failed load is only flagged by the expectation.
    std::shared_ptr<SystemWiFiComponent> component()
    {
        auto bundle = WiFiComponentBundle::bundleWithPath(WiFiComponentBundle::path);
        EXPECT_TRUE(bundle && bundle->load());
        return bundle ? bundle->sharedInstanceOfClass(WiFiComponentBundle::componentClassName) : nullptr;
    }
    // The should-scan flag must be set first; with it cleared, scanForNetwork starts nothing.
    void scan(SystemWiFiComponent& c)
    {
        c.setShouldScan(true);
        c.scanForNetwork(nullptr);
    }
};

TEST_F(SimulatedRadio, ScanRecordsCarryWhatTheJoinRulesNeed)
{
    // Locked's password is never saved and Corp is enterprise. So the four records cover an open
    // network, one joinable with a saved password, one that cannot be joined, and one that needs a
    // username.
    radio->setAccessPoints({ap("Open", "00:1c:f0:0a:05:01"), ap("Saved", "00:1c:f0:0a:05:02", WiFiSecurity::WPA2, "pw"),
                            ap("Locked", "00:1c:f0:0a:05:03", WiFiSecurity::WPA2, "x"),
                            ap("Corp", "00:1c:f0:0a:05:04", WiFiSecurity::Enterprise)});
    radio->setSavedPassword("Saved", "pw");
    record(SystemWiFiComponent::scanComplete);
    auto c = component();
    ASSERT_TRUE(c);
    scan(*c);
    ASSERT_TRUE(waitFor(1));
    EXPECT_FALSE(seen()[0].second) << "posted from the radio's thread";

    auto records = c->availableNetworks();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]->dictionary()["wifi--bssid"], "0:1c:f0:a:5:1"); // as the platform writes it
    // −60 is the RSSI that ap() gives every access point.
    EXPECT_EQ(records[0]->dictionary()["wifi--setup"]["RSSI"], -60);
    struct Expect {
        int canAttemptJoin, isEnterprise;
        bool requiresSavedPassword, requiresUsernameAndPassword;
        std::optional<std::string> password;
    };
    // Rows follow the scan order Open, Saved, Locked, Corp. Only Saved's record carries a
    // password, taken from the radio's saved passwords.
    const Expect expected[] = {{1, 0, false, false, std::nullopt},
                               {1, 0, true, false, "pw"},
                               {0, 0, true, false, std::nullopt},
                               {0, 1, true, true, std::nullopt}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(*records[i]->name());
        EXPECT_EQ(records[i]->canAttemptJoin(), expected[i].canAttemptJoin);
        EXPECT_EQ(records[i]->isEnterprise(), expected[i].isEnterprise);
        EXPECT_EQ(records[i]->requiresSavedPassword(), expected[i].requiresSavedPassword);
        EXPECT_EQ(records[i]->requiresUsernameAndPassword(), expected[i].requiresUsernameAndPassword);
        EXPECT_EQ(records[i]->password(), expected[i].password);
    }
}

TEST_F(SimulatedRadio, ScanDelayRunsOnTheManualClockAndOutcomesCanBeForced)
{
    radio->setAccessPoints({ap("A", "00:00:00:00:00:01")});
    // The scan delay is 2 s on the manual clock. At 1.9 s nothing is posted even after draining
    // the radio, and the last 0.1 s completes the scan.
    radio->setDelays(2.0, 0);
    record(SystemWiFiComponent::scanComplete);
    record(SystemWiFiComponent::scanFailed);
    auto c = component();
    scan(*c);
    t.loop().advance(1.9);
    radio->drain();
    EXPECT_TRUE(seen().empty());
    t.loop().advance(0.1);
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(seen()[0].first, SystemWiFiComponent::scanComplete);

    radio->setDelays(0, 0);
    radio->setScanOutcome(ScanOutcome::Fail);
    scan(*c);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(seen()[1].first, SystemWiFiComponent::scanFailed);

    // An empty outcome still completes, as the third notification, but lists no networks.
    radio->setScanOutcome(ScanOutcome::Empty);
    scan(*c);
    ASSERT_TRUE(waitFor(3));
    EXPECT_TRUE(c->availableNetworks().empty());

    c->setShouldScan(false); // not allowed to scan: nothing starts
    c->scanForNetwork(nullptr);
    // Only the three scans that were allowed reached the radio.
    EXPECT_EQ(radio->scanCount(), 3);
}

TEST_F(SimulatedRadio, JoinChecksThePasswordAndRemembersIt)
{
    radio->setAccessPoints({ap("Home", "00:1c:f0:0a:05:ff", WiFiSecurity::WPA2, "secret")});
    record(SystemWiFiComponent::joinSuccess);
    record(SystemWiFiComponent::joinFailed);
    record(SystemWiFiComponent::networkChanged);
    auto c = component();
    scan(*c);
    radio->drain();
    auto home = c->availableNetworks().at(0);

    // A wrong password posts joinFailed and leaves no current network.
    home->setPassword("wrong");
    c->joinNetwork(home);
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(seen()[0].first, SystemWiFiComponent::joinFailed);
    EXPECT_FALSE(c->_currentNetwork());

    home->setPassword("secret");
    c->joinNetwork(home);
    // The right password posts networkChanged before joinSuccess and saves the password on the
    // radio. Both attempts are recorded.
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(seen()[1].first, SystemWiFiComponent::networkChanged);
    EXPECT_EQ(seen()[2].first, SystemWiFiComponent::joinSuccess);
    ASSERT_TRUE(c->_currentNetwork());
    EXPECT_EQ(c->_currentNetwork()->name(), "Home");
    EXPECT_EQ(radio->savedPassword("Home"), "secret");
    EXPECT_EQ(radio->joinAttempts().size(), 2u);

    // Forgetting the network removes its saved password.
    c->forgetNetwork(home);
    EXPECT_FALSE(radio->savedPassword("Home"));
}

TEST_F(SimulatedRadio, MobileWiFiAndCaptiveInformationDescribeTheCurrentNetwork)
{
    radio->setAccessPoints({ap("Cafe", "00:1c:f0:0a:05:ff")});
    radio->associate("00:1c:f0:0a:05:ff");
    radio->drain();
    // The MobileWiFi client sees one device. Its current network reports the BSSID unpadded and
    // nothing for an unknown property.
    auto client = WiFiManagerClientCreate(nullptr, 0);
    auto devices = WiFiManagerClientCopyDevices(client);
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 1u);
    auto current = WiFiDeviceClientCopyCurrentNetwork(devices->front());
    ASSERT_TRUE(current);
    EXPECT_EQ(WiFiNetworkGetProperty(current, "BSSID"), "0:1c:f0:a:5:ff");
    EXPECT_FALSE(WiFiNetworkGetProperty(current, "nothing"));

    // CaptiveNetwork lists en0 and gives its network's SSID; an unknown interface gives nothing.
    EXPECT_EQ(CNCopySupportedInterfaces(), std::vector<std::string>{"en0"});
    auto info = CNCopyCurrentNetworkInfo("en0");
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["SSID"], "Cafe");
    EXPECT_FALSE(CNCopyCurrentNetworkInfo("en9"));

    // With no interfaces the device list is empty rather than missing.
    radio->setInterfaces({});
    EXPECT_TRUE(WiFiManagerClientCopyDevices(client)->empty());

    // With no radio in the environment, the client, the interface list and the bundle are all
    // unavailable. The radio is put back afterwards.
    t.env().wifi = nullptr; // a device without WiFi
    EXPECT_FALSE(WiFiManagerClientCreate(nullptr, 0));
    EXPECT_FALSE(CNCopySupportedInterfaces());
    EXPECT_FALSE(WiFiComponentBundle::bundleWithPath(WiFiComponentBundle::path));
    t.env().wifi = radio;
}

TEST_F(SimulatedRadio, PowerAndLinkChangesReachDarwinObserversOnTheMainLoop)
{
    radio->setAccessPoints({ap("Cafe", "00:1c:f0:0a:05:ff")});
    radio->associate("00:1c:f0:0a:05:ff");
    radio->drain();
    auto center = CFNotificationCenterGetDarwinNotifyCenter();
    std::vector<std::pair<std::string, bool>> got;
    auto cb = [&](const std::string& name) { got.push_back({name, MainLoop::isMainThread()}); };
    CFNotificationCenterAddObserver(center, this, cb, DarwinNotifyCenter::powerStateDidChange, nullptr,
                                    CFNotificationSuspensionBehaviorCoalesce);
    CFNotificationCenterAddObserver(center, this, cb, DarwinNotifyCenter::linkDidChange, nullptr,
                                    CFNotificationSuspensionBehaviorCoalesce);

    // Turning power off through AllowEnable posts the power change and then a link change. Both
    // arrive on the main thread once the radio is drained and the loop run. Afterwards the current
    // network info is gone and the component reports itself disabled.
    WiFiManagerClientSetProperty(WiFiManagerClientCreate(nullptr, 0), "AllowEnable", false);
    EXPECT_FALSE(radio->powered());
    radio->drain();
    t.loop().runUntilIdle();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(std::string(DarwinNotifyCenter::powerStateDidChange), true));
    EXPECT_EQ(got[1].first, DarwinNotifyCenter::linkDidChange); // power off drops the link
    EXPECT_FALSE(CNCopyCurrentNetworkInfo("en0"));
    EXPECT_FALSE(component()->enabled());

    // With the link observer removed, an announced link change reaches nobody, so the count stays
    // at 2.
    CFNotificationCenterRemoveObserver(center, this, DarwinNotifyCenter::linkDidChange, nullptr);
    radio->announce(WiFiEvent::LinkChanged);
    radio->drain();
    t.loop().runUntilIdle();
    EXPECT_EQ(got.size(), 2u);
    // removeEveryObserver drops the remaining power observer, leaving the center with none.
    center->removeEveryObserver(this);
    EXPECT_EQ(center->observerCount(), 0u);
}

} // namespace
