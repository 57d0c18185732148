#pragma once
// A small pool of SQLite connections to one database file in WAL mode, so that
// request threads read concurrently while one writer works. Every statement is
// prepared once per connection with bound parameters; no caller builds SQL text from
// values.
#include "server/StoreError.h"

#include <sqlite3.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

class DatabaseError : public StoreError {
public:
    DatabaseError(const std::string& message, int code = SQLITE_ERROR)
        : StoreError(message)
        , m_code(code)
    {
    }
    int code() const { return m_code; } // the SQLite primary result code
private:
    int m_code;
};

// One prepared statement; bind by 1-based index, step, read columns.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, double value);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, const std::string& value);
    Statement& bindNull(int index);
    bool step(); // true while a row is available
    void reset();
    double columnDouble(int index) const;
    std::int64_t columnInt(int index) const;
    std::string columnText(int index) const;
    bool columnIsNull(int index) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// A pooled connection and the statements prepared on it.
class Connection {
public:
    explicit Connection(sqlite3* db)
        : m_db(db)
    {
    }
    sqlite3* handle() const { return m_db; }
    // The statement for this SQL text (a string literal: cached by its address), reset
    // and unbound; reset again when the connection goes back to the pool.
    Statement& prepared(const char* sql);
    void resetAll();

private:
    sqlite3* m_db;
    std::unordered_map<const char*, std::unique_ptr<Statement>> m_statements;
    std::vector<Statement*> m_used;
};

class Database {
public:
    explicit Database(const std::string& path, std::size_t connections = 8);
    ~Database();

    // Runs `work` with a connection of the pool, waiting when all are busy.
    void withConnection(const std::function<void(Connection&)>& work);
    // Runs `work` inside BEGIN IMMEDIATE ... COMMIT, rolled back when it throws.
    void transaction(const std::function<void(Connection&)>& work);
    // Runs several reads as one read transaction: one snapshot, and the file's locks
    // taken once instead of once per statement.
    void read(const std::function<void(Connection&)>& work);
    // A read of the whole file (the copy in memory loaded whole): through reads rather
    // than the mapping, whose pages, once touched, would count as the process's own
    // resident memory until the system reclaimed them.
    void readUnmapped(const std::function<void(Connection&)>& work);
    static void exec(sqlite3* db, const char* sql);

    // Copies what the write-ahead log holds into the database file and empties the log,
    // waiting a moment for readers of older snapshots (writers wait meanwhile). False
    // when they kept it from finishing; the next call goes on from there. Readers that
    // overlap without pause never let a writer start the log afresh, so without this the
    // log grows for as long as they keep coming.
    bool checkpoint();

    // Why the shared-memory file SQLite has mapped can no longer be used, or empty.
    // Writing to a mapping of a file made immutable, or reading past the end of one
    // truncated, ends the process with SIGBUS: every use of a connection asks this first
    // and throws StoreUnavailable instead, and closing then skips the final checkpoint.
    std::string sharedMemoryProblem() const;
    // Calls `large` on the committing thread whenever a commit leaves at least `frames`
    // pages in the log; it must not block. Set before the connections are shared.
    void watchLog(int frames, std::function<void()> large);

private:
    sqlite3* open(const std::string& path);
    void inTransaction(const char* begin, const std::function<void(Connection&)>& work);
    static void runTransaction(Connection& connection, const char* begin,
                               const std::function<void(Connection&)>& work);
    static int committed(void* self, sqlite3* db, const char* name, int frames);

    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<std::unique_ptr<Connection>> m_all;
    std::vector<Connection*> m_free;
    std::string m_sharedMemory; // the -shm file's path
    dev_t m_sharedMemoryDevice = 0;
    ino_t m_sharedMemoryInode = 0;
    std::mutex m_checkpointMutex;
    sqlite3* m_checkpointer = nullptr; // a connection of its own, with a short busy wait
    int m_largeLog = 0;
    std::function<void()> m_onLargeLog;
};

} // namespace server
