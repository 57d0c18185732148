/*
 * Runs the share, report and lookup requests on detached threads. start keeps a count that idle()
 * reads. exchange obtains a sign key, sends the request, and on an expiry errno renews the key and
 * rebuilds the request, up to kMaxRenewals times. share allows one share in flight through
 * isSharing. Results the caller waits for are handed over with postAndWait on the main loop
 * captured at call time.
 */
#include "service/WifiShareManager.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/PerEnvironment.h"
#include "radio/LDWifiNetwork.h"
#include "service/DESEncryptOrDecrypt.h"
#include "service/LDFreeWifiManager.h"
#include "service/LDFreeWifiNetManager.h"
#include "service/OfflineStore.h"
#include "service/SafeAddition.h"
#include "service/WFJson.h"

std::shared_ptr<WifiShareManager> WifiShareManager::sharedInstance()
{
    return platform::PerEnvironment<WifiShareManager>::get();
}

void WifiShareManager::start(std::function<void()> work)
{
    // The count rises before the thread exists, so idle() is already false when start returns. The
    // captured `self` keeps the manager alive until the decrement.
    ++m_running;
    auto self = shared_from_this();
    platform::detachNewThread([self, work = std::move(work)] {
        work();
        --self->m_running;
    });
}

std::optional<nlohmann::json>
WifiShareManager::exchange(const std::function<std::optional<platform::HttpRequest>()>& make)
{
    // Without a sign key nothing is sent.
    if (!LDFreeWiFiNetParse::generateSignKey())
        return std::nullopt;
    // With kMaxRenewals at k, up to k+1 requests go out. The expiry answer to the last one is
    // returned as is.
    for (int renewals = 0;; ++renewals) {
        // The request is rebuilt on each pass so that it carries the renewed key.
        auto request = make();
        if (!request)
            return std::nullopt;
        auto response = platform::sendSynchronousRequest(*request);
        if (response.error)
            return std::nullopt;
        auto answer = WFJson::JSONObjectWithData(response.body);
        if (!answer || !answer->is_object())
            return std::nullopt;
        // A missing errno reads as 0, so it never triggers a renewal.
        auto code = SafeAddition::safe(*answer).safeObjectForKey("errno").safeIntValue();
        if (code != LDFreeWifiNetManager::kExpiredErrno || renewals >= LDFreeWifiManager::kMaxRenewals)
            return answer;
        auto net = LDFreeWifiNetManager::sharedInstance();
        // The old key is removed before a new one is generated.
        net->removeOldExpiredSignKey();
        if (!net->doActionToGenerateSignKey())
            return std::nullopt;
    }
}

bool WifiShareManager::share(const LDFreeWiFiNetParse::Share& hotspot, std::function<void(bool shared)> done)
{
    // `exchange` returns the previous flag, so only the caller that flips it from false proceeds.
    if (isSharing.exchange(true))
        return false;
    auto loop = platform::env().mainLoop;
    auto self = shared_from_this();
    start([self, loop, hotspot, done = std::move(done)] {
        auto answer = exchange([&] { return LDFreeWiFiNetParse::generateShareRequest(hotspot); });
        // A missing errno reads as 0, so an answer object without one counts as taken.
        bool shared = answer && SafeAddition::safe(*answer).safeObjectForKey("errno").safeIntValue() == 0;
        if (shared) {
            OfflineHotspot kept;
            kept.mac = hotspot.mac;
            kept.ssid = hotspot.ssid;
            kept.pwd = hotspot.pwd;
            kept.lat = hotspot.lat;
            kept.lng = hotspot.lng;
            OfflineStore::sharedInstance()->keep({kept});
        }
        // postAndWait blocks the worker until the callback has run on the main thread, which keeps
        // the by-reference capture of `shared` and `self` valid. isSharing is cleared before
        // `done`, so `done` may start another share.
        loop->postAndWait([&] {
            self->isSharing = false;
            if (done)
                done(shared);
        });
    });
    return true;
}

void WifiShareManager::report(const std::string& mac, const std::string& result)
{
    // The answer is discarded, and the report offers no completion callback.
    start([mac, result] { exchange([&] { return LDFreeWiFiNetParse::generateReportRequest(mac, result); }); });
}

WifiShareManager::Lookup WifiShareManager::readLookup(const std::optional<nlohmann::json>& answer,
                                                      const std::string& mac)
{
    if (!answer)
        return Lookup::NoAnswer;
    auto envelope = SafeAddition::safe(*answer);
    // A nonzero or unreadable errno, a missing list, text that does not decrypt, and decrypted
    // text that is not a JSON array all give NoAnswer.
    if (envelope.safeObjectForKey("errno").safeIntValue() != 0)
        return Lookup::NoAnswer;
    auto list = envelope.safeObjectForKey("data").safeObjectForKey("list").safeStringValue();
    auto clear = list ? DESEncryptOrDecrypt::LDfwDESBase64WithECB(
                            *list, true, DESEncryptOrDecrypt::kCCDecrypt,
                            LDFreeWiFiNetParse::generateDesKey(LDFreeWiFiNetParse::kMethodPassword))
                      : std::nullopt;
    auto entries = clear ? WFJson::JSONObjectWithString(*clear) : std::nullopt;
    if (!entries || !entries->is_array())
        return Lookup::NoAnswer;
    for (const auto& entry : *entries) {
        auto item = SafeAddition::safe(entry);
        auto pwd = item.safeObjectForKey("pwd").safeStringValue();
        // An entry counts only when its mac equals `mac`, its status reads 0 (a missing status
        // also reads 0), and its pwd is present and non-empty. A missing mac never equals.
        if (item.safeObjectForKey("mac").safeStringValue() == mac && item.safeObjectForKey("status").safeIntValue() == 0 &&
            pwd && !pwd->empty())
            return Lookup::Shared;
    }
    return Lookup::NotShared;
}

void WifiShareManager::lookUp(const std::shared_ptr<LDWifiNetwork>& network, std::function<void(Lookup)> done)
{
    auto loop = platform::env().mainLoop;
    start([network, loop, done = std::move(done)] {
        // The request covers just this one network.
        auto answer = exchange([&] { return std::optional(LDFreeWiFiNetParse::generateRequestByWifiKeys({network})); });
        auto found = readLookup(answer, network->BSSID());
        loop->postAndWait([&] {
            if (done)
                done(found);
        });
    });
}
