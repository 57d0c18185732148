#pragma once
// What the screens talk to for the service. Two single-flight flows:
//  - nearby: doActionToRequestServerNearBy → a request thread → LDWiFiRecords to the
//    map target (list screen, map screen);
//  - password: doBeginScanWifiAction → a radio scan → the BSSIDs in range to the
//    service on a request thread → passwords written into the scanned networks →
//    the scan target (scan-and-connect screen).
// Every outcome reaches a target on the main thread while the request thread waits;
// a flow's flag is cleared on the main thread as the first step of its final outcome.
// The notification "ldDoBeginFreeWifiAction" starts a scan.
#include "platform/foundation/GuardedWeak.h"
#include "radio/LDScanWifiManagerProtocol.h"
#include "service/LDFreeWifiManagerMapProtocol.h"
#include "service/LDFreeWifiManagerScanProtocol.h"
#include "service/LDFreeWifiNetManagerProtocol.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LDWifiNetwork;
class LDWiFiRecord;

namespace platform {
class MainLoop;
class NSNotificationCenter;
} // namespace platform

class LDFreeWifiManager : public LDScanWifiManagerProtocol,
                          public LDFreeWifiNetManagerProtocol,
                          public std::enable_shared_from_this<LDFreeWifiManager> {
public:
    using NetworkList = std::vector<std::shared_ptr<LDWifiNetwork>>;

    // Never destroyed: request threads may still read them while exit runs.
    static inline const std::string& beginFreeWifiActionNotification = *new std::string("ldDoBeginFreeWifiAction");
    // Consecutive sign-key renewals one request may make before it ends as a failure.
    static constexpr int kMaxRenewals = 3;

    // A password request is in flight.
    std::atomic<bool> isRequestNearByWifiData{false};
    // A nearby request is in flight.
    std::atomic<bool> isRequestServerNearBy{false};

    // The environment's manager, made on first use.
    static std::shared_ptr<LDFreeWifiManager> sharedInstance();
    LDFreeWifiManager();
    ~LDFreeWifiManager() override;

    std::weak_ptr<LDFreeWifiManagerScanProtocol> scanActionTarget() const;
    void setScanActionTarget(std::weak_ptr<LDFreeWifiManagerScanProtocol> target);
    std::weak_ptr<LDFreeWifiManagerMapProtocol> mapactionTarget() const;
    void setMapactionTarget(std::weak_ptr<LDFreeWifiManagerMapProtocol> target);

    void doActionToRequestServerNearBy();
    // For a search that got no sign key because no answer came (called on a background
    // thread, the map target set): the hotspots kept on the device around the search
    // position reach the target as an offline answer. False, with nothing sent, when
    // there are none or a nearby request is in flight.
    bool answerNearByFromStore();
    void doBeginScanWifiAction();
    void onUserDidSelectNetworkToConnect(const std::shared_ptr<LDWifiNetwork>& network);

    // LDScanWifiManagerProtocol (main thread)
    void onSerarchNearbyWifiSucceed() override;
    void onSerarchNearbyWifiFailed() override;

    // LDFreeWifiNetManagerProtocol (request thread)
    void onReqeustServerPasswordDataSucceed(const std::string& clearText) override;
    void onReqeustServerPasswordDataFailedWithReason(std::int32_t reason) override;
    void onReqeustServerPasswordDataFailedForExpired() override;
    void onRequestServerError() override;
    void onReqeustServerNearByMapDataSucceed(const std::string& clearText) override;
    void onReqeustServerNearByMapDataFailedWithReason(std::int32_t reason) override;
    void onReqeustServerNearByMapDataFailedForExpired() override;
    void onRequestServerNearByEmpty() override;

    // The hotspots of a decrypted nearby list, in list order; anything but an array of
    // objects gives none.
    static std::vector<std::shared_ptr<LDWiFiRecord>> recordsFromNearbyList(const std::string& clearText);

private:
    void start();
    void delayAssociateNewNet(const std::shared_ptr<LDWifiNetwork>& network);
    void requestServerNearByThread();
    void requestServerListThread(const NetworkList& list);
    bool networkReachable() const;
    // Runs `fn` on the main thread and waits for it.
    void onMain(const std::function<void(LDFreeWifiManager&)>& fn);
    // `keep`: the passwords are the service's, to be kept on the device as well.
    void applyPasswords(const std::string& clearText, bool keep);
    // When the service cannot be reached the device's own store answers: the hotspots
    // around the search position, the passwords of the networks in range. These run on
    // the request thread and send the final outcome.
    void finishNearByUnreached(bool noNetwork);
    void finishPasswordUnreached(const NetworkList& list, bool noNetwork);
    // Applies a password answer (the service's, or the store's in its form) and reports
    // the list ready.
    void finishPasswordWith(const std::string& clearText, bool keep);
    static std::vector<std::shared_ptr<LDWiFiRecord>> storedNearBy();
    void finishNearBy(const std::function<void(LDFreeWifiManagerMapProtocol&)>& report);
    void finishPassword(const std::function<void(LDFreeWifiManagerScanProtocol&)>& report);
    // False once the request has renewed its sign key kMaxRenewals times in a row.
    bool renewSignKey();

    std::shared_ptr<platform::MainLoop> m_loop;
    std::shared_ptr<platform::NSNotificationCenter> m_center;
    platform::GuardedWeak<LDFreeWifiManagerScanProtocol> m_scanActionTarget;
    platform::GuardedWeak<LDFreeWifiManagerMapProtocol> m_mapactionTarget;
};
