#pragma once
// Runs one service request at a time on the calling background thread: builds it,
// sends it synchronously, reads the answer envelope, decrypts the list and reports the
// outcome to its target on that same thread.
#include "platform/foundation/Bytes.h"
#include "platform/foundation/GuardedWeak.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LDFreeWifiNetManagerProtocol;
class LDWifiNetwork;

class LDFreeWifiNetManager {
public:
    static std::shared_ptr<LDFreeWifiNetManager> sharedInstance();

    std::weak_ptr<LDFreeWifiNetManagerProtocol> actionTarget() const;
    void setActionTarget(std::weak_ptr<LDFreeWifiNetManagerProtocol> target);

    // The "Wifi.password" request for `list`; a missing sign key is fetched first.
    void beginRequestDataByWifiList(const std::vector<std::shared_ptr<LDWifiNetwork>>& list);
    // The "Wifi.getNearbyList" request.
    void beginRequestServerNearByData();
    // Drops the stored sign key and writes the defaults at once.
    void removeOldExpiredSignKey();
    bool doActionToGenerateSignKey();
    // Interpret an answer body (nothing when the transfer failed).
    void connectionReceiveDataFoWifiPwd(const std::optional<Bytes>& data);
    void connectionReceiveDataForMapNearBy(const std::optional<Bytes>& data);

    static constexpr int kExpiredErrno = 1002;
    // The reason of a password request whose sign key the service refused to give:
    // unlike 0 (no answer at all), the service was reached.
    static constexpr int kSignKeyRefused = -1;

private:
    platform::GuardedWeak<LDFreeWifiNetManagerProtocol> m_actionTarget;
};
