// The Win32 registry calls over the registry store. Every call opens through
// KeyCall (lock, handle, rights) and answers ERROR_SUCCESS or a Windows code.
#include "registry_handles.h"
#include "registry_keys.h"

#include "win32/winreg.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace win32_registry;

namespace
{

// The compared form of a value name; null is the default value.
std::string ValueFold(const char16_t* valueName)
{
    return MakeFold(valueName ? valueName : u"", Length16(valueName));
}

// Hands out a stored name with its terminator; ERROR_MORE_DATA when that does
// not fit in *chars characters (then nothing is written).
LONG PutName(const Query& q, int column, char16_t* name, DWORD* chars)
{
    std::u16string text = StoredName(q, column);
    if (text.size() + 1 > *chars)
        return ERROR_MORE_DATA;
    std::memcpy(name, text.data(), text.size() * sizeof(char16_t));
    name[text.size()] = 0;
    *chars = DWORD(text.size());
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

// Hands out a key's class (with keyClass null only its length). A buffer
// too small is left untouched: ERROR_MORE_DATA and the length needed, as for
// names without the terminator.
LONG PutClass(const Query& q, int textColumn, int lengthColumn, char16_t* keyClass, DWORD* classChars)
{
    if (!classChars)
        return ERROR_SUCCESS;
    if (keyClass && PutName(q, textColumn, keyClass, classChars) == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    *classChars = DWORD(q.Int(lengthColumn));
    return keyClass ? ERROR_MORE_DATA : ERROR_SUCCESS;
}

// A REG_SZ as stored, by Windows' rule: a count whose last character is not
// 0 while the character just past it is (a caller that forgot to count the
// terminator) grows by that character; any other count is kept, so an empty
// count stays empty and a text cut from a longer one stays cut. An odd last
// byte is no character and is dropped, as the readers of text drop it. As on
// Windows the character past the count is read only in the first case, so a
// caller's buffer holds it whenever its last counted character is not 0.
DWORD TextSize(const BYTE* data, DWORD size)
{
    // A size the store cannot hold is refused later.
    if (size > DWORD(INT32_MAX) - 2)
        return size;
    const DWORD whole = size & ~DWORD(1);
    if (whole == 0)
        return whole;
    const bool endsInZero = data[whole - 2] == 0 && data[whole - 1] == 0;
    if (!endsInZero && data[whole] == 0 && data[whole + 1] == 0)
        return whole + 2;
    return whole;
}

} // namespace

LONG RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD options, REGSAM access, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyCall call(key, 0, CHANGE::NONE);
    if (call.Status() != ERROR_SUCCESS)
        return call.Status();
    if (LeadsWithSeparator(subKey))
        return ERROR_BAD_PATHNAME;
    if (call.Machine() && (access & kWriteRights))
        return ERROR_ACCESS_DENIED;
    int64_t id = 0;
    LONG rc = WalkPath(call.Db(), call.Id(), SplitPath(subKey), false, id);
    if (rc != ERROR_SUCCESS)
        return rc;
    *result = call.NewHandle(id, access);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD reserved, char16_t* keyClass, DWORD options,
                     REGSAM access, void* security, HKEY* result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // As on Windows the parent handle's own rights do not matter: a key
    // opened for reading still gets its child.
    KeyCall call(key, 0, CHANGE::NONE);
    if (call.Status() != ERROR_SUCCESS)
        return call.Status();
    if (LeadsWithSeparator(subKey))
        return ERROR_BAD_PATHNAME;
    std::vector<Name> parts = SplitPath(subKey);
    // A key made here keeps its class; an existing key keeps the one it has.
    const Name className = MakeName(keyClass ? keyClass : u"", Length16(keyClass));
    int64_t id = 0;
    bool created = false;
    LONG rc;
    if (call.Machine())
    {
        // The machine root is read-only: an existing key may be opened for reading.
        if (access & kWriteRights)
            return ERROR_ACCESS_DENIED;
        rc = WalkPath(call.Db(), call.Id(), parts, false, id);
        if (rc == ERROR_FILE_NOT_FOUND)
            return ERROR_ACCESS_DENIED;
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    else
    {
        Transaction tx(call.Db());
        if (!tx.Began())
            return ERROR_REGISTRY_IO_FAILED;
        rc = WalkPath(call.Db(), call.Id(), parts, true, id, &created, &className);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (!tx.Commit())
            return ERROR_REGISTRY_IO_FAILED;
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = call.NewHandle(id, access);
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
    KeyCall call(key, KEY_SET_VALUE, CHANGE::WRITES);
    if (call.Status() != ERROR_SUCCESS)
        return call.Status();
    if (type == REG_SZ && data)
        byteCount = TextSize(data, byteCount);
    return SetValue(call.Db(), call.Id(), MakeName(valueName ? valueName : u"", nameLength), type, data,
                    byteCount);
}

LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* byteCount)
{
    if (data && !byteCount)
        return ERROR_INVALID_PARAMETER;
    KeyCall call(key, KEY_QUERY_VALUE, CHANGE::NONE);
    if (call.Status() != ERROR_SUCCESS)
        return call.Status();
    Query q(call.Db(), "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    int step = q.Bind(1, call.Id()).Bind(2, ValueFold(valueName)).Step();
    if (step != SQLITE_ROW)
    {
        // Asked for the size alone, a missing value has none.
        if (!data && byteCount)
            *byteCount = 0;
        return NoRow(step, call.Db(), call.Id(), ERROR_FILE_NOT_FOUND);
    }
    if (type)
        *type = DWORD(q.Int(0));
    return PutData(q, 1, data, byteCount);
}

LONG RegDeleteValueW(HKEY key, const char16_t* valueName)
{
    KeyCall call(key, KEY_SET_VALUE, CHANGE::WRITES);
    if (call.Status() != ERROR_SUCCESS)
        return call.Status();
    Query q(call.Db(), "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    if (q.Bind(1, call.Id()).Bind(2, ValueFold(valueName)).Step() != SQLITE_DONE)
        return ERROR_REGISTRY_IO_FAILED;
    return call.Db().Changes() > 0 ? ERROR_SUCCESS
                                   : NoRow(SQLITE_DONE, call.Db(), call.Id(), ERROR_FILE_NOT_FOUND);
}

LONG RegDeleteKeyW(HKEY key, const char16_t* subKey)
{
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    KeyCall call(key, 0, CHANGE::WRITES);
    if (call.Status() != ERROR_SUCCESS)
        return call.Status();
    Database& db = call.Db();
    Transaction tx(db);
    if (!tx.Began())
        return ERROR_REGISTRY_IO_FAILED;
    int64_t id = 0;
    LONG rc = WalkPath(db, call.Id(), SplitPath(subKey), false, id);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (id == kRootId)
        return ERROR_ACCESS_DENIED;
    {
        Query children(db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        int step = children.Bind(1, id).Step();
        if (step == SQLITE_ROW)
            return ERROR_ACCESS_DENIED;
        if (step != SQLITE_DONE)
            return ERROR_REGISTRY_IO_FAILED;
    }
    Query values(db, "DELETE FROM vals WHERE key = ?1");
    Query self(db, "DELETE FROM keys WHERE id = ?1");
    if (values.Bind(1, id).Step() != SQLITE_DONE || self.Bind(1, id).Step() != SQLITE_DONE)
        return ERROR_REGISTRY_IO_FAILED;
    return tx.Commit() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* reserved,
                   char16_t* keyClass, DWORD* classChars, FILETIME* lastWriteTime)
{
    if (!name || !nameChars || (keyClass && !classChars))
        return ERROR_INVALID_PARAMETER;
    KeyCall call(key, KEY_ENUMERATE_SUB_KEYS, CHANGE::NONE);
    if (call.Status() != ERROR_SUCCESS)
        return call.Status();
    Query q(call.Db(),
            "SELECT name, written, class, clen FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
    int step = q.Bind(1, call.Id()).Bind(2, int64_t(index)).Step();
    if (step != SQLITE_ROW)
        return NoRow(step, call.Db(), call.Id(), ERROR_NO_MORE_ITEMS);
    // Neither buffer is written unless both fit.
    if (keyClass && DWORD(q.Int(3)) + 1 > *classChars)
    {
        *classChars = DWORD(q.Int(3));
        return ERROR_MORE_DATA;
    }
    LONG rc = PutName(q, 0, name, nameChars);
    if (rc != ERROR_SUCCESS)
        return rc;
    PutClass(q, 2, 3, keyClass, classChars);
    if (lastWriteTime)
        *lastWriteTime = ToFileTime(q.Int(1));
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* byteCount)
{
    if (!name || !nameChars || (data && !byteCount))
        return ERROR_INVALID_PARAMETER;
    KeyCall call(key, KEY_QUERY_VALUE, CHANGE::NONE);
    if (call.Status() != ERROR_SUCCESS)
        return call.Status();
    Query q(call.Db(), "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    int step = q.Bind(1, call.Id()).Bind(2, int64_t(index)).Step();
    if (step != SQLITE_ROW)
        return NoRow(step, call.Db(), call.Id(), ERROR_NO_MORE_ITEMS);
    if (type)
        *type = DWORD(q.Int(1));
    // A name that does not fit still tells the value's type and size, so a
    // caller can size both buffers at once.
    if (PutName(q, 0, name, nameChars) != ERROR_SUCCESS)
    {
        if (byteCount)
            *byteCount = DWORD(q.Bytes(2));
        return ERROR_MORE_DATA;
    }
    return PutData(q, 2, data, byteCount);
}

LONG RegQueryInfoKeyW(HKEY key, char16_t* keyClass, DWORD* classChars, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                      DWORD* maxValueLen, DWORD* securityDescriptor, FILETIME* lastWriteTime)
{
    if (keyClass && !classChars)
        return ERROR_INVALID_PARAMETER;
    KeyCall call(key, KEY_QUERY_VALUE, CHANGE::NONE);
    if (call.Status() != ERROR_SUCCESS)
        return call.Status();
    Database& db = call.Db();
    Query self(db, "SELECT written, class, clen FROM keys WHERE id = ?1");
    int step = self.Bind(1, call.Id()).Step();
    if (step != SQLITE_ROW)
        return step == SQLITE_DONE ? ERROR_KEY_DELETED : ERROR_REGISTRY_IO_FAILED;
    Query k(db, "SELECT count(*), coalesce(max(len), 0), coalesce(max(clen), 0) FROM keys WHERE parent = ?1");
    Query v(db, "SELECT count(*), coalesce(max(len), 0), coalesce(max(length(data)), 0)"
                " FROM vals WHERE key = ?1");
    if (k.Bind(1, call.Id()).Step() != SQLITE_ROW || v.Bind(1, call.Id()).Step() != SQLITE_ROW)
        return ERROR_REGISTRY_IO_FAILED;
    const LONG rc = PutClass(self, 1, 2, keyClass, classChars);
    if (lastWriteTime)
        *lastWriteTime = ToFileTime(self.Int(0));
    if (subKeys)
        *subKeys = DWORD(k.Int(0));
    if (maxSubKeyLen)
        *maxSubKeyLen = DWORD(k.Int(1));
    if (maxClassLen)
        *maxClassLen = DWORD(k.Int(2));
    if (values)
        *values = DWORD(v.Int(0));
    if (maxValueNameLen)
        *maxValueNameLen = DWORD(v.Int(1));
    if (maxValueLen)
        *maxValueLen = DWORD(v.Int(2));
    if (securityDescriptor)
        *securityDescriptor = 0;
    return rc;
}
