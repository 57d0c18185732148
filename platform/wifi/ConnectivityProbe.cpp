#include "platform/wifi/ConnectivityProbe.h"

namespace platform::ConnectivityProbe {

Connectivity classify(const HttpResponse& response)
{
    if (response.error || response.status == 0)
        return Connectivity::Limited;
    return response.status == 204 ? Connectivity::Full : Connectivity::Portal;
}

Connectivity probe(HttpTransport& transport, const std::string& url, double timeout)
{
    HttpRequest request;
    request.url = url;
    request.timeoutSeconds = timeout;
    // A cached answer on the way would hide the portal.
    request.headers = {{"Cache-Control", "no-cache"}};
    return classify(transport.send(request));
}

} // namespace platform::ConnectivityProbe
