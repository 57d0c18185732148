#include "tests/support/PrivateSystemBus.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support {

namespace {

const char* const busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

std::filesystem::path freshFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lingdu-bus-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? std::filesystem::path(buffer.data()) : std::filesystem::path();
}

} // namespace

pid_t spawnProgram(const std::vector<std::string>& argv, const std::filesystem::path& log)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void endProgram(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = -1;
}

std::unique_ptr<PrivateSystemBus> PrivateSystemBus::start(std::string& why)
{
    const char* daemon = "/usr/bin/dbus-daemon";
    if (access(daemon, X_OK) != 0) {
        why = "dbus-daemon is not installed";
        return nullptr;
    }
    std::unique_ptr<PrivateSystemBus> bus(new PrivateSystemBus);
    bus->m_dir = freshFolder();
    if (bus->m_dir.empty()) {
        why = "no temporary folder for the bus";
        return nullptr;
    }
    auto socket = bus->m_dir / "system_bus_socket";
    std::string config = busConfig;
    config.replace(config.find("@SOCKET@"), 8, socket.string());
    {
        std::ofstream out(bus->m_dir / "system.conf");
        out << config;
    }
    bus->m_daemon =
        spawnProgram({daemon, "--nofork", "--nopidfile", "--config-file=" + (bus->m_dir / "system.conf").string()},
                     bus->m_dir / "dbus-daemon.log");
    if (bus->m_daemon <= 0) {
        why = "dbus-daemon did not start";
        return nullptr;
    }
    bus->m_address = "unix:path=" + socket.string();
    GError* error = nullptr;
    for (int i = 0; i < 500 && !bus->m_connection; ++i) {
        int status = 0;
        if (waitpid(bus->m_daemon, &status, WNOHANG) == bus->m_daemon) {
            bus->m_daemon = -1;
            why = "dbus-daemon exited at once (see " + (bus->m_dir / "dbus-daemon.log").string() + ")";
            return nullptr;
        }
        if (std::filesystem::exists(socket))
            bus->m_connection = g_dbus_connection_new_for_address_sync(
                bus->m_address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
        g_clear_error(&error);
        if (!bus->m_connection)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!bus->m_connection) {
        why = "the private bus did not answer";
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(bus->m_connection, FALSE);
    if (const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        bus->m_hadPrevious = true;
        bus->m_previousAddress = previous;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->m_address.c_str(), 1);
    return bus;
}

PrivateSystemBus::~PrivateSystemBus()
{
    if (m_connection) {
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    endProgram(m_daemon);
    if (m_hadPrevious)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", m_previousAddress.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

bool PrivateSystemBus::nameHasOwner(const std::string& name) const
{
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", name.c_str()));
    if (!reply)
        return false;
    gboolean has = FALSE;
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
    return has;
}

GVariant* PrivateSystemBus::call(const std::string& service, const std::string& path, const std::string& interface,
                                 const std::string& method, GVariant* args, std::string* error) const
{
    GError* e = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(m_connection, service.c_str(), path.c_str(), interface.c_str(), method.c_str(),
                                    args, nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &e);
    if (!reply && error)
        *error = e ? e->message : "failed";
    g_clear_error(&e);
    return reply;
}

} // namespace testing_support
