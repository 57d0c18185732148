#pragma once
// Receives the outcome of a join: true for joined, false for not joined.
class LDScanWifiManagerAssociateProtocol {
public:
    virtual ~LDScanWifiManagerAssociateProtocol() = default;
    virtual void onReciveAssociateNetworkResult(bool joined) = 0;
};
