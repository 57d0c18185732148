/*
 * Checks how the NetworkManager radio turns access point objects into scan results, and when a
 * scan completes or fails. The first test builds nine access points with the mock's template,
 * adjusts the properties the template cannot set, and compares each result field by BSSID. The
 * second drives one scan through each of three outcomes: a LastScan change, a time-out on the
 * loop's clock, and a NotAllowed refusal. The third covers scanning with no device and with the
 * radio switched off. All three rely on the fixture's scanAnswered and set helpers.
 */
#include "tests/networkmanager/NetworkManagerFixture.h"

using namespace platform;
using namespace nm_test;

namespace {

// One access point as the radio is expected to report it.
struct Expected {
    std::string ssid;
    std::string bssid;
    WiFiSecurity security;
    double strength;
    double rssi;
    int channel;
    bool hidden;
    bool adHoc;
};

// Linear search that returns a copy of the first match, or nullopt when no result has that BSSID.
// The test asserts presence before comparing fields.
std::optional<AccessPoint> byBssid(const std::vector<AccessPoint>& aps, const std::string& bssid)
{
    for (const auto& ap : aps)
        if (ap.bssid == bssid)
            return ap;
    return std::nullopt;
}

} // namespace

using NetworkManagerScan = NetworkManagerFixture;

TEST_F(NetworkManagerScan, AccessPointTableCarriesNamesSecurityStrengthChannelAndMode)
{
    auto dev = device();
    struct Row {
        std::string ssid;
        std::string bssid;
        std::uint32_t mode;
        std::uint32_t frequency;
        std::uint8_t strength;
        std::uint32_t security;
    };
    // Each row is passed to the template's addAccessPoint. The security column holds the psk or
    // eap flags, or 0 for none.
    const Row rows[] = {
        {"Open-Cafe", "00:11:22:33:44:01", infrastructure, 2437, 80, 0},
        {"WEP-Old", "00:11:22:33:44:02", infrastructure, 2412, 50, 0},
        {"WPA-Only", "00:11:22:33:44:03", infrastructure, 2462, 30, psk},
        {"Home-WPA2", "00:11:22:33:44:04", infrastructure, 5180, 100, psk},
        {"Corp", "00:11:22:33:44:05", infrastructure, 5745, 61, eap},
        {"Peer", "00:11:22:33:44:06", adHoc, 2484, 0, 0},
        {"gbk", "00:11:22:33:44:07", infrastructure, 2437, 70, psk},
        {"bad", "00:11:22:33:44:08", infrastructure, 2437, 70, 0},
        {"hidden", "00:11:22:33:44:09", infrastructure, 2437, 70, psk},
    };
    // Paths keep row order, and the set calls below index into it (paths[1] is "WEP-Old", paths[8]
    // is "hidden").
    std::vector<std::string> paths;
    int n = 0;
    for (const auto& r : rows)
        paths.push_back(mock->addAccessPoint(dev, "ap" + std::to_string(n++), r.ssid, r.bssid, r.mode, r.frequency,
                                             r.strength, r.security));
    // What the template's call cannot say: WEP is the privacy bit alone, WPA-only has
    // no RSN flags, and SSIDs that are not UTF-8 (a GBK name, stray bytes, none).
    set(paths[1], NetworkManagerMock::apInterface, "Flags", g_variant_new_uint32(1));
    set(paths[2], NetworkManagerMock::apInterface, "RsnFlags", g_variant_new_uint32(0));
    set(paths[6], NetworkManagerMock::apInterface, "Ssid", bytes({0xC3, 0xE2, 0xB7, 0xD1}));
    set(paths[7], NetworkManagerMock::apInterface, "Ssid", bytes({'A', 0xFF, 'B', 0x80}));
    set(paths[8], NetworkManagerMock::apInterface, "Ssid", bytes({}));

    // The radio is made only after every access point is set up, and the results are read after
    // one completed scan.
    startRadio();
    EXPECT_EQ(backend->interfaces(), std::vector<std::string>{"wlan0"});
    EXPECT_TRUE(backend->powered());
    scanAnswered(dev);

    // strength is the percent over 100 (80 gives 0.80). rssi is strength/2 minus 100 (80 gives
    // -60, 61 gives -69.5, 0 gives -100). channel follows the frequency (2412 gives 1, 2437 gives
    // 6, 5180 gives 36, 5745 gives 149, 2484 gives 14). An empty SSID is reported as hidden. Bytes
    // in the "bad" SSID that are not UTF-8 appear as backslash-x escapes.
    const Expected expected[] = {
        {"Open-Cafe", "00:11:22:33:44:01", WiFiSecurity::Open, 0.80, -60.0, 6, false, false},
        {"WEP-Old", "00:11:22:33:44:02", WiFiSecurity::WEP, 0.50, -75.0, 1, false, false},
        {"WPA-Only", "00:11:22:33:44:03", WiFiSecurity::WPA, 0.30, -85.0, 11, false, false},
        {"Home-WPA2", "00:11:22:33:44:04", WiFiSecurity::WPA2, 1.00, -50.0, 36, false, false},
        {"Corp", "00:11:22:33:44:05", WiFiSecurity::Enterprise, 0.61, -69.5, 149, false, false},
        {"Peer", "00:11:22:33:44:06", WiFiSecurity::Open, 0.00, -100.0, 14, false, true},
        {"免费", "00:11:22:33:44:07", WiFiSecurity::WPA2, 0.70, -65.0, 6, false, false},
        {"A\\xFFB\\x80", "00:11:22:33:44:08", WiFiSecurity::Open, 0.70, -65.0, 6, false, false},
        {"", "00:11:22:33:44:09", WiFiSecurity::WPA2, 0.70, -65.0, 6, true, false},
    };
    auto aps = backend->scanResults();
    // Equal sizes together with every BSSID being found means no extra or duplicate results.
    EXPECT_EQ(aps.size(), std::size(expected));
    for (const auto& e : expected) {
        // Failures inside the loop then name the BSSID being checked.
        SCOPED_TRACE(e.bssid);
        auto ap = byBssid(aps, e.bssid);
        ASSERT_TRUE(ap);
        EXPECT_EQ(ap->ssid, e.ssid);
        EXPECT_EQ(ap->security, e.security);
        EXPECT_DOUBLE_EQ(ap->strength, e.strength);
        EXPECT_DOUBLE_EQ(ap->rssi, e.rssi);
        EXPECT_EQ(ap->channel, e.channel);
        EXPECT_EQ(ap->hidden, e.hidden);
        EXPECT_EQ(ap->adHoc, e.adHoc);
    }
}

