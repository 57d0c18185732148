#pragma once
// Turns the options into the whole environment the application runs in, before it
// starts: the default services, then paths, hosts and keys, the device profile, the
// position source, the location permission and the WiFi radio.
#include "platform/foundation/Environment.h"
#include "shell/ShellOptions.h"

#include <functional>
#include <memory>
#include <string>

namespace shell {

// The environment `options` describe, not yet installed; nothing, and the reason in
// `error`, when a file it names cannot be used.
std::shared_ptr<platform::Environment> assembleEnvironment(const ShellOptions& options, std::string& error);

// The position source the options ask for ("geoclue", "fixed" or "replay") and why.
// `auto` takes a given --fixes or --position first, then GeoClue when `geoclueOnBus`
// says it is there, else the demo position.
struct LocationSourceChoice {
    std::string kind;
    std::string why;
};
LocationSourceChoice chooseLocationSource(const ShellOptions& options, const std::function<bool()>& geoclueOnBus);

} // namespace shell
