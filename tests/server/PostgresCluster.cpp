/*
 * Sets up a throwaway PostgreSQL cluster for tests and answers SQL against it. create finds initdb
 * and pg_ctl, makes a temporary folder, initialises it, starts a server on a free loopback port
 * and installs PostGIS in template1. shared runs create once per process under std::call_once.
 * Each child command goes through run, which forks, appends its output to commands.log and, when
 * the process runs as root, switches to nobody before exec. adminSql opens one short libpq
 * connection per statement, freshDatabase clones template1 under a counter-based name, and the
 * destructor stops the server in immediate mode and deletes the folder.
 */
#include "tests/server/PostgresCluster.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// Debian keeps the server's programs under /usr/lib/postgresql/VERSION/bin, outside the
// path; elsewhere they may be on it. LINGDU_PG_BINDIR overrides both.
std::string findBinDir()
{
    // An override that points at a folder without initdb gives empty instead of falling back to
    // the search.
    if (const char* dir = std::getenv("LINGDU_PG_BINDIR"); dir && *dir)
        return fs::exists(fs::path(dir) / "initdb") ? dir : "";
    std::vector<std::pair<int, std::string>> found;
    std::error_code ec;
    // With ec, a missing folder yields no entries instead of throwing. Entries are ranked by their
    // leading number through atoi (a non-numeric name counts as 0), and ties fall back to the path
    // string in the pair comparison, so 15 beats 13.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        auto bin = entry.path() / "bin";
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl"))
            found.emplace_back(std::atoi(entry.path().filename().c_str()), bin.string());
    }
    if (!found.empty())
        return std::max_element(found.begin(), found.end())->second;
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        // Splits PATH on ':'. The <= bound lets a trailing empty entry be visited, where the empty
        // check skips it, and npos ends the loop after the last entry.
        for (std::size_t start = 0; start <= all.size();) {
            std::size_t end = all.find(':', start);
            std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!dir.empty() && fs::exists(fs::path(dir) / "initdb") && fs::exists(fs::path(dir) / "pg_ctl"))
                return fs::canonical(fs::path(dir) / "initdb").parent_path().string();
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return "";
}

// Binding to port 0 makes the kernel choose a free port, which getsockname reads back. The
// function returns 0 when bind or getsockname fails.
int freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// These are filled only inside shared's call_once. The cluster stays null on failure, and g_why
// keeps the reason for every later caller.
std::unique_ptr<PostgresCluster> g_cluster;
std::string g_why;
std::once_flag g_once;

} // namespace

PostgresCluster* PostgresCluster::shared(std::string& why)
{
    // Concurrent first callers wait while create runs once. A failed create is not tried again in
    // this process.
    std::call_once(g_once, [] {
        std::unique_ptr<PostgresCluster> cluster(new PostgresCluster);
        // On failure the lambda's unique_ptr destroys the object, and its destructor tries pg_ctl
        // stop and removes any folder already made.
        if (cluster->create(g_why))
            g_cluster = std::move(cluster);
    });
    why = g_why;
    return g_cluster.get();
}

