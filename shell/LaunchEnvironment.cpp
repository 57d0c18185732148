/*
 * Builds the environment from the options. It starts with the default services and dirs, then
 * overlays the profile fields that were given. Next it picks the position source through
 * chooseLocationSource and the WiFi radio through chooseRadio. It can also register radio library
 * settings and, for a jailbroken profile, wrap the file check. Any step that cannot open a named
 * file sets error and returns null.
 */
#include "shell/LaunchEnvironment.h"

#include "platform/positioning/FixedPositionSource.h"
#include "platform/positioning/GeoCluePositionSource.h"
#include "platform/positioning/ReplayPositionSource.h"
#include "platform/wifi/Apple80211.h"
#include "platform/wifi/NetworkManagerWiFiBackend.h"
#include "platform/wifi/SimulatedWiFiBackend.h"

#include <iostream>

namespace shell {

using namespace platform;

namespace {

// Each field is overwritten only when its option was given. Otherwise the default profile's value
// stays.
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
    // Any value other than "auto" or "networkmanager" falls through to the simulated radio.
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
    // Without --scenario, it reads scenarios/demo.json under the resource directory.
    auto scenario = o.scenario.value_or(e.resourceDir / "scenarios" / "demo.json");
    std::string why;
    auto radio = SimulatedWiFiBackend::fromFile(scenario, &why);
    // Only this path writes error. The NetworkManager branch returns its radio without touching
    // it.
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

    const auto choice = chooseLocationSource(o, [] { return GeoCluePositionSource::isOnSystemBus(); });
    // The choice and its reason are printed only when it was made automatically.
    if (o.locationSource == "auto")
        std::cerr << "lingdu-wifi: location source: " << choice.kind << " (" << choice.why << ")" << std::endl;
    if (choice.kind == "geoclue") {
        e->positionSource = std::make_shared<GeoCluePositionSource>(GeoCluePositionSource::Settings{}, o.location);
    } else if (choice.kind == "replay") {
        // An explicit replay source still needs --fixes. In auto mode, replay is chosen only when
        // --fixes is present.
        if (!o.fixes) {
            error = "--location-source replay needs --fixes FILE";
            return nullptr;
        }
        auto source = ReplayPositionSource::fromFile(*o.fixes, o.location);
        if (!source) {
            error = "cannot read fixes from " + o.fixes->string();
            return nullptr;
        }
        e->positionSource = source;
    } else {
        e->positionSource = std::make_shared<FixedPositionSource>(
            o.position.value_or(CLLocation(kDemoLatitude, kDemoLongitude)), o.location);
    }

    e->wifi = chooseRadio(o, *e, error);
    if (!e->wifi)
        return nullptr;
    if (o.radioLibrary) {
        auto settings = std::make_shared<Apple80211Settings>();
        settings->libraryPath = o.radioLibrary->string();
        e->instances.obtain<Apple80211Settings>([&] { return settings; });
    }

    // A jailbroken device has the package manager's application where the check looks.
    if (e->profile.jailbroken) {
        auto exists = e->fileExists;
        // The earlier check is captured by value, so every path other than the one added still
        // gets its answer. With no earlier check, every other path reports absent.
        e->fileExists = [exists](const std::string& path) {
            return path == "/Applications/Cydia.app" || (exists && exists(path));
        };
    }
    return e;
}

// Explicit --fixes beats --position, and both beat probing the bus. geoclueOnBus is called only
// when neither was given, so tests can pass a stub.
LocationSourceChoice chooseLocationSource(const ShellOptions& o, const std::function<bool()>& geoclueOnBus)
{
    // An explicit source is returned as written, with no check that it names a known kind.
    if (o.locationSource != "auto")
        return {o.locationSource, "--location-source " + o.locationSource};
    if (o.fixes)
        return {"replay", "--fixes given"};
    if (o.position)
        return {"fixed", "--position given"};
    if (geoclueOnBus())
        return {"geoclue", "org.freedesktop.GeoClue2 is on the system bus"};
    return {"fixed", "org.freedesktop.GeoClue2 is not on the system bus; the demo position"};
}

} // namespace shell
