/*
 * Drives the NetworkManager Wi-Fi backend's join, forget and savedPassword against a mocked
 * NetworkManager and checks what the mock was asked. The helpers unwrap recorded call arguments
 * and the a{sa{sv}} settings handed over, list the saved profiles, and hold a Python body that
 * replaces AddAndActivateConnection so an activation stays preparing until the test moves the
 * device's state. Each test starts from a device with two access points, Home with the psk flag
 * and Cafe without, and waits on the events and mock state the backend produces.
 */
#include "tests/networkmanager/NetworkManagerFixture.h"

using namespace platform;
using namespace nm_test;

namespace {

// One value of one setting in the settings NetworkManager was handed (a{sa{sv}}).
GVariant* settingValue(GVariant* settings, const char* setting, const char* key)
{
    // Returns a new reference, or nullptr when the group or the key is absent; text and byteText
    // take ownership of it.
    VariantRef group(g_variant_lookup_value(settings, setting, G_VARIANT_TYPE("a{sv}")));
    return group.v ? g_variant_lookup_value(group.v, key, nullptr) : nullptr;
}

std::string text(GVariant* v)
{
    VariantRef owned(v);
    return v && g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(v, nullptr) : "<none>";
}

std::string byteText(GVariant* v)
{
    VariantRef owned(v);
    // The SSID is a bytestring (ay), not a string, so it is copied by its length rather than read
    // up to a NUL.
    if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE_BYTESTRING))
        return "<none>";
    gsize n = 0;
    auto* data = static_cast<const char*>(g_variant_get_fixed_array(v, &n, 1));
    return std::string(data, n);
}

// The argument `i` of a recorded call, unwrapped from its variant.
GVariant* argument(GVariant* args, gsize i)
{
    // Recorded arguments may arrive boxed in a variant; either way the caller gets a reference of
    // its own.
    VariantRef boxed(g_variant_get_child_value(args, i));
    return g_variant_is_of_type(boxed.v, G_VARIANT_TYPE_VARIANT) ? g_variant_get_variant(boxed.v)
                                                                 : g_variant_ref(boxed.v);
}

std::vector<std::string> profiles(NetworkManagerMock& mock)
{
    // ListConnections answers (ao); a failed call gives an empty list.
    VariantRef reply(mock.call("/org/freedesktop/NetworkManager/Settings", "org.freedesktop.NetworkManager.Settings",
                               "ListConnections", nullptr));
    std::vector<std::string> paths;
    if (!reply.v)
        return paths;
    VariantRef list(g_variant_get_child_value(reply.v, 0));
    for (gsize i = 0; i < g_variant_n_children(list.v); ++i) {
        VariantRef p(g_variant_get_child_value(list.v, i));
        paths.push_back(g_variant_get_string(p.v, nullptr));
    }
    return paths;
}

// The template's AddAndActivateConnection activates at once. This one makes the profile
// and an activation the device carries while it prepares, and leaves the rest to the test.
const char* const activationThatStaysPreparing = R"(
name = str(args[2]).rsplit('/', 1)[1] + 'conn'
conn = self.AddWiFiConnection(args[1], name, 'Home' if name == 'homeconn' else 'Cafe', '')
self.activations = getattr(self, 'activations', 0) + 1
path = '/org/freedesktop/NetworkManager/ActiveConnection/p%d' % self.activations
settings = objects[conn].settings['connection']
self.AddObject(path, 'org.freedesktop.NetworkManager.Connection.Active', {
    'Devices': dbus.Array([args[1]], signature='o'), 'Default6': False, 'Default': False,
    'Type': '802-11-wireless', 'Vpn': False, 'Connection': dbus.ObjectPath(conn),
    'Master': dbus.ObjectPath('/'), 'SpecificObject': dbus.ObjectPath(args[2]),
    'Uuid': settings['uuid'], 'State': dbus.UInt32(1), 'Id': settings['id']}, [])
self.object_manager_emit_added(path)
dev = objects[args[1]]
dev.Set('org.freedesktop.NetworkManager.Device', 'ActiveConnection', dbus.ObjectPath(path))
dev.Set('org.freedesktop.NetworkManager.Device', 'State', dbus.UInt32(40))
active = self.Get('org.freedesktop.NetworkManager', 'ActiveConnections')
active.append(dbus.ObjectPath(path))
self.SetProperty('/org/freedesktop/NetworkManager', 'org.freedesktop.NetworkManager', 'ActiveConnections', active)
ret = (dbus.ObjectPath(conn), dbus.ObjectPath(path))
)";

} // namespace

class NetworkManagerJoin : public NetworkManagerFixture {
protected:
    void SetUp() override
    {
        NetworkManagerFixture::SetUp();
        // Stops early when the base setup skipped or failed fatally, leaving dev and the access
        // points empty.
        if (IsSkipped() || HasFatalFailure())
            return;
        dev = device();
        // Home carries the psk flag, Cafe none; their object paths are kept to compare with call
        // arguments.
        home = mock->addAccessPoint(dev, "home", "Home", "00:11:22:33:44:01", infrastructure, 2437, 70, psk);
        cafe = mock->addAccessPoint(dev, "cafe", "Cafe", "00:11:22:33:44:02", infrastructure, 2412, 50, 0);
    }
    std::string dev, home, cafe;
};

