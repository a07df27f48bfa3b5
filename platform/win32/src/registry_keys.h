#pragma once
// The registry store's tables and the key and value operations on one
// database: names as stored, paths walked, values written, write times.
#include "registry_sqlite.h"

#include "win32/winreg.h"

#include <string>
#include <vector>

namespace win32_registry
{

constexpr int64_t kRootId = 1;
// Windows limits key names to 255 characters and value names to 16383.
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;

// A key or value name: its spelling and the form it is compared in, both
// UTF-8 (a lone surrogate is stored as U+FFFD), and its length in UTF-16 units.
struct Name
{
    std::string text;
    std::string fold;
    size_t length = 0;
};

size_t Length16(const char16_t* text);
Name MakeName(const char16_t* text, size_t length);
// The compared form of a name alone (Name::fold).
std::string MakeFold(const char16_t* text, size_t length);
// Whether a sub-key path starts with "\\", which open and create refuse.
bool LeadsWithSeparator(const char16_t* path);
// The components of a "\" path; empty components are skipped.
std::vector<Name> SplitPath(const char16_t* path);
// A name column read back as UTF-16.
std::u16string StoredName(const Query& q, int column);

// Creates the tables in a new database and brings an older one up to date
// (the keys' write times); true when done.
bool SetUpTables(Database& db);

bool KeyExists(Database& db, int64_t id);
// Walks a path from a key; with create, adds the missing keys, the last one
// with keyClass when given. created tells whether the last key was new. On
// failure id is unspecified.
LONG WalkPath(Database& db, int64_t from, const std::vector<Name>& parts, bool create, int64_t& id,
              bool* created = nullptr, const Name* keyClass = nullptr);
// Writes a value into an existing key (ERROR_KEY_DELETED when it is gone).
LONG SetValue(Database& db, int64_t key, const Name& name, DWORD type, const BYTE* data, DWORD size);
// The answer to a lookup that found no row: missing while the key exists.
LONG NoRow(int step, Database& db, int64_t key, LONG missing);

// A stored write time as Windows hands it out.
FILETIME ToFileTime(int64_t written);

} // namespace win32_registry
