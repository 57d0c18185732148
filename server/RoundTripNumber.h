#pragma once
// A double as text that reads back as the same double (PostgreSQL parameters, metrics).
#include <string>

namespace server {

std::string roundTripNumber(double value);

} // namespace server
