#include "server/Database.h"

#include "server/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace server {

Statement::Statement(sqlite3* db, const char* sql)
    : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        throw DatabaseError(std::string("prepare: ") + sqlite3_errmsg(db), sqlite3_errcode(db) & 0xff);
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement& Statement::bind(int index, double value)
{
    sqlite3_bind_double(m_stmt, index, value);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement& Statement::bind(int index, const std::string& value)
{
    sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

bool Statement::step()
{
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw DatabaseError(std::string("step: ") + sqlite3_errmsg(m_db), rc & 0xff);
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

double Statement::columnDouble(int index) const { return sqlite3_column_double(m_stmt, index); }

std::int64_t Statement::columnInt(int index) const { return sqlite3_column_int64(m_stmt, index); }

std::string Statement::columnText(int index) const
{
    const auto* text = sqlite3_column_text(m_stmt, index);
    int size = sqlite3_column_bytes(m_stmt, index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : std::string();
}

bool Statement::columnIsNull(int index) const { return sqlite3_column_type(m_stmt, index) == SQLITE_NULL; }

Statement& Connection::prepared(const char* sql)
{
    auto& slot = m_statements[sql];
    if (!slot)
        slot = std::make_unique<Statement>(m_db, sql);
    slot->reset();
    m_used.push_back(slot.get());
    return *slot;
}

void Connection::resetAll()
{
    // A stepped statement that is not reset keeps its read snapshot open.
    for (auto* statement : m_used)
        statement->reset();
    m_used.clear();
}

namespace {

// Pages in the log after which a commit copies them back (SQLite's own default, kept
// by the commit hook that replaces it), and most bytes a log emptied is left holding.
constexpr int kAutoCheckpointPages = 1000;
constexpr const char* kLogSizeLimit = "PRAGMA journal_size_limit=16777216";
// How long a checkpoint waits for older snapshots' readers while writers wait for it.
constexpr int kCheckpointWaitMs = 200;
// Readers share the operating system's page cache through the mapping instead of each
// filling a private cache of their own.
constexpr const char* kMapAll = "PRAGMA mmap_size=1073741824";
// SQLite maps its shared memory in regions of this size; a file in use holds one at least.
constexpr std::uint64_t kSharedMemoryRegion = 32768;

} // namespace

Database::Database(const std::string& path, std::size_t connections)
{
    // SQLite opens them for writing, which returns at once on a FIFO, and then waits for
    // ever on its first read.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::string problem = RegularFile::problem(path + suffix, true);
        if (!problem.empty())
            throw DatabaseError("the database file " + path + suffix + ": " + problem, SQLITE_CANTOPEN);
    }
    std::vector<sqlite3*> opened;
    try {
        for (std::size_t i = 0; i < connections + 1; ++i)
            opened.push_back(open(path));
    } catch (...) {
        for (auto* db : opened)
            sqlite3_close(db);
        throw;
    }
    m_checkpointer = opened.back();
    opened.pop_back();
    // A first read opens the log, which makes the -shm file and maps it.
    sqlite3_exec(m_checkpointer, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    m_sharedMemory = path + "-shm";
    struct stat info { };
    if (::stat(m_sharedMemory.c_str(), &info) == 0) {
        m_sharedMemoryDevice = info.st_dev;
        m_sharedMemoryInode = info.st_ino;
    }
    sqlite3_busy_timeout(m_checkpointer, kCheckpointWaitMs);
    for (auto* db : opened) {
        m_all.push_back(std::make_unique<Connection>(db));
        m_free.push_back(m_all.back().get());
        sqlite3_wal_hook(db, &Database::committed, this);
    }
}

Database::~Database()
{
    if (!sharedMemoryProblem().empty()) {
        for (auto& connection : m_all)
            sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_db_config(m_checkpointer, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    for (auto& connection : m_all) {
        sqlite3* db = connection->handle();
        connection.reset(); // finalises its statements first
        sqlite3_close(db);
    }
    sqlite3_close(m_checkpointer);
}

int Database::committed(void* self, sqlite3* db, const char* name, int frames)
{
    auto* database = static_cast<Database*>(self);
    if (frames >= kAutoCheckpointPages)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (database->m_onLargeLog && frames >= database->m_largeLog)
        database->m_onLargeLog();
    return SQLITE_OK;
}

void Database::watchLog(int frames, std::function<void()> large)
{
    m_largeLog = frames;
    m_onLargeLog = std::move(large);
}

std::string Database::sharedMemoryProblem() const
{
    if (m_sharedMemoryInode == 0)
        return {};
    struct statx info { };
    if (::statx(AT_FDCWD, m_sharedMemory.c_str(), 0, STATX_INO | STATX_SIZE, &info) != 0)
        return "the shared-memory file " + m_sharedMemory + " was deleted while serving";
    if (info.stx_ino != m_sharedMemoryInode || makedev(info.stx_dev_major, info.stx_dev_minor) != m_sharedMemoryDevice)
        return "the shared-memory file " + m_sharedMemory + " was replaced while serving";
    if (info.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND))
        return "the shared-memory file " + m_sharedMemory + " cannot be written (made immutable or append-only)";
    if (info.stx_size < kSharedMemoryRegion)
        return "the shared-memory file " + m_sharedMemory + " was truncated while serving";
    return {};
}

bool Database::checkpoint()
{
    if (auto problem = sharedMemoryProblem(); !problem.empty())
        throw StoreUnavailable(problem);
    std::lock_guard lock(m_checkpointMutex);
    int logged = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(m_checkpointer, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied);
    return rc == SQLITE_OK && logged == 0;
}

sqlite3* Database::open(const std::string& path)
{
    // SQLite's memory statistics take one process-wide lock on every allocation, which
    // the request threads then queue on; nothing here reads them. Possible only before
    // SQLite's first use in the process, and harmless to ask later.
    static const bool quiet = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
    (void)quiet;
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw DatabaseError("open " + path + ": " + message, SQLITE_CANTOPEN);
    }
    sqlite3_busy_timeout(db, 10000);
    try {
        exec(db, "PRAGMA journal_mode=WAL");
        exec(db, "PRAGMA synchronous=NORMAL");
        exec(db, "PRAGMA foreign_keys=ON");
        exec(db, kMapAll);
        exec(db, "PRAGMA cache_size=-16384");
        exec(db, kLogSizeLimit);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

void Database::exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(message, sqlite3_errcode(db) & 0xff);
    }
}

void Database::withConnection(const std::function<void(Connection&)>& work)
{
    if (auto problem = sharedMemoryProblem(); !problem.empty())
        throw StoreUnavailable(problem);
    Connection* connection = nullptr;
    {
        std::unique_lock lock(m_mutex);
        m_available.wait(lock, [this] { return !m_free.empty(); });
        connection = m_free.back();
        m_free.pop_back();
    }
    struct Return {
        Database* self;
        Connection* connection;
        ~Return()
        {
            connection->resetAll();
            {
                std::lock_guard lock(self->m_mutex);
                self->m_free.push_back(connection);
            }
            self->m_available.notify_one();
        }
    } giveBack{this, connection};
    work(*connection);
}

void Database::transaction(const std::function<void(Connection&)>& work) { inTransaction("BEGIN IMMEDIATE", work); }

void Database::read(const std::function<void(Connection&)>& work) { inTransaction("BEGIN", work); }

void Database::readUnmapped(const std::function<void(Connection&)>& work)
{
    withConnection([&](Connection& connection) {
        // Outside a transaction, where no page of the mapping is in use: SQLite keeps a
        // mapping that is, and reads through it.
        sqlite3* db = connection.handle();
        exec(db, "PRAGMA mmap_size=0");
        struct Remap {
            sqlite3* db;
            ~Remap() { sqlite3_exec(db, kMapAll, nullptr, nullptr, nullptr); }
        } remap{db};
        runTransaction(connection, "BEGIN", work);
    });
}

void Database::inTransaction(const char* begin, const std::function<void(Connection&)>& work)
{
    withConnection([&](Connection& connection) { runTransaction(connection, begin, work); });
}

void Database::runTransaction(Connection& connection, const char* begin, const std::function<void(Connection&)>& work)
{
    sqlite3* db = connection.handle();
    exec(db, begin);
    try {
        work(connection);
        connection.resetAll();
        exec(db, "COMMIT");
    } catch (...) {
        connection.resetAll();
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace server
