#pragma once
// Whether the last answer to a service request came from someone other than the
// service: a captive portal that redirects every request, or answers it with its login
// page, instead of the service's JSON. A failed search asks, to say why it failed.
#include "platform/foundation/Http.h"

namespace platform::ForeignAnswers {

// Not the service's: a redirect, or an answer whose body is not JSON. No answer at
// all (a transport failure) is not foreign: nobody answered.
bool isForeign(const HttpResponse& response);

// Notes the answer to a request for the service (other requests are not noted).
void note(const HttpRequest& request, const HttpResponse& response);
// The last noted answer was foreign; per environment.
bool lastWasForeign();

} // namespace platform::ForeignAnswers