bool PostgresCluster::run(const std::vector<std::string>& args, bool asServerUser)
{
    // execv needs a null-terminated array of char*. The strings stay owned by args.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::string log = m_dir + "/commands.log";
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out >= 0 && m_drop)
        (void)::fchown(out, m_uid, m_gid);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Copies made by dup2 do not carry O_CLOEXEC, so stdout and stderr survive the exec while
        // the original descriptor is closed by it.
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (asServerUser && m_drop) {
            // Groups are dropped before setuid, because the process can no longer change them once
            // it has given up root. Exit code 126 marks a failed switch and 127 a failed exec.
            if (::setgroups(0, nullptr) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0)
                ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (out >= 0)
        ::close(out);
    int status = 0;
    // Only a normal exit with status 0 counts as success. A signal, a failed fork or a failed wait
    // gives false.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PostgresCluster::adminSql(const std::string& database, const std::string& sql, std::string* error)
{
    // Connects over TCP as lingdu, the user initdb was told to create with trust authentication,
    // so no password is needed.
    std::string conninfo =
        "host=127.0.0.1 port=" + std::to_string(m_port) + " user=lingdu connect_timeout=10 dbname=" + database;
    PGconn* conn = PQconnectdb(conninfo.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* result = PQexec(conn, sql.c_str());
        // Both statements that return rows and statements that do not count as success. PQfinish
        // runs on every path, including a failed connection.
        ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
    }
    if (!ok && error)
        *error = PQerrorMessage(conn);
    PQfinish(conn);
    return ok;
}

bool PostgresCluster::create(std::string& why)
{
    m_bin = findBinDir();
    if (m_bin.empty()) {
        why = "initdb and pg_ctl were not found (not under /usr/lib/postgresql/*/bin nor on the path)";
        return false;
    }
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/lingdu-pg-XXXXXX";
    if (!::mkdtemp(pattern)) {
        why = "cannot make a temporary folder";
        return false;
    }
    m_dir = pattern;
    if (::geteuid() == 0) {
        // PostgreSQL will not run as root.
        passwd* nobody = ::getpwnam("nobody");
        if (!nobody) {
            why = "running as root and there is no user \"nobody\" to run PostgreSQL as";
            return false;
        }
        m_drop = true;
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
        if (::chown(m_dir.c_str(), m_uid, m_gid) != 0) {
            why = "cannot hand " + m_dir + " to nobody";
            return false;
        }
    }
    ::chmod(m_dir.c_str(), 0755);
    // -U lingdu and -A trust are what let adminSql connect without a password. --no-sync skips
    // flushing the new files to disk. The true argument runs initdb as nobody when the tests run
    // as root.
    if (!run({m_bin + "/initdb", "-D", m_dir + "/data", "-U", "lingdu", "-A", "trust", "-E", "UTF8", "--locale=C",
              "--no-sync"},
             true)) {
        why = "initdb failed (see " + m_dir + "/commands.log)";
        return false;
    }
    // The port is chosen just before the first start, and start, adminSql and every URL reuse this
    // same m_port.
    m_port = freePort();
    if (!start()) {
        why = "the cluster did not start (see " + m_dir + "/server.log)";
        return false;
    }
    std::string error;
    if (!adminSql("template1", "CREATE EXTENSION postgis", &error)) {
        why = "PostGIS is not installed: " + error;
        stop();
        return false;
    }
    return true;
}

bool PostgresCluster::start()
{
    // -k puts the Unix socket in the cluster folder instead of the system default. Turning fsync,
    // full_page_writes and synchronous_commit off gives up crash durability for speed.
    std::string options = "-p " + std::to_string(m_port) + " -k " + m_dir +
        " -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off -c synchronous_commit=off"
        " -c max_connections=300";
    // -w makes pg_ctl wait up to 120 seconds for the server to accept connections, so callers can
    // connect as soon as this returns true.
    return run({m_bin + "/pg_ctl", "-D", m_dir + "/data", "-l", m_dir + "/server.log", "-w", "-t", "120", "-o", options,
                "start"},
               true);
}

bool PostgresCluster::stop()
{
    // Fast mode ends sessions and shuts down cleanly. The destructor uses immediate mode instead,
    // which skips the shutdown checkpoint.
    return run({m_bin + "/pg_ctl", "-D", m_dir + "/data", "-w", "-t", "60", "-m", "fast", "stop"}, true);
}

PostgresCluster::~PostgresCluster()
{
    run({m_bin + "/pg_ctl", "-D", m_dir + "/data", "-w", "-t", "60", "-m", "immediate", "stop"}, true);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_dir, ignored);
}

std::string PostgresCluster::freshDatabase()
{
    // The name starts with a letter so it is a valid unquoted identifier. Successive calls in
    // process 4321 give t4321_1, then t4321_2.
    std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++m_next);
    std::string error;
    if (!adminSql("postgres", "CREATE DATABASE " + name + " TEMPLATE template1", &error))
        throw std::runtime_error("CREATE DATABASE failed: " + error);
    // Throws instead of returning empty, so a test never gets a URL to a database that does not
    // exist.
    return "postgresql://lingdu@127.0.0.1:" + std::to_string(m_port) + "/" + name;
}

std::string PostgresCluster::unreachableUrl()
{
    // The port is free only when this is called, and nothing is started on it.
    return "postgresql://lingdu@127.0.0.1:" + std::to_string(freePort()) + "/none";
}

} // namespace testing_support
