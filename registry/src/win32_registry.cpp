/*
 * Reads and writes the current user's registry keys: the single-value, enumeration and deletion
 * methods pass HKEY_CURRENT_USER to a free function and return its result. The machine-wide hive
 * comes in at two places, a comparison of the "version" values and a copy of a key to the user.
 * One factory object makes the component, the registration announces it during static
 * initialisation, and a probe gets and releases the component once.
 */
#include "registry/win32_registry.h"

#include "registry/regtools.h"

#include <string_view>

bool WIN32_REGISTRY::GetDWORD(const char16_t* subKey, const char16_t* valueName, DWORD* value)
{
    return GetDWORDValue(HKEY_CURRENT_USER, subKey, valueName, value);
}

bool WIN32_REGISTRY::GetString(const char16_t* subKey, const char16_t* valueName, char16_t* buffer,
                               DWORD chars)
{
    return GetStringValue(HKEY_CURRENT_USER, subKey, valueName, buffer, chars);
}

bool WIN32_REGISTRY::GetBinary(const char16_t* subKey, const char16_t* valueName, BYTE* buffer, DWORD* size)
{
    return GetBinaryValue(HKEY_CURRENT_USER, subKey, valueName, buffer, size);
}

bool WIN32_REGISTRY::SetDWORD(const char16_t* subKey, const char16_t* valueName, DWORD value)
{
    return SetDWORDValue(HKEY_CURRENT_USER, subKey, valueName, value);
}

bool WIN32_REGISTRY::SetString(const char16_t* subKey, const char16_t* valueName, const char16_t* text)
{
    return SetStringValue(HKEY_CURRENT_USER, subKey, valueName, text);
}

bool WIN32_REGISTRY::SetBinary(const char16_t* subKey, const char16_t* valueName, const BYTE* data,
                               DWORD size)
{
    return SetBinaryValue(HKEY_CURRENT_USER, subKey, valueName, data, size);
}

bool WIN32_REGISTRY::EnumValueNames(const char16_t* subKey, LISTOF<WSTRING*>& names)
{
    // The leading :: picks the free function; without it the lookup would stop at this
    // two-parameter member and the call would not compile.
    return ::EnumValueNames(HKEY_CURRENT_USER, subKey, names);
}

bool WIN32_REGISTRY::EnumSubKeys(const char16_t* subKey, LISTOF<WSTRING*>& names)
{
    return EnumSubKeyNames(HKEY_CURRENT_USER, subKey, names);
}

bool WIN32_REGISTRY::DeleteValue(const char16_t* subKey, const char16_t* valueName)
{
    return ::DeleteValue(HKEY_CURRENT_USER, subKey, valueName);
}

bool WIN32_REGISTRY::DeleteTree(const char16_t* subKey)
{
    return DeleteKeyTree(HKEY_CURRENT_USER, subKey);
}

// With no machine version the answer is false; with one but no user version it is true. Otherwise
// the texts must match exactly: "1.0" and "1.00" differ.
bool WIN32_REGISTRY::MachineVersionDiffers(const char16_t* subKey)
{
    char16_t machine[260];
    if (!GetStringValue(HKEY_LOCAL_MACHINE, subKey, u"version", machine, 260))
        return false;
    char16_t user[260];
    if (!GetStringValue(HKEY_CURRENT_USER, subKey, u"version", user, 260))
        return true;
    return std::u16string_view(machine) != std::u16string_view(user);
}

bool WIN32_REGISTRY::CopyMachineToUser(const char16_t* subKey)
{
    return CopyKey(HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, subKey);
}

namespace
{

class WIN32_REGISTRY_FACTORY : public COMPONENT_FACTORY_OF<IREGISTRY, WIN32_REGISTRY>
{
};

// Must stay above the registration below: objects in one source file are constructed in order of
// definition, and the registration takes this one's address.
WIN32_REGISTRY_FACTORY g_win32RegistryFactory;

// Makes the component once at start-up, so a fault in it shows at once.
void ProbeWin32Registry(uint32_t)
{
    if (IREPOSITORY* repository = GetRepositorySlot())
        if (IREGISTRY* registry = repository->Get<IREGISTRY>())
            repository->Release<IREGISTRY>(registry);
}

const PHASE_FACTORY_REGISTRATION g_win32RegistryRegistration(0, &g_win32RegistryFactory, IREGISTRY::NAME(),
                                                             "WIN32_REGISTRY", 2);
const PHASE_FUNCTIONS_REGISTRATION g_win32RegistryProbe(0, &ProbeWin32Registry, nullptr, 100);

} // namespace

COMPONENT_FACTORY& GetWin32RegistryFactory()
{
    return g_win32RegistryFactory;
}

// Referenced by the library's link options so that programs keep this file
// and with it the registration above.
extern "C"
{
    // A const at namespace scope has internal linkage by default; declaring it extern first lets
    // the linker find the symbol.
    extern const int quorvex_win32_registry_linked;
    const int quorvex_win32_registry_linked = 1;
}
