/*
 * Runs the two lookups the interface starts: nearby hotspots for the map, and passwords for
 * scanned networks. It moves results between the scanner, the network manager, the offline store
 * and two weakly held targets. Each lookup is guarded by a flag set with exchange, so one of each
 * kind runs at a time on a detached thread. Every finish path clears the flag and tells the target
 * inside onMain, on the main loop. An expired sign key is renewed at most kMaxRenewals times per
 * request thread before a retry; when no answer comes, the offline store answers.
 */
#include "service/LDFreeWifiManager.h"

#include "location/LDWifiLocationManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/PerEnvironment.h"
#include "radio/LDScanWifiManager.h"
#include "radio/LDWifiNetwork.h"
#include "radio/Reachability.h"
#include "service/LDFreeWifiNetManager.h"
#include "service/LDWiFiRecord.h"
#include "service/OfflineStore.h"
#include "service/SafeAddition.h"
#include "service/WFJson.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace {

// Renewals made by the request running on this thread (one thread per request).
thread_local int t_renewals = 0;
// The networks of the password request on this thread, which the device's store answers
// when the service cannot.
thread_local LDFreeWifiManager::NetworkList t_passwordList;

// atoi reads the leading integer, so "5.1" gives 5. A version without a leading digit gives 0,
// which counts as too old.
int systemMajorVersion() { return std::atoi(platform::env().profile.systemVersion.c_str()); }

// Most stored hotspots one offline answer brings, as many as a service answer may.
constexpr std::size_t kOfflineAnswerLimit = 200;

} // namespace

std::shared_ptr<LDFreeWifiManager> LDFreeWifiManager::sharedInstance()
{
    // One manager per environment. start runs in the factory because weak_from_this works only
    // once a shared_ptr owns the object.
    return platform::PerEnvironment<LDFreeWifiManager>::get([] {
        auto manager = std::make_shared<LDFreeWifiManager>();
        manager->start();
        return manager;
    });
}

// The loop and the notification center are taken from the environment once and kept for the
// manager's lifetime.
LDFreeWifiManager::LDFreeWifiManager()
    : m_loop(platform::env().mainLoop)
    , m_center(platform::env().notificationCenter)
{
}

// The handler also holds only a weak pointer, so a notification arriving during destruction finds
// lock() empty.
LDFreeWifiManager::~LDFreeWifiManager() { m_center->removeObserver(this); }

void LDFreeWifiManager::start()
{
    std::weak_ptr<LDFreeWifiManager> weak = weak_from_this();
    // The weak capture stops the center's stored handler from keeping the manager alive.
    m_center->addObserver(this, beginFreeWifiActionNotification, [weak](const platform::NSNotification&) {
        if (auto self = weak.lock())
            self->doBeginScanWifiAction();
    });
}

std::weak_ptr<LDFreeWifiManagerScanProtocol> LDFreeWifiManager::scanActionTarget() const
{
    // Targets are held weakly; each caller locks and skips the report when the target is gone.
    return m_scanActionTarget.get();
}

void LDFreeWifiManager::setScanActionTarget(std::weak_ptr<LDFreeWifiManagerScanProtocol> target)
{
    m_scanActionTarget.set(std::move(target));
}

std::weak_ptr<LDFreeWifiManagerMapProtocol> LDFreeWifiManager::mapactionTarget() const
{
    return m_mapactionTarget.get();
}

void LDFreeWifiManager::setMapactionTarget(std::weak_ptr<LDFreeWifiManagerMapProtocol> target)
{
    m_mapactionTarget.set(std::move(target));
}

bool LDFreeWifiManager::networkReachable() const
{
    // Checks the configured probe host at the time of the call. A probe that cannot be created
    // counts as unreachable.
    auto probe = Reachability::reachabilityWithHostName(platform::env().config.probeHost);
    return probe && probe->currentReachabilityStatus() != NotReachable;
}

void LDFreeWifiManager::onMain(const std::function<void(LDFreeWifiManager&)>& fn)
{
    // shared_from_this keeps the manager alive during the wait. postAndWait blocks until fn has
    // run on the main loop, which is why callers may capture locals by reference.
    auto self = shared_from_this();
    m_loop->postAndWait([&] { fn(*self); });
}

