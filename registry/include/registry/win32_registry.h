#pragma once
// WIN32_REGISTRY: IREGISTRY on the registry tools. No state; the framework
// makes it through the "WIN32_REGISTRY" factory registered in phase 0.
#include "baselib/registration/factorymanager.h"
#include "registry/iregistry.h"

class WIN32_REGISTRY : public IREGISTRY
{
public:
    bool GetDWORD(const char16_t* subKey, const char16_t* valueName, DWORD* value) override;
    bool GetString(const char16_t* subKey, const char16_t* valueName, char16_t* buffer, DWORD chars) override;
    bool GetBinary(const char16_t* subKey, const char16_t* valueName, BYTE* buffer, DWORD* size) override;
    bool SetDWORD(const char16_t* subKey, const char16_t* valueName, DWORD value) override;
    bool SetString(const char16_t* subKey, const char16_t* valueName, const char16_t* text) override;
    bool SetBinary(const char16_t* subKey, const char16_t* valueName, const BYTE* data, DWORD size) override;
    bool EnumValueNames(const char16_t* subKey, LISTOF<WSTRING*>& names) override;
    bool EnumSubKeys(const char16_t* subKey, LISTOF<WSTRING*>& names) override;
    bool DeleteValue(const char16_t* subKey, const char16_t* valueName) override;
    bool DeleteTree(const char16_t* subKey) override;
    bool MachineVersionDiffers(const char16_t* subKey) override;
    bool CopyMachineToUser(const char16_t* subKey) override;
};

// The factory the component is registered with (kind 2, phase 0).
COMPONENT_FACTORY& GetWin32RegistryFactory();
