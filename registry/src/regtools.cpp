#include "registry/regtools.h"

#include "baselib/debugtools/debug_logger.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{

// Closes a key on every path out of a scope.
class KEY_HOLDER
{
public:
    KEY_HOLDER() = default;
    ~KEY_HOLDER()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    KEY_HOLDER(const KEY_HOLDER&) = delete;
    KEY_HOLDER& operator=(const KEY_HOLDER&) = delete;
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// A kept key: its root and its path as spelt.
template <class TEXT> struct SLOT_OF
{
    uintptr_t root;
    TEXT path;
};
using SLOT = SLOT_OF<std::u16string>;
// Found by a view of the caller's path, so a hit copies nothing.
struct SLOT_HASH
{
    using is_transparent = void;
    template <class TEXT> size_t operator()(const SLOT_OF<TEXT>& slot) const
    {
        return std::hash<std::u16string_view>()(slot.path) ^ std::hash<uintptr_t>()(slot.root);
    }
};
struct SLOT_EQUAL
{
    using is_transparent = void;
    template <class A, class B> bool operator()(const SLOT_OF<A>& a, const SLOT_OF<B>& b) const
    {
        return a.root == b.root && std::u16string_view(a.path) == std::u16string_view(b.path);
    }
};

// The keys kept open, one per root and path as spelt, so a read or a write
// is one statement on the store instead of a walk down the path each time.
// Values are never kept: a handle whose key went away (deleted here or by
// another process, or dropped when the store was reopened) answers an error,
// and the path is opened again once.
class OPEN_KEYS
{
public:
    // use(key) on the kept key of the path, or on one open(&key) gives.
    template <class OPEN, class USE> LONG Use(HKEY root, const char16_t* subKey, OPEN open, USE use)
    {
        const std::u16string_view path = subKey ? subKey : u"";
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_keys.find(SLOT_OF<std::u16string_view>{reinterpret_cast<uintptr_t>(root), path});
        if (it != m_keys.end())
        {
            LONG rc = use(it->second);
            if (rc != ERROR_KEY_DELETED && rc != ERROR_INVALID_HANDLE)
                return rc;
            RegCloseKey(it->second);
            m_keys.erase(it);
        }
        HKEY key = nullptr;
        LONG rc = open(&key);
        if (rc != ERROR_SUCCESS)
            return rc;
        rc = use(key);
        if (rc == ERROR_KEY_DELETED)
        {
            RegCloseKey(key);
            return rc;
        }
        if (m_keys.size() >= kMaxKeys)
            CloseAll();
        m_keys.emplace(SLOT{reinterpret_cast<uintptr_t>(root), std::u16string(path)}, key);
        return rc;
    }

    // Closes every kept key.
    void Forget()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CloseAll();
    }

private:
    void CloseAll()
    {
        for (auto& entry : m_keys)
            RegCloseKey(entry.second);
        m_keys.clear();
    }

    static constexpr size_t kMaxKeys = 256;

    std::mutex m_mutex;
    std::unordered_map<SLOT, HKEY, SLOT_HASH, SLOT_EQUAL> m_keys;
};

// The keys the readers keep, opened for queries.
OPEN_KEYS& OpenKeys()
{
    // Never destroyed: reads may come from static destructors.
    static OPEN_KEYS* keys = new OPEN_KEYS;
    return *keys;
}

// The keys the writers keep, opened (or made) for setting values.
OPEN_KEYS& WriteKeys()
{
    static OPEN_KEYS* keys = new OPEN_KEYS;
    return *keys;
}

// Writes into the key, creating it when missing.
bool WriteValue(HKEY root, const char16_t* subKey, const char16_t* valueName, DWORD type, const BYTE* data,
                DWORD size)
{
    // The write's own result: a store that did not take the value is a failure.
    return WriteKeys().Use(
               root, subKey,
               [&](HKEY* key)
               {
                   return RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                          nullptr, key, nullptr);
               },
               [&](HKEY key)
               { return RegSetValueExW(key, valueName, 0, type, data, size); }) == ERROR_SUCCESS;
}

// type, when given, gets the value's type.
bool ReadValue(HKEY root, const char16_t* subKey, const char16_t* valueName, BYTE* buffer, DWORD* size,
               DWORD* type = nullptr)
{
    const DWORD sizeIn = *size;
    return OpenKeys().Use(
               root, subKey, [&](HKEY* key) { return RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, key); },
               [&](HKEY key)
               {
                   *size = sizeIn; // a retry starts from the caller's size
                   return RegQueryValueExW(key, valueName, nullptr, type, buffer, size);
               }) == ERROR_SUCCESS;
}

enum class NAMES
{
    VALUES,
    SUB_KEYS
};

