/*
 * Runs a dbus-daemon of the test's own, and at most one python3-dbusmock process on it. The
 * constructor writes a permissive system-bus configuration into a fresh temporary folder, spawns
 * the daemon, reads the address it prints and connects to it; if any step fails, address() stays
 * empty and whyNot() holds the reason. startMock spawns the mock with the bus address in its
 * environment and polls NameHasOwner until the name appears. nameHasOwner and property both go
 * through call, on the one connection. The destructor stops the mock, closes the connection, ends
 * the daemon, restores DBUS_SYSTEM_BUS_ADDRESS and removes the folder, in that order.
 */
#include "tests/support/PrivateSystemBus.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support {

namespace {

// mkdtemp replaces the six X's in place, so the pattern is copied into a writable, NUL-terminated
// buffer; on failure the path is empty, which the constructor reports.
std::filesystem::path freshFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lingdu-bus-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? std::filesystem::path(buffer.data()) : std::filesystem::path();
}

// Returns the child's pid, or -1 when it could not be spawned; a negative descriptor leaves that
// stream as inherited. args is taken by value because argv points into its strings, which must
// live until posix_spawnp returns.
pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv, int outFd, int errFd)
{
    // The bus and its services end with the test, even one that crashes.
    if (::access("/usr/bin/setpriv", X_OK) == 0)
        args.insert(args.begin(), {"/usr/bin/setpriv", "--pdeathsig", "TERM", "--"});
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 in the child clears close-on-exec on the target, so a descriptor opened with O_CLOEXEC
    // survives as stdout or stderr while the original closes on exec.
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    pid_t pid = -1;
    // A failed spawn leaves pid unspecified, so it is forced to -1 for the callers' <= 0 checks.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Asks politely, then insists after 3 s: a stuck daemon must not hang the suite.
void end(pid_t& pid)
{
    // This lets end be called again on a process that was never started or has already ended.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    // 300 checks 10 ms apart make the 3 s grace period; the loop stops as soon as waitpid reaps
    // the child.
    for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Zero still means alive; once the child is reaped waitpid no longer returns zero, so no
    // SIGKILL is sent.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    pid = -1;
}

} // namespace

