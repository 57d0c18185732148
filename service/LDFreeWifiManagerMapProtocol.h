#pragma once
// Outcomes of the nearby-hotspot flow, on the main thread.
#include <memory>
#include <vector>

class LDWiFiRecord;

class LDFreeWifiManagerMapProtocol {
public:
    virtual ~LDFreeWifiManagerMapProtocol() = default;
    // The hotspots in answer order, distances not yet set; may be empty.
    virtual void requestServerMapDataSucceed(const std::vector<std::shared_ptr<LDWiFiRecord>>& records) = 0;
    virtual void requestServerMapDataEmpty() = 0;
    virtual void requestServerMapDataFailed() = 0;
    virtual void requestServerMapDataFailedForNoNetwork() = 0;
    // The service could not be reached, and these hotspots kept on the device lie around
    // the search position (distances not yet set). A target that does not show them
    // treats this as no network.
    virtual void requestServerMapDataOffline(const std::vector<std::shared_ptr<LDWiFiRecord>>&)
    {
        requestServerMapDataFailedForNoNetwork();
    }
};
