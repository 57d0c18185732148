#pragma once
// Outcomes of the scan and password flow, on the main thread.
class LDFreeWifiManagerScanProtocol {
public:
    virtual ~LDFreeWifiManagerScanProtocol() = default;
    virtual void delegateShowWifiListViewBeforeServer() = 0;
    virtual void delegateShowWifiListViewAfterServer() = 0;
    virtual void delegateShowWifiListRequestServerFailed() = 0;
    virtual void delegateScanWifiFailed() = 0;
    virtual void delegateScanWifiFailedFoNoNetwork() = 0;
};
