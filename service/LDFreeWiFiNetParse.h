#pragma once
// Builds every request to the free-WiFi service byte for byte: the common device
// parameters, the nonce, the signed query string, the headers, the encrypted
// multipart bodies and the per-method cipher keys; and fetches and keeps the sign key.
// Class operations only; safe to call from any thread.
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Http.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LDWifiNetwork;

class LDFreeWiFiNetParse {
public:
    using Params = std::map<std::string, std::string>; // sorted by key, as the signature needs
    using Headers = std::map<std::string, std::string>;

    // Never destroyed: request threads may still read them while exit runs.
    static inline const std::string& kBoundary = *new std::string("---------------------------1qaz21787296");
    static inline const std::string& kSignKeyDefaultsKey = *new std::string("LDfw_usedkey");
    static inline const std::string& kMethodGetConfig = *new std::string("User.getConfig");
    static inline const std::string& kMethodPassword = *new std::string("Wifi.password");
    static inline const std::string& kMethodNearbyList = *new std::string("Wifi.getNearbyList");
    static inline const std::string& kMethodArea = *new std::string("Wifi.getArea");
    static inline const std::string& kMethodShare = *new std::string("Wifi.share");
    static inline const std::string& kMethodReport = *new std::string("Wifi.report");

    // A box of latitudes and longitudes; west > east when it crosses the 180th meridian.
    struct AreaBox {
        double south = 0, west = 0, north = 0, east = 0;
    };
    // A hotspot a user shares, with where the device is.
    struct Share {
        std::string mac; // normalised BSSID
        std::string ssid;
        std::string pwd;
        std::string security; // "wpa" or "wep"
        double lat = 0, lng = 0;
    };
    // What getting a sign key came to: one is stored; no answer came (no network, or
    // something other than the service answered); the service answered without one.
    enum class SignKeyOutcome { Stored, NoAnswer, Refused };

    // The common parameters with a fresh nonce, then `methodParams` on top.
    static Params genWiFiGetParams(const Params& methodParams);
    static std::string getNance(const std::string& time, const std::string& deviceid, const std::string& randomTick);
    // key=value pairs by sorted key (values percent-encoded), then "&sign=" and the signature.
    static std::string genSignedStringForWiFiGetParams(const Params& params,
                                                       const std::optional<std::string>& SecretKey);
    static std::optional<std::string> generateSignString(const std::optional<std::string>& query);
    static std::string generateDesKey(const std::string& method);
    // True when a sign key is stored afterwards; fetches one when none is. Blocks.
    static bool generateSignKey();
    static SignKeyOutcome obtainSignKey();

    static Bytes prepareNearWifiList(const std::vector<std::shared_ptr<LDWifiNetwork>>& list);
    // Nothing when the search position or radius is not a finite number.
    static std::optional<Bytes> prepareRequestNearWifi();
    static platform::HttpRequest generateRequestByWifiKeys(const std::vector<std::shared_ptr<LDWifiNetwork>>& list);
    static std::optional<platform::HttpRequest> generateNearByRequest();
    // One page of the hotspots inside `box`; `pageToken` is empty for the first page.
    // Nothing when the box is not made of finite numbers.
    static std::optional<platform::HttpRequest> generateAreaRequest(const AreaBox& box, const std::string& pageToken);
    // "Wifi.share"; nothing when the position is not made of finite numbers.
    static std::optional<platform::HttpRequest> generateShareRequest(const Share& share);
    // "Wifi.report": how a join with the service's password for `mac` went ("joined",
    // "wrong_password" or "failed").
    static platform::HttpRequest generateReportRequest(const std::string& mac, const std::string& result);
    static platform::HttpRequest genHttpRequestbyUrl(const std::string& url, const std::string& Method,
                                                     const Headers& Headers, const std::optional<Params>& GetParams,
                                                     double Timeout, const std::optional<Bytes>& Data,
                                                     const std::optional<std::string>& SecretKey);
    static Headers genNimboHeaders(const Headers& extra, bool NeedBoundary);
    static std::string genCookieByParams();

    // MD5 of the device identifier, computed once per identifier.
    static std::string deviceDigest();
    // The stored sign key; nothing when missing or empty.
    static std::optional<std::string> storedSignKey();

private:
    static platform::HttpRequest postRequest(const std::string& method, const Params& ownParams, Bytes body);
    static Bytes paramsBody(const std::string& json, const std::string& method);
};
