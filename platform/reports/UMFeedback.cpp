#include "platform/reports/UMFeedback.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/PerEnvironment.h"

namespace reports {

UMFeedback& UMFeedback::sharedInstance() { return *platform::PerEnvironment<UMFeedback>::get(); }

void UMFeedback::setAppkey(const std::string& appkey)
{
    auto& self = sharedInstance();
    std::lock_guard lock(self.m_mutex);
    self.m_appkey = appkey;
}

std::optional<std::string> UMFeedback::appkey()
{
    auto& self = sharedInstance();
    std::lock_guard lock(self.m_mutex);
    return self.m_appkey;
}

void UMFeedback::setDelegate(std::weak_ptr<UMFeedbackDataDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

void UMFeedback::post(const nlohmann::json& message)
{
    platform::HttpRequest request;
    request.method = "POST";
    request.url = "http://" + platform::env().config.webHost + "/app/feedback";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = toBytes(message.dump());
    request.timeoutSeconds = 30;
    platform::detachNewThread([this, request] {
        auto response = platform::sendSynchronousRequest(request);
        std::optional<std::string> error;
        if (!response.ok())
            error = response.error.value_or("HTTP " + std::to_string(response.status));
        platform::MainLoop::main().post([this, error] {
            std::shared_ptr<UMFeedbackDataDelegate> delegate;
            {
                std::lock_guard lock(m_mutex);
                delegate = m_delegate.lock();
            }
            if (delegate)
                delegate->postFinishedWithError(error);
        });
    });
}

} // namespace reports