void AppendNames(HKEY root, const char16_t* subKey, LISTOF<WSTRING*>& names, NAMES which)
{
    KEY_HOLDER key;
    if (RegOpenKeyExW(root, subKey, 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
        return;
    char16_t name[256];
    for (DWORD index = 0;; ++index)
    {
        DWORD chars = 256;
        LONG rc = which == NAMES::VALUES
                      ? RegEnumValueW(key.Get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr)
                      : RegEnumKeyExW(key.Get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            break;
        auto* text = new WSTRING(name, int(chars));
        if (names.Add(text) < 0)
        {
            delete text;
            break;
        }
    }
}

// The recursive walk behind DeleteKeyTree; path grows and shrinks in place.
bool DeleteTree(HKEY root, std::u16string& path)
{
    if (RegDeleteKeyW(root, path.c_str()) == ERROR_SUCCESS)
        return true;
    KEY_HOLDER key;
    LONG rc = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Out());
    if (rc == ERROR_FILE_NOT_FOUND)
    {
        // Nothing to delete: the usual case of a first start, so no news.
        DebugLog({"registry", 5, __FILE__}, "Key not found.");
        return true;
    }
    if (rc != ERROR_SUCCESS)
    {
        DebugLog({"registry", 2, __FILE__}, "Error opening key.");
        return false;
    }
    size_t base = path.size();
    if (path.empty() || path.back() != u'\\')
        path += u'\\';
    size_t namePos = path.size();
    std::u16string previous;
    for (;;)
    {
        char16_t name[261];
        DWORD chars = 261;
        if (RegEnumKeyExW(key.Get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::u16string child(name, chars);
        // A sub-key that stays first after it was "deleted" would loop for ever.
        if (child == previous)
            break;
        previous = child;
        path.resize(namePos);
        path += child;
        if (!DeleteTree(root, path))
            break;
    }
    path.resize(base);
    RegCloseKey(*key.Out());
    *key.Out() = nullptr;
    return RegDeleteKeyW(root, path.c_str()) == ERROR_SUCCESS;
}

} // namespace

bool DeleteKeyTree(HKEY root, const char16_t* subKey)
{
    std::u16string path = subKey ? subKey : u"";
    // A path of no names is the root itself, which cannot go: walking it would
    // empty the whole root before the last step failed.
    if (path.find_first_not_of(u'\\') == std::u16string::npos)
        return false;
    // Kept keys must not outlive their ids (a store file from before ids were
    // never reused hands a deleted key's id to the next new key).
    OpenKeys().Forget();
    WriteKeys().Forget();
    return DeleteTree(root, path);
}

bool SetDWORDValue(HKEY root, const char16_t* subKey, const char16_t* valueName, DWORD value)
{
    return WriteValue(root, subKey, valueName, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

bool SetStringValue(HKEY root, const char16_t* subKey, const char16_t* valueName, const char16_t* value)
{
    if (!value)
        value = u"";
    size_t length = std::char_traits<char16_t>::length(value);
    return WriteValue(root, subKey, valueName, REG_SZ, reinterpret_cast<const BYTE*>(value),
                      DWORD(2 * length + 2));
}

bool SetBinaryValue(HKEY root, const char16_t* subKey, const char16_t* valueName, const BYTE* data,
                    DWORD size)
{
    return WriteValue(root, subKey, valueName, REG_BINARY, data, size);
}

bool GetDWORDValue(HKEY root, const char16_t* subKey, const char16_t* valueName, DWORD* value)
{
    DWORD read = 0;
    DWORD size = 4;
    DWORD type = REG_NONE;
    // A value of another type is no number, whatever its bytes: it reads as missing.
    if (!value || !ReadValue(root, subKey, valueName, reinterpret_cast<BYTE*>(&read), &size, &type) ||
        size != 4 || type != REG_DWORD)
        return false;
    *value = read;
    return true;
}

bool GetStringValue(HKEY root, const char16_t* subKey, const char16_t* valueName, char16_t* buffer,
                    DWORD chars)
{
    if (!buffer || chars == 0)
        return false;
    buffer[0] = 0;
    if (chars > 0x3FFFFFFF)
        chars = 0x3FFFFFFF;
    DWORD size = chars * 2;
    DWORD type = REG_NONE;
    // A number's or a blob's bytes are no text.
    if (!ReadValue(root, subKey, valueName, reinterpret_cast<BYTE*>(buffer), &size, &type) || type != REG_SZ)
    {
        buffer[0] = 0;
        return false;
    }
    DWORD read = size / 2;
    if (read < chars)
        buffer[read] = 0;
    else if (buffer[chars - 1] != 0)
    {
        // Full to the last character with no terminator: the text does not fit.
        buffer[0] = 0;
        return false;
    }
    return true;
}

bool GetBinaryValue(HKEY root, const char16_t* subKey, const char16_t* valueName, BYTE* buffer, DWORD* size)
{
    return size && ReadValue(root, subKey, valueName, buffer, size);
}

bool EnumValueNames(HKEY root, const char16_t* subKey, LISTOF<WSTRING*>& names)
{
    AppendNames(root, subKey, names, NAMES::VALUES);
    return true;
}

bool EnumSubKeyNames(HKEY root, const char16_t* subKey, LISTOF<WSTRING*>& names)
{
    AppendNames(root, subKey, names, NAMES::SUB_KEYS);
    return true;
}

bool DeleteValue(HKEY root, const char16_t* subKey, const char16_t* valueName)
{
    KEY_HOLDER key;
    if (RegOpenKeyExW(root, subKey, 0, KEY_ALL_ACCESS, key.Out()) != ERROR_SUCCESS)
        return false;
    return RegDeleteValueW(key.Get(), valueName) == ERROR_SUCCESS;
}

LONG CopyKeyTree(HKEY destination, HKEY source)
{
    DWORD subKeys = 0, maxSubKeyLen = 0, values = 0, maxValueNameLen = 0, maxValueLen = 0;
    LONG rc = RegQueryInfoKeyW(source, nullptr, nullptr, nullptr, &subKeys, &maxSubKeyLen, nullptr, &values,
                               &maxValueNameLen, &maxValueLen, nullptr, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD nameChars = std::max(maxSubKeyLen + 1, maxValueNameLen + 1);
    ASSERT(nameChars > 0);
    std::vector<char16_t> name(nameChars);
    // Two bytes past the largest value: the writer of a REG_SZ looks at the
    // character past its count, which must not be 0 for a text stored without
    // its terminator to copy as it is.
    std::vector<BYTE> data(size_t(maxValueLen) + 2);
    for (DWORD index = 0; index < values; ++index)
    {
        DWORD chars = nameChars, type = 0, size = maxValueLen;
        rc = RegEnumValueW(source, index, name.data(), &chars, nullptr, &type, data.data(), &size);
        ASSERT(rc != ERROR_MORE_DATA);
        if (rc != ERROR_SUCCESS)
            return rc;
        data[size] = data[size + 1] = 0xFF;
        rc = RegSetValueExW(destination, name.data(), 0, type, data.data(), size);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    for (DWORD index = 0; index < subKeys; ++index)
    {
        DWORD chars = nameChars;
        rc = RegEnumKeyExW(source, index, name.data(), &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            return rc;
        KEY_HOLDER from, to;
        rc = RegOpenKeyExW(source, name.data(), 0, KEY_READ, from.Out());
        if (rc != ERROR_SUCCESS)
            return rc;
        rc = RegCreateKeyExW(destination, name.data(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                             nullptr, to.Out(), nullptr);
        if (rc != ERROR_SUCCESS)
            return rc;
        // A sub-tree that did not copy fails the whole copy.
        rc = CopyKeyTree(to.Get(), from.Get());
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}

bool CopyKey(HKEY sourceRoot, HKEY destinationRoot, const char16_t* subKey)
{
    KEY_HOLDER from, to;
    if (RegOpenKeyExW(sourceRoot, subKey, 0, KEY_READ, from.Out()) != ERROR_SUCCESS)
        return false;
    if (RegCreateKeyExW(destinationRoot, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        to.Out(), nullptr) != ERROR_SUCCESS)
        return false;
    return CopyKeyTree(to.Get(), from.Get()) == ERROR_SUCCESS;
}

bool REGISTRY_VALUE_TRAIT<int32_t>::FromBytes(const BYTE* bytes, DWORD size, int32_t& out)
{
    if (size != 4)
        return false;
    std::memcpy(&out, bytes, 4);
    return true;
}

bool REGISTRY_VALUE_TRAIT<WSTRING>::FromBytes(const BYTE* bytes, DWORD size, WSTRING& out)
{
    int units = int(size / 2);
    std::vector<char16_t> text(size_t(units) + 1, 0);
    std::memcpy(text.data(), bytes, size_t(units) * 2);
    int length = 0;
    while (length < units && text[size_t(length)] != 0)
        ++length;
    out = WSTRING(text.data(), length);
    return true;
}

bool ReadRegistryBytes(HKEY root, const char16_t* subKey, const char16_t* valueName, BYTE* buffer,
                       DWORD* size, DWORD* type)
{
    return size && ReadValue(root, subKey, valueName, buffer, size, type);
}

bool WriteRegistryBytes(HKEY root, const char16_t* subKey, const char16_t* valueName, DWORD type,
                        const BYTE* data, DWORD size)
{
    return WriteValue(root, subKey, valueName, type, data, size);
}