TEST_F(NetworkManagerJoin, ANewNetworkGetsAProfileWithItsSSIDAndPasswordAndJoinsOnActivation)
{
    startRadio();
    // The BSSID is written without leading zeros, yet the call is expected to name the Home access
    // point.
    backend->join("0:11:22:33:44:1", "Home", std::string("correct horse"));
    // Associating is reported at once, before any event.
    EXPECT_TRUE(backend->isAssociating());
    ASSERT_TRUE(waitFor(WiFiEvent::JoinSucceeded));
    EXPECT_FALSE(backend->isAssociating());
    EXPECT_EQ(count(WiFiEvent::JoinFailed), 0);
    auto current = backend->currentAccessPoint();
    ASSERT_TRUE(current) << "the device's access point is the current one when the join is reported";
    EXPECT_EQ(current->ssid, "Home");
    auto all = events();
    auto link = std::find(all.begin(), all.end(), WiFiEvent::LinkChanged);
    auto joined = std::find(all.begin(), all.end(), WiFiEvent::JoinSucceeded);
    EXPECT_LT(link, joined) << "the link change comes before the join's answer";

    auto calls = mock->calls(NetworkManagerMock::managerPath, "AddAndActivateConnection");
    ASSERT_EQ(calls.size(), 1u);
    // The arguments are settings, device and specific object, in that order.
    VariantRef args(calls[0]);
    VariantRef settings(argument(args.v, 0));
    EXPECT_EQ(byteText(settingValue(settings.v, "802-11-wireless", "ssid")), "Home");
    EXPECT_EQ(text(settingValue(settings.v, "802-11-wireless", "mode")), "infrastructure");
    EXPECT_EQ(text(settingValue(settings.v, "connection", "type")), "802-11-wireless");
    EXPECT_EQ(text(settingValue(settings.v, "connection", "id")), "Home");
    EXPECT_EQ(text(settingValue(settings.v, "802-11-wireless-security", "key-mgmt")), "wpa-psk");
    EXPECT_EQ(text(settingValue(settings.v, "802-11-wireless-security", "psk")), "correct horse");
    VariantRef device(argument(args.v, 1)), specific(argument(args.v, 2));
    EXPECT_EQ(std::string(g_variant_get_string(device.v, nullptr)), dev);
    EXPECT_EQ(std::string(g_variant_get_string(specific.v, nullptr)), home) << "this access point, not any of the name";

    // An open network: a profile without security.
    backend->join("00:11:22:33:44:02", "Cafe", std::nullopt);
    // Waits for the second success in this test.
    ASSERT_TRUE(waitFor(WiFiEvent::JoinSucceeded, 2));
    calls = mock->calls(NetworkManagerMock::managerPath, "AddAndActivateConnection");
    ASSERT_EQ(calls.size(), 2u);
    // calls holds one reference per call; all but the one wrapped below are released here.
    for (auto* c : calls)
        if (c != calls[1])
            g_variant_unref(c);
    VariantRef openArgs(calls[1]);
    VariantRef openSettings(argument(openArgs.v, 0));
    EXPECT_EQ(byteText(settingValue(openSettings.v, "802-11-wireless", "ssid")), "Cafe");
    VariantRef security(g_variant_lookup_value(openSettings.v, "802-11-wireless-security", nullptr));
    // No security group at all, not an empty one.
    EXPECT_FALSE(security.v);
}

TEST_F(NetworkManagerJoin, ASavedProfileOfTheNetworkIsActivatedInsteadOfANewOne)
{
    std::string error;
    VariantRef profile(mock->call(NetworkManagerMock::managerPath, NetworkManagerMock::mockInterface,
                                  "AddWiFiConnection", g_variant_new("(ssss)", dev.c_str(), "homeprofile", "Home", ""),
                                  &error));
    // A saved profile for Home, added before the radio starts.
    ASSERT_TRUE(profile.v) << error;
    startRadio();
    backend->join("00:11:22:33:44:01", "Home", std::nullopt);
    ASSERT_TRUE(waitFor(WiFiEvent::JoinSucceeded));
    auto activations = mock->calls(NetworkManagerMock::managerPath, "ActivateConnection");
    ASSERT_EQ(activations.size(), 1u);
    VariantRef args(activations[0]);
    VariantRef connection(argument(args.v, 0));
    EXPECT_EQ(std::string(g_variant_get_string(connection.v, nullptr)),
              "/org/freedesktop/NetworkManager/Settings/homeprofile");
    // The saved profile is reused, so no new one is made.
    EXPECT_TRUE(mock->calls(NetworkManagerMock::managerPath, "AddAndActivateConnection").empty());
}

