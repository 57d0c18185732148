/*
 * Supports the nearby and scan flow tests of the shared free-wifi manager. Each recorder appends
 * outcome names under a mutex and notes whether a callback ran off the main thread. FlowFixture
 * installs an always-answering reachability probe, a fixed location and both recorders, then
 * starts a flow and spins the event loop until a new outcome arrives. The sealing helpers build
 * service answers the way the client decodes them: a JSON list encrypted under the method's own
 * key and wrapped in a success envelope. The destructor waits until both request flags are clear,
 * so no flow outlives its test, and only then checks the thread and flag rules.
 */
#pragma once
// Shared pieces of the request-manager tests: outcome recorders for both target
// protocols, a reachability probe that answers as told, sealed service answers, and a
// fixture with a simulated radio; each test's fresh environment brings fresh instances.
#include "location/LDWifiLocationManager.h"
#include "platform/foundation/NSUserDefaults.h"
#include "radio/LDScanWifiManager.h"
#include "service/DESEncryptOrDecrypt.h"
#include "service/LDFreeWiFiNetParse.h"
#include "service/LDFreeWifiManager.h"
#include "service/LDWiFiRecord.h"
#include "tests/wifi/WiFiTestFixture.h"

#include <atomic>

namespace service_test {

// Records map outcomes in arrival order. The records from a success or offline answer are kept for
// the test to compare.
struct MapTarget : LDFreeWifiManagerMapProtocol {
    std::mutex mutex;
    std::vector<std::string> outcomes;
    std::vector<std::shared_ptr<LDWiFiRecord>> records;
    bool offMain = false;
    bool flagSetDuringReport = false;

    // Besides the outcome, this notes whether the manager still had isRequestServerNearBy set
    // while reporting. The fixture destructor requires that the flag was cleared before any
    // report.
    void note(const std::string& what)
    {
        std::lock_guard lock(mutex);
        offMain |= !platform::MainLoop::isMainThread();
        flagSetDuringReport |= LDFreeWifiManager::sharedInstance()->isRequestServerNearBy.load();
        outcomes.push_back(what);
    }
    // The records are stored before the outcome is noted. A waiter that sees the new outcome
    // therefore also sees its records.
    void requestServerMapDataSucceed(const std::vector<std::shared_ptr<LDWiFiRecord>>& r) override
    {
        {
            std::lock_guard lock(mutex);
            records = r;
        }
        note("succeed");
    }
    void requestServerMapDataEmpty() override { note("empty"); }
    void requestServerMapDataFailed() override { note("failed"); }
    void requestServerMapDataFailedForNoNetwork() override { note("no network"); }
    void requestServerMapDataOffline(const std::vector<std::shared_ptr<LDWiFiRecord>>& r) override
    {
        {
            std::lock_guard lock(mutex);
            records = r;
        }
        note("offline");
    }
    // Returns a copy taken under the lock, because callbacks may arrive from other threads while a
    // test reads.
    std::vector<std::string> seen()
    {
        std::lock_guard lock(mutex);
        return outcomes;
    }
};

struct ScanTarget : LDFreeWifiManagerScanProtocol {
    std::mutex mutex;
    std::vector<std::string> outcomes;
    bool offMain = false;

