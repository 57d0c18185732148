// NetworkManager's connectivity check through the radio: its Connectivity property and
// CheckConnectivity while its check is on, the application's own probe while it is off,
// and a change reaching both current-connection headers on the main thread.
#include "app/AppViewController.h"
#include "connect/LDFWModuleMainController.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/positioning/FixedPositionSource.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "platform/wifi/ConnectivityMonitor.h"
#include "tests/networkmanager/NetworkManagerFixture.h"
#include "ui/ConnectivityLine.h"

using namespace platform;
using namespace nm_test;

namespace {

constexpr const char* kManager = "org.freedesktop.NetworkManager";
// The Connectivity values the mock reports for a captive portal and for full access.
constexpr std::uint32_t kPortal = 2, kFull = 4;

class NetworkManagerConnectivity : public NetworkManagerFixture {
protected:
    // NetworkManager with its check on or off, at `connectivity`, the device on Cafe.
    void startJoined(bool checkOn, std::uint32_t connectivity)
    {
        // Both flags get the same value, so a check that is off leaves neither set.
        mock->addProperty(NetworkManagerMock::managerPath, kManager, "ConnectivityCheckAvailable",
                          g_variant_new_boolean(checkOn));
        mock->addProperty(NetworkManagerMock::managerPath, kManager, "ConnectivityCheckEnabled",
                          g_variant_new_boolean(checkOn));
        set(NetworkManagerMock::managerPath, kManager, "Connectivity", g_variant_new_uint32(connectivity));
        std::string dev = device();
        std::string cafe = mock->addAccessPoint(dev, "cafe", "Cafe", "00:1C:F0:0A:05:01", infrastructure, 2437, 70, 0);
        // A saved profile for Cafe, then an active connection tying the device, that profile and
        // the Cafe access point, so the device starts out joined.
        VariantRef profile(mock->call(NetworkManagerMock::managerPath, NetworkManagerMock::mockInterface,
                                      "AddWiFiConnection",
                                      g_variant_new("(ssss)", dev.c_str(), "cafeprofile", "Cafe", "")));
        const char* devices[] = {dev.c_str()};
        VariantRef active(
            mock->call(NetworkManagerMock::managerPath, NetworkManagerMock::mockInterface, "AddActiveConnection",
                       g_variant_new("(@assssu)", g_variant_new_strv(devices, 1),
                                     "/org/freedesktop/NetworkManager/Settings/cafeprofile", cafe.c_str(), "0", 2u)));
        // An ASSERT here returns from startJoined only; the calling test then carries on against a
        // mock that is not joined.
        ASSERT_TRUE(active.v);
        startRadio();
        // Waits until the backend reports the access point, so each test begins connected.
        ASSERT_TRUE(waitUntil([&] { return backend->currentAccessPoint().has_value(); }));
    }
    void TearDown() override
    {
        // The observer captures this, so it is removed before the fixture goes away.
        t.env().notificationCenter->removeObserver(this);
        NetworkManagerFixture::TearDown();
    }
    // Whether each change was posted on the main thread.
    std::vector<bool> onMain;
};

} // namespace

TEST_F(NetworkManagerConnectivity, APortalTurningFullReachesBothHeadersOnTheMainThread)
{
    startJoined(true, kPortal);
    t.env().positionSource =
        std::make_shared<FixedPositionSource>(CLLocation(31.2304, 121.4737), kCLAuthorizationStatusDenied);
    t.env().notificationCenter->addObserver(
        this, ConnectivityMonitor::didChangeNotification,
        [this](const NSNotification&) { onMain.push_back(MainLoop::isMainThread()); });

    // Both screens, the connect screen over the list.
    auto list = std::make_shared<AppViewController>();
    auto connect = std::make_shared<LDFWModuleMainController>();
    auto nav = UINavigationController::initWithRootViewController(list);
    auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {320, 568}});
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // The connect screen is pushed over the list so both headers are live at once.
    nav->pushViewController(connect, false);
    // Lets both screens load before their headers are taken.
    t.loop().runUntilIdle();
    auto listHeader = list->headerView();
    auto connectHeader = connect->statusHeader();
    // Fills the list header with the current network, Cafe.
    list->showCurrentConnectWifi();
    ASSERT_EQ(listHeader->nameLabel()->text(), "Cafe");

    auto monitor = ConnectivityMonitor::sharedInstance();
    monitor->check();
    // Both headers must show the portal line; on failure the monitor's state and both texts are
    // printed.
    ASSERT_TRUE(waitUntil([&] {
        return listHeader->infoLabel()->text() == ConnectivityLine::kPortal &&
            connectHeader->successInfo()->text() == ConnectivityLine::kPortal;
    })) << connectivityName(monitor->state())
        << " / " << listHeader->infoLabel()->text() << " / " << connectHeader->successInfo()->text();
    EXPECT_FALSE(listHeader->loginButton()->isHidden());
    EXPECT_FALSE(connectHeader->loginButton()->isHidden());
    EXPECT_TRUE(waitUntil([&] { return !mock->calls(NetworkManagerMock::managerPath, "CheckConnectivity").empty(); }))
        << "NetworkManager was not asked to check";
    EXPECT_EQ(t.http().requests().size(), 0u) << "no probe of our own while NetworkManager checks";

    // The user logged in; NetworkManager's next check says so.
    set(NetworkManagerMock::managerPath, kManager, "Connectivity", g_variant_new_uint32(kFull));
    ASSERT_TRUE(waitUntil([&] {
        return listHeader->infoLabel()->text() == "连接成功！" && connectHeader->successInfo()->text() == "连接成功！";
    }));
    EXPECT_TRUE(listHeader->loginButton()->isHidden());
    EXPECT_TRUE(connectHeader->loginButton()->isHidden());
    // At least one change must have been posted, and every one on the main thread.
    ASSERT_FALSE(onMain.empty());
    for (bool main : onMain)
        EXPECT_TRUE(main);
}

TEST_F(NetworkManagerConnectivity, WithItsCheckOffTheApplicationProbesForItself)
{
    startJoined(false, kFull);
    // Connectivity is full in the mock, yet the backend reports none because the check is off.
    EXPECT_FALSE(backend->connectivity()) << "NetworkManager's value counts only while its check is on";
    // Every probe gets a 302, which the monitor is expected to read as a portal.
    t.http().setHandler([](const HttpRequest&) { return testing_support::FakeHttp::answer(302, ""); });
    auto monitor = ConnectivityMonitor::sharedInstance();
    monitor->check();
    EXPECT_TRUE(waitUntil([&] { return monitor->state() == Connectivity::Portal; }));
    // Exactly one probe of its own, and CheckConnectivity never called.
    EXPECT_EQ(t.http().requests().size(), 1u);
    EXPECT_TRUE(mock->calls(NetworkManagerMock::managerPath, "CheckConnectivity").empty());
}
