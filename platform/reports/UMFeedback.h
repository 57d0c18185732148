#pragma once
// The feedback component: accepts the application key at launch and, for the
// feedback screen, posts messages and reports each post's outcome to its delegate on
// the main thread.
#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace reports {

class UMFeedbackDataDelegate {
public:
    virtual ~UMFeedbackDataDelegate() = default;
    // `error` is nothing on success.
    virtual void postFinishedWithError(const std::optional<std::string>& error) = 0;
};

class UMFeedback {
public:
    static UMFeedback& sharedInstance();
    static void setAppkey(const std::string& appkey);
    static std::optional<std::string> appkey();

    static constexpr double kTimeoutSeconds = 20;

    void setDelegate(std::weak_ptr<UMFeedbackDataDelegate> delegate);
    // Forgets a delegate that has gone, leaving a newer one in place.
    void clearExpiredDelegate();
    // Sends the message as JSON to the web host's feedback endpoint on a thread of its
    // own; the delegate of that moment hears postFinishedWithError once, on the main
    // thread: nothing on a success status, an error for no answer, a time-out or any
    // other status.
    void post(const nlohmann::json& message);

private:
    std::mutex m_mutex;
    std::weak_ptr<UMFeedbackDataDelegate> m_delegate;
    std::optional<std::string> m_appkey;
};

} // namespace reports
