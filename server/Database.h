#pragma once
// A small pool of SQLite connections to one database file in WAL mode, so that
// request threads read concurrently while one writer works. Every statement is
// prepared once per connection with bound parameters; no caller builds SQL text from
// values.
#include "server/StoreError.h"

#include <sqlite3.h>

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
    static void exec(sqlite3* db, const char* sql);

private:
    sqlite3* open(const std::string& path);
    void inTransaction(const char* begin, const std::function<void(Connection&)>& work);

    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<std::unique_ptr<Connection>> m_all;
    std::vector<Connection*> m_free;
};

} // namespace server
