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
constexpr int kInternal = 1500; // also when the store cannot be used (HTTP 503 then)

} // namespace server::ServiceError