TEST_F(NetworkManagerJoin, RefusalByPolicyAWrongPasswordAndSilenceAreFailures)
{
    startRadio();

    // Not allowed to change the network.
    mock->addMethod(NetworkManagerMock::managerPath, "org.freedesktop.NetworkManager", "AddAndActivateConnection",
                    "a{sa{sv}}oo", "oo",
                    "raise dbus.exceptions.DBusException('Not authorized to control networking.', "
                    "name='org.freedesktop.NetworkManager.PermissionDenied')");
    // With AddAndActivateConnection made to raise PermissionDenied, the join fails.
    backend->join("00:11:22:33:44:01", "Home", std::string("secret123"));
    ASSERT_TRUE(waitFor(WiFiEvent::JoinFailed));
    EXPECT_FALSE(backend->isAssociating());
    // The denial counts as Other, not as a password fault.
    EXPECT_EQ(backend->lastJoinFailure(), JoinFailure::Other);

    // A wrong password: the activation starts, then the device fails for want of secrets;
    // the profile made for it is not kept.
    mock->addMethod(NetworkManagerMock::managerPath, "org.freedesktop.NetworkManager", "AddAndActivateConnection",
                    "a{sa{sv}}oo", "oo", activationThatStaysPreparing);
    backend->join("00:11:22:33:44:01", "Home", std::string("wrong password"));
    // The script has made the profile; until now the mock held none.
    ASSERT_TRUE(waitUntil([&] { return profiles(*mock).size() == 1; })) << mock->log();
    // Gives the backend time to react while the device still prepares.
    t.loop().runUntil([&] { return backend->idle(); }, 5);
    EXPECT_EQ(count(WiFiEvent::JoinFailed), 1) << "still under way while the device prepares";
    set(dev, NetworkManagerMock::deviceInterface, "StateReason", g_variant_new("(uu)", deviceFailed, reasonNoSecrets));
    set(dev, NetworkManagerMock::deviceInterface, "State", g_variant_new_uint32(deviceFailed));
    set(dev, NetworkManagerMock::deviceInterface, "ActiveConnection", g_variant_new_object_path("/"));
    // The device's failure with reason no-secrets ends the join as a wrong password.
    ASSERT_TRUE(waitFor(WiFiEvent::JoinFailed, 2));
    EXPECT_EQ(backend->lastJoinFailure(), JoinFailure::WrongPassword) << "the device wanted secrets";
    EXPECT_TRUE(waitUntil([&] { return profiles(*mock).empty(); })) << "the failed profile was deleted";

    // The activation never ends: failure after the radio's own time-out.
    int calls = static_cast<int>(mock->calls(NetworkManagerMock::managerPath, "AddAndActivateConnection").size());
    backend->join("00:11:22:33:44:02", "Cafe", std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        return static_cast<int>(mock->calls(NetworkManagerMock::managerPath, "AddAndActivateConnection").size()) >
            calls;
    }));
    t.loop().runUntil([&] { return backend->idle(); }, 5);
    // One second short of the time-out: still two failures.
    t.loop().advance(NetworkManagerWiFiBackend::joinTimeOut - 1);
    t.loop().runUntil([&] { return backend->idle(); }, 5);
    EXPECT_EQ(count(WiFiEvent::JoinFailed), 2);
    // The last second brings the third failure, counted as Other.
    t.loop().advance(1);
    ASSERT_TRUE(waitFor(WiFiEvent::JoinFailed, 3));
    EXPECT_EQ(backend->lastJoinFailure(), JoinFailure::Other);
    // No join in this test ever succeeded.
    EXPECT_EQ(count(WiFiEvent::JoinSucceeded), 0);
}

TEST_F(NetworkManagerJoin, PasswordsAreReadWhereAllowedAndForgettingDeletesTheProfile)
{
    for (const char* name : {"homeprofile", "cafeprofile"}) {
        VariantRef p(mock->call(
            NetworkManagerMock::managerPath, NetworkManagerMock::mockInterface, "AddWiFiConnection",
            g_variant_new("(ssss)", dev.c_str(), name, std::string(name) == "homeprofile" ? "Home" : "Cafe", "")));
        ASSERT_TRUE(p.v);
    }
    // The template's secrets are not in NetworkManager's form; answer as NetworkManager
    // does for the one profile this user may read.
    mock->addMethod("/org/freedesktop/NetworkManager/Settings/homeprofile",
                    "org.freedesktop.NetworkManager.Settings.Connection", "GetSecrets", "s", "a{sa{sv}}",
                    "ret = {'802-11-wireless-security': {'psk': 'kept-secret'}}");
    startRadio();
    // Passwords are read after the radio starts, so the test waits for one to appear.
    ASSERT_TRUE(waitUntil([&] { return backend->savedPassword("Home").has_value(); }));
    EXPECT_EQ(backend->savedPassword("Home"), "kept-secret");
    EXPECT_FALSE(backend->savedPassword("Cafe")) << "an open profile has no password";

    backend->forget("Home");
    // Forgetting clears the password at once, before the profile is gone from the mock.
    EXPECT_FALSE(backend->savedPassword("Home"));
    ASSERT_TRUE(waitUntil([&] { return profiles(*mock).size() == 1; }));
    EXPECT_EQ(profiles(*mock), std::vector<std::string>{"/org/freedesktop/NetworkManager/Settings/cafeprofile"});
}
