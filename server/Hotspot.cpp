/*
 * Normalises a MAC address by handing it to the radio layer's BSSID formatter.
 */
#include "server/Hotspot.h"

#include "radio/BSSIDFormat.h"

namespace server {

std::string Hotspot::normaliseMac(const std::string& mac) { return BSSIDFormat::canonical(mac); }

} // namespace server
