/*
 * Finds files by asking a list of mounted folders in priority order, and builds configuration and
 * translated text on top of that. FILESYS makes each named file system on first request and keeps
 * it; SYSCONFIG and LOCALIZATION fetch theirs from it by name, read a file whole with ReadWhole
 * and hand the bytes to IniReader. The main configuration is the exception: it is read straight
 * from the runtime folder, once, on first use. Each object guards its own state with its own
 * mutex.
 */
#include "file_systems.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "baselib/text/inireader.h"
#include "baselib/text/wide_case.h"

namespace framework
{

// Reads until Read returns 0, so an empty file succeeds with no bytes. A null file counts as a
// failure, which lets callers pass on the result of OpenFile unchecked. After a read error, bytes
// may hold the part read so far.
bool ReadWhole(IROOT_FILE* file, std::string& bytes)
{
    bytes.clear();
    if (file == nullptr)
        return false;
    char chunk[16384];
    for (;;)
    {
        int64_t got = file->Read(chunk, sizeof chunk);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(chunk, size_t(got));
    }
}

namespace
{

std::u16string Lower(const std::u16string& text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = ToLowerWide(c);
    return out;
}

// Goes through c_str(), so the text ends at the first NUL.
std::u16string ToU16(const std::string& utf8)
{
    WSTRING wide = Utf8ToWide(CSTRING(utf8.c_str()));
    return std::u16string(wide.c_str());
}

// Mounted roots are plain pointers that the caller must keep alive until Unmount; only those in
// mOwned belong to this object. mLock is held while roots are called, so a root must not call back
// into the same file system: the mutex is not recursive.
class FILESYSTEM final : public IFILESYSTEM
{
public:
    ~FILESYSTEM() override = default;

    // Roots the file system made itself (the runtime folder of "app").
    void MountOwned(IROOTDIR* root, int priority)
    {
        if (root == nullptr)
            return;
        // Changed outside mLock, so this must run before the file system is handed to other
        // callers, as GetFileSystem does.
        mOwned.emplace_back(root);
        Mount(root, priority);
    }

    bool Mount(IROOTDIR* root, int priority) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        // A root can be mounted only once, even with another priority; to change its priority,
        // unmount it first.
        if (root == nullptr ||
            std::any_of(mMounts.begin(), mMounts.end(), [&](const MOUNT& m) { return m.root == root; }))
            return false;
        mMounts.push_back({root, priority, ++mSequence});
        // Highest priority first, and among equals the latest mount. A (5), B (5), C (9), mounted
        // in that order, are searched as C, B, A.
        std::sort(mMounts.begin(), mMounts.end(),
                  [](const MOUNT& a, const MOUNT& b)
                  { return a.priority != b.priority ? a.priority > b.priority : a.sequence > b.sequence; });
        return true;
    }

    bool Unmount(IROOTDIR* root) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it =
            std::find_if(mMounts.begin(), mMounts.end(), [&](const MOUNT& m) { return m.root == root; });
        if (it == mMounts.end())
            return false;
        // Erasing keeps the rest in order, so no new sort is needed. The root itself is not
        // deleted.
        mMounts.erase(it);
        return true;
    }

    IROOT_FILE* OpenFile(const UTF8_PATH& name, int mode, int flags) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        // The first root that opens the file wins and hides files of that name further down. The
        // mode is passed on as it is, so a write also goes to the first root that accepts it.
        for (const MOUNT& mount : mMounts)
            if (IROOT_FILE* file = mount.root->OpenFile(name, mode, flags))
                return file;
        return nullptr;
    }

    DIR_LISTING* Enumerate(const UTF8_PATH& folder, const CSTRING& pattern) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Stays null when no root returns a listing, which callers can tell from an empty one. The
        // caller owns the result.
        DIR_LISTING* result = nullptr;
        for (const MOUNT& mount : mMounts)
        {
            std::unique_ptr<DIR_LISTING> listing(mount.root->Enumerate(folder, pattern));
            if (!listing)
                continue;
            if (result == nullptr)
                result = new DIR_LISTING();
            for (const DIR_ENTRY& entry : *listing)
            {
                // An entry from an earlier root hides later ones with the same name, matching the
                // order in OpenFile.
                bool known = std::any_of(result->begin(), result->end(),
                                         [&](const DIR_ENTRY& e)
                                         { return e.name.GetWString() == entry.name.GetWString(); });
                if (!known)
                    result->insert(entry);
            }
        }
        return result;
    }

private:
    struct MOUNT
    {
        IROOTDIR* root;
        int priority;
        uint64_t sequence;
    };
    std::mutex mLock;
    std::vector<MOUNT> mMounts;
    uint64_t mSequence = 0;
    std::vector<std::unique_ptr<IROOTDIR>> mOwned;
};

} // namespace

