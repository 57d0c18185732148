#pragma once
// A throwaway PostgreSQL cluster for the store tests: initdb in a temporary folder,
// started with pg_ctl on a free loopback port (as "nobody" when the tests run as root,
// since PostgreSQL refuses root), PostGIS in its template so that every database made
// from it has the extension. One per test program, started on first use, stopped at
// exit; every test takes a database of its own.
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class PostgresCluster {
public:
    // The shared cluster; nothing, with the reason in `why`, when PostgreSQL or PostGIS
    // is not installed or the cluster does not start.
    static PostgresCluster* shared(std::string& why);
    ~PostgresCluster();

    // A new, empty database with PostGIS; its postgresql:// URL.
    std::string freshDatabase();
    // A URL where nothing listens.
    static std::string unreachableUrl();
    bool stop();
    bool start();
    // Runs SQL as the cluster's superuser.
    bool sql(const std::string& database, const std::string& statement) { return adminSql(database, statement); }
    int port() const { return m_port; }

private:
    PostgresCluster() = default;
    bool create(std::string& why);
    bool run(const std::vector<std::string>& args, bool asServerUser);
    bool adminSql(const std::string& database, const std::string& sql, std::string* error = nullptr);

    std::string m_bin;
    std::string m_dir;
    int m_port = 0;
    int m_next = 0;
    unsigned m_uid = 0, m_gid = 0;
    bool m_drop = false; // run the server's commands as another user
};

} // namespace testing_support

// Skips the test when no cluster can be had, but fails it in CI, which must run them.
#define LINGDU_POSTGRES_OR_SKIP(clusterVariable)                                                                       \
    std::string clusterVariable##Why;                                                                                  \
    auto* clusterVariable = testing_support::PostgresCluster::shared(clusterVariable##Why);                            \
    if (!clusterVariable) {                                                                                            \
        if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")                                       \
            FAIL() << "PostgreSQL tests cannot run: " << clusterVariable##Why;                                         \
        GTEST_SKIP() << "PostgreSQL tests skipped: " << clusterVariable##Why                                           \
                     << " (scripts/install-deps.sh installs postgresql and postgresql-15-postgis-3)";                  \
    }
