#pragma once
// NetworkManager's objects as the radio's values, and the profile a join adds: the
// libnm side of the field conversions that AccessPointFields does on plain values.
#include "platform/wifi/WiFiBackend.h"

#include <NetworkManager.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::NetworkManagerRecords {

std::vector<std::uint8_t> bytesOf(GBytes* bytes);
AccessPoint describe(NMAccessPoint* ap);
// The SSID bytes of a WiFi client profile; nothing for any other profile.
std::optional<std::vector<std::uint8_t>> profileSsid(NMConnection* c);
// The D-Bus path of a libnm object; empty for none.
std::string pathOf(gpointer object);
// One secret out of a GetSecrets answer, a{sa{sv}}.
std::optional<std::string> secretIn(GVariant* secrets, const char* setting, const char* key);
// A new profile for the access point: its SSID bytes, and the password as a WPA
// pre-shared key (or WEP key) when it needs one. The caller owns it.
NMConnection* newProfile(NMAccessPoint* ap, const std::optional<std::string>& password);

} // namespace platform::NetworkManagerRecords
