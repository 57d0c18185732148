#pragma once
// A script played as --script plays its file: `steps` written to steps.txt in `dir`,
// loaded and played on `host`. Answers 2 when the file cannot be loaded, else the exit
// code of the run; `err` gets why (the load error, or what the run printed).
#include "shell/HeadlessHost.h"

#include <filesystem>
#include <string>

namespace shell_testing {

int playScriptFile(shell::HeadlessHost& host, const std::filesystem::path& dir, const std::string& steps,
                   std::string& err);

} // namespace shell_testing
