#include "registry_keys.h"

#include "win32/utf8.h"

namespace win32_registry
{

namespace
{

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

// Key ids are never reused (AUTOINCREMENT): a handle to a deleted key, in this
// process or another, must not reach a key made after it.
const char* const kTables =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name TEXT NOT NULL,"
    " fold TEXT NOT NULL, len INTEGER NOT NULL, written INTEGER NOT NULL DEFAULT 0,"
    " class TEXT NOT NULL DEFAULT '', clen INTEGER NOT NULL DEFAULT 0, UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL,"
    " fold TEXT NOT NULL, len INTEGER NOT NULL, type INTEGER NOT NULL,"
    " data BLOB NOT NULL, UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold, len) VALUES(1, 0, '', '', 0);"
    // Like Windows, every root has its "Software" key.
    "INSERT INTO keys(parent, name, fold, len) SELECT 1, 'Software', 'SOFTWARE', 8"
    " WHERE NOT EXISTS(SELECT 1 FROM keys WHERE parent = 1 AND fold = 'SOFTWARE');"
    "PRAGMA user_version = 1;";

// Columns a file made by an older version lacks, added on open with the value
// every older key had: no write time yet (set just below), no class.
struct Column
{
    const char* name;
    const char* add;
};
const Column kAddedColumns[] = {
    {"written", "ALTER TABLE keys ADD COLUMN written INTEGER NOT NULL DEFAULT 0;"},
    {"class", "ALTER TABLE keys ADD COLUMN class TEXT NOT NULL DEFAULT '';"},
    {"clen", "ALTER TABLE keys ADD COLUMN clen INTEGER NOT NULL DEFAULT 0;"},
};

// The current time in 100-ns steps since 1601, whole milliseconds (SQLite's
// clock); the form written is stored in.
#define QUORVEX_NOW "(CAST(round((julianday('now') - 2305813.5) * 86400000) AS INTEGER) * 10000)"

// A key's write time follows its values and its sub-keys being made or
// deleted, as on Windows. Triggers keep it so for every writer of the file.
const char* const kWriteTimes =
    "CREATE TRIGGER IF NOT EXISTS val_added AFTER INSERT ON vals BEGIN"
    " UPDATE keys SET written = " QUORVEX_NOW " WHERE id = NEW.key; END;"
    "CREATE TRIGGER IF NOT EXISTS val_changed AFTER UPDATE ON vals BEGIN"
    " UPDATE keys SET written = " QUORVEX_NOW " WHERE id = NEW.key; END;"
    "CREATE TRIGGER IF NOT EXISTS val_deleted AFTER DELETE ON vals BEGIN"
    " UPDATE keys SET written = " QUORVEX_NOW " WHERE id = OLD.key; END;"
    "CREATE TRIGGER IF NOT EXISTS key_added AFTER INSERT ON keys BEGIN"
    " UPDATE keys SET written = " QUORVEX_NOW " WHERE id IN (NEW.id, NEW.parent); END;"
    "CREATE TRIGGER IF NOT EXISTS key_deleted AFTER DELETE ON keys BEGIN"
    " UPDATE keys SET written = " QUORVEX_NOW " WHERE id = OLD.parent; END;"
    // Keys that never had a time (an older file, the first keys) start now.
    "UPDATE keys SET written = " QUORVEX_NOW " WHERE written = 0;";

#undef QUORVEX_NOW

} // namespace

size_t Length16(const char16_t* text)
{
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

std::string MakeFold(const char16_t* text, size_t length)
{
    // ASCII names, the usual ones, fold straight into the result.
    std::string fold(length, '\0');
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] >= 0x80)
        {
            std::u16string folded(text, length);
            for (char16_t& c : folded)
                c = FoldChar(c);
            return utf::ToUtf8(folded.data(), folded.size());
        }
        fold[i] = static_cast<char>(FoldChar(text[i]));
    }
    return fold;
}

Name MakeName(const char16_t* text, size_t length)
{
    Name n;
    n.text = utf::ToUtf8(text, length);
    n.fold = MakeFold(text, length);
    n.length = length;
    return n;
}

bool LeadsWithSeparator(const char16_t* path)
{
    return path && path[0] == u'\\';
}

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

std::u16string StoredName(const Query& q, int column)
{
    return utf::ToUtf16(reinterpret_cast<const char*>(q.Text(column)), size_t(q.Bytes(column)));
}

bool SetUpTables(Database& db)
{
    if (!db.Exec(kTables))
        return false;
    for (const Column& added : kAddedColumns)
    {
        int step;
        {
            Query column(db, "SELECT 1 FROM pragma_table_info('keys') WHERE name = ?1");
            step = column.Bind(1, std::string(added.name)).Step();
        }
        if (step == SQLITE_DONE)
        {
            if (!db.Exec(added.add))
                return false;
        }
        else if (step != SQLITE_ROW)
            return false;
    }
    return db.Exec(kWriteTimes);
}

bool KeyExists(Database& db, int64_t id)
{
    Query q(db, "SELECT 1 FROM keys WHERE id = ?1");
    return q.Bind(1, id).Step() == SQLITE_ROW;
}

LONG WalkPath(Database& db, int64_t from, const std::vector<Name>& parts, bool create, int64_t& id,
              bool* created, const Name* keyClass)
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
        // Only the key the path names gets the class; the ancestors made on
        // the way have none.
        const bool last = &part == &parts.back();
        const std::string className = last && keyClass ? keyClass->text : std::string();
        const int64_t classLength = last && keyClass ? int64_t(keyClass->length) : 0;
        Query insert(db,
                     "INSERT INTO keys(parent, name, fold, len, class, clen) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        if (insert.Bind(1, id)
                .Bind(2, part.text)
                .Bind(3, part.fold)
                .Bind(4, int64_t(part.length))
                .Bind(5, className)
                .Bind(6, classLength)
                .Step() != SQLITE_DONE)
            return ERROR_REGISTRY_IO_FAILED;
        id = db.LastInsertId();
        if (created)
            *created = true;
    }
    return ERROR_SUCCESS;
}

LONG SetValue(Database& db, int64_t key, const Name& name, DWORD type, const BYTE* data, DWORD size)
{
    // The usual write replaces a value: its row shows that the key exists (a
    // key's values go with it), so that needs no look at the keys.
    {
        Query q(db, "UPDATE vals SET type = ?3, data = ?4 WHERE key = ?1 AND fold = ?2");
        q.Bind(1, key).Bind(2, name.fold).Bind(3, int64_t(type));
        q.BindBlob(4, data, size);
        if (q.Step() != SQLITE_DONE)
            return ERROR_REGISTRY_IO_FAILED;
        if (db.Changes() > 0)
            return ERROR_SUCCESS;
    }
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

LONG NoRow(int step, Database& db, int64_t key, LONG missing)
{
    if (step != SQLITE_DONE)
        return ERROR_REGISTRY_IO_FAILED;
    return KeyExists(db, key) ? missing : ERROR_KEY_DELETED;
}

FILETIME ToFileTime(int64_t written)
{
    const auto value = uint64_t(written);
    return FILETIME{DWORD(value & 0xFFFFFFFFu), DWORD(value >> 32)};
}

} // namespace win32_registry
