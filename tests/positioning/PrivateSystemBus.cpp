/*
 * Runs a private D-Bus system bus for tests. The constructor writes a bus configuration into a
 * temporary folder, starts dbus-daemon on it, reads the address the daemon prints and opens a
 * GDBus connection to it. startMock then launches a python3-dbusmock service with that address as
 * its system bus and polls the bus until the requested name has an owner. call and property make
 * synchronous calls through the same connection. The daemon and the mock are started by spawn and
 * stopped by end; the destructor stops the mock, closes the connection and then ends the daemon.
 */
#include "tests/positioning/PrivateSystemBus.h"

#include <gio/gio.h>

#include <chrono>
#include <csignal>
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

// Starts args[0], looked up on PATH, with extraEnv placed ahead of the inherited environment, and
// with outFd and errFd as stdout and stderr when they are non-negative; returns the child's pid or
// -1. The setpriv prefix is added only when that program is present and executable.
pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv, int outFd, int errFd)
{
    // The bus and its services end with the test, even one that crashes.
    if (::access("/usr/bin/setpriv", X_OK) == 0)
        args.insert(args.begin(), {"/usr/bin/setpriv", "--pdeathsig", "TERM", "--"});
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The strings must outlive the spawn call, since argv and envp only point into them.
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto the standard descriptors clears close-on-exec there, so the pipe's write end
    // survives exec in the child while the original descriptor does not.
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Idempotent: a pid of zero or less is skipped and the pid is reset to -1 afterwards, so stopMock
// and the destructor can both call it; waitpid reaps the child so it does not stay a zombie.
void end(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// The python that has dbusmock: Debian's, also when another python3 comes first on PATH.
std::string python()
{
    // /usr/bin/python3 is tried first; a candidate counts only if it exits with status 0 after
    // importing dbusmock, and an empty string means neither did.
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        pid_t pid = spawn({candidate, "-c", "import dbusmock"}, {}, -1, -1);
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return candidate;
    }
    return {};
}

} // namespace

PrivateSystemBus::PrivateSystemBus()
{
    // The bus listens on a socket inside the temporary folder, and its policy lets any user own
    // any name and send anywhere.
    const auto config = m_dir.path() / "system-bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <listen>unix:path="
                          << (m_dir.path() / "bus").string()
                          << "</listen>\n  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n  </policy>\n</busconfig>\n";
    int out[2];
    // Close-on-exec keeps the read end, and this process's copy of the write end, out of every
    // child.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        m_whyNot = "no pipe";
        return;
    }
    // Its complaints go to a file: a daemon outliving a crashed test must not hold the test's output open.
    int log = ::open((m_dir.path() / "daemon.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // If the log cannot be opened, its descriptor is -1 and spawn leaves the daemon's stderr
    // inherited; closing our write end just after lets the read below see end of file if the
    // daemon exits without printing.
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
    // Reads one byte at a time up to the newline, each wait lasting at most 20 s; a timeout, an
    // error or end of file leaves the line as read so far.
    while (::poll(&p, 1, 20000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    // Nothing printed in time means no usable address, so the daemon is stopped rather than left
    // running.
    if (line.empty()) {
        end(m_daemon);
        m_whyNot = "dbus-daemon did not start a bus";
        return;
    }
    GError* error = nullptr;
    // The message-bus flag makes the connection register with the bus before returning, so calls
    // can be sent on it at once.
    m_connection =
        g_dbus_connection_new_for_address_sync(line.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    if (!m_connection) {
        m_whyNot = std::string("cannot connect to the private bus: ") + error->message;
        g_error_free(error);
        end(m_daemon);
        return;
    }
    // The address is stored only after every step worked, which is what makes an empty address()
    // mean failure.
    m_address = line;
}

PrivateSystemBus::~PrivateSystemBus()
{
    // The mock goes first, while the bus it is attached to still runs.
    stopMock();
    if (m_connection) {
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    end(m_daemon);
}

std::string PrivateSystemBus::startMock(const std::string& templatePath, const std::string& name,
                                        const std::string& parametersJson)
{
    // The interpreter is searched again on each start, not cached.
    const std::string py = python();
    if (py.empty())
        return "no python3 with the dbusmock module (Debian package python3-dbusmock)";
    const auto log = m_dir.path() / "mock.log";
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // DBUS_SYSTEM_BUS_ADDRESS points the mock's --system at the private bus; its stdout and stderr
    // share one log.
    m_mock = spawn({py, "-m", "dbusmock", "--system", "--template", templatePath, "-p", parametersJson},
                   {"DBUS_SYSTEM_BUS_ADDRESS=" + m_address}, fd, fd);
    ::close(fd);
    if (m_mock <= 0)
        return "cannot start dbusmock";
    // Waiting for another process to come up: checked every 20 ms, for at most 20 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!owned(name)) {
        int status = 0;
        // Stops waiting as soon as the mock has exited or 20 s have passed, and returns the log so
        // the reason shows in the test output.
        if (::waitpid(m_mock, &status, WNOHANG) == m_mock || std::chrono::steady_clock::now() > deadline) {
            std::stringstream text;
            text << std::ifstream(log).rdbuf();
            stopMock();
            return "dbusmock did not provide " + name + ":\n" + text.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // An empty string means the name is owned.
    return {};
}

void PrivateSystemBus::stopMock() { end(m_mock); }

bool PrivateSystemBus::owned(const std::string& name)
{
    // Asks the bus driver itself; a failed call counts as not owned.
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", name.c_str()));
    gboolean has = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &has);
        g_variant_unref(reply);
    }
    return has;
}

GVariant* PrivateSystemBus::call(const char* name, const char* path, const char* interface, const char* method,
                                 GVariant* args, std::string* errorText)
{
    GError* error = nullptr;
    // A floating args variant is consumed by this call; the reply belongs to the caller, and each
    // call is bounded by 10000 ms.
    GVariant* reply = g_dbus_connection_call_sync(m_connection, name, path, interface, method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply && errorText)
        *errorText = error->message;
    if (error)
        g_error_free(error);
    return reply;
}

std::string PrivateSystemBus::property(const char* name, const char* path, const char* interface, const char* property)
{
    std::string error;
    // Properties.Get wraps the value in a variant, hence the (v) unpacking below.
    GVariant* reply =
        call(name, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, property), &error);
    if (!reply)
        return "error: " + error;
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    // Printing with type annotations keeps the type in the text, so a uint32 of 5 reads "uint32 5"
    // and comparisons see the width as well.
    gchar* text = g_variant_print(inner, TRUE);
    std::string value = text;
    g_free(text);
    g_variant_unref(inner);
    g_variant_unref(reply);
    return value;
}

} // namespace testing_support