bool LDFreeWifiManager::renewSignKey()
{
    // The counter is thread-local and zeroed at the start of each request thread. With a limit of
    // 2, the third expiry met by one request returns false.
    if (t_renewals >= kMaxRenewals)
        return false;
    ++t_renewals;
    auto net = LDFreeWifiNetManager::sharedInstance();
    // The expired key is removed before a new one is asked for.
    net->removeOldExpiredSignKey();
    return net->doActionToGenerateSignKey();
}

// ---- nearby flow -----------------------------------------------------------

void LDFreeWifiManager::doActionToRequestServerNearBy()
{
    // exchange returns the previous value, so a call made while a lookup runs returns at once.
    // Only finishNearBy clears the flag again.
    if (isRequestServerNearBy.exchange(true))
        return;
    auto self = shared_from_this();
    // The thread holds a shared_ptr, keeping the manager alive until the thread ends.
    platform::detachNewThread([self] { self->requestServerNearByThread(); });
}

void LDFreeWifiManager::requestServerNearByThread()
{
    t_renewals = 0;
    // With no network, noNetwork is true, so that failure is reported only when the store holds
    // nothing.
    if (!networkReachable()) {
        finishNearByUnreached(true);
        return;
    }
    auto net = LDFreeWifiNetManager::sharedInstance();
    // Registered as target before the request starts so the callbacks reach this manager.
    net->setActionTarget(weak_from_this());
    net->beginRequestServerNearByData();
}

void LDFreeWifiManager::finishNearBy(const std::function<void(LDFreeWifiManagerMapProtocol&)>& report)
{
    // The flag is cleared before the target hears, so a target that starts a new lookup from its
    // callback is not turned away.
    onMain([&](LDFreeWifiManager& self) {
        isRequestServerNearBy = false;
        if (auto target = self.mapactionTarget().lock())
            report(*target);
    });
}

std::vector<std::shared_ptr<LDWiFiRecord>> LDFreeWifiManager::recordsFromNearbyList(const std::string& clearText)
{
    std::vector<std::shared_ptr<LDWiFiRecord>> records;
    auto list = WFJson::JSONObjectWithString(clearText);
    // Unparsable or non-array text gives an empty list. Non-object entries and entries the record
    // factory rejects are dropped silently.
    if (!list || !list->is_array())
        return records;
    records.reserve(list->size());
    for (const auto& entry : *list)
        if (entry.is_object())
            if (auto record = LDWiFiRecord::initFromNearbyListEntry(entry))
                records.push_back(std::move(record));
    return records;
}

std::vector<std::shared_ptr<LDWiFiRecord>> LDFreeWifiManager::storedNearBy()
{
    auto area = LDWifiLocationManager::sharedHelper()->searchArea();
    // Stored records inside the current search area, at most 200 of them.
    return OfflineStore::sharedInstance()->recordsWithin(area.latitude, area.longitude, area.radius,
                                                         kOfflineAnswerLimit);
}

void LDFreeWifiManager::finishNearByUnreached(bool noNetwork)
{
    auto records = storedNearBy();
    // Stored records win over either failure. noNetwork decides which failure the target hears
    // when nothing is stored.
    if (!records.empty())
        finishNearBy([&](LDFreeWifiManagerMapProtocol& t) { t.requestServerMapDataOffline(records); });
    else if (noNetwork)
        finishNearBy([](LDFreeWifiManagerMapProtocol& t) { t.requestServerMapDataFailedForNoNetwork(); });
    else
        finishNearBy([](LDFreeWifiManagerMapProtocol& t) { t.requestServerMapDataFailed(); });
}

bool LDFreeWifiManager::answerNearByFromStore()
{
    // Shares the flag with the network lookup, so it refuses while one runs. On an empty store the
    // flag is released at once and false says nothing was reported.
    if (isRequestServerNearBy.exchange(true))
        return false;
    auto records = storedNearBy();
    if (records.empty()) {
        isRequestServerNearBy = false;
        return false;
    }
    finishNearBy([&](LDFreeWifiManagerMapProtocol& t) { t.requestServerMapDataOffline(records); });
    return true;
}

void LDFreeWifiManager::onReqeustServerNearByMapDataSucceed(const std::string& clearText)
{
    auto records = recordsFromNearbyList(clearText);
    // Records are kept before the target hears, so later offline answers include them. An empty
    // list is still reported as success.
    OfflineStore::sharedInstance()->keepRecords(records);
    finishNearBy([&](LDFreeWifiManagerMapProtocol& t) { t.requestServerMapDataSucceed(records); });
}