IFILESYSTEM* FILESYS::GetFileSystem(const char* name)
{
    if (name == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(mLock);
    // Creates an empty slot for a new name, so an unknown name yields a file system without
    // mounts, not null. Later calls return the same pointer.
    auto& system = mSystems[name];
    if (!system)
    {
        auto made = std::make_unique<FILESYSTEM>();
        if (std::string(name) == "app")
        {
            std::u16string runtime = ToU16(RuntimeFolder());
            made->MountOwned(mFactory.OpenDirectory(WSTRING(runtime.c_str()), 1, 0, 0), APP_RUNTIME_PRIORITY);
        }
        system = std::move(made);
    }
    return system.get();
}

// The caller must hold mLock.
void SYSCONFIG::LoadLocked()
{
    if (mLoaded)
        return;
    // Set before reading, so a missing file is not tried again and simply leaves no values.
    mLoaded = true;
    // UTF-8 lines: "[section]", "key = value" (a value in double quotes keeps
    // its blanks), "#" or ";" comments.
    std::ifstream in(RuntimeFolder() + "/config/system.cfg");
    std::string line;
    std::u16string section;
    while (std::getline(in, line))
    {
        auto trim = [](std::string text)
        {
            size_t a = text.find_first_not_of(" \t\r");
            size_t b = text.find_last_not_of(" \t\r");
            return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
        };
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        // Keys before the first section header get an empty section and are stored as "/key".
        if (line.front() == '[' && line.back() == ']')
        {
            section = Lower(ToU16(line.substr(1, line.size() - 2)));
            continue;
        }
        // Only the first "=" splits: "args = a=b" gives the value "a=b".
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = trim(line.substr(0, equals));
        std::string value = trim(line.substr(equals + 1));
        // Runs after trimming, so blanks inside the quotes survive. The size check leaves a lone
        // quote as it is.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // "Width = 800" under "[Video]" is stored as "video/width". A repeated key keeps its last
        // value.
        mValues[section + u"/" + Lower(ToU16(key))] = ToU16(value);
    }
}

WSTRING SYSCONFIG::GetString(const WSTRING& section, const WSTRING& key, const WSTRING& def)
{
    std::lock_guard<std::mutex> lock(mLock);
    LoadLocked();
    auto it = mValues.find(Lower(section.c_str()) + u"/" + Lower(key.c_str()));
    return it != mValues.end() ? WSTRING(it->second.c_str()) : def;
}

// Gives def only for a missing key. A value that is present but empty or not a plain number gives
// 0: "+5" is 5, "12px" is 0.
int SYSCONFIG::GetInt(const WSTRING& section, const WSTRING& key, int def)
{
    WSTRING text = GetString(section, key, WSTRING());
    if (text.IsEmpty())
    {
        // GetString has released the lock by now; holding it across that call would deadlock. The
        // second lookup tells a missing key from an empty value.
        std::lock_guard<std::mutex> lock(mLock);
        if (mValues.count(Lower(section.c_str()) + u"/" + Lower(key.c_str())) == 0)
            return def;
    }
    std::u16string value(text.c_str());
    size_t i = value[0] == u'-' || value[0] == u'+' ? 1 : 0;
    // At most ten characters, sign included, so the sum below cannot overflow long long.
    if (value.size() <= i || value.size() > 10 ||
        !std::all_of(value.begin() + long(i), value.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    long long number = 0;
    for (size_t k = i; k < value.size(); ++k)
        number = number * 10 + (value[k] - u'0');
    if (value[0] == u'-')
        number = -number;
    // Ten digits can still exceed an int: "3000000000" ends here as 0.
    return number < INT32_MIN || number > INT32_MAX ? 0 : int(number);
}

void SYSCONFIG::SetString(const WSTRING& section, const WSTRING& key, const WSTRING& value)
{
    std::lock_guard<std::mutex> lock(mLock);
    // Loading first matters: a later load would overwrite the new value with the one from the
    // file. The change stays in memory.
    LoadLocked();
    mValues[Lower(section.c_str()) + u"/" + Lower(key.c_str())] = value.c_str();
}

// Opens and parses the file on each call, apart from the values above and without mLock. Any
// failure on the way gives def.
WSTRING SYSCONFIG::GetFileValue(const char* fileSystem, const UTF8_PATH& file, const WSTRING& section,
                                const WSTRING& key, const WSTRING& def)
{
    IFILESYSTEM* system = mFiles.GetFileSystem(fileSystem);
    if (system == nullptr)
        return def;
    std::unique_ptr<IROOT_FILE> opened(system->OpenFile(file, ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
    std::string bytes;
    if (!ReadWhole(opened.get(), bytes))
        return def;
    IniReader reader(false);
    if (!reader.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        return def;
    std::u16string value =
        reader.GetString(std::u16string(section.c_str()) + u"/" + key.c_str(), def.c_str());
    return WSTRING(value.c_str());
}

bool LOCALIZATION::Load(const WSTRING& name)
{
    IFILESYSTEM* app = mFiles.GetFileSystem("app");
    // An empty name loads this path itself; the name "foo" loads "foo/i18n/Dictionary.lang".
    std::string path = "i18n/Dictionary.lang";
    if (!name.IsEmpty())
        path = std::string(UTF8_PATH(PATH(name)).c_str()) + "/" + path;
    std::unique_ptr<IROOT_FILE> file(
        app != nullptr ? app->OpenFile(UTF8_PATH(path.c_str()), ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING)
                       : nullptr);
    std::string bytes;
    IniReader reader(true);
    bool ok = ReadWhole(file.get(), bytes) &&
              reader.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::unordered_map<std::u16string, WSTRING> dictionary;
    // Reader keys have the form "section/key", so a leading slash marks an entry outside any
    // section. "/hello" is kept as "hello", while "menu/open" is skipped.
    if (ok)
        for (const auto& [key, value] : reader.GetValues())
            if (key.size() > 1 && key[0] == u'/')
                dictionary.emplace(key.substr(1), WSTRING(value.c_str()));
    // The file is read and parsed before locking, so lookups wait only for the swap. After a
    // failure the new dictionary is empty, which drops the old texts too.
    std::lock_guard<std::mutex> lock(mLock);
    mDictionary.swap(dictionary);
    return ok;
}

void LOCALIZATION::Reset()
{
    std::lock_guard<std::mutex> lock(mLock);
    mDictionary.clear();
}

// The key must match exactly, case included. On a miss, out is left untouched.
bool LOCALIZATION::Lookup(const WSTRING& key, WSTRING& out)
{
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mDictionary.find(std::u16string(key.c_str()));
    if (it == mDictionary.end())
        return false;
    out = it->second;
    return true;
}

} // namespace framework
