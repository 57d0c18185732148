#pragma once
// The "errno" values the service answers, besides 0 (success) and 1002 (sign key
// missing, expired or not matching), which the clients know.
namespace server::ServiceError {

constexpr int kExpiredKey = 1002;
constexpr int kBadParameters = 1001; // query missing a parameter or malformed
constexpr int kUnknownMethod = 1003;
constexpr int kBadBody = 1004; // not multipart, or no single "params" field
constexpr int kUndecryptable = 1005; // "params" does not decrypt under the method's key
constexpr int kBadPayload = 1006; // decrypted "params" is not the expected JSON
constexpr int kBadConfigSignature = 1007;
constexpr int kBodyTooLarge = 1008;
constexpr int kNotFound = 1009;
constexpr int kFeedbackTooOften = 1010; // this address sent its share of feedback for now
constexpr int kFeedbackFull = 1011; // the feedback store holds all it may
constexpr int kAreaTooOften = 1012; // this device fetched its share of area pages for now
// "Wifi.share" and "Wifi.report": a BSSID that names no access point, an SSID not 1 to
// 32 bytes, a password whose length does not fit its kind (WPA 8 to 63 bytes; WEP 5 or
// 13 characters, or 10 or 26 hex digits), a position off the globe, or an unknown
// "security" or "result" (HTTP 400).
constexpr int kShareInvalid = 1013;
// More than 20 shares from one device, or 5 of one BSSID from all devices, within a
// day (HTTP 429).
constexpr int kShareTooMany = 1014;
constexpr int kDeviceBanned = 1015; // by the operator (HTTP 403)
constexpr int kInternal = 1500; // also when the store cannot be used (HTTP 503 then)

} // namespace server::ServiceError
