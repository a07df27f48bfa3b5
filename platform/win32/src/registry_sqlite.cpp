/*
 * Wraps SQLite connections, cached statements and write transactions. Opening a file makes whole
 * attempts, each from a closed connection, and runs the caller's set-up inside a write transaction
 * that is already open. Statements belong to the connection and a query borrows one for its
 * lifetime, so two live queries on one connection must not share the same SQL literal, and a query
 * must be gone before the connection closes.
 */
#include "registry_sqlite.h"

#include "win32/winerror.h"

#include <unistd.h>

namespace win32_registry
{

LONG Database::OpenFile(const std::string& file, const std::function<bool(Database&)>& setUp)
{
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        bool busy = false;
        if (TryOpenFile(file, setUp, busy))
        {
            m_openError = SQLITE_OK;
            return ERROR_SUCCESS;
        }
        // Any failure other than a busy or locked file ends the loop at once.
        if (!busy)
            return ERROR_BADDB;
        ::usleep(20000);
    }
    return ERROR_BADDB;
}

LONG Database::OpenMemory(const std::function<bool(Database&)>& setUp)
{
    Close();
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        !setUp(*this))
    {
        Close();
        return ERROR_BADDB;
    }
    return ERROR_SUCCESS;
}

void Database::Close()
{
    // Statements go first: sqlite3_close refuses a connection that still has unfinalized ones.
    for (auto& entry : m_statements)
        sqlite3_finalize(entry.second);
    m_statements.clear();
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

sqlite3_stmt* Database::Statement(const char* sql)
{
    // The map compares the pointer, not the text, so sql must keep its address and content while
    // the connection is open, as a literal does.
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        return nullptr;
    m_statements.emplace(sql, stmt);
    return stmt;
}

bool Database::TryOpenFile(const std::string& file, const std::function<bool(Database&)>& setUp, bool& busy)
{
    Close();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
    {
        m_openError = rc & 0xFF;
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 10000);
    m_db = db;
    const auto failed = [this, &busy]
    {
        // Read before Close, which drops the connection holding the code. The low byte is the
        // primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 5, SQLITE_BUSY.
        int primary = sqlite3_extended_errcode(m_db) & 0xFF;
        m_openError = primary;
        busy = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
        Close();
        return false;
    };
    // WAL keeps readers and one writer apart and survives a killed writer;
    // NORMAL sync loses no committed transaction when a process dies.
    for (const char* step : {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=NORMAL;", "BEGIN IMMEDIATE;"})
        if (!Exec(step))
            return failed();
    // Closing rolls back whatever the set-up began.
    if (!setUp(*this) || !Exec("COMMIT;"))
        return failed();
    return true;
}

Query::~Query()
{
    if (m_stmt)
    {
        sqlite3_reset(m_stmt);
        // Reset alone keeps the bindings, and the next user of the cached statement would inherit
        // them.
        sqlite3_clear_bindings(m_stmt);
    }
}

Query& Query::Bind(int index, int64_t value)
{
    Took(m_stmt && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK);
    return *this;
}

Query& Query::Bind(int index, const std::string& text)
{
    Took(m_stmt && text.size() <= size_t(INT32_MAX) &&
         sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK);
    return *this;
}

Query& Query::BindBlob(int index, const void* data, size_t size)
{
    // A null pointer would bind SQL NULL, which a NOT NULL column such as vals.data refuses; the
    // empty literal binds a zero-length blob.
    Took(m_stmt && size <= size_t(INT32_MAX) &&
         sqlite3_bind_blob(m_stmt, index, size ? data : "", int(size), SQLITE_TRANSIENT) == SQLITE_OK);
    return *this;
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.Exec("ROLLBACK;");
}

bool Transaction::Commit()
{
    // Cleared first so the destructor does not roll back again; a COMMIT that fails as busy leaves
    // the transaction open, hence the ROLLBACK below.
    m_open = false;
    if (m_db.Exec("COMMIT;"))
        return true;
    m_db.Exec("ROLLBACK;");
    return false;
}

} // namespace win32_registry
