#pragma once
// Starts lingdu-wifi: reads the command line, installs the environment, launches the
// application delegate that the application layer supplies, and hands its key window
// to the window host or the headless host.
#include "platform/uikit/UIApplication.h"
#include "shell/ShellOptions.h"

#include <functional>
#include <memory>

namespace shell {

struct AppSpec {
    // Makes the application delegate; its launch creates and shows the key window.
    std::function<std::shared_ptr<platform::UIApplicationDelegate>()> makeDelegate;
    // Optional: installs the application layer's services (positions, WiFi ...) once the
    // default environment is in place; an error text stops the start.
    std::function<std::optional<std::string>(platform::Environment&, const ShellOptions&)> configure;
    // Optional: the application layer's own options, for --help.
    std::string usage;
};

// Launches the delegate in the current environment and answers the key window.
std::shared_ptr<platform::UIWindow> launch(const AppSpec& spec);

int runApplication(int argc, const char* const* argv, const AppSpec& spec);

} // namespace shell