PrivateSystemBus::PrivateSystemBus()
{
    m_dir = freshFolder();
    if (m_dir.empty()) {
        m_whyNot = "no temporary folder for the bus";
        return;
    }
    // The bus listens only on a socket inside the folder and lets anyone own, send and receive any
    // name, so the mock may claim a system service name.
    const auto config = m_dir / "system-bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n  <type>system</type>\n  <listen>unix:path="
                          << (m_dir / "bus").string()
                          << "</listen>\n  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow receive_sender=\"*\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n  </policy>\n</busconfig>\n";
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        m_whyNot = "no pipe";
        return;
    }
    // Its complaints go to a file: a daemon outliving a crashed test must not hold the test's output open.
    int log = ::open((m_dir / "daemon.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // --print-address writes the address to the pipe. Closing the parent's write end afterwards
    // lets the read below see end-of-file if the daemon exits. If the log could not be opened, it
    // is -1 and spawn leaves stderr as inherited.
    m_daemon =
        spawn({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address"}, {}, out[1], log);
    ::close(out[1]);
    ::close(log);
    if (m_daemon <= 0) {
        ::close(out[0]);
        m_whyNot = "dbus-daemon cannot be started (is the dbus package installed?)";
        return;
    }
    // The daemon prints its address once it listens, or exits.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    char c;
    // Reads byte by byte up to the newline. It gives up after 20 s with nothing to read, or at
    // end-of-file once the daemon exits.
    while (::poll(&p, 1, 20000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    if (line.empty()) {
        end(m_daemon);
        m_whyNot = "dbus-daemon did not start a bus (see " + (m_dir / "daemon.log").string() + ")";
        return;
    }
    GError* error = nullptr;
    // A client handshake plus Hello, as on any message bus, gives the connection a unique name so
    // it can call the bus driver.
    m_connection =
        g_dbus_connection_new_for_address_sync(line.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    if (!m_connection) {
        m_whyNot = std::string("cannot connect to the private bus: ") + (error ? error->message : "failed");
        g_clear_error(&error);
        end(m_daemon);
        return;
    }
    // Stops the daemon's closing of the connection from terminating the test process.
    g_dbus_connection_set_exit_on_close(m_connection, FALSE);
    // Set only after every step succeeded, so a non-empty address means a usable connection.
    m_address = line;
}

PrivateSystemBus::~PrivateSystemBus()
{
    // The mock ends while its bus still exists, and the connection closes before the daemon is
    // ended.
    stopMock();
    if (m_connection) {
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    end(m_daemon);
    if (m_exported) {
        if (m_hadPrevious)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", m_previousAddress.c_str(), 1);
        else
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    std::error_code ec;
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir, ec);
}

void PrivateSystemBus::useAsSystemBus()
{
    // A second call would overwrite the saved previous address with this bus's own, so it returns
    // early; without a bus there is nothing to export.
    if (m_address.empty() || m_exported)
        return;
    if (const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        m_hadPrevious = true;
        m_previousAddress = previous;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str(), 1);
    m_exported = true;
}

std::string PrivateSystemBus::startMock(const std::string& templateName, const std::string& name,
                                        const std::string& parametersJson)
{
    stopMock();
    // Debian's interpreter, whatever python3 comes first on PATH: dbusmock lives there.
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    int fd = ::open((m_dir / "mock.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The address goes into the child's environment, so --system reaches this bus whether or not
    // useAsSystemBus was called; stdout and stderr share the truncated mock.log.
    m_mock = spawn({python, "-m", "dbusmock", "--system", "--template", templateName, "-p", parametersJson},
                   {"DBUS_SYSTEM_BUS_ADDRESS=" + m_address}, fd, fd);
    ::close(fd);
    if (m_mock <= 0)
        return "cannot start python3 -m dbusmock (Debian package python3-dbusmock)";
    // Waiting for another process to come up: checked every 10 ms, for at most 20 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!nameHasOwner(name)) {
        int status = 0;
        // A mock that exited has been reaped here, so m_mock is cleared rather than ended later.
        if (::waitpid(m_mock, &status, WNOHANG) == m_mock) {
            m_mock = -1;
            return "dbusmock did not provide " + name + ":\n" + mockLog();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            stopMock();
            return "dbusmock did not provide " + name + " within 20 s:\n" + mockLog();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

void PrivateSystemBus::stopMock() { end(m_mock); }

std::string PrivateSystemBus::mockLog() const
{
    std::stringstream text;
    text << std::ifstream(m_dir / "mock.log").rdbuf();
    return text.str();
}

bool PrivateSystemBus::nameHasOwner(const std::string& name) const
{
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", name.c_str()));
    gboolean has = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &has);
        g_variant_unref(reply);
    }
    return has;
}

GVariant* PrivateSystemBus::call(const std::string& service, const std::string& path, const std::string& interface,
                                 const std::string& method, GVariant* args, std::string* error) const
{
    // The arguments are consumed even without a connection. Sinking and then unreffing frees a
    // floating g_variant_new result, just as a real call would have taken it.
    if (!m_connection) {
        if (args)
            g_variant_unref(g_variant_ref_sink(args));
        if (error)
            *error = "no bus";
        return nullptr;
    }
    GError* e = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(m_connection, service.c_str(), path.c_str(), interface.c_str(), method.c_str(),
                                    args, nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &e);
    if (!reply && error)
        *error = e ? e->message : "failed";
    g_clear_error(&e);
    return reply;
}

std::string PrivateSystemBus::property(const std::string& service, const std::string& path,
                                       const std::string& interface, const std::string& property) const
{
    std::string error;
    GVariant* reply = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", interface.c_str(), property.c_str()), &error);
    if (!reply)
        return "error: " + error;
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    // Type annotations keep types a bare value would hide: a uint32 of 3 prints as "uint32 3", a
    // string as 'wlan0'.
    gchar* text = g_variant_print(inner, TRUE);
    std::string value = text;
    g_free(text);
    g_variant_unref(inner);
    g_variant_unref(reply);
    return value;
}

} // namespace testing_support
