// The Apple80211 path against stand-in libraries loaded by name.
#include "platform/foundation/PerEnvironment.h"
#include "radio/LDAppleWifiManager.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The stand-in's own controls, found in the same loaded library.
template <class F> F control(const char* library, const char* name)
{
    // dlopen of a path that is already loaded returns that same library, so the controls act on
    // the state the manager's own copy uses.
    void* handle = dlopen(library, RTLD_LAZY | RTLD_GLOBAL);
    EXPECT_TRUE(handle) << dlerror();
    return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

void queueScan(const std::string& list)
{
    // Each queued list answers one later scan, in the order it was queued.
    control<void (*)(const char*)>(FAKE_APPLE80211, "FakeApple80211QueueScan")(list.c_str());
}

// Every network in one list gets the same RSSI; the keys are those the scan dictionaries use.
std::string scanOf(std::initializer_list<std::pair<const char*, const char*>> networks, int rssi)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [bssid, ssid] : networks)
        list.push_back({{"BSSID", bssid}, {"SSID_STR", ssid}, {"RSSI", rssi}});
    return list.dump();
}

struct AppleWifi : ::testing::Test {
    AppleWifi() { control<void (*)()>(FAKE_APPLE80211, "FakeApple80211Reset")(); }
    // A manager of a fresh environment on a system of `version`, loading `library`.
    std::shared_ptr<LDAppleWifiManager> manager(const std::string& version, const std::string& library)
    {
        // Both settings are made before sharedInstance is asked, so an instance it creates sees
        // them.
        t.env().profile.systemVersion = version;
        platform::apple80211Settings().libraryPath = library;
        return LDAppleWifiManager::sharedInstance();
    }
    testing_support::TestEnvironment t;
};

TEST_F(AppleWifi, ScansMergeByBSSIDAndEarlierNetworksStay)
{
    auto m = manager("7.1", FAKE_APPLE80211);
    ASSERT_TRUE(m->isAvailable());
    EXPECT_STREQ(control<const char* (*)()>(FAKE_APPLE80211, "FakeApple80211BoundTo")(), "en0");

    // Entries without a readable BSSID have nothing to be filed under and are skipped.
    auto first = nlohmann::json::parse(scanOf({{"0:1c:f0:a:5:1", "One"}, {"00:1c:f0:0a:05:02", "Two"}}, -60));
    // "One" above is written without zero padding; this entry and the next two lack a usable
    // BSSID: missing, empty and numeric.
    first.push_back({{"SSID_STR", "No BSSID"}, {"RSSI", -40}});
    first.push_back({{"BSSID", ""}, {"SSID_STR", "Empty BSSID"}, {"RSSI", -40}});
    first.push_back({{"BSSID", 17}, {"SSID_STR", "Numeric BSSID"}, {"RSSI", -40}});
    queueScan(first.dump());
    queueScan(scanOf({{"00:1c:f0:0a:05:02", "Two-again"}, {"00:1c:f0:0a:05:03", "Three"}}, -50));
    queueScan("[]");
    // The two scans take the first two lists: One and Two, then Two-again replacing Two and Three
    // added, three networks in all.
    m->scanNetworks();
    m->scanNetworks();
    EXPECT_EQ(m->numberOfNetworks(), 3);
    ASSERT_TRUE(m->networkByBSSID("00:1c:f0:0a:05:01")) << "stored under its normalised BSSID";
    EXPECT_EQ(m->networkByBSSID("00:1c:f0:0a:05:02")->SSID(), "Two-again");
    EXPECT_EQ(m->networkByBSSID("00:1c:f0:0a:05:02")->RSSI(), -50);
    EXPECT_FALSE(m->networkByBSSID("00:1c:f0:0a:05:09"));
    // Lookup does not normalise its argument, so only the padded form finds the network.
    EXPECT_FALSE(m->networkByBSSID("0:1c:f0:a:5:1"));
    EXPECT_FALSE(m->networkByBSSID(""));

    m->scanNetworks(); // an empty result leaves what was seen
    EXPECT_EQ(m->numberOfNetworks(), 3);
    EXPECT_EQ(m->networks().size(), 3u);

    EXPECT_EQ(m->associateToNetworkInfo({{"SSID_STR", "Three"}}), 7);
    EXPECT_EQ(nlohmann::json::parse(control<const char* (*)()>(FAKE_APPLE80211, "FakeApple80211LastAssociate")()),
              (nlohmann::json{{"SSID_STR", "Three"}}));
    // The description gives only its header line here, though three networks are stored.
    EXPECT_EQ(m->description(), "Networks State: \n");
}

TEST_F(AppleWifi, WithoutTheFunctionsNothingHappensAndNothingIsListed)
{
    struct Case {
        const char* what;
        std::string version;
        std::string library;
        int openStatus;
        const char* reason; // found in unavailableReason
    };
    // The first case has an empty reason: a newer system leaves the manager unavailable without
    // any reason text.
    const Case cases[] = {
        {"a system after 7", "8.1", FAKE_APPLE80211, 0, ""},
        {"no library", "7.1", "/nonexistent/IPConfiguration", 0, "/nonexistent/IPConfiguration"},
        {"a function missing", "6.1", FAKE_APPLE80211_PARTIAL, 0, "lacks an Apple80211 function"},
        {"an interface that will not open", "7.1", FAKE_APPLE80211, -3902, "Apple80211Open failed with status -3902"},
    };
    auto setOpenStatus = control<void (*)(int)>(FAKE_APPLE80211, "FakeApple80211SetOpenStatus");
    auto closed = control<int (*)()>(FAKE_APPLE80211, "FakeApple80211Closed");
    for (const auto& c : cases) {
        // A fresh environment per case, so sharedInstance builds a new manager with this case's
        // settings.
        t.renew();
        setOpenStatus(c.openStatus);
        const int closedBefore = closed();
        // Creation must write nothing to stderr in any of the failure cases.
        testing::internal::CaptureStderr();
        auto m = manager(c.version, c.library);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what << ": the program keeps no log";
        EXPECT_NE(m->unavailableReason().find(c.reason), std::string::npos) << c.what << ": " << m->unavailableReason();
        EXPECT_EQ(m->unavailableReason().empty(), std::string(c.reason).empty()) << c.what;
        // A scan is queued, so having no networks afterwards shows the unavailable manager did not
        // take it in.
        queueScan(scanOf({{"00:1c:f0:0a:05:01", "One"}}, -60));
        m->scanNetworks();
        EXPECT_FALSE(m->isAvailable()) << c.what;
        EXPECT_EQ(m->numberOfNetworks(), 0) << c.what;
        EXPECT_TRUE(m->networks().empty()) << c.what;
        // An unavailable manager answers -1 to an association.
        EXPECT_EQ(m->associateToNetworkInfo({{"SSID_STR", "One"}}), -1) << c.what;
        m.reset();
        t.renew(); // destroys the manager: a handle never opened is not closed
        EXPECT_EQ(closed(), closedBefore) << c.what;
    }
    setOpenStatus(0);
}

TEST_F(AppleWifi, ClosesTheInterfaceWhenDestroyed)
{
    auto closed = control<int (*)()>(FAKE_APPLE80211, "FakeApple80211Closed");
    const int before = closed();
    {
        t.env().profile.systemVersion = "7.0";
        platform::apple80211Settings().libraryPath = FAKE_APPLE80211;
        // A manager of its own rather than the shared instance, so leaving the block destroys it.
        LDAppleWifiManager own;
        EXPECT_TRUE(own.isAvailable());
    }
    // One close for the one successful open.
    EXPECT_EQ(closed(), before + 1);
}

} // namespace
