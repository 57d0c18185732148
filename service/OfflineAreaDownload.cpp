/*
 * Runs one area download on a detached thread: start claims the isDownloading flag, run calls
 * fetchPage until a page reports Done or Failed, and finish reports the outcome on the main loop
 * and waits for it there. Each page is requested with the current token, parsed, decrypted with
 * the area method's DES key and handed to OfflineStore before the token moves on. Progress reaches
 * the target through a posted task that holds only a weak reference to this object. An expired
 * sign key is renewed and the same page fetched again, up to LDFreeWifiManager::kMaxRenewals times
 * in a row.
 */
#include "service/OfflineAreaDownload.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/PerEnvironment.h"
#include "service/DESEncryptOrDecrypt.h"
#include "service/LDFreeWifiManager.h"
#include "service/LDFreeWifiNetManager.h"
#include "service/OfflineStore.h"
#include "service/SafeAddition.h"
#include "service/WFJson.h"

std::shared_ptr<OfflineAreaDownload> OfflineAreaDownload::sharedInstance()
{
    return platform::PerEnvironment<OfflineAreaDownload>::get();
}

bool OfflineAreaDownload::start(const LDFreeWiFiNetParse::AreaBox& box,
                                std::weak_ptr<OfflineAreaDownloadProtocol> target)
{
    // exchange sets the flag and returns its old value, so of two concurrent calls exactly one
    // sees false and starts; the flag is cleared only in finish.
    if (isDownloading.exchange(true))
        return false;
    m_target.set(std::move(target));
    // The thread holds a strong reference, so the instance lives until the download ends even if
    // nothing else keeps it.
    auto self = shared_from_this();
    platform::detachNewThread([self, box] { self->run(box); });
    return true;
}

void OfflineAreaDownload::run(const LDFreeWiFiNetParse::AreaBox& box)
{
    std::size_t saved = 0;
    // Without a sign key no request can be built; finish still runs with saved 0, so the flag is
    // cleared and the target is told.
    if (!LDFreeWiFiNetParse::generateSignKey()) {
        finish(false, saved);
        return;
    }
    // An empty token asks for the first page.
    std::string token;
    int renewals = 0;
    for (;;) {
        switch (fetchPage(box, token, saved, renewals)) {
        case Page::More:
            continue;
        case Page::Done:
            finish(true, saved);
            return;
        case Page::Failed:
            finish(false, saved);
            return;
        }
    }
}

OfflineAreaDownload::Page OfflineAreaDownload::fetchPage(const LDFreeWiFiNetParse::AreaBox& box, std::string& token,
                                                         std::size_t& saved, int& renewals)
{
    auto request = LDFreeWiFiNetParse::generateAreaRequest(box, token);
    if (!request)
        return Page::Failed;
    auto response = platform::sendSynchronousRequest(*request);
    if (response.error)
        return Page::Failed;
    auto json = WFJson::JSONObjectWithData(response.body);
    if (!json || !json->is_object())
        return Page::Failed;
    auto answer = SafeAddition::safe(*json);
    const auto code = answer.safeObjectForKey("errno").safeIntValue();
    // An expiry does not advance the token: More repeats the same page with a fresh key. With a
    // limit of N, the (N+1)th expiry in a row fails the download.
    if (code == LDFreeWifiNetManager::kExpiredErrno) {
        if (++renewals > LDFreeWifiManager::kMaxRenewals)
            return Page::Failed;
        auto net = LDFreeWifiNetManager::sharedInstance();
        net->removeOldExpiredSignKey();
        return net->doActionToGenerateSignKey() ? Page::More : Page::Failed;
    }
    // Any answer that is not an expiry resets the count, so the limit applies only to consecutive
    // expiries.
    renewals = 0;
    if (code != 0)
        return Page::Failed;
    auto data = answer.safeObjectForKey("data");
    auto list = data.safeObjectForKey("list").safeStringValue();
    if (!list)
        return Page::Failed;
    auto clear =
        DESEncryptOrDecrypt::LDfwDESBase64WithECB(*list, true, DESEncryptOrDecrypt::kCCDecrypt,
                                                  LDFreeWiFiNetParse::generateDesKey(LDFreeWiFiNetParse::kMethodArea));
    if (!clear)
        return Page::Failed;
    // Records go to the store before the token advances, so a later failure leaves earlier pages
    // kept.
    auto records = LDFreeWifiManager::recordsFromNearbyList(*clear);
    OfflineStore::sharedInstance()->keepRecords(records);
    saved += records.size();
    auto next = data.safeObjectForKey("next").safeStringValue();
    // A missing, empty or repeated next token ends the download, so a server that keeps returning
    // the same token cannot loop it forever.
    if (!next || next->empty() || *next == token)
        return Page::Done;
    token = *next;
    std::weak_ptr<OfflineAreaDownload> weak = weak_from_this();
    // saved is captured by value so each progress call reports the count as of this page, even if
    // later pages have added to it before the main loop runs the task.
    platform::env().mainLoop->post([weak, saved] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto target = self->m_target.get().lock())
            target->offlineDownloadProgress(saved);
    });
    return Page::More;
}

void OfflineAreaDownload::finish(bool finished, std::size_t saved)
{
    auto self = shared_from_this();
    // Capturing by reference works only because this thread blocks until the task has run. The
    // flag is cleared before the callback, so a target may start a new download from inside it.
    platform::env().mainLoop->postAndWait([&] {
        isDownloading = false;
        if (auto target = self->m_target.get().lock()) {
            if (finished)
                target->offlineDownloadFinished(saved);
            else
                target->offlineDownloadFailed(saved);
        }
    });
}
