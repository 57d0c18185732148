/*
 * Writes the script text to steps.txt in dir, loads it and plays it on host. A load error returns
 * 2 with that error in err; otherwise err holds what the run printed to stderr.
 */
#include "tests/shell/ScriptFile.h"

#include "shell/ScriptRunner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace shell_testing {

int playScriptFile(shell::HeadlessHost& host, const std::filesystem::path& dir, const std::string& steps,
                   std::string& err)
{
    auto file = dir / "steps.txt";
    std::ofstream(file) << steps;
    std::vector<shell::ScriptStep> parsed;
    if (auto error = shell::loadScript(file, parsed)) {
        err = *error;
        return 2;
    }
    testing::internal::CaptureStderr();
    int code = shell::playScript(host, parsed, "steps.txt");
    err = testing::internal::GetCapturedStderr();
    return code;
}

} // namespace shell_testing
