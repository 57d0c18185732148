#pragma once
// The usage-analytics component. It accepts the start-up calls and keeps what it was
// given (once per environment); nothing is recorded or sent anywhere.
#include <mutex>
#include <optional>
#include <string>

namespace reports {

class MobClick {
public:
    struct State {
        std::optional<std::string> appKey;
        int reportPolicy = 0;
        std::optional<std::string> channelId;
        std::optional<std::string> appVersion;
        bool encryptEnabled = false;
        bool started = false;
    };

    static void startWithAppkey(const std::string& appkey, int reportPolicy, const std::string& channelId);
    static void setAppVersion(const std::string& appVersion);
    static void setEncryptEnabled(bool value);

    static State state();
};

} // namespace reports
