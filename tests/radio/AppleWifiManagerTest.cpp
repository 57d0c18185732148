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
    void* handle = dlopen(library, RTLD_LAZY | RTLD_GLOBAL);
    EXPECT_TRUE(handle) << dlerror();
    return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

void queueScan(const std::string& list)
{
    control<void (*)(const char*)>(FAKE_APPLE80211, "FakeApple80211QueueScan")(list.c_str());
}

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

    queueScan(scanOf({{"0:1c:f0:a:5:1", "One"}, {"00:1c:f0:0a:05:02", "Two"}}, -60));
    queueScan(scanOf({{"00:1c:f0:0a:05:02", "Two-again"}, {"00:1c:f0:0a:05:03", "Three"}}, -50));
    queueScan("[]");
    m->scanNetworks();
    m->scanNetworks();
    EXPECT_EQ(m->numberOfNetworks(), 3);
    ASSERT_TRUE(m->networkByBSSID("00:1c:f0:0a:05:01")) << "stored under its normalised BSSID";
    EXPECT_EQ(m->networkByBSSID("00:1c:f0:0a:05:02")->SSID(), "Two-again");
    EXPECT_EQ(m->networkByBSSID("00:1c:f0:0a:05:02")->RSSI(), -50);
    EXPECT_FALSE(m->networkByBSSID("00:1c:f0:0a:05:09"));
    EXPECT_FALSE(m->networkByBSSID("0:1c:f0:a:5:1"));

    m->scanNetworks(); // an empty result leaves what was seen
    EXPECT_EQ(m->numberOfNetworks(), 3);
    EXPECT_EQ(m->networks().size(), 3u);

    EXPECT_EQ(m->associateToNetworkInfo({{"SSID_STR", "Three"}}), 7);
    EXPECT_EQ(nlohmann::json::parse(control<const char* (*)()>(FAKE_APPLE80211, "FakeApple80211LastAssociate")()),
              (nlohmann::json{{"SSID_STR", "Three"}}));
    EXPECT_EQ(m->description(), "Networks State: \n");
}

TEST_F(AppleWifi, WithoutTheFunctionsNothingHappensAndNothingIsListed)
{
    struct Case {
        const char* what;
        std::string version;
        std::string library;
    };
    const Case cases[] = {
        {"a system after 7", "8.1", FAKE_APPLE80211},
        {"no library", "7.1", "/nonexistent/IPConfiguration"},
        {"a function missing", "6.1", FAKE_APPLE80211_PARTIAL},
    };
    for (const auto& c : cases) {
        t.renew();
        auto m = manager(c.version, c.library);
        queueScan(scanOf({{"00:1c:f0:0a:05:01", "One"}}, -60));
        m->scanNetworks();
        EXPECT_FALSE(m->isAvailable()) << c.what;
        EXPECT_EQ(m->numberOfNetworks(), 0) << c.what;
        EXPECT_TRUE(m->networks().empty()) << c.what;
        EXPECT_EQ(m->associateToNetworkInfo({{"SSID_STR", "One"}}), -1) << c.what;
    }
}

TEST_F(AppleWifi, ClosesTheInterfaceWhenDestroyed)
{
    auto closed = control<int (*)()>(FAKE_APPLE80211, "FakeApple80211Closed");
    const int before = closed();
    {
        t.env().profile.systemVersion = "7.0";
        platform::apple80211Settings().libraryPath = FAKE_APPLE80211;
        LDAppleWifiManager own;
        EXPECT_TRUE(own.isAvailable());
    }
    EXPECT_EQ(closed(), before + 1);
}

} // namespace
