/*
 * Keeps a fixed set of libpq connections, each with the same named statements prepared, and lends
 * them out one at a time. with waits for a free connection, reads any input that arrived while it
 * sat idle, and reconnects and re-prepares it if it is broken. It then runs the caller's work and
 * returns the connection however that work ends. transaction wraps the work in BEGIN and COMMIT or
 * ROLLBACK, while check sorts server failures into StoreUnavailable or StoreError.
 */
#include "server/PgPool.h"

#include <poll.h>

#include <cstdlib>
#include <cstring>

namespace server {

namespace {

// libpq's messages run over several indented lines; one line reads better in a log.
std::string trimmed(const char* text)
{
    std::string s;
    // Collapses each run of newlines, tabs and spaces into one space and drops leading and
    // trailing blanks: "ERROR:  x\n  y" becomes "ERROR: x y".
    for (const char* p = text ? text : ""; *p; ++p) {
        bool blank = *p == '\n' || *p == '\t' || *p == ' ';
        if (!blank)
            s.push_back(*p);
        else if (!s.empty() && s.back() != ' ')
            s.push_back(' ');
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string whereOf(PGconn* conn)
{
    auto field = [](const char* value) { return std::string(value ? value : ""); };
    return field(PQuser(conn)) + "@" + field(PQhost(conn)) + ":" + field(PQport(conn)) + "/" + field(PQdb(conn));
}

// The classes of SQLSTATE that mean the database cannot serve now, rather than that
// this statement was wrong.
bool unavailableState(const std::string& state)
{
    // rfind(prefix, 0) == 0 is a prefix test covering SQLSTATE classes 08 (connection exception),
    // 53 (insufficient resources) and 57 (operator intervention), plus two single states.
    return state.rfind("08", 0) == 0 || state.rfind("53", 0) == 0 || state.rfind("57", 0) == 0 || state == "25006" ||
        state == "58030";
}

} // namespace

std::string PgResult::text(int row, int column) const
{
    return std::string(PQgetvalue(m_result.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(m_result.get(), row, column)));
}

double PgResult::number(int row, int column) const
{
    // A NULL field comes back from libpq as an empty string, so it reads as 0 here, as does any
    // text with no leading number.
    return std::strtod(PQgetvalue(m_result.get(), row, column), nullptr);
}

std::int64_t PgResult::integer(int row, int column) const
{
    return std::strtoll(PQgetvalue(m_result.get(), row, column), nullptr, 10);
}

std::size_t PgResult::affected() const
{
    // Commands that report no row count give an empty string, which reads as 0.
    return static_cast<std::size_t>(std::strtoull(PQcmdTuples(m_result.get()), nullptr, 10));
}

PgResult PgConnection::check(PGresult* result, const char* what)
{
    // Taking ownership first frees the result on every throw below. A null result, which libpq
    // gives when the command could not be sent at all, counts as fatal.
    PgResult owned(result);
    ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return owned;
    std::string message = trimmed(result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr);
    if (message.empty())
        message = trimmed(PQerrorMessage(m_conn));
    std::string state =
        result && PQresultErrorField(result, PG_DIAG_SQLSTATE) ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : "";
    // The order matters: a dropped connection is reported first, then 57014 (query_canceled, what
    // the pool's statement_timeout raises), then the unavailable classes. Only what is left is
    // blamed on the statement.
    if (broken())
        throw StoreUnavailable("lost the connection to PostgreSQL: " + message);
    if (state == "57014")
        throw StoreUnavailable("PostgreSQL did not answer within " +
                               std::to_string(PgPool::kStatementTimeoutMs / 1000) + " s");
    if (unavailableState(state))
        throw StoreUnavailable("PostgreSQL cannot serve: " + message);
    throw StoreError(std::string(what) + ": " + message);
}

PgResult PgConnection::run(const char* name, const std::vector<std::string>& params)
{
    // The pointers refer into params, which outlive the call. The formats array is null, so every
    // parameter goes as text, and the final 0 asks for text results.
    std::vector<const char*> values;
    std::vector<int> lengths;
    values.reserve(params.size());
    for (const auto& p : params) {
        values.push_back(p.c_str());
        lengths.push_back(static_cast<int>(p.size()));
    }
    return check(
        PQexecPrepared(m_conn, name, static_cast<int>(params.size()), values.data(), lengths.data(), nullptr, 0), name);
}

PgResult PgConnection::exec(const char* sql) { return check(PQexec(m_conn, sql), "statement"); }

PgPool::PgPool(const std::string& url, std::size_t size, Statements statements,
               const std::function<void(PgConnection&)>& setUp)
    : m_url(url)
    , m_statements(std::move(statements))
    , m_size(std::max<std::size_t>(size, 1))
{
    auto first = connect();
    m_where = whereOf(first->handle());
    // setUp runs on the first connection only, before anything is prepared; m_where keeps that
    // connection's address for later reconnect errors.
    setUp(*first);
    prepare(*first);
    m_free.push_back(std::move(first));
    for (std::size_t i = 1; i < m_size; ++i) {
        auto c = connect();
        prepare(*c);
        m_free.push_back(std::move(c));
    }
}

std::unique_ptr<PgConnection> PgPool::connect()
{
    // Ours first, so that the same settings in the URL win.
    const std::string timeout = std::to_string(kConnectTimeout);
    const std::string options =
        "-c statement_timeout=" + std::to_string(kStatementTimeoutMs) + " -c client_min_messages=warning";
    const char* keys[] = {"connect_timeout", "options", "application_name", "dbname", nullptr};
    const char* values[] = {timeout.c_str(), options.c_str(), "lingdu-service", m_url.c_str(), nullptr};
    // A null handle means libpq could not allocate; any other connection failure still gives a
    // handle whose status is checked next.
    auto connection = std::make_unique<PgConnection>(PQconnectdbParams(keys, values, 1));
    if (!connection->handle())
        throw StoreUnavailable("cannot connect to PostgreSQL: out of memory");
    if (connection->broken())
        throw StoreUnavailable("cannot connect to PostgreSQL at " + whereOf(connection->handle()) + ": " +
                               trimmed(PQerrorMessage(connection->handle())));
    return connection;
}

void PgPool::prepare(PgConnection& connection)
{
    for (const auto& [name, sql] : m_statements) {
        // The PQprepare result is freed at once; success is judged by PQdescribePrepared, which
        // fails when no statement of that name exists.
        PgResult result(PQprepare(connection.handle(), name, sql, 0, nullptr));
        (void)result;
        if (connection.broken())
            throw StoreUnavailable("lost the connection to PostgreSQL: " +
                                   trimmed(PQerrorMessage(connection.handle())));
        PGresult* check = PQdescribePrepared(connection.handle(), name);
        bool ok = check && PQresultStatus(check) == PGRES_COMMAND_OK;
        std::string message = trimmed(PQerrorMessage(connection.handle()));
        PQclear(check);
        if (!ok)
            throw StoreError(std::string("cannot prepare ") + name + ": " + message);
    }
}

void PgPool::with(const std::function<void(PgConnection&)>& work)
{
    std::unique_ptr<PgConnection> connection;
    {
        std::unique_lock lock(m_mutex);
        // Waits with no timeout until another caller gives a connection back.
        m_available.wait(lock, [this] { return !m_free.empty(); });
        connection = std::move(m_free.back());
        m_free.pop_back();
    }
    // From here on, Return's destructor pushes the connection back and wakes one waiter on every
    // exit, normal or thrown, including a failed reset.
    struct Return {
        PgPool* self;
        std::unique_ptr<PgConnection>& connection;
        ~Return()
        {
            {
                std::lock_guard lock(self->m_mutex);
                self->m_free.push_back(std::move(connection));
            }
            self->m_available.notify_one();
        }
    } giveBack{this, connection};
    // Reads what the server sent while the connection sat idle: the goodbye of a server
    // that stopped or ended the session marks it broken here, before a request is spent
    // on finding that out.
    for (int i = 0; i < 4 && !connection->broken(); ++i) {
        pollfd idle{PQsocket(connection->handle()), POLLIN, 0};
        // A zero timeout makes poll only look; reading stops as soon as nothing is waiting, after
        // at most four rounds.
        if (::poll(&idle, 1, 0) <= 0)
            break;
        PQconsumeInput(connection->handle());
    }
    if (connection->broken()) {
        // PQreset reconnects with the original parameters, but the new session has no prepared
        // statements, so they are prepared again.
        PQreset(connection->handle());
        if (connection->broken())
            throw StoreUnavailable("cannot reach PostgreSQL at " + m_where + ": " +
                                   trimmed(PQerrorMessage(connection->handle())));
        prepare(*connection);
    }
    work(*connection);
}

void PgPool::transaction(const std::function<void(PgConnection&)>& work)
{
    with([&](PgConnection& connection) {
        connection.exec("BEGIN");
        try {
            work(connection);
            connection.exec("COMMIT");
        } catch (...) {
            // ROLLBACK is attempted only on a live connection and its result is discarded, so the
            // original exception is the one rethrown.
            if (!connection.broken())
                PQclear(PQexec(connection.handle(), "ROLLBACK"));
            throw;
        }
    });
}

} // namespace server
