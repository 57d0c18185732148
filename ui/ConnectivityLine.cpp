/*
 * Maps a connectivity state to the header's second line: the portal or limited text, and nothing
 * for any other state. Only a portal offers the login button.
 */
#include "ui/ConnectivityLine.h"

namespace ConnectivityLine {

std::optional<std::string> text(platform::Connectivity connectivity)
{
    switch (connectivity) {
    case platform::Connectivity::Portal:
        return kPortal;
    case platform::Connectivity::Limited:
        return kLimited;
    default:
        return std::nullopt;
    }
}

bool offersLogin(platform::Connectivity connectivity) { return connectivity == platform::Connectivity::Portal; }

} // namespace ConnectivityLine
