/*
 * Wraps registry access, file opening, error display and default device texts. Registry functions
 * come in two layers: the full ones take a root and subkey, and the short overloads supply
 * HKEY_LOCAL_MACHINE and kMachineKey. Each full call opens its own key and closes it again, so no
 * handle is shared between calls. Readers go through Read and fail on a missing key, while writers
 * create it.
 */
#include "baselib/platform/platform_helpers.h"

#include "baselib/buffers/string_tmpl.h"
#include "baselib/debugtools/assert.h"
#include "baselib/platform/platform.h"
#include "baselib/text/stringutils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char16_t kMachineKey[] = u"SOFTWARE\\Ako8";

// On true the caller owns *key and must close it. Creation is tried after any failed open, not
// just when the key is missing.
bool OpenOrCreate(HKEY root, const char16_t* subKey, HKEY* key)
{
    if (RegOpenKeyExW(root, subKey, 0, KEY_ALL_ACCESS, key) == ERROR_SUCCESS)
        return true;
    DWORD disposition = 0;
    return RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key,
                           &disposition) == ERROR_SUCCESS;
}

// *size is the buffer's capacity in bytes on entry and the value's size after a successful read. A
// value larger than the buffer makes the read fail.
bool Read(HKEY root, const char16_t* subKey, const char16_t* name, void* buffer, DWORD* size)
{
    HKEY key = nullptr;
    // Query rights are enough here, so reading also works for accounts that may not write the key.
    if (RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    const bool ok =
        RegQueryValueExW(key, name, nullptr, &type, static_cast<BYTE*>(buffer), size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}
} // namespace

void ShowLastError()
{
    // errno is read before the conversion and the message box, since either could change it.
    const WSTRING text = Utf8ToWide(CSTRING(std::strerror(errno)));
    PlatformMessageBox(text.c_str(), u"Error", MB_ICONINFORMATION);
}

void DefaultDeviceName(char16_t* ret)
{
    // sizeof counts the terminator, so ret needs room for 18 units.
    if (ASSERT(ret))
        std::memcpy(ret, u"DefaultDeviceName", sizeof u"DefaultDeviceName");
}

void DefaultDeviceId(char16_t* ret)
{
    // Twelve digits and the terminator: ret needs room for 13 units.
    if (ASSERT(ret))
        std::memcpy(ret, u"000000000000", sizeof u"000000000000");
}

bool RegistryWriteBinary(HKEY root, const char16_t* subKey, const char16_t* name, const void* data,
                         DWORD size)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    // This call opens an existing key or creates a missing one, so no separate open is needed.
    if (RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return false;
    RegSetValueExW(key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return true;
}

bool RegistryWriteByte(HKEY root, const char16_t* subKey, const char16_t* name, unsigned char byte)
{
    // Stored as a binary value of length 1, which is the size RegistryReadByte asks for.
    return RegistryWriteBinary(root, subKey, name, &byte, 1);
}

bool RegistryWriteDword(HKEY root, const char16_t* subKey, const char16_t* name, DWORD value)
{
    HKEY key = nullptr;
    if (!OpenOrCreate(root, subKey, &key))
        return false;
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return true;
}

bool RegistryWriteString(HKEY root, const char16_t* subKey, const char16_t* name, const char16_t* text)
{
    HKEY key = nullptr;
    // The null test comes first, so a call without text does not create the key.
    if (!text || !OpenOrCreate(root, subKey, &key))
        return false;
    // The size is in bytes and includes the terminator: "ab" gives (2 + 1) * 2 = 6.
    const DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * 2);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
    RegCloseKey(key);
    return true;
}

bool RegistryReadBinary(HKEY root, const char16_t* subKey, const char16_t* name, void* buffer, DWORD* size)
{
    return Read(root, subKey, name, buffer, size);
}

bool RegistryReadByte(HKEY root, const char16_t* subKey, const char16_t* name, unsigned char* buffer)
{
    // One byte of room: a longer value under this name makes the read fail instead of being cut.
    DWORD size = 1;
    return Read(root, subKey, name, buffer, &size);
}

bool RegistryReadDword(HKEY root, const char16_t* subKey, const char16_t* name, DWORD* buffer)
{
    DWORD size = sizeof(DWORD);
    return Read(root, subKey, name, buffer, &size);
}

bool RegistryReadString(HKEY root, const char16_t* subKey, const char16_t* name, char16_t* buffer,
                        std::size_t maxChars)
{
    if (!buffer)
        return false;
    // Emptied before the read, so the caller finds an empty string after a failure. The buffer
    // needs maxChars + 1 units, because the terminator can land at index maxChars.
    buffer[0] = 0;
    // One character more than asked for, so the text is always terminated.
    std::vector<char16_t> read(maxChars + 1, 0);
    // In bytes: for maxChars 10 this is 22.
    DWORD size = static_cast<DWORD>((maxChars + 1) * 2);
    if (!Read(root, subKey, name, read.data(), &size))
        return false;
    // Stops at the first zero or at maxChars. The vector was filled with zeros, so a value stored
    // without a terminator ends correctly too.
    std::size_t n = 0;
    while (n < maxChars && read[n])
        ++n;
    std::memcpy(buffer, read.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return true;
}

bool RegistryWriteDword(const char16_t* name, DWORD value)
{
    return RegistryWriteDword(HKEY_LOCAL_MACHINE, kMachineKey, name, value);
}
bool RegistryWriteByte(const char16_t* name, unsigned char byte)
{
    return RegistryWriteByte(HKEY_LOCAL_MACHINE, kMachineKey, name, byte);
}
bool RegistryWriteString(const char16_t* name, const char16_t* text)
{
    return RegistryWriteString(HKEY_LOCAL_MACHINE, kMachineKey, name, text);
}
bool RegistryWriteString(const char16_t* name, const char* text)
{
    // The copy belongs to this function and is released with free, so NarrowToWideDup must
    // allocate to match. If it returns null, the wide overload returns false and free does
    // nothing.
    char16_t* wide = NarrowToWideDup(text);
    const bool ok = RegistryWriteString(name, wide);
    std::free(wide);
    return ok;
}
bool RegistryWriteBinary(const char16_t* name, const void* data, DWORD size)
{
    return RegistryWriteBinary(HKEY_LOCAL_MACHINE, kMachineKey, name, data, size);
}
bool RegistryReadDword(const char16_t* name, DWORD* buffer)
{
    return RegistryReadDword(HKEY_LOCAL_MACHINE, kMachineKey, name, buffer);
}
bool RegistryReadByte(const char16_t* name, unsigned char* buffer)
{
    return RegistryReadByte(HKEY_LOCAL_MACHINE, kMachineKey, name, buffer);
}
bool RegistryReadString(const char16_t* name, char16_t* buffer, std::size_t maxChars)
{
    return RegistryReadString(HKEY_LOCAL_MACHINE, kMachineKey, name, buffer, maxChars);
}
bool RegistryReadString(const char16_t* name, char* buffer, std::size_t maxChars)
{
    if (!buffer)
        return false;
    buffer[0] = 0;
    // Sized for the wide reader, which may write its terminator at index maxChars.
    std::vector<char16_t> wide(maxChars + 1, 0);
    if (!RegistryReadString(name, wide.data(), maxChars))
        return false;
    WideToNarrowCopy(wide.data(), buffer);
    return true;
}
bool RegistryReadBinary(const char16_t* name, void* buffer, DWORD* size)
{
    return RegistryReadBinary(HKEY_LOCAL_MACHINE, kMachineKey, name, buffer, size);
}

FILE* OpenFileWide(const char16_t* path, const char16_t* mode)
{
    if (!path || !mode)
        return nullptr;
    // Leading blanks are skipped before the length test below, so they do not count toward its
    // limit.
    while (*mode == u' ' || *mode == u'\t')
        ++mode;
    const CSTRING narrowPath = WideToUtf8(WSTRING(path));
    const CSTRING narrowMode = WideToUtf8(WSTRING(mode));
    // Short modes such as "rb" or "w+b" pass; one with an added part, such as "r, ccs=UTF-8", is
    // refused before the file is touched.
    if (narrowMode.length() > 5)
        return nullptr;
    // The caller owns the stream and closes it with fclose; null means the open failed.
    return std::fopen(narrowPath.c_str(), narrowMode.c_str());
}
