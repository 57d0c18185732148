#pragma once
// A pool of libpq connections to one PostgreSQL database, one per request thread.
// Every statement a connection runs with values is prepared on it once, right after it
// connects; values travel only as bound parameters. A connection found broken is
// re-established when it is next taken, and the request that met the break gets
// StoreUnavailable instead of an answer.
#include "server/StoreError.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace server {

// One result; rows and columns from 0, values as PostgreSQL's text form.
class PgResult {
public:
    explicit PgResult(PGresult* result)
        : m_result(result, &PQclear)
    {
    }
    int rows() const { return PQntuples(m_result.get()); }
    std::string text(int row, int column) const;
    double number(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    std::size_t affected() const; // rows changed by INSERT, UPDATE, DELETE

private:
    std::unique_ptr<PGresult, void (*)(PGresult*)> m_result;
};

class PgConnection {
public:
    explicit PgConnection(PGconn* connection)
        : m_conn(connection)
    {
    }
    ~PgConnection() { PQfinish(m_conn); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // A statement prepared at connection time, by name, with text parameters.
    PgResult run(const char* name, const std::vector<std::string>& params);
    // Fixed SQL without values (transaction control, schema).
    PgResult exec(const char* sql);
    bool broken() const { return PQstatus(m_conn) != CONNECTION_OK; }
    PGconn* handle() const { return m_conn; }

private:
    PgResult check(PGresult* result, const char* what);
    PGconn* m_conn;
};

class PgPool {
public:
    using Statements = std::vector<std::pair<const char*, const char*>>; // name, SQL

    // Connects `size` connections (throws StoreUnavailable when the first cannot), runs
    // `setUp` on the first before the others prepare `statements`.
    PgPool(const std::string& url, std::size_t size, Statements statements,
           const std::function<void(PgConnection&)>& setUp);

    void with(const std::function<void(PgConnection&)>& work);
    // BEGIN ... COMMIT around `work`, rolled back when it throws.
    void transaction(const std::function<void(PgConnection&)>& work);

    // A connection of its own (not pooled), with the pool's settings; throws
    // StoreUnavailable when it cannot connect.
    std::unique_ptr<PgConnection> connect();

    // Where the pool connects, without a password: for messages.
    const std::string& where() const { return m_where; }
    // Seconds a connection attempt and a statement may take at most.
    static constexpr int kConnectTimeout = 5;
    static constexpr int kStatementTimeoutMs = 10000;

private:
    void prepare(PgConnection& connection);

    std::string m_url;
    Statements m_statements;
    std::string m_where;
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<std::unique_ptr<PgConnection>> m_free;
    std::size_t m_size;
};

} // namespace server
