/*
 * Turns each service call into one outcome call on the target. LDFreeWiFiNetParse builds the
 * request, which is sent synchronously on the caller's thread, and readAnswer sorts the body into
 * succeeded, expired, undecryptable or failed. The password and nearby flows share that sorting
 * and differ only in the cipher method and in which protocol callbacks each kind reaches. A target
 * that has gone away by the time the answer is read gets nothing.
 */
#include "service/LDFreeWifiNetManager.h"

#include "platform/foundation/Http.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PerEnvironment.h"
#include "service/DESEncryptOrDecrypt.h"
#include "service/LDFreeWiFiNetParse.h"
#include "service/LDFreeWifiNetManagerProtocol.h"
#include "service/SafeAddition.h"
#include "service/WFJson.h"

#include <nlohmann/json.hpp>

namespace {

// The sorted envelope: code holds the service's errno for Expired and Failed, and clearText is set
// only for Succeeded.
struct Answer {
    enum Kind { Succeeded, Expired, Undecryptable, Failed } kind;
    std::int32_t code = 0;
    std::string clearText;
};

// The envelope rules shared by both requests; `method` selects the cipher key.
Answer readAnswer(const std::optional<Bytes>& data, const std::string& method)
{
    // The safe reader: an object or array at the top, nesting bounded; a bare scalar is
    // no answer at all.
    std::optional<nlohmann::json> parsedAnswer = data ? WFJson::JSONObjectWithData(*data) : std::nullopt;
    bool parsed = parsedAnswer.has_value();
    const nlohmann::json json = parsed ? std::move(*parsedAnswer) : nlohmann::json();
    std::int32_t code = parsed ? SafeAddition::safe(json).safeObjectForKey("errno").safeIntValue() : 0;
    // This is checked before the parse result, so an unparsed body (code 0) can never be Expired;
    // it falls to Failed with code 0 below.
    if (code == LDFreeWifiNetManager::kExpiredErrno)
        return {Answer::Expired, code, {}};
    if (!parsed || code != 0)
        return {Answer::Failed, code, {}};
    // A parsed answer with errno 0 but no string at data.list counts as undecryptable, the same as
    // a list the cipher rejects.
    auto list = SafeAddition::safe(json).safeObjectForKey("data").safeObjectForKey("list").safeStringValue();
    if (!list)
        return {Answer::Undecryptable, 0, {}};
    auto clear = DESEncryptOrDecrypt::LDfwDESBase64WithECB(*list, true, DESEncryptOrDecrypt::kCCDecrypt,
                                                           LDFreeWiFiNetParse::generateDesKey(method));
    if (!clear)
        return {Answer::Undecryptable, 0, {}};
    return {Answer::Succeeded, 0, std::move(*clear)};
}

std::optional<Bytes> send(const platform::HttpRequest& request)
{
    auto response = platform::sendSynchronousRequest(request);
    // A transport error gives no body, which readAnswer sorts as Failed with code 0.
    if (response.error)
        return std::nullopt;
    return std::move(response.body);
}

} // namespace

std::shared_ptr<LDFreeWifiNetManager> LDFreeWifiNetManager::sharedInstance()
{
    return platform::PerEnvironment<LDFreeWifiNetManager>::get();
}

std::weak_ptr<LDFreeWifiNetManagerProtocol> LDFreeWifiNetManager::actionTarget() const { return m_actionTarget.get(); }

void LDFreeWifiNetManager::setActionTarget(std::weak_ptr<LDFreeWifiNetManagerProtocol> target)
{
    m_actionTarget.set(std::move(target));
}

void LDFreeWifiNetManager::beginRequestDataByWifiList(const std::vector<std::shared_ptr<LDWifiNetwork>>& list)
{
    auto key = LDFreeWiFiNetParse::obtainSignKey();
    // Without a stored sign key the request is not sent: NoAnswer reports reason 0, and any other
    // outcome reports kSignKeyRefused.
    if (key != LDFreeWiFiNetParse::SignKeyOutcome::Stored) {
        if (auto target = actionTarget().lock())
            target->onReqeustServerPasswordDataFailedWithReason(
                key == LDFreeWiFiNetParse::SignKeyOutcome::NoAnswer ? 0 : kSignKeyRefused);
        return;
    }
    connectionReceiveDataFoWifiPwd(send(LDFreeWiFiNetParse::generateRequestByWifiKeys(list)));
}

void LDFreeWifiNetManager::beginRequestServerNearByData()
{
    // Without a request to send (no usable position) this is an answerless failure.
    auto request = LDFreeWiFiNetParse::generateNearByRequest();
    connectionReceiveDataForMapNearBy(request ? send(*request) : std::nullopt);
}

void LDFreeWifiNetManager::removeOldExpiredSignKey()
{
    auto& defaults = platform::NSUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(LDFreeWiFiNetParse::kSignKeyDefaultsKey);
    defaults.synchronize();
}

bool LDFreeWifiNetManager::doActionToGenerateSignKey() { return LDFreeWiFiNetParse::generateSignKey(); }

void LDFreeWifiNetManager::connectionReceiveDataFoWifiPwd(const std::optional<Bytes>& data)
{
    auto answer = readAnswer(data, LDFreeWiFiNetParse::kMethodPassword);
    // The target is locked only after the answer is read, so an answer that arrives after the
    // target is gone is dropped.
    auto target = actionTarget().lock();
    if (!target)
        return;
    switch (answer.kind) {
    case Answer::Expired:
        target->onReqeustServerPasswordDataFailedForExpired();
        break;
    case Answer::Succeeded:
        target->onReqeustServerPasswordDataSucceed(answer.clearText);
        break;
    // For passwords an undecryptable list is a server error; the nearby flow reports the same kind
    // as empty.
    case Answer::Undecryptable:
        target->onRequestServerError();
        break;
    case Answer::Failed:
        // The reason is the service's errno, or 0 when the body could not be read.
        target->onReqeustServerPasswordDataFailedWithReason(answer.code);
        break;
    }
}

void LDFreeWifiNetManager::connectionReceiveDataForMapNearBy(const std::optional<Bytes>& data)
{
    auto answer = readAnswer(data, LDFreeWiFiNetParse::kMethodNearbyList);
    auto target = actionTarget().lock();
    if (!target)
        return;
    switch (answer.kind) {
    case Answer::Expired:
        target->onReqeustServerNearByMapDataFailedForExpired();
        break;
    case Answer::Succeeded:
        target->onReqeustServerNearByMapDataSucceed(answer.clearText);
        break;
    case Answer::Undecryptable:
        target->onRequestServerNearByEmpty();
        break;
    case Answer::Failed:
        target->onReqeustServerNearByMapDataFailedWithReason(answer.code);
        break;
    }
}
