#pragma once
// When a network may be offered for sharing, and what the user is told: a
// password-protected personal network that the service does not have and whose password
// the system already holds. The question is asked at most once per network (by BSSID),
// remembered in the user defaults across launches.
#include "service/LDFreeWiFiNetParse.h"

#include <cstddef>
#include <optional>
#include <string>

class LDWifiNetwork;

class ShareOffer {
public:
    static constexpr const char* kAskedKey = "LDfw_shareAsked";
    // The networks remembered as asked; the oldest are forgotten past this.
    static constexpr std::size_t kAskedLimit = 200;

    static constexpr const char* kTitle = "分享WiFi";
    static constexpr const char* kNo = "不了";
    static constexpr const char* kYes = "分享";
    static constexpr const char* kShared = "分享成功，谢谢！";
    static constexpr const char* kFailed = "分享失败，请稍后再试";
    static constexpr const char* kOpenNetwork = "当前WiFi无需密码";
    static constexpr const char* kAlreadyShared = "当前WiFi已被共享";
    static constexpr const char* kNoPassword = "未找到此WiFi的密码";
    static constexpr const char* kNotJoined = "当前未连接WiFi";

    static std::string question(const std::string& ssid);
    // What `network` would be shared as (position left at 0, 0); nothing when it is
    // open, shared by the service, an enterprise network, or without a password.
    static std::optional<LDFreeWiFiNetParse::Share> shareable(const LDWifiNetwork& network);
    // For the network the device is on (nothing: none): why it cannot be shared before
    // the service is asked, or nothing when it may be.
    static std::optional<std::string> refusal(const LDWifiNetwork* current);
    // "wep" for WEP, "wpa" for every other personal kind.
    static std::string security(const LDWifiNetwork& network);

    static bool wasAsked(const std::string& bssid);
    static void rememberAsked(const std::string& bssid);
};
