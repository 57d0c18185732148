/*
 * Implemented by LDFreeWifiManager; LDFreeWifiNetManager ends each request with at most one of
 * these calls, and with none when its target is gone.
 */
#pragma once
// Outcomes of one service request, called on the request's background thread.
#include <cstdint>
#include <string>

class LDFreeWifiNetManagerProtocol {
public:
    virtual ~LDFreeWifiNetManagerProtocol() = default;
    virtual void onReqeustServerPasswordDataSucceed(const std::string& clearText) = 0;
    virtual void onReqeustServerPasswordDataFailedWithReason(std::int32_t reason) = 0;
    virtual void onReqeustServerPasswordDataFailedForExpired() = 0;
    // A password answer with errno 0 whose list could not be read or decrypted.
    virtual void onRequestServerError() = 0;
    virtual void onReqeustServerNearByMapDataSucceed(const std::string& clearText) = 0;
    virtual void onReqeustServerNearByMapDataFailedWithReason(std::int32_t reason) = 0;
    virtual void onReqeustServerNearByMapDataFailedForExpired() = 0;
    virtual void onRequestServerNearByEmpty() = 0;
};
