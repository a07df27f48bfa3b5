// The file systems, the system configuration and the localisation service.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "baselib/lumcore/ifilesys.h"
#include "baselib/lumcore/ilocalization.h"
#include "baselib/lumcore/isysconfig.h"
#include "root_files.h"

namespace framework
{

class FILESYS final : public IFILESYS
{
public:
    explicit FILESYS(IROOTDIR_FACTORY& factory) : mFactory(factory) {}
    IFILESYSTEM* GetFileSystem(const char* name) override;

private:
    IROOTDIR_FACTORY& mFactory;
    std::mutex mLock;
    std::map<std::string, std::unique_ptr<IFILESYSTEM>> mSystems;
};

class SYSCONFIG final : public ISYSCONFIG
{
public:
    explicit SYSCONFIG(IFILESYS& files) : mFiles(files) {}
    WSTRING GetString(const WSTRING& section, const WSTRING& key, const WSTRING& def) override;
    int GetInt(const WSTRING& section, const WSTRING& key, int def) override;
    void SetString(const WSTRING& section, const WSTRING& key, const WSTRING& value) override;
    WSTRING GetFileValue(const char* fileSystem, const UTF8_PATH& file, const WSTRING& section,
                         const WSTRING& key, const WSTRING& def) override;

private:
    // The values of "<runtime>/config/system.cfg", read on first use.
    void LoadLocked();

    IFILESYS& mFiles;
    std::mutex mLock;
    bool mLoaded = false;
    std::map<std::u16string, std::u16string> mValues; // "section/key" in lower case
};

class LOCALIZATION final : public ILOCALIZATION
{
public:
    explicit LOCALIZATION(IFILESYS& files) : mFiles(files) {}
    bool Load(const WSTRING& name) override;
    void Reset() override;
    bool Lookup(const WSTRING& key, WSTRING& out) override;

private:
    IFILESYS& mFiles;
    std::mutex mLock;
    std::unordered_map<std::u16string, WSTRING> mDictionary;
};

// The whole of a file of a file system, or false.
bool ReadWhole(IROOT_FILE* file, std::string& bytes);

} // namespace framework
