#pragma once
// The static pages of the web host.
#include <string>

namespace server::WebPages {

// The download page of the jailbreak edition.
const std::string& jailbreakEditionPage();

} // namespace server::WebPages
