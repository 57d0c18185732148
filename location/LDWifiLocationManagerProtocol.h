#pragma once
// Outcomes of the location store's own positioning; both optional.
class LDWifiLocationManagerProtocol {
public:
    virtual ~LDWifiLocationManagerProtocol() = default;
    // wflocationManagerGetLocationSucceed:lng:alt:
    virtual void wflocationManagerGetLocationSucceed(double latitude, double lng, double alt) { }
    virtual void wflocationManagerGetLocationFailed() { }
};
