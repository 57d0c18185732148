#pragma once
// The installation's device identifier and the WiFi MAC address. The first wireless
// interface of the host stands for the phone's WiFi interface.
#include <filesystem>
#include <optional>
#include <string>

class LDWifiSystemInfo {
public:
    // 32 upper-case hex digits, made once and kept in the user defaults.
    static std::string deviceBindID();
    static std::optional<std::string> localMacAddress();
    static std::optional<std::string> getMacAddressForIOS7();

    // Where the interface list is read in this environment (tests point it at a made-up tree).
    static void setInterfaceRoot(std::filesystem::path root);
};