void LDFreeWifiManager::onRequestServerNearByEmpty()
{
    finishNearBy([](LDFreeWifiManagerMapProtocol& t) { t.requestServerMapDataEmpty(); });
}

void LDFreeWifiManager::onReqeustServerNearByMapDataFailedWithReason(std::int32_t reason)
{
    // 0: no answer came from the service. A code is the service's own refusal, which
    // the hotspots kept on the device do not answer.
    if (reason == 0) {
        finishNearByUnreached(false);
        return;
    }
    finishNearBy([](LDFreeWifiManagerMapProtocol& t) { t.requestServerMapDataFailed(); });
}

void LDFreeWifiManager::onReqeustServerNearByMapDataFailedForExpired()
{
    // When renewal fails (limit reached or no key obtained), the non-zero expired code is reported
    // as a service refusal, not answered from the store.
    if (!renewSignKey()) {
        onReqeustServerNearByMapDataFailedWithReason(LDFreeWifiNetManager::kExpiredErrno);
        return;
    }
    auto net = LDFreeWifiNetManager::sharedInstance();
    net->setActionTarget(weak_from_this());
    // The retry runs on the same thread, so it shares this request's renewal count.
    net->beginRequestServerNearByData();
}

// ---- scan and password flow --------------------------------------------------

void LDFreeWifiManager::doBeginScanWifiAction()
{
    // Systems of major version 4 or below do not scan, and the target hears nothing.
    if (systemMajorVersion() <= 4)
        return;
    auto scanner = LDScanWifiManager::sharedInstance();
    // The target is set before scanning so the scan results come back to this manager.
    scanner->setActionTarget(weak_from_this());
    scanner->scan();
}

void LDFreeWifiManager::onSerarchNearbyWifiFailed()
{
    if (auto target = scanActionTarget().lock())
        target->delegateScanWifiFailed();
}

void LDFreeWifiManager::onSerarchNearbyWifiSucceed()
{
    // The target hears once before the server is asked; on every later path it hears again, or is
    // told of the failure.
    if (auto target = scanActionTarget().lock())
        target->delegateShowWifiListViewBeforeServer();
    // While a password lookup runs, only that first notice is given.
    if (isRequestNearByWifiData.exchange(true))
        return;
    NetworkList networks;
    // Below version 5 the list stays empty, so the server is skipped and the after-server notice
    // is given at once.
    if (systemMajorVersion() >= 5)
        networks = LDScanWifiManager::sharedInstance()->networks();
    if (networks.empty()) {
        isRequestNearByWifiData = false;
        if (auto target = scanActionTarget().lock())
            target->delegateShowWifiListViewAfterServer();
        return;
    }
    auto self = shared_from_this();
    // The networks are copied into the thread by value.
    platform::detachNewThread([self, networks] { self->requestServerListThread(networks); });
}

void LDFreeWifiManager::requestServerListThread(const NetworkList& list)
{
    t_renewals = 0;
    if (!networkReachable()) {
        finishPasswordUnreached(list, true);
        return;
    }
    // Kept thread-locally so a reason-0 failure later on this thread can look the same networks up
    // in the store.
    t_passwordList = list;
    auto net = LDFreeWifiNetManager::sharedInstance();
    net->setActionTarget(weak_from_this());
    net->beginRequestDataByWifiList(list);
}

void LDFreeWifiManager::finishPasswordUnreached(const NetworkList& list, bool noNetwork)
{
    std::vector<std::string> bssids;
    for (const auto& network : list)
        if (network)
            bssids.push_back(network->BSSID());
    // Passwords stored for the listed BSSIDs; null networks are skipped.
    auto known = OfflineStore::sharedInstance()->passwordsFor(bssids);
    if (known.empty()) {
        if (noNetwork)
            finishPassword([](LDFreeWifiManagerScanProtocol& t) { t.delegateScanWifiFailedFoNoNetwork(); });
        else
            finishPassword([](LDFreeWifiManagerScanProtocol& t) { t.delegateShowWifiListRequestServerFailed(); });
        return;
    }
    // As if the service had answered with the stored passwords.
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& [mac, pwd] : known)
        entries.push_back({{"mac", mac}, {"pwd", pwd}, {"status", 0}});
    finishPasswordWith(entries.dump(), false);
}

