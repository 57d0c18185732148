#pragma once
// A D-Bus system bus of the test's own: dbus-daemon started with a configuration
// written for it, DBUS_SYSTEM_BUS_ADDRESS pointed at it for the whole process, and a
// connection to call services on it with. Stopped (and the variable restored) when
// destroyed.
#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

class PrivateSystemBus {
public:
    // Nothing, with the reason in `why`, when the bus daemon cannot start here.
    static std::unique_ptr<PrivateSystemBus> start(std::string& why);
    ~PrivateSystemBus();

    const std::string& address() const { return m_address; }
    const std::filesystem::path& folder() const { return m_dir; }
    GDBusConnection* connection() const { return m_connection; }
    bool nameHasOwner(const std::string& name) const;
    // Calls a method and waits for the answer; nothing, with the error in `error`, when it fails.
    GVariant* call(const std::string& service, const std::string& path, const std::string& interface,
                   const std::string& method, GVariant* args, std::string* error = nullptr) const;

private:
    PrivateSystemBus() = default;
    std::filesystem::path m_dir;
    std::string m_address;
    std::string m_previousAddress;
    bool m_hadPrevious = false;
    pid_t m_daemon = -1;
    GDBusConnection* m_connection = nullptr;
};

// Starts a program with the process environment, its output appended to `log`.
pid_t spawnProgram(const std::vector<std::string>& argv, const std::filesystem::path& log);
// Ends a program started by spawnProgram and reaps it.
void endProgram(pid_t& pid);

} // namespace testing_support
