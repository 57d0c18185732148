/*
 * Out-of-line parts of the service classes: the default reachability wait and the URL opener that
 * spawns a process.
 */
#include "platform/foundation/Services.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {

// The default has no change notification, so it sleeps for the whole timeout and reports that no
// change was seen.
bool ReachabilityProbe::waitForNetworkChange(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return false;
}

bool XdgUrlOpener::openURL(const std::string& url)
{
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        return false;
    // An argument vector, never a shell: the URL cannot become a command.
    const char* argv[] = {m_program.c_str(), url.c_str(), nullptr};
    pid_t pid;
    if (::posix_spawnp(&pid, m_program.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    // The detached thread waits on the child so it does not linger as a zombie, and retries when a
    // signal interrupts waitpid.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
    }).detach();
    return true;
}

} // namespace platform
