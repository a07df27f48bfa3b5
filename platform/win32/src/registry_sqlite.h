#pragma once
// Thin SQLite wrappers for the registry store: a connection with its prepared
// statements, a statement run once with its bindings, and a write
// transaction.
#include "win32/types.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace win32_registry
{

// One SQLite connection with its prepared statements.
class Database
{
public:
    Database() = default;
    ~Database() { Close(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool IsOpen() const { return m_db != nullptr; }

    // Opens (creating when missing) a file database in WAL mode and runs setUp
    // in one write transaction. Another process setting up the same file at
    // the same moment makes the set-up busy for a while; it is tried again for
    // up to 10 s. ERROR_SUCCESS or ERROR_BADDB.
    LONG OpenFile(const std::string& file, const std::function<bool(Database&)>& setUp);
    // SQLite's primary code for the last OpenFile that failed (SQLITE_OK after one that worked).
    int OpenError() const { return m_openError; }
    // An empty in-memory database after setUp.
    LONG OpenMemory(const std::function<bool(Database&)>& setUp);
    void Close();

    bool Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // A cached statement for a literal SQL text (null when it does not
    // prepare); reset and unbound between uses.
    sqlite3_stmt* Statement(const char* sql);
    int Changes() const { return sqlite3_changes(m_db); }
    int64_t LastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

private:
    bool TryOpenFile(const std::string& file, const std::function<bool(Database&)>& setUp, bool& busy);

    sqlite3* m_db = nullptr;
    int m_openError = SQLITE_OK;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
};

// Binds, steps and resets one statement.
class Query
{
public:
    Query(Database& db, const char* sql) : m_stmt(db.Statement(sql)) {}
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(int index, int64_t value);
    Query& Bind(int index, const std::string& text);
    // A size that does not fit SQLite's int is refused, never cut.
    Query& BindBlob(int index, const void* data, size_t size);
    // SQLITE_ROW, SQLITE_DONE or an error; an error when a bind was refused.
    int Step() { return m_stmt && m_bound ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    const unsigned char* Text(int column) const { return sqlite3_column_text(m_stmt, column); }
    int Bytes(int column) const { return sqlite3_column_bytes(m_stmt, column); }
    const void* Blob(int column) const { return sqlite3_column_blob(m_stmt, column); }

private:
    void Took(bool bound) { m_bound = m_bound && bound; }

    sqlite3_stmt* m_stmt;
    bool m_bound = true;
};

// A write transaction that rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(Database& db) : m_db(db), m_open(db.Exec("BEGIN IMMEDIATE;")) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Began() const { return m_open; }
    bool Commit();

private:
    Database& m_db;
    bool m_open;
};

} // namespace win32_registry
