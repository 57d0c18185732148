/*
 * Holds one feedback object per environment, with its application key and a weak delegate, and
 * sends feedback messages over HTTP. post builds the request on the calling thread and sends it on
 * a detached thread. It then posts the outcome back to that environment's main loop, where the
 * delegate current at that moment is looked up and told.
 */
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

void UMFeedback::clearExpiredDelegate()
{
    std::lock_guard lock(m_mutex);
    if (m_delegate.expired())
        m_delegate.reset();
}

void UMFeedback::post(const nlohmann::json& message)
{
    auto& e = platform::env();
    platform::HttpRequest request;
    request.method = "POST";
    request.url = "http://" + e.config.webHost + "/app/feedback";
    request.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    // Invalid UTF-8 in the text is replaced rather than thrown on.
    request.body = toBytes(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    request.timeoutSeconds = kTimeoutSeconds;
    // The environment of the post, not whichever is current when the answer comes.
    auto http = e.http;
    auto loop = e.mainLoop;
    platform::detachNewThread([this, request, http, loop] {
        platform::HttpResponse response =
            http ? http->send(request) : platform::HttpResponse{0, {}, {}, std::string("no transport")};
        std::optional<std::string> error;
        // The checks run in order: a time-out wins over a transport error, which wins over the
        // status. A 404 becomes "HTTP 404", and status 0 becomes "no answer".
        if (response.timedOut)
            error = "timed out";
        else if (response.error)
            error = response.error;
        else if (response.status != 200)
            error = response.status == 0 ? std::string("no answer") : "HTTP " + std::to_string(response.status);
        loop->post([this, error] {
            std::shared_ptr<UMFeedbackDataDelegate> delegate;
            {
                std::lock_guard lock(m_mutex);
                delegate = m_delegate.lock();
            }
            // The mutex is released before the call, so the delegate may call setDelegate or
            // clearExpiredDelegate from inside it.
            if (delegate)
                delegate->postFinishedWithError(error);
        });
    });
}

} // namespace reports