void LDFreeWifiManager::finishPasswordWith(const std::string& clearText, bool keep)
{
    // Clearing the flag, applying the passwords and telling the target form one main-loop task, so
    // the list view already sees the passwords.
    onMain([&](LDFreeWifiManager& self) {
        isRequestNearByWifiData = false;
        self.applyPasswords(clearText, keep);
        if (auto target = self.scanActionTarget().lock())
            target->delegateShowWifiListViewAfterServer();
    });
}

void LDFreeWifiManager::finishPassword(const std::function<void(LDFreeWifiManagerScanProtocol&)>& report)
{
    onMain([&](LDFreeWifiManager& self) {
        isRequestNearByWifiData = false;
        if (auto target = self.scanActionTarget().lock())
            report(*target);
    });
}

void LDFreeWifiManager::applyPasswords(const std::string& clearText, bool keep)
{
    std::vector<OfflineHotspot> kept;
    auto list = WFJson::JSONObjectWithString(clearText);
    // Unparsable or non-array text, or a system below 5, returns before the store is touched.
    if (!list || !list->is_array() || systemMajorVersion() < 5)
        return;
    auto byBSSID = LDScanWifiManager::sharedInstance()->networksDictionary();
    for (const auto& entry : *list) {
        if (!entry.is_object())
            continue;
        auto item = SafeAddition::safe(entry);
        // Entries with a non-zero status, a mac missing from the current scan, or an empty
        // password are skipped.
        if (item.safeObjectForKey("status").safeIntValue() != 0)
            continue;
        auto mac = item.safeObjectForKey("mac").safeStringValue();
        auto found = mac ? byBSSID.find(*mac) : byBSSID.end();
        if (found == byBSSID.end())
            continue;
        auto pwd = item.safeObjectForKey("pwd").safeStringValue();
        if (!pwd || pwd->empty())
            continue;
        found->second->setPassword(*pwd);
        // Enterprise networks get the password but are not marked open.
        if (!found->second->isEnterprise())
            found->second->setIsLDWFOpen(true);
        if (keep) {
            OfflineHotspot h;
            h.mac = *mac;
            h.ssid = found->second->SSID();
            h.pwd = *pwd;
            kept.push_back(std::move(h));
        }
    }
    // Called on every path past the first test; the list is empty when keep is false.
    OfflineStore::sharedInstance()->keep(std::move(kept));
}

void LDFreeWifiManager::onReqeustServerPasswordDataSucceed(const std::string& clearText)
{
    finishPasswordWith(clearText, true);
}

void LDFreeWifiManager::onReqeustServerPasswordDataFailedWithReason(std::int32_t reason)
{
    // Reason 0 falls back to the store with this thread's list. Other codes are the service's own
    // refusals.
    if (reason == 0) {
        finishPasswordUnreached(t_passwordList, false);
        return;
    }
    finishPassword([](LDFreeWifiManagerScanProtocol& t) { t.delegateShowWifiListRequestServerFailed(); });
}

void LDFreeWifiManager::onRequestServerError()
{
    // Reported as a failure without consulting the store.
    finishPassword([](LDFreeWifiManagerScanProtocol& t) { t.delegateShowWifiListRequestServerFailed(); });
}

void LDFreeWifiManager::onReqeustServerPasswordDataFailedForExpired()
{
    if (!renewSignKey()) {
        onReqeustServerPasswordDataFailedWithReason(LDFreeWifiNetManager::kExpiredErrno);
        return;
    }
    auto net = LDFreeWifiNetManager::sharedInstance();
    net->setActionTarget(weak_from_this());
    // The retry uses the scanner's current networks.
    net->beginRequestDataByWifiList(LDScanWifiManager::sharedInstance()->networks());
}

// ---- joining -----------------------------------------------------------------

void LDFreeWifiManager::onUserDidSelectNetworkToConnect(const std::shared_ptr<LDWifiNetwork>& network)
{
    delayAssociateNewNet(network);
}

void LDFreeWifiManager::delayAssociateNewNet(const std::shared_ptr<LDWifiNetwork>& network)
{
    // Hands the network straight to the scanner to join, with no delay applied here.
    LDScanWifiManager::sharedInstance()->associateWithNetwork(network);
}
