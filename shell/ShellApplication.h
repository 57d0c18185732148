#pragma once
// Starts lingdu-wifi: reads the option table, assembles and installs the whole
// environment, launches the application delegate (or the toolkit's demo) and hands its
// key window to the window host or the headless host.
#include "platform/uikit/UIApplication.h"
#include "shell/ShellOptions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell {

using MakeDelegate = std::function<std::shared_ptr<platform::UIApplicationDelegate>()>;

// Launches the delegate in the current environment and answers the key window.
std::shared_ptr<platform::UIWindow> launch(const MakeDelegate& makeDelegate);

// Ends a run as quitting does: the application is told it terminates, the user defaults
// reach their file and service requests still in flight are abandoned.
void endApplication();

// With --log-events: "lingdu-wifi: event NAME" on standard error for each activation
// event, so that scripts driving the window can follow it.
void logApplicationEvents();

// The whole run; `args` are the arguments after the program name. Answers the exit status.
int runApplication(const std::vector<std::string>& args);

} // namespace shell
