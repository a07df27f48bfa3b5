// The registry API over SQLite. The per-user root is a database file in WAL
// mode; every write is one transaction, so a process that dies mid-write
// leaves every committed value in place. The machine root is an in-memory
// database filled from a text seed and never written through the API.
#include "win32/registry_store.h"
#include "win32/winreg.h"

#include "utf8.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{

constexpr int64_t kRootId = 1;
// Windows limits key names to 255 characters and value names to 16383.
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x00010000 /* DELETE */ | 0x00040000 |
                                0x00080000 | 0x0020 /* KEY_CREATE_LINK */;

// ---- names -------------------------------------------------------------

size_t Length16(const char16_t* text)
{
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

// The upper-case form used to compare names: ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic, which covers the names the system writes.
char16_t FoldChar(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F)
    {
        // Pairs: even upper, odd lower, except the block 0x139-0x148 and
        // 0x179-0x17E where odd is upper.
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        if (oddUpper)
            return (c % 2 == 0) ? char16_t(c - 1) : c;
        return (c % 2 == 1) ? char16_t(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return char16_t(c - 0x20);
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    return c;
}

std::u16string FromUtf8(const unsigned char* text, size_t length)
{
    std::u16string out;
    for (size_t i = 0; i < length;)
    {
        unsigned char b = text[i];
        uint32_t c;
        size_t extra;
        if (b < 0x80)
        {
            c = b;
            extra = 0;
        }
        else if ((b & 0xE0) == 0xC0)
        {
            c = b & 0x1F;
            extra = 1;
        }
        else if ((b & 0xF0) == 0xE0)
        {
            c = b & 0x0F;
            extra = 2;
        }
        else if ((b & 0xF8) == 0xF0)
        {
            c = b & 0x07;
            extra = 3;
        }
        else
        {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (i + extra >= length && extra > 0)
        {
            out += u'\uFFFD';
            break;
        }
        ++i;
        for (size_t k = 0; k < extra; ++k, ++i)
            c = (c << 6) | (text[i] & 0x3F);
        if (c >= 0x10000)
        {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        }
        else
            out += char16_t(c);
    }
    return out;
}

struct Name
{
    std::string text;  // as spelt
    std::string fold;  // compared
    size_t length = 0; // in UTF-16 units
};

Name MakeName(const char16_t* text, size_t length)
{
    Name n;
    win32_detail::AppendUtf8(n.text, text, length);
    win32_detail::AppendUtf8(n.fold, text, length, FoldChar);
    n.length = length;
    return n;
}

// The components of a "\" path; empty components are skipped.
std::vector<Name> SplitPath(const char16_t* path)
{
    std::vector<Name> parts;
    if (!path)
        return parts;
    const char16_t* start = path;
    for (const char16_t* p = path;; ++p)
    {
        if (*p == u'\\' || *p == 0)
        {
            if (p > start)
                parts.push_back(MakeName(start, size_t(p - start)));
            if (*p == 0)
                break;
            start = p + 1;
        }
    }
    return parts;
}

// ---- databases ---------------------------------------------------------

// Key ids are never reused (AUTOINCREMENT): a handle to a deleted key, in this
// process or another, must not reach a key made after it.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name TEXT NOT NULL,"
    " fold TEXT NOT NULL, len INTEGER NOT NULL, UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL,"
    " fold TEXT NOT NULL, len INTEGER NOT NULL, type INTEGER NOT NULL,"
    " data BLOB NOT NULL, UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold, len) VALUES(1, 0, '', '', 0);"
    // Like Windows, every root has its "Software" key.
    "INSERT INTO keys(parent, name, fold, len) SELECT 1, 'Software', 'SOFTWARE', 8"
    " WHERE NOT EXISTS(SELECT 1 FROM keys WHERE parent = 1 AND fold = 'SOFTWARE');"
    "PRAGMA user_version = 1;";

// One SQLite connection with its prepared statements.
class Database
{
public:
    ~Database() { Close(); }

    bool IsOpen() const { return m_db != nullptr; }

    // Opens (creating when missing) a file database in WAL mode. Another
    // process setting up the same file at the same moment makes the set-up
    // busy for a while; it is tried again for up to 10 s.
    LONG OpenFile(const std::string& file)
    {
        for (int attempt = 0; attempt < 500; ++attempt)
        {
            bool busy = false;
            if (TryOpenFile(file, busy))
                return ERROR_SUCCESS;
            if (!busy)
                return ERROR_BADDB;
            ::usleep(20000);
        }
        return ERROR_BADDB;
    }

    LONG OpenMemory()
    {
        Close();
        if (sqlite3_open_v2(":memory:", &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK ||
            !Exec(kSchema))
        {
            Close();
            return ERROR_BADDB;
        }
        return ERROR_SUCCESS;
    }

    void Close()
    {
        for (auto& entry : m_statements)
            sqlite3_finalize(entry.second);
        m_statements.clear();
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
    }

    bool Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // A cached statement for a literal SQL text, reset and unbound.
    sqlite3_stmt* Statement(const char* sql)
    {
        auto it = m_statements.find(sql);
        if (it != m_statements.end())
            return it->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            return nullptr;
        m_statements.emplace(sql, stmt);
        return stmt;
    }

    int Changes() const { return sqlite3_changes(m_db); }
    int64_t LastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

private:
    bool TryOpenFile(const std::string& file, bool& busy)
    {
        Close();
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(file.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
        {
            sqlite3_close(db);
            return false;
        }
        sqlite3_busy_timeout(db, 10000);
        m_db = db;
        // WAL keeps readers and one writer apart and survives a killed writer;
        // NORMAL sync loses no committed transaction when a process dies.
        const char* const steps[] = {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=NORMAL;",
                                     "BEGIN IMMEDIATE;", kSchema, "COMMIT;"};
        for (const char* step : steps)
        {
            rc = sqlite3_exec(m_db, step, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK)
            {
                int primary = sqlite3_extended_errcode(m_db) & 0xFF;
                busy = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
                Close();
                return false;
            }
        }
        return true;
    }

    sqlite3* m_db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
};

// Binds, steps and resets one statement.
class Query
{
public:
    Query(Database& db, const char* sql) : m_stmt(db.Statement(sql)) {}
    ~Query()
    {
        if (m_stmt)
        {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    bool Ok() const { return m_stmt != nullptr; }
    Query& Bind(int index, int64_t value)
    {
        Took(m_stmt && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK);
        return *this;
    }
    Query& Bind(int index, const std::string& text)
    {
        Took(m_stmt && text.size() <= size_t(INT32_MAX) &&
             sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK);
        return *this;
    }
    // A size that does not fit SQLite's int is refused, never cut.
    Query& BindBlob(int index, const void* data, size_t size)
    {
        Took(m_stmt && size <= size_t(INT32_MAX) &&
             sqlite3_bind_blob(m_stmt, index, size ? data : "", int(size), SQLITE_TRANSIENT) == SQLITE_OK);
        return *this;
    }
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

// ---- the machine seed ----------------------------------------------------

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutableDir()
{
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    std::string path(buffer, size_t(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string MachineSeedFile()
{
    std::string file = Env("QUORVEX_REGISTRY_MACHINE_FILE");
    if (!file.empty())
        return file;
    std::vector<std::string> dirs;
    if (!Env("QUORVEX_DATA_DIR").empty())
        dirs.push_back(Env("QUORVEX_DATA_DIR"));
    std::string exe = ExecutableDir();
    if (!exe.empty())
    {
        dirs.push_back(exe + "/data");
        dirs.push_back(exe + "/../data");
    }
#ifdef QUORVEX_DEFAULT_DATA_DIR
    dirs.push_back(QUORVEX_DEFAULT_DATA_DIR);
#endif
    for (const std::string& dir : dirs)
        if (FileExists(dir + "/registry/machine.txt"))
            return dir + "/registry/machine.txt";
    return std::string();
}

std::u16string Utf8To16(const std::string& text)
{
    return FromUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Reads a quoted text with \\ and \" escapes starting at pos (at the quote);
// pos ends after the closing quote. False when it is not closed.
bool ReadQuoted(const std::string& line, size_t& pos, std::string& out)
{
    out.clear();
    if (pos >= line.size() || line[pos] != '"')
        return false;
    for (++pos; pos < line.size(); ++pos)
    {
        char c = line[pos];
        if (c == '\\' && pos + 1 < line.size())
            out += line[++pos];
        else if (c == '"')
        {
            ++pos;
            return true;
        }
        else
            out += c;
    }
    return false;
}

bool ParseValue(const std::string& spec, DWORD& type, std::vector<BYTE>& data)
{
    data.clear();
    if (spec.rfind("sz:", 0) == 0)
    {
        size_t pos = 3;
        std::string text;
        if (!ReadQuoted(spec, pos, text) || !Trim(spec.substr(pos)).empty())
            return false;
        std::u16string wide = Utf8To16(text);
        wide += u'\0';
        type = REG_SZ;
        data.resize(wide.size() * 2);
        std::memcpy(data.data(), wide.data(), data.size());
        return true;
    }
    if (spec.rfind("dword:", 0) == 0)
    {
        std::string number = Trim(spec.substr(6));
        if (number.empty())
            return false;
        char* end = nullptr;
        errno = 0;
        unsigned long long v = std::strtoull(number.c_str(), &end, 0);
        if (errno || *end || v > 0xFFFFFFFFull)
            return false;
        DWORD d = DWORD(v);
        type = REG_DWORD;
        data.resize(4);
        std::memcpy(data.data(), &d, 4);
        return true;
    }
    if (spec.rfind("hex:", 0) == 0)
    {
        std::string digits;
        for (char c : spec.substr(4))
        {
            if (c == ',' || c == ' ' || c == '\t' || c == '\r')
                continue;
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
            digits += c;
        }
        if (digits.size() % 2)
            return false;
        for (size_t i = 0; i < digits.size(); i += 2)
            data.push_back(BYTE(std::stoul(digits.substr(i, 2), nullptr, 16)));
        type = REG_BINARY;
        return true;
    }
    return false;
}

// ---- the store -----------------------------------------------------------

struct KeyObject
{
    bool machine;
    int64_t id;
    REGSAM access;
    uint64_t generation;
};

struct Target
{
    Database* db = nullptr;
    bool machine = false;
    int64_t id = 0;
    REGSAM access = 0;
};

class Store
{
public:
    std::mutex mutex;

    std::string UserFile()
    {
        std::string file = Env("QUORVEX_REGISTRY_FILE");
        if (!file.empty())
            return file;
        std::string config = Env("XDG_CONFIG_HOME");
        if (config.empty())
        {
            std::string home = Env("HOME");
            config = (home.empty() ? std::string(".") : home) + "/.config";
        }
        return config + "/quorvex/registry.sqlite3";
    }

    void Reopen()
    {
        m_user.Close();
        m_machine.Close();
        m_machineLoaded = false;
        for (KeyObject* k : m_handles)
            delete k;
        m_handles.clear();
        ++m_generation;
    }

    // The database and key id a handle stands for.
    LONG Resolve(HKEY key, Target& t)
    {
        if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        {
            t.machine = key == HKEY_LOCAL_MACHINE;
            t.id = kRootId;
            t.access = t.machine ? KEY_READ : KEY_ALL_ACCESS;
        }
        else
        {
            auto* k = reinterpret_cast<KeyObject*>(key);
            if (!key || m_handles.count(k) == 0 || k->generation != m_generation)
                return ERROR_INVALID_HANDLE;
            t.machine = k->machine;
            t.id = k->id;
            t.access = k->access;
        }
        LONG rc = t.machine ? EnsureMachine() : EnsureUser();
        if (rc != ERROR_SUCCESS)
            return rc;
        t.db = t.machine ? &m_machine : &m_user;
        return ERROR_SUCCESS;
    }

    HKEY NewHandle(const Target& t, int64_t id, REGSAM access)
    {
        auto* k = new KeyObject{t.machine, id, access, m_generation};
        m_handles.insert(k);
        return reinterpret_cast<HKEY>(k);
    }

    LONG CloseHandle(HKEY key)
    {
        if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
            return ERROR_SUCCESS;
        auto* k = reinterpret_cast<KeyObject*>(key);
        if (!key || m_handles.erase(k) == 0)
            return ERROR_INVALID_HANDLE;
        delete k;
        return ERROR_SUCCESS;
    }

private:
    LONG EnsureUser()
    {
        if (m_user.IsOpen())
            return ERROR_SUCCESS;
        std::string file = UserFile();
        MakeParentDirs(file);
        // Made for the user alone, as the user's registry is on Windows;
        // SQLite gives its journal files the same mode. An existing file is
        // left as it is.
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        return m_user.OpenFile(file);
    }

    LONG EnsureMachine()
    {
        if (m_machineLoaded)
            return m_machine.IsOpen() ? ERROR_SUCCESS : ERROR_BADDB;
        m_machineLoaded = true;
        if (m_machine.OpenMemory() != ERROR_SUCCESS)
            return ERROR_BADDB;
        std::string file = MachineSeedFile();
        if (!file.empty())
            LoadSeed(file);
        return ERROR_SUCCESS;
    }

    static void MakeParentDirs(const std::string& file)
    {
        for (size_t pos = file.find('/', 1); pos != std::string::npos; pos = file.find('/', pos + 1))
            ::mkdir(file.substr(0, pos).c_str(), 0700);
    }

    void LoadSeed(const std::string& file);

    Database m_user;
    Database m_machine;
    bool m_machineLoaded = false;
    std::unordered_set<KeyObject*> m_handles;
    uint64_t m_generation = 1;
};

Store& TheStore()
{
    // Never destroyed: handles may be closed from static destructors.
    static Store* store = new Store;
    return *store;
}

// ---- key operations on a database --------------------------------------

bool KeyExists(Database& db, int64_t id)
{
    Query q(db, "SELECT 1 FROM keys WHERE id = ?1");
    return q.Bind(1, id).Step() == SQLITE_ROW;
}

// Walks a path from a key; with create, adds the missing keys. created tells
// whether the last key was new.
LONG WalkPath(Database& db, int64_t from, const std::vector<Name>& parts, bool create, int64_t& id,
              bool* created = nullptr)
{
    if (created)
        *created = false;
    if (!KeyExists(db, from))
        return ERROR_KEY_DELETED;
    id = from;
    for (const Name& part : parts)
    {
        Query find(db, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
        int rc = find.Bind(1, id).Bind(2, part.fold).Step();
        if (rc == SQLITE_ROW)
        {
            id = find.Int(0);
            continue;
        }
        if (rc != SQLITE_DONE)
            return ERROR_REGISTRY_IO_FAILED;
        if (!create)
            return ERROR_FILE_NOT_FOUND;
        if (part.length > kMaxKeyNameChars)
            return ERROR_INVALID_PARAMETER;
        Query insert(db, "INSERT INTO keys(parent, name, fold, len) VALUES(?1, ?2, ?3, ?4)");
        if (insert.Bind(1, id).Bind(2, part.text).Bind(3, part.fold).Bind(4, int64_t(part.length)).Step() !=
            SQLITE_DONE)
            return ERROR_REGISTRY_IO_FAILED;
        id = db.LastInsertId();
        if (created)
            *created = true;
    }
    return ERROR_SUCCESS;
}

// A write transaction that rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(Database& db) : m_db(db), m_open(db.Exec("BEGIN IMMEDIATE;")) {}
    ~Transaction()
    {
        if (m_open)
            m_db.Exec("ROLLBACK;");
    }
    bool Began() const { return m_open; }
    bool Commit()
    {
        m_open = false;
        if (m_db.Exec("COMMIT;"))
            return true;
        m_db.Exec("ROLLBACK;");
        return false;
    }

private:
    Database& m_db;
    bool m_open;
};

LONG SetValue(Database& db, int64_t key, const Name& name, DWORD type, const BYTE* data, DWORD size)
{
    // One statement, so the value lands only if the key still exists.
    Query q(db, "INSERT INTO vals(key, name, fold, len, type, data)"
                " SELECT ?1, ?2, ?3, ?4, ?5, ?6 WHERE EXISTS(SELECT 1 FROM keys WHERE id = ?1)"
                " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    q.Bind(1, key).Bind(2, name.text).Bind(3, name.fold).Bind(4, int64_t(name.length)).Bind(5, int64_t(type));
    q.BindBlob(6, data, size);
    if (q.Step() != SQLITE_DONE)
        return ERROR_REGISTRY_IO_FAILED;
    return db.Changes() > 0 ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The answer to a lookup that found no row: missing while the key exists.
LONG NoRow(int step, Database& db, int64_t key, LONG missing)
{
    if (step != SQLITE_DONE)
        return ERROR_REGISTRY_IO_FAILED;
    return KeyExists(db, key) ? missing : ERROR_KEY_DELETED;
}

// Hands out a stored name with its terminator; ERROR_MORE_DATA when that does
// not fit in *nameChars characters.
LONG PutName(const Query& q, int column, char16_t* name, DWORD* nameChars)
{
    std::u16string text = FromUtf8(q.Text(column), size_t(q.Bytes(column)));
    if (text.size() + 1 > *nameChars)
        return ERROR_MORE_DATA;
    std::memcpy(name, text.data(), text.size() * sizeof(char16_t));
    name[text.size()] = 0;
    *nameChars = DWORD(text.size());
    return ERROR_SUCCESS;
}

// Hands out a value's bytes (with data null only the size). A buffer too
// small is left untouched: ERROR_MORE_DATA and the size needed.
LONG PutData(const Query& q, int column, BYTE* data, DWORD* byteCount)
{
    DWORD size = DWORD(q.Bytes(column));
    if (data && *byteCount < size)
    {
        *byteCount = size;
        return ERROR_MORE_DATA;
    }
    if (data && size)
        std::memcpy(data, q.Blob(column), size);
    if (byteCount)
        *byteCount = size;
    return ERROR_SUCCESS;
}

// Keys have no class and no write time here.
void NoClassOrTime(char16_t* keyClass, DWORD* classChars, FILETIME* lastWriteTime)
{
    if (keyClass && classChars && *classChars > 0)
        keyClass[0] = 0;
    if (classChars)
        *classChars = 0;
    if (lastWriteTime)
        *lastWriteTime = FILETIME{0, 0};
}

void Store::LoadSeed(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
    {
        std::fprintf(stderr, "registry: cannot read machine seed %s\n", file.c_str());
        return;
    }
    std::string line;
    int lineNo = 0;
    int64_t key = 0;
    while (std::getline(in, line))
    {
        ++lineNo;
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#' || text[0] == ';')
            continue;
        bool ok = false;
        if (text[0] == '[' && text.back() == ']')
        {
            std::u16string path = Utf8To16(text.substr(1, text.size() - 2));
            ok = WalkPath(m_machine, kRootId, SplitPath(path.c_str()), true, key) == ERROR_SUCCESS;
        }
        else if (key != 0)
        {
            std::string name;
            size_t pos = 0;
            if (text[0] == '@')
                pos = 1;
            else if (!ReadQuoted(text, pos, name))
                pos = std::string::npos;
            if (pos != std::string::npos)
            {
                std::string rest = Trim(text.substr(pos));
                DWORD type = 0;
                std::vector<BYTE> data;
                if (!rest.empty() && rest[0] == '=' && ParseValue(Trim(rest.substr(1)), type, data))
                {
                    std::u16string wide = Utf8To16(name);
                    ok = SetValue(m_machine, key, MakeName(wide.data(), wide.size()), type, data.data(),
                                  DWORD(data.size())) == ERROR_SUCCESS;
                }
            }
        }
        if (!ok)
            std::fprintf(stderr, "registry: %s:%d: line ignored\n", file.c_str(), lineNo);
    }
}

} // namespace

// ---- the API ---------------------------------------------------------------

namespace win32
{

std::string RegistryStoreFile()
{
    std::lock_guard<std::mutex> lock(TheStore().mutex);
    return TheStore().UserFile();
}

void RegistryStoreReopen()
{
    std::lock_guard<std::mutex> lock(TheStore().mutex);
    TheStore().Reopen();
}

} // namespace win32

LONG RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD options, REGSAM access, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Target t;
    LONG rc = store.Resolve(key, t);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (t.machine && (access & kWriteRights))
        return ERROR_ACCESS_DENIED;
    int64_t id = 0;
    rc = WalkPath(*t.db, t.id, SplitPath(subKey), false, id);
    if (rc != ERROR_SUCCESS)
        return rc;
    *result = store.NewHandle(t, id, access);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD reserved, char16_t* keyClass, DWORD options,
                     REGSAM access, void* security, HKEY* result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Target t;
    LONG rc = store.Resolve(key, t);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<Name> parts = SplitPath(subKey);
    int64_t id = 0;
    if (t.machine)
    {
        // The machine root is read-only: an existing key may be opened for reading.
        if (access & kWriteRights)
            return ERROR_ACCESS_DENIED;
        rc = WalkPath(*t.db, t.id, parts, false, id);
        if (rc == ERROR_FILE_NOT_FOUND)
            return ERROR_ACCESS_DENIED;
        if (rc != ERROR_SUCCESS)
            return rc;
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        *result = store.NewHandle(t, id, access);
        return ERROR_SUCCESS;
    }
    Transaction tx(*t.db);
    if (!tx.Began())
        return ERROR_REGISTRY_IO_FAILED;
    bool created = false;
    rc = WalkPath(*t.db, t.id, parts, true, id, &created);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (created && !(t.access & KEY_CREATE_SUB_KEY))
        return ERROR_ACCESS_DENIED;
    if (!tx.Commit())
        return ERROR_REGISTRY_IO_FAILED;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = store.NewHandle(t, id, access);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.CloseHandle(key);
}

LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD byteCount)
{
    if (!data && byteCount)
        return ERROR_INVALID_PARAMETER;
    size_t nameLength = Length16(valueName);
    if (nameLength > kMaxValueNameChars)
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Target t;
    LONG rc = store.Resolve(key, t);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (t.machine || !(t.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return SetValue(*t.db, t.id, MakeName(valueName ? valueName : u"", nameLength), type, data, byteCount);
}

LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* byteCount)
{
    if (data && !byteCount)
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Target t;
    LONG rc = store.Resolve(key, t);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!(t.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    Name name = MakeName(valueName ? valueName : u"", Length16(valueName));
    Query q(*t.db, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    int step = q.Bind(1, t.id).Bind(2, name.fold).Step();
    if (step != SQLITE_ROW)
        return NoRow(step, *t.db, t.id, ERROR_FILE_NOT_FOUND);
    if (type)
        *type = DWORD(q.Int(0));
    return PutData(q, 1, data, byteCount);
}

LONG RegDeleteValueW(HKEY key, const char16_t* valueName)
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Target t;
    LONG rc = store.Resolve(key, t);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (t.machine || !(t.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    Name name = MakeName(valueName ? valueName : u"", Length16(valueName));
    Query q(*t.db, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    if (q.Bind(1, t.id).Bind(2, name.fold).Step() != SQLITE_DONE)
        return ERROR_REGISTRY_IO_FAILED;
    return t.db->Changes() > 0 ? ERROR_SUCCESS : NoRow(SQLITE_DONE, *t.db, t.id, ERROR_FILE_NOT_FOUND);
}

LONG RegDeleteKeyW(HKEY key, const char16_t* subKey)
{
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Target t;
    LONG rc = store.Resolve(key, t);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (t.machine)
        return ERROR_ACCESS_DENIED;
    Transaction tx(*t.db);
    if (!tx.Began())
        return ERROR_REGISTRY_IO_FAILED;
    int64_t id = 0;
    rc = WalkPath(*t.db, t.id, SplitPath(subKey), false, id);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (id == kRootId)
        return ERROR_ACCESS_DENIED;
    {
        Query children(*t.db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        int step = children.Bind(1, id).Step();
        if (step == SQLITE_ROW)
            return ERROR_ACCESS_DENIED;
        if (step != SQLITE_DONE)
            return ERROR_REGISTRY_IO_FAILED;
    }
    Query values(*t.db, "DELETE FROM vals WHERE key = ?1");
    Query self(*t.db, "DELETE FROM keys WHERE id = ?1");
    if (values.Bind(1, id).Step() != SQLITE_DONE || self.Bind(1, id).Step() != SQLITE_DONE)
        return ERROR_REGISTRY_IO_FAILED;
    return tx.Commit() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* reserved,
                   char16_t* keyClass, DWORD* classChars, FILETIME* lastWriteTime)
{
    if (!name || !nameChars)
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Target t;
    LONG rc = store.Resolve(key, t);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!(t.access & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    Query q(*t.db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
    int step = q.Bind(1, t.id).Bind(2, int64_t(index)).Step();
    if (step != SQLITE_ROW)
        return NoRow(step, *t.db, t.id, ERROR_NO_MORE_ITEMS);
    rc = PutName(q, 0, name, nameChars);
    if (rc == ERROR_SUCCESS)
        NoClassOrTime(keyClass, classChars, lastWriteTime);
    return rc;
}

LONG RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* byteCount)
{
    if (!name || !nameChars || (data && !byteCount))
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Target t;
    LONG rc = store.Resolve(key, t);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!(t.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    Query q(*t.db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    int step = q.Bind(1, t.id).Bind(2, int64_t(index)).Step();
    if (step != SQLITE_ROW)
        return NoRow(step, *t.db, t.id, ERROR_NO_MORE_ITEMS);
    rc = PutName(q, 0, name, nameChars);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (type)
        *type = DWORD(q.Int(1));
    return PutData(q, 2, data, byteCount);
}

LONG RegQueryInfoKeyW(HKEY key, char16_t* keyClass, DWORD* classChars, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                      DWORD* maxValueLen, DWORD* securityDescriptor, FILETIME* lastWriteTime)
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Target t;
    LONG rc = store.Resolve(key, t);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!(t.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (!KeyExists(*t.db, t.id))
        return ERROR_KEY_DELETED;
    Query k(*t.db, "SELECT count(*), coalesce(max(len), 0) FROM keys WHERE parent = ?1");
    Query v(*t.db, "SELECT count(*), coalesce(max(len), 0), coalesce(max(length(data)), 0)"
                   " FROM vals WHERE key = ?1");
    if (k.Bind(1, t.id).Step() != SQLITE_ROW || v.Bind(1, t.id).Step() != SQLITE_ROW)
        return ERROR_REGISTRY_IO_FAILED;
    NoClassOrTime(keyClass, classChars, lastWriteTime);
    if (subKeys)
        *subKeys = DWORD(k.Int(0));
    if (maxSubKeyLen)
        *maxSubKeyLen = DWORD(k.Int(1));
    if (maxClassLen)
        *maxClassLen = 0;
    if (values)
        *values = DWORD(v.Int(0));
    if (maxValueNameLen)
        *maxValueNameLen = DWORD(v.Int(1));
    if (maxValueLen)
        *maxValueLen = DWORD(v.Int(2));
    if (securityDescriptor)
        *securityDescriptor = 0;
    return ERROR_SUCCESS;
}