TEST_F(NetworkManagerScan, AScanIsAnsweredByANewScanTimeByARefusalWithTheListOrFailsAfterItsTimeOut)
{
    auto dev = device();
    mock->addAccessPoint(dev, "cafe", "Cafe", "00:11:22:33:44:01", infrastructure, 2437, 60, 0);
    startRadio();

    // The scan time moves: the list as it is then.
    scanAnswered(dev);
    EXPECT_EQ(backend->scanResults().size(), 1u);

    // NetworkManager never finishes the scan: failure once the time-out has passed, not before.
    auto requests = mock->calls(dev, "RequestScan").size();
    backend->startScan();
    ASSERT_TRUE(waitUntil([&] { return mock->calls(dev, "RequestScan").size() > requests; }));
    // Advances the loop's clock to one unit short of the time-out and runs until idle: no failure
    // yet. One more unit brings it to exactly scanTimeOut, which must fail the scan.
    t.loop().advance(NetworkManagerWiFiBackend::scanTimeOut - 1);
    t.loop().runUntil([&] { return backend->idle(); }, 5);
    EXPECT_EQ(count(WiFiEvent::ScanFailed), 0);
    t.loop().advance(1);
    ASSERT_TRUE(waitFor(WiFiEvent::ScanFailed));

    // Refused (throttled): answered at once with the list NetworkManager keeps.
    mock->addMethod(dev, NetworkManagerMock::wirelessInterface, "RequestScan", "a{sv}", "",
                    "raise dbus.exceptions.DBusException('Scanning not allowed immediately following previous scan', "
                    "name='org.freedesktop.NetworkManager.Device.NotAllowed')");
    // Shop is added before the refused scan, so a list of two shows the list is read again, not
    // taken from the earlier scan.
    mock->addAccessPoint(dev, "shop", "Shop", "00:11:22:33:44:02", infrastructure, 2412, 40, psk);
    int complete = count(WiFiEvent::ScanComplete);
    backend->startScan();
    ASSERT_TRUE(waitFor(WiFiEvent::ScanComplete, complete + 1));
    EXPECT_EQ(backend->scanResults().size(), 2u);
    // Still the single failure from the time-out, because a refusal counts as completion.
    EXPECT_EQ(count(WiFiEvent::ScanFailed), 1);
}

TEST_F(NetworkManagerScan, WithoutADeviceOrWithTheRadioOffAScanFailsAtOnce)
{
    // The mock has no device at this point, yet the radio is running with no interface.
    startRadio(); // no WiFi device at all
    EXPECT_TRUE(backend->running());
    EXPECT_TRUE(backend->interfaces().empty());
    backend->startScan();
    ASSERT_TRUE(waitFor(WiFiEvent::ScanFailed));

    auto dev = device();
    ASSERT_TRUE(waitUntil([&] { return !backend->interfaces().empty(); }));
    int changes = count(WiFiEvent::PowerChanged); // the first look counts as a change from off
    set(NetworkManagerMock::managerPath, "org.freedesktop.NetworkManager", "WirelessEnabled",
        g_variant_new_boolean(false));
    ASSERT_TRUE(waitFor(WiFiEvent::PowerChanged, changes + 1));
    EXPECT_FALSE(backend->powered());
    backend->startScan();
    ASSERT_TRUE(waitFor(WiFiEvent::ScanFailed, 2));
    // While powered off, the failed scan never reached NetworkManager as a RequestScan.
    EXPECT_TRUE(mock->calls(dev, "RequestScan").empty());

    // Switched on again from here: NetworkManager's property is set, the change comes back.
    backend->setPowerAllowed(true);
    ASSERT_TRUE(waitFor(WiFiEvent::PowerChanged, changes + 2));
    EXPECT_TRUE(backend->powered());
}
