#pragma once
// The application's own connectivity check, for networks whose system does not check:
// a plain GET of the check address, which answers 204 with no body when the internet
// is reached. A captive portal answers instead (a redirect to its login page, or the
// page itself); a network that reaches nothing gives no answer at all.
#include "platform/foundation/Connectivity.h"
#include "platform/foundation/Http.h"

#include <string>

namespace platform::ConnectivityProbe {

constexpr double kTimeout = 5.0;

// 204: full; any other answer: portal; no answer: limited.
Connectivity classify(const HttpResponse& response);

// Blocks the calling thread for one exchange through `transport`, at most `timeout` seconds.
Connectivity probe(HttpTransport& transport, const std::string& url, double timeout = kTimeout);

} // namespace platform::ConnectivityProbe
