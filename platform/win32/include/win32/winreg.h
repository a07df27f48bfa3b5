#pragma once
// The Win32 registry calls the system makes, over the registry store: one
// SQLite database per user (HKEY_CURRENT_USER) and a read-only machine root
// (HKEY_LOCAL_MACHINE) seeded from a text file. Key paths use "\" separators;
// key and value names compare without regard to case and keep their spelling.
// Every call returns ERROR_SUCCESS or a Windows error code.
#include "win32/types.h"
#include "win32/winerror.h"

typedef struct HKEY__* HKEY;
typedef DWORD REGSAM;

// The roots, sign-extended to the pointer width as 64-bit Windows has them;
// any other upper bits make an invalid handle.
#define HKEY_CURRENT_USER ((HKEY)(intptr_t)(int32_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(intptr_t)(int32_t)0x80000002u)

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// Access rights of a key handle.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Options and dispositions of RegCreateKeyExW.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key; a null or empty sub key opens the key itself again,
// one that starts with "\\" is refused (ERROR_BAD_PATHNAME).
LONG RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD options, REGSAM access, HKEY* result);
// Opens a key, creating it and its missing ancestors in one transaction; the
// key made (not its ancestors, not a key that exists) keeps keyClass. As on
// Windows, a parent opened for reading only still gets its child, and a sub
// key that starts with "\\" is refused (ERROR_BAD_PATHNAME).
LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD reserved, char16_t* keyClass, DWORD options,
                     REGSAM access, void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);

// Writes a value (null or empty name: the key's default value); the bytes are
// stored as given, except that a REG_SZ whose count leaves out the 0
// character just past it gets that character (read only then), and an odd
// last byte of a REG_SZ is dropped.
LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD byteCount);
// Reads a value. With data null only the type and size are reported (a
// missing value: size 0); when *byteCount is smaller than the value,
// ERROR_MORE_DATA and the needed size.
LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* byteCount);
LONG RegDeleteValueW(HKEY key, const char16_t* valueName);
// Deletes a key with its values; a key that has sub-keys is not deleted
// (ERROR_ACCESS_DENIED).
LONG RegDeleteKeyW(HKEY key, const char16_t* subKey);

// Sub-keys by index, ordered by name without regard to case; *nameChars is
// the buffer size in characters on input, the name's length on output;
// lastWriteTime and the class are the sub-key's (*classChars likewise; a
// class or name that does not fit: ERROR_MORE_DATA, nothing written).
LONG RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* reserved,
                   char16_t* keyClass, DWORD* classChars, FILETIME* lastWriteTime);
// Values by index, in the order they were first written. A name that does
// not fit gives ERROR_MORE_DATA with the value's type and size still reported.
LONG RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* byteCount);
// Counts and maxima: name lengths in characters without the terminator, the
// largest value in bytes; the key's last write (its values set or deleted,
// sub-keys made or deleted), the key's class (a buffer too small:
// ERROR_MORE_DATA and the length needed), the longest class of its sub-keys.
// Any out pointer may be null, but classChars when keyClass is not.
LONG RegQueryInfoKeyW(HKEY key, char16_t* keyClass, DWORD* classChars, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                      DWORD* maxValueLen, DWORD* securityDescriptor, FILETIME* lastWriteTime);
