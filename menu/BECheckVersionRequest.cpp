/*
 * Fetches the version file over HTTP and reports the outcome through three callbacks. The
 * callbacks are kept under one mutex. Every check first copies them out as one Blocks set and then
 * calls only that copy, so no callback runs while the lock is held, and a later configuration
 * cannot change the set a running check uses. The network activity indicator is switched on and
 * off around the blocking send by posting to the main loop.
 */
#include "menu/BECheckVersionRequest.h"

#include "menu/VersionFile.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/PerEnvironment.h"
#include "platform/uikit/UIApplication.h"

using namespace platform;

std::shared_ptr<BECheckVersionRequest> BECheckVersionRequest::instance()
{
    // The constructor is private, so the factory builds the object with new rather than
    // make_shared.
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

BECheckVersionRequest::Blocks BECheckVersionRequest::blocks() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, and callers run the callbacks after the lock is released, so a callback may
    // reconfigure the object without deadlocking.
    return {m_startBlock, m_finishBlock, m_errorBlock};
}

// One snapshot feeds both the start callback and the request, so all three callbacks come from the
// same configuration.
void BECheckVersionRequest::checkUpdate() { checkUpdate(blocks()); }

void BECheckVersionRequest::checkUpdate(const Blocks& blocks)
{
    if (blocks.start)
        blocks.start();
    updateVersinRequest(blocks);
}

namespace {
void setNetworkActivity(const std::shared_ptr<MainLoop>& loop, bool on)
{
    // The indicator is application state, kept on the main thread.
    if (loop)
        loop->post([on] { UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(on); });
}
} // namespace

void BECheckVersionRequest::updateVersinRequest() { updateVersinRequest(blocks()); }

void BECheckVersionRequest::updateVersinRequest(const Blocks& blocks)
{
    auto& e = env();
    HttpRequest request;
    request.url = "http://" + e.config.webHost + "/app/ldwifi_version.ini";
    request.timeoutSeconds = kTimeoutSeconds;
    request.maxResponseBytes = VersionFile::kMaxBodyBytes;
    auto http = e.http;
    setNetworkActivity(e.mainLoop, true);
    // Without a transport the response is a status 0 failure that carries an error text, so the
    // error callback still runs.
    HttpResponse response = http ? http->send(request) : HttpResponse{0, {}, {}, std::string("no transport")};
    setNetworkActivity(e.mainLoop, false);
    // Whatever the transport allowed, a larger body is no version file.
    if (response.status == 200 && !response.error && response.body.size() > VersionFile::kMaxBodyBytes)
        response.error = "the version file is too large";
    // A non-200 status with no transport error reaches the error callback with an empty optional.
    // An empty callback slot means nothing is called.
    if (response.status == 200 && !response.error) {
        if (blocks.finish)
            blocks.finish(response.body);
    } else if (blocks.error) {
        blocks.error(response.error);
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
