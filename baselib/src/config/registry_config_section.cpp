/*
 * Stores a config section in the Windows registry under HKEY_CURRENT_USER. Each read or write
 * opens the root key and then the section's key, and both close on return, so no handle outlives a
 * call. A key whose read failed goes into m_missing and later reads of it fail without asking the
 * registry, until a set through this object removes it. Values written there by other programs
 * stay unseen meanwhile. Sub-section objects are made on request and owned by their parent.
 */
#include "baselib/config/registry_config_section.h"

#include <cstring>
#include <string>

#include "win32/winreg.h"

namespace
{

// Holds one registry handle and closes it at the end of the scope. Out() is for a KEY that is
// still empty: a handle already held would be overwritten without being closed.
class KEY
{
public:
    ~KEY()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

constexpr int kMaxChars = 255;

// HKEY_CURRENT_USER\<root path>, opened with all access; false when missing.
bool OpenRoot(const WSTRING& rootPath, KEY& root)
{
    return RegOpenKeyExW(HKEY_CURRENT_USER, rootPath.c_str(), 0, KEY_ALL_ACCESS, root.Out()) == ERROR_SUCCESS;
}

// The text of a value's bytes: up to its first 0 or its length, at most
// maxChars characters.
WSTRING TextOf(const BYTE* bytes, DWORD size, int maxChars)
{
    // The size is in bytes and a character takes two; an odd last byte is dropped, so 7 bytes give
    // 3 characters.
    int units = int(size / 2);
    if (units > maxChars)
        units = maxChars;
    // Registry text may come without a terminating zero; this string supplies one for the c_str()
    // below.
    std::u16string text(size_t(units), u'\0');
    std::memcpy(text.data(), bytes, text.size() * 2); // the bytes need not be aligned
    return WSTRING(text.c_str());
}

// Adds the names of the key's values, or of its sub-keys, by index until the
// enumeration ends (a name longer than the buffer ends it too).
void AddNames(const WSTRING& path, bool subKeys, std::set<WSTRING>& names)
{
    KEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, key.Out()) != ERROR_SUCCESS)
        return;
    char16_t name[kMaxChars];
    for (DWORD index = 0;; ++index)
    {
        // Set again on each turn, because the call replaces it with the length of the name it
        // found.
        DWORD chars = kMaxChars;
        LONG rc = subKeys ? RegEnumKeyExW(key.Get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr)
                          : RegEnumValueW(key.Get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            break;
        names.insert(WSTRING(name, int(chars)));
    }
}

} // namespace

struct REGISTRY_CONFIG_SECTION::VALUE_PLACE
{
    WSTRING keyPath; // relative to the root key
    WSTRING valueName;
};

REGISTRY_CONFIG_SECTION::REGISTRY_CONFIG_SECTION(const WSTRING& rootPath, const WSTRING& sectionPath)
    : m_rootPath(rootPath), m_sectionPath(sectionPath)
{
}

REGISTRY_CONFIG_SECTION::~REGISTRY_CONFIG_SECTION() = default;

bool REGISTRY_CONFIG_SECTION::Locate(const WSTRING& key, VALUE_PLACE& place) const
{
    // Splits at the last backslash. In section "App", the key "\Sub\Name" gives the path "App\Sub"
    // and the value "Name"; a key without a backslash is a value of the section itself.
    int slash = key.ReverseFind(u'\\');
    if (slash < 0)
    {
        place.keyPath = m_sectionPath;
        place.valueName = key;
    }
    else
    {
        // Appended as it stands: a key reaching into a sub-key starts with "\".
        place.keyPath = m_sectionPath + key.Left(slash);
        place.valueName = key.Mid(slash + 1);
    }
    return true;
}

// On entry *size is the room in buffer, on return the bytes read. A value that does not fit fails
// just like a missing one.
bool REGISTRY_CONFIG_SECTION::Read(const WSTRING& key, DWORD* type, BYTE* buffer, DWORD* size)
{
    VALUE_PLACE place;
    Locate(key, place);
    KEY root, section;
    if (!OpenRoot(m_rootPath, root))
        return false;
    if (RegOpenKeyExW(root.Get(), place.keyPath.c_str(), 0, KEY_ALL_ACCESS, section.Out()) != ERROR_SUCCESS)
        return false;
    return RegQueryValueExW(section.Get(), place.valueName.c_str(), nullptr, type, buffer, size) ==
           ERROR_SUCCESS;
}

