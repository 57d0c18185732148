#pragma once
// The device the application believes it runs on: screen size in points, scale,
// system version text, hardware model and the height of its on-screen keyboard.
#include <string>

namespace platform {

struct DeviceProfile {
    double width = 320;
    double height = 568;
    double scale = 2;
    std::string systemVersion = "8.1";
    std::string systemName = "iPhone OS";
    std::string model; // the host's machine name (uname) unless set
    bool jailbroken = false;
    double keyboardHeight = 216; // the on-screen keyboard, in points

    static DeviceProfile defaults(); // fills `model` from uname
};

} // namespace platform
