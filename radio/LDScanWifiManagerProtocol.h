#pragma once
// Receives the outcome of a radio scan, on the main thread.
class LDScanWifiManagerProtocol {
public:
    virtual ~LDScanWifiManagerProtocol() = default;
    virtual void onSerarchNearbyWifiSucceed() = 0;
    virtual void onSerarchNearbyWifiFailed() = 0;
};
