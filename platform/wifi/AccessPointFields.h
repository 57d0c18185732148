#pragma once
// How a radio's raw access-point fields become the model's: SSID bytes to text,
// security flags to a kind, frequency to a channel, a 0–100 quality to strength and
// RSSI. Pure functions, kept apart from any D-Bus client so they are tested alone.
#include "platform/wifi/WiFiBackend.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::AccessPointFields {

// UTF-8 when the bytes are valid UTF-8, else GB18030 when they are valid GB18030
// (routers in China broadcast GBK names), else the valid UTF-8 runs kept and every
// other byte written as \xNN. Control characters are escaped the same way, so a name
// can never hide or break a line. Nothing is dropped and nothing is guessed as Latin-1.
std::string ssidText(const std::vector<std::uint8_t>& bytes);
// An SSID that is empty or all zero bytes: the network hides its name.
bool ssidHidden(const std::vector<std::uint8_t>& bytes);

// The 802.11 privacy bit (ap flags) and the WPA and RSN key-management flags, with
// NetworkManager's bit values.
struct SecurityFlags {
    std::uint32_t flags = 0;
    std::uint32_t wpa = 0;
    std::uint32_t rsn = 0;
};
WiFiSecurity security(const SecurityFlags& f);

// 0 when the frequency (MHz) is on no 802.11 channel.
int channelForFrequency(std::uint32_t mhz);
// Signal quality 0–100 as the model's 0..1 strength and an RSSI in dBm.
double strengthFromQuality(int quality);
double rssiFromQuality(int quality);

} // namespace platform::AccessPointFields
