#pragma once
// The application's own command-line options, on top of the shell's: where the device
// is, whether it may know it, and which simulated radio it has.
//   --position LAT,LNG        a fixed position (default: the demo position)
//   --fixes FILE              replay a file of timed fixes instead
//   --location STATE          authorized | denied | restricted | undetermined (default undetermined:
//                             the first request is answered "authorized")
//   --scenario FILE           the simulated radio's scenario (default: resources/scenarios/demo.json)
#include "platform/foundation/Environment.h"

#include <optional>
#include <string>
#include <vector>

namespace AppLaunchOptions {

std::string usage();
// Installs the position source, authorisation state and WiFi backend the options ask
// for; an error text when an option cannot be used.
std::optional<std::string> configure(platform::Environment& e, const std::vector<std::string>& args);

} // namespace AppLaunchOptions
