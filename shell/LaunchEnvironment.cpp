#include "shell/LaunchEnvironment.h"

#include "platform/positioning/FixedPositionSource.h"
#include "platform/positioning/ReplayPositionSource.h"
#include "platform/wifi/NetworkManagerWiFiBackend.h"
#include "platform/wifi/SimulatedWiFiBackend.h"

#include <iostream>

namespace shell {

using namespace platform;

namespace {

void applyProfile(const ShellOptions& o, DeviceProfile& profile)
{
    if (o.width)
        profile.width = *o.width;
    if (o.height)
        profile.height = *o.height;
    if (o.scale)
        profile.scale = *o.scale;
    if (o.systemVersion)
        profile.systemVersion = *o.systemVersion;
    if (o.model)
        profile.model = *o.model;
    if (o.jailbroken)
        profile.jailbroken = *o.jailbroken;
    if (o.keyboardHeight)
        profile.keyboardHeight = *o.keyboardHeight;
}

// The radio --radio asks for. auto takes NetworkManager when it is on the system bus
// and says so, with the reason, on standard error.
std::shared_ptr<WiFiBackend> chooseRadio(const ShellOptions& o, const Environment& e, std::string& error)
{
    bool networkManager = o.radio == "networkmanager";
    if (o.radio == "auto") {
        std::string why;
        networkManager = NetworkManagerWiFiBackend::onSystemBus(why);
        std::cerr << "lingdu-wifi: WiFi radio: " << (networkManager ? "NetworkManager" : "simulated") << " (" << why
                  << ")\n";
    }
    if (networkManager) {
        auto radio = NetworkManagerWiFiBackend::make(e.mainLoop);
        // Bounded, before the application starts: its first questions find the devices.
        radio->waitUntilReady(2.0);
        return radio;
    }
    auto scenario = o.scenario.value_or(e.resourceDir / "scenarios" / "demo.json");
    std::string why;
    auto radio = SimulatedWiFiBackend::fromFile(scenario, &why);
    if (!radio)
        error = "cannot use the scenario " + scenario.string() + ": " + why;
    return radio;
}

} // namespace

std::shared_ptr<Environment> assembleEnvironment(const ShellOptions& o, std::string& error)
{
    auto e = makeDefaultEnvironment(o.dataDir.value_or(defaultDataDir()), o.resourceDir.value_or(defaultResourceDir()));
    e->config = o.config;
    applyProfile(o, e->profile);

    if (o.fixes) {
        auto source = ReplayPositionSource::fromFile(*o.fixes, o.location);
        if (!source) {
            error = "cannot read fixes from " + o.fixes->string();
            return nullptr;
        }
        e->positionSource = source;
    } else {
        e->positionSource = std::make_shared<FixedPositionSource>(o.position, o.location);
    }

    e->wifi = chooseRadio(o, *e, error);
    if (!e->wifi)
        return nullptr;

    // A jailbroken device has the package manager's application where the check looks.
    if (e->profile.jailbroken) {
        auto exists = e->fileExists;
        e->fileExists = [exists](const std::string& path) {
            return path == "/Applications/Cydia.app" || (exists && exists(path));
        };
    }
    return e;
}

} // namespace shell
