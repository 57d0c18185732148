#pragma once
// A small pool of SQLite connections to one database file in WAL mode, so that
// request threads read concurrently while one writer works. Every statement is
// prepared with bound parameters; no caller builds SQL text from values.
#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

class Database {
public:
    explicit Database(const std::string& path, std::size_t connections = 8);
    ~Database();

    // Runs `work` with a connection of the pool, waiting when all are busy.
    void withConnection(const std::function<void(sqlite3*)>& work);
    // Runs `work` inside BEGIN IMMEDIATE ... COMMIT, rolled back when it throws.
    void transaction(const std::function<void(sqlite3*)>& work);
    static void exec(sqlite3* db, const char* sql);

private:
    sqlite3* open(const std::string& path);

    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<sqlite3*> m_all;
    std::vector<sqlite3*> m_free;
};

} // namespace server
