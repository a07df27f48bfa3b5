#pragma once
// IREGISTRY: the component through which the system reads and writes the
// registry. Every operation works under HKEY_CURRENT_USER unless it names the
// machine-wide root; sub keys use "\" separators; true means done.
#include "baselib/buffers/string_tmpl.h"
#include "baselib/listof.h"
#include "baselib/lumcore/gcom.h"
#include "win32/types.h"

class IREGISTRY
{
public:
    GCOM_INTERFACE_NAME(IREGISTRY)

    virtual ~IREGISTRY() = default;

    // Values. A read fails for a missing key or value and for a value that does
    // not fit: GetDWORD needs exactly 4 bytes; GetString fills at most chars
    // characters and always terminates; GetBinary takes the buffer size in
    // and gives the bytes read out.
    virtual bool GetDWORD(const char16_t* subKey, const char16_t* valueName, DWORD* value) = 0;
    virtual bool GetString(const char16_t* subKey, const char16_t* valueName, char16_t* buffer,
                           DWORD chars) = 0;
    virtual bool GetBinary(const char16_t* subKey, const char16_t* valueName, BYTE* buffer, DWORD* size) = 0;
    // Writes create the key when missing and fail when the store did not take them.
    virtual bool SetDWORD(const char16_t* subKey, const char16_t* valueName, DWORD value) = 0;
    virtual bool SetString(const char16_t* subKey, const char16_t* valueName, const char16_t* text) = 0;
    virtual bool SetBinary(const char16_t* subKey, const char16_t* valueName, const BYTE* data,
                           DWORD size) = 0;

    // Append the names of the key's values (sub-keys); always true.
    virtual bool EnumValueNames(const char16_t* subKey, LISTOF<WSTRING*>& names) = 0;
    virtual bool EnumSubKeys(const char16_t* subKey, LISTOF<WSTRING*>& names) = 0;

    virtual bool DeleteValue(const char16_t* subKey, const char16_t* valueName) = 0;
    // Deletes the key and everything below it; a missing key counts as deleted.
    virtual bool DeleteTree(const char16_t* subKey) = 0;

    // True when the machine-wide key has a "version" text that the user's key
    // lacks or differs from.
    virtual bool MachineVersionDiffers(const char16_t* subKey) = 0;
    // Copies the machine-wide key with everything below it to the user's root.
    virtual bool CopyMachineToUser(const char16_t* subKey) = 0;

    // Other names the callers use for the same operations.
    bool EnumValues(const char16_t* subKey, LISTOF<WSTRING*>& names) { return EnumValueNames(subKey, names); }
    bool EnumKeys(const char16_t* subKey, LISTOF<WSTRING*>& names) { return EnumSubKeys(subKey, names); }
    bool DeleteKey(const char16_t* subKey) { return DeleteTree(subKey); }
};
