#pragma once
// Registry tools: one call per value or key operation. Writes open and close
// their key; reads keep theirs open between calls (never a value), so a read
// is one query on the store. Sub-key paths are relative to the root and use
// "\" separators.
#include "baselib/buffers/string_tmpl.h"
#include "baselib/listof.h"
#include "win32/winreg.h"

// Deletes the key with all its sub-keys; a key that does not exist counts as
// deleted. Paths of any length are handled. An empty path (the root itself)
// deletes nothing and fails.
bool DeleteKeyTree(HKEY root, const char16_t* subKey);

// Writes a value, creating the key when missing; true only when the store
// took the value.
bool SetDWORDValue(HKEY root, const char16_t* subKey, const char16_t* valueName, DWORD value);
// REG_SZ with its terminating 0 (2 x length + 2 bytes).
bool SetStringValue(HKEY root, const char16_t* subKey, const char16_t* valueName, const char16_t* value);
bool SetBinaryValue(HKEY root, const char16_t* subKey, const char16_t* valueName, const BYTE* data,
                    DWORD size);

// Reads a REG_DWORD (exactly 4 bytes); value is untouched on failure. A value of
// another type reads as missing here and in GetStringValue (REG_SZ only).
bool GetDWORDValue(HKEY root, const char16_t* subKey, const char16_t* valueName, DWORD* value);
// Reads text into buffer (size in characters, terminator included). The buffer
// is emptied first and always ends with a 0: a stored text without terminator
// is read up to its length; one that leaves no room for a 0 fails.
bool GetStringValue(HKEY root, const char16_t* subKey, const char16_t* valueName, char16_t* buffer,
                    DWORD chars);
// Reads raw bytes; size is the buffer size in, the bytes read out.
bool GetBinaryValue(HKEY root, const char16_t* subKey, const char16_t* valueName, BYTE* buffer, DWORD* size);

// Append the names of the key's values (sub-keys) in index order, names of up
// to 255 characters; always true, a missing key leaves the list unchanged.
bool EnumValueNames(HKEY root, const char16_t* subKey, LISTOF<WSTRING*>& names);
bool EnumSubKeyNames(HKEY root, const char16_t* subKey, LISTOF<WSTRING*>& names);

bool DeleteValue(HKEY root, const char16_t* subKey, const char16_t* valueName);

// Copies every value and sub-key of source under destination; 0 or the
// Windows error that stopped the copy.
LONG CopyKeyTree(HKEY destination, HKEY source);
// Copies sourceRoot\subKey to destinationRoot\subKey; true when all was copied.
bool CopyKey(HKEY sourceRoot, HKEY destinationRoot, const char16_t* subKey);

// Typed values: DWORD for 32-bit integers, REG_SZ for WSTRING.
template <class T> struct REGISTRY_VALUE_TRAIT;

template <> struct REGISTRY_VALUE_TRAIT<int32_t>
{
    static constexpr DWORD Type = REG_DWORD;
    static DWORD Size(const int32_t&) { return 4; }
    static const BYTE* Bytes(const int32_t& value) { return reinterpret_cast<const BYTE*>(&value); }
    // Only a value of exactly 4 bytes.
    static bool FromBytes(const BYTE* bytes, DWORD size, int32_t& out);
};

template <> struct REGISTRY_VALUE_TRAIT<WSTRING>
{
    static constexpr DWORD Type = REG_SZ;
    // The characters and the terminator, as SetStringValue writes them.
    static DWORD Size(const WSTRING& value) { return DWORD(value.length() + 1) * 2; }
    static const BYTE* Bytes(const WSTRING& value) { return reinterpret_cast<const BYTE*>(value.c_str()); }
    // The text up to its first 0 or its length; an odd last byte is dropped.
    static bool FromBytes(const BYTE* bytes, DWORD size, WSTRING& out);
};

// Reads a value of the trait's type (up to 1,024 bytes); false when the key or
// the value is missing or does not convert.
template <class T>
bool ReadRegistryValue(HKEY root, const char16_t* subKey, const char16_t* valueName, T& out);
// The value read, else the default.
template <class T>
T ReadRegistryValue(HKEY root, const char16_t* subKey, const char16_t* valueName, const T& defaultValue)
{
    T value;
    return ReadRegistryValue(root, subKey, valueName, value) ? value : defaultValue;
}
// Writes the value with the trait's type, creating the key when missing.
template <class T>
bool WriteRegistryValue(HKEY root, const char16_t* subKey, const char16_t* valueName, const T& value);

// The raw forms the typed functions use; type, when given, gets the value's type.
bool ReadRegistryBytes(HKEY root, const char16_t* subKey, const char16_t* valueName, BYTE* buffer,
                       DWORD* size, DWORD* type = nullptr);
bool WriteRegistryBytes(HKEY root, const char16_t* subKey, const char16_t* valueName, DWORD type,
                        const BYTE* data, DWORD size);

template <class T>
bool ReadRegistryValue(HKEY root, const char16_t* subKey, const char16_t* valueName, T& out)
{
    BYTE buffer[1024]; // per call, so threads never share it
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    return ReadRegistryBytes(root, subKey, valueName, buffer, &size, &type) &&
           type == REGISTRY_VALUE_TRAIT<T>::Type && REGISTRY_VALUE_TRAIT<T>::FromBytes(buffer, size, out);
}

template <class T>
bool WriteRegistryValue(HKEY root, const char16_t* subKey, const char16_t* valueName, const T& value)
{
    using TRAIT = REGISTRY_VALUE_TRAIT<T>;
    return WriteRegistryBytes(root, subKey, valueName, TRAIT::Type, TRAIT::Bytes(value), TRAIT::Size(value));
}