    void note(const std::string& what)
    {
        std::lock_guard lock(mutex);
        offMain |= !platform::MainLoop::isMainThread();
        outcomes.push_back(what);
    }
    void delegateShowWifiListViewBeforeServer() override { note("before"); }
    void delegateShowWifiListViewAfterServer() override { note("after"); }
    void delegateShowWifiListRequestServerFailed() override { note("server failed"); }
    void delegateScanWifiFailed() override { note("scan failed"); }
    void delegateScanWifiFailedFoNoNetwork() override { note("no network"); }
    std::vector<std::string> seen()
    {
        std::lock_guard lock(mutex);
        return outcomes;
    }
};

// While reachable is true, every host gets flags 2. Clearing it makes every host answer with no
// flags.
class FixedReachability final : public platform::ReachabilityProbe {
public:
    std::atomic<bool> reachable{true};
    std::optional<std::uint32_t> flagsForHost(const std::string&) override
    {
        return reachable ? std::optional<std::uint32_t>(2) : std::nullopt;
    }
};

// Base64 of the Triple-DES ciphertext of `clearText` under `method`'s key.
inline std::string sealed(const std::string& clearText, const std::string& method)
{
    // Uses the same per-method key derivation as the client's decoder, so the client can open what
    // this seals.
    return *DESEncryptOrDecrypt::LDfwDESBase64WithECB(clearText, true, DESEncryptOrDecrypt::kCCEncrypt,
                                                      LDFreeWiFiNetParse::generateDesKey(method));
}

// Wraps a sealed list in the success envelope errno 0, data.list, which is the shape the nearby
// test decrypts back.
inline std::string listAnswer(const nlohmann::json& list, const std::string& method)
{
    return nlohmann::json{{"errno", 0}, {"data", {{"list", sealed(list.dump(), method)}}}}.dump();
}

// The password is "pw-" plus the SSID. Coordinates become strings through std::to_string, so lat
// 31.2305 is sent as "31.230500".
inline nlohmann::json nearbyEntry(const std::string& mac, const std::string& ssid, double lat, double lng)
{
    return {
        {"mac", mac}, {"ssid", ssid}, {"pwd", "pw-" + ssid}, {"lat", std::to_string(lat)}, {"lng", std::to_string(lng)},
        {"alt", "0"}, {"ishot", "0"}, {"qid", "0"},          {"display_name", ""}};
}

class FlowFixture : public wifi_test::WiFiFixture {
protected:
    // Sets the location to 31.2304, 121.4737 with radius 2000 before any flow starts.
    FlowFixture()
    {
        reachability = std::make_shared<FixedReachability>();
        t.env().reachability = reachability;
        auto location = LDWifiLocationManager::sharedHelper();
        location->setCurrentLocation(31.2304, 121.4737, 0);
        location->setMapRadious(2000);
    }
    // Spins the loop until neither request flag is set, and only then checks the two rules the
    // targets recorded.
    ~FlowFixture() override
    {
        t.loop().runUntil([m = LDFreeWifiManager::sharedInstance()] {
            return !m->isRequestServerNearBy && !m->isRequestNearByWifiData;
        });
        EXPECT_FALSE(map->offMain || scan->offMain) << "an outcome reached a screen off the main thread";
        EXPECT_FALSE(map->flagSetDuringReport) << "the flag is cleared before the outcome";
    }
    // Attaches both recorders on each use, so every flow reports to this fixture's targets.
    std::shared_ptr<LDFreeWifiManager> manager()
    {
        auto m = LDFreeWifiManager::sharedInstance();
        m->setMapactionTarget(map);
        m->setScanActionTarget(scan);
        return m;
    }
    // Stores a sign key directly in defaults, so a flow finds one without fetching it.
    void storeSignKey(const std::string& key = "test-sign-key")
    {
        t.env().defaults->setObject(key, LDFreeWiFiNetParse::kSignKeyDefaultsKey);
    }
    // Starts the nearby flow and waits for its outcome.
    std::string nearby()
    {
        // The count taken before the call makes the wait end on this call's outcome, not an
        // earlier one. The last entry is what is returned.
        auto before = map->seen().size();
        manager()->doActionToRequestServerNearBy();
        EXPECT_TRUE(t.loop().runUntil([&] { return map->seen().size() > before; }));
        // An empty string is returned only if the wait ended with no outcome at all.
        return map->seen().empty() ? "" : map->seen().back();
    }
    // Scans and waits until the password flow has ended.
    std::vector<std::string> scanAndAsk()
    {
        // The wait treats a trailing "before" as still in progress. It ends at the first later
        // outcome, such as "after" or a failure.
        scan->outcomes.clear();
        manager()->doBeginScanWifiAction();
        EXPECT_TRUE(t.loop().runUntil([&] {
            auto s = scan->seen();
            return !s.empty() && s.back() != "before";
        }));
        return scan->seen();
    }

    std::shared_ptr<FixedReachability> reachability;
    std::shared_ptr<MapTarget> map = std::make_shared<MapTarget>();
    std::shared_ptr<ScanTarget> scan = std::make_shared<ScanTarget>();
};

} // namespace service_test