// The root key must exist already, while the section's key is created when absent. Null data
// deletes the value instead of setting it.
bool REGISTRY_CONFIG_SECTION::Write(const WSTRING& key, DWORD type, const BYTE* data, DWORD size)
{
    VALUE_PLACE place;
    Locate(key, place);
    KEY root, section;
    if (!OpenRoot(m_rootPath, root))
        return false;
    if (RegCreateKeyExW(root.Get(), place.keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, section.Out(), nullptr) != ERROR_SUCCESS)
        return false;
    if (!data)
        return RegDeleteValueW(section.Get(), place.valueName.c_str()) == ERROR_SUCCESS;
    return RegSetValueExW(section.Get(), place.valueName.c_str(), 0, type, data, size) == ERROR_SUCCESS;
}

bool REGISTRY_CONFIG_SECTION::GetString(const WSTRING& key, WSTRING& out)
{
    if (m_missing.count(key))
        return false;
    char16_t buffer[256];
    // In bytes: the 256 characters of buffer. A longer value fails to read and is then remembered
    // as missing.
    DWORD size = 512;
    if (!Read(key, nullptr, reinterpret_cast<BYTE*>(buffer), &size))
    {
        m_missing.insert(key);
        return false;
    }
    out = TextOf(reinterpret_cast<const BYTE*>(buffer), size, kMaxChars);
    return true;
}

bool REGISTRY_CONFIG_SECTION::GetDWORD(const WSTRING& key, uint32_t& out)
{
    if (m_missing.count(key))
        return false;
    BYTE buffer[512];
    DWORD size = sizeof buffer, type = 0;
    if (!Read(key, &type, buffer, &size))
    {
        m_missing.insert(key);
        return false;
    }
    // Numbers may be stored as text, as CONFIG_SECTION::SetInt does through SetString. Text that
    // does not parse fails without being marked as missing.
    if (type == REG_SZ)
        return ParseDWORD(TextOf(buffer, size, int(sizeof buffer / 2)), out);
    // Other types are taken by size: four bytes are copied as the number, whatever the type says.
    if (size != 4)
        return false;
    std::memcpy(&out, buffer, 4);
    return true;
}

bool REGISTRY_CONFIG_SECTION::SetString(const WSTRING& key, const WSTRING& value)
{
    if (m_readOnly)
        return false;
    // The size counts the terminating zero, at two bytes a character: "abc" takes 8 bytes.
    bool done =
        Write(key, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.length() + 1) * 2);
    // Done even when the write failed, so the next read asks the registry again.
    m_missing.erase(key);
    return done;
}

bool REGISTRY_CONFIG_SECTION::SetDWORD(const WSTRING& key, uint32_t value)
{
    if (m_readOnly)
        return false;
    bool done = Write(key, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    m_missing.erase(key);
    return done;
}

bool REGISTRY_CONFIG_SECTION::DeleteValue(const WSTRING& key)
{
    if (m_readOnly)
        return false;
    // Null data selects the delete branch of Write, where the type is not used.
    return Write(key, 0, nullptr, 0);
}

void REGISTRY_CONFIG_SECTION::EnumValues(std::set<WSTRING>& names)
{
    AddNames(m_rootPath + u"\\" + m_sectionPath, false, names);
}

void REGISTRY_CONFIG_SECTION::EnumSections(std::set<WSTRING>& names)
{
    AddNames(m_rootPath + u"\\" + m_sectionPath, true, names);
}

CONFIG_SECTION* REGISTRY_CONFIG_SECTION::GetSection(const WSTRING& name, bool create)
{
    auto it = m_sections.find(name);
    if (it != m_sections.end())
        return it->second.get();
    // Without create, just sections this object has already made are found; the registry is not
    // looked at.
    if (!create)
        return nullptr;
    auto section = std::make_unique<REGISTRY_CONFIG_SECTION>(m_rootPath, m_sectionPath + u"\\" + name);
    // Taken over once: a later SetReadOnly on this section does not reach sub-sections that exist
    // already.
    section->SetReadOnly(m_readOnly);
    // The map keeps ownership, so the pointer is good as long as this section lives. No registry
    // key is made yet; the first write does that.
    return m_sections.emplace(name, std::move(section)).first->second.get();
}

bool REGISTRY_CONFIG_SECTION::DeleteSection(const WSTRING& name)
{
    KEY root, section;
    if (!OpenRoot(m_rootPath, root))
        return false;
    if (RegCreateKeyExW(root.Get(), m_sectionPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, section.Out(), nullptr) != ERROR_SUCCESS)
        return false;
    // RegDeleteKeyW refuses a key that still has sub-keys, so nested sections must be deleted
    // first. An object made by GetSection stays in m_sections.
    return RegDeleteKeyW(section.Get(), name.c_str()) == ERROR_SUCCESS;
}

void REGISTRY_CONFIG_SECTION::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}
