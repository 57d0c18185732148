/*
 * Seventeen significant digits are enough for any double to parse back exactly.
 */
#include "server/RoundTripNumber.h"

#include <cstdio>

namespace server {

std::string roundTripNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace server
