/*
 * Classifies service answers as foreign or not, and keeps the latest verdict in a per-environment
 * atomic flag that is read back later.
 */
#include "platform/foundation/ForeignAnswers.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/PerEnvironment.h"

#include <nlohmann/json.hpp>

#include <atomic>

namespace platform::ForeignAnswers {

namespace {

struct LastAnswer {
    std::atomic<bool> foreign{false};
};

} // namespace

bool isForeign(const HttpResponse& response)
{
    if (response.error || response.status == 0)
        return false;
    if (response.status >= 300 && response.status < 400)
        return true;
    // Any body that is not complete JSON counts as foreign, an empty body included.
    return !nlohmann::json::accept(response.body.begin(), response.body.end());
}

void note(const HttpRequest& request, const HttpResponse& response)
{
    const std::string& service = env().config.serviceURL;
    // Only URLs that begin with the configured service URL are noted, such as the service URL
    // followed by a query; an empty service URL notes nothing.
    if (service.empty() || request.url.compare(0, service.size(), service) != 0)
        return;
    PerEnvironment<LastAnswer>::get()->foreign = isForeign(response);
}

bool lastWasForeign() { return PerEnvironment<LastAnswer>::get()->foreign; }

} // namespace platform::ForeignAnswers
