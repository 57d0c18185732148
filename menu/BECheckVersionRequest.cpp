#include "menu/BECheckVersionRequest.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/PerEnvironment.h"
#include "platform/uikit/UIApplication.h"

using namespace platform;

std::shared_ptr<BECheckVersionRequest> BECheckVersionRequest::instance()
{
    return PerEnvironment<BECheckVersionRequest>::get(
        [] { return std::shared_ptr<BECheckVersionRequest>(new BECheckVersionRequest()); });
}

void BECheckVersionRequest::configWithStartBlock(StartBlock start, FinishBlock finish, ErrorBlock error)
{
    std::lock_guard lock(m_mutex);
    m_startBlock = std::move(start);
    m_finishBlock = std::move(finish);
    m_errorBlock = std::move(error);
}

void BECheckVersionRequest::checkUpdate()
{
    if (auto start = startBlock())
        start();
    updateVersinRequest();
}

namespace {
void setNetworkActivity(const std::shared_ptr<MainLoop>& loop, bool on)
{
    // The indicator is application state, kept on the main thread.
    if (loop)
        loop->post([on] { UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(on); });
}
} // namespace

void BECheckVersionRequest::updateVersinRequest()
{
    auto& e = env();
    HttpRequest request;
    request.url = "http://" + e.config.webHost + "/app/ldwifi_version.ini";
    request.timeoutSeconds = kTimeoutSeconds;
    auto http = e.http;
    setNetworkActivity(e.mainLoop, true);
    HttpResponse response = http ? http->send(request) : HttpResponse{0, {}, {}, std::string("no transport")};
    setNetworkActivity(e.mainLoop, false);
    if (response.status == 200 && !response.error) {
        if (auto finish = finishBlock())
            finish(response.body);
    } else if (auto error = errorBlock()) {
        error(response.error);
    }
}

BECheckVersionRequest::StartBlock BECheckVersionRequest::startBlock() const
{
    std::lock_guard lock(m_mutex);
    return m_startBlock;
}
void BECheckVersionRequest::setStartBlock(StartBlock b)
{
    std::lock_guard lock(m_mutex);
    m_startBlock = std::move(b);
}
BECheckVersionRequest::FinishBlock BECheckVersionRequest::finishBlock() const
{
    std::lock_guard lock(m_mutex);
    return m_finishBlock;
}
void BECheckVersionRequest::setFinishBlock(FinishBlock b)
{
    std::lock_guard lock(m_mutex);
    m_finishBlock = std::move(b);
}
BECheckVersionRequest::ErrorBlock BECheckVersionRequest::errorBlock() const
{
    std::lock_guard lock(m_mutex);
    return m_errorBlock;
}
void BECheckVersionRequest::setErrorBlock(ErrorBlock b)
{
    std::lock_guard lock(m_mutex);
    m_errorBlock = std::move(b);
}
