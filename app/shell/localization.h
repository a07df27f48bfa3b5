// Localization: the language packs, the chosen language, the engine pack
// mounted for the framework's localisation service, branding and the
// missing-key log (a text that is a translation, branded or with its
// placeholders filled in, is no missing key).
//
// A pack is a zip archive with "info.ini" (section INFO: languagekey, name,
// lcid in hexadecimal, EULA_File), "i18n/Dictionary.lang" (key = translation)
// and the back end's "content.zev" (version, content id). Packs come from
// <runtime>/config/localization/<brand>/ and <working>/config/localization/;
// of two packs with one language key the greater version wins, on equal
// versions the one found first.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "baselib/text/inireader.h"

class IROOTDIR;
class QTranslator;
class IROOT_FILE;

struct LanguagePack
{
    std::u16string zipPath;
    std::u16string name;
    std::u16string languageKey;
    std::u16string licenceFile;
    std::unique_ptr<IniReader> dictionary; // case-sensitive
    int lcid = 0;
    uint32_t version = 0;
    uint32_t contentId = 0;
};

class Localization
{
public:
    static constexpr int FALLBACK_LANGUAGE = 2057;

    static Localization& GetInstance();

    Localization();
    ~Localization();
    Localization(const Localization&) = delete;
    Localization& operator=(const Localization&) = delete;

    // Finds and reads the packs and chooses the active one, once until Reset.
    void Load(const std::u16string& subFolder);
    // The translation of text ("{:key:}" is the key), branded, or the text
    // itself (without the braces) when no pack translates it. The reference
    // stays valid until the next Translate; the caller copies it.
    const std::u16string& Translate(const std::u16string& text);
    // The registry value "lang" under the settings key; 2057 when missing.
    int GetLanguageId() const;
    // Stores the id and makes its pack (or the fallback's) active, with the
    // toolkit's own texts (its standard dialogs) in that language.
    LanguagePack* SetLanguage(int id);
    // Loads the toolkit's translation "qtbase_<language>" for the active pack
    // in place of the one loaded before; none for English or when the file is
    // not there. UI thread only.
    void InstallToolkitTranslation();
    // The pack of id, else the one of 2057, else none.
    LanguagePack* FindLanguage(int id) const;
    LanguagePack* GetActiveLocalization() const { return m_ActiveLocalization; }
    // The next Translate loads again (the packs read so far are kept).
    void Reset();
    // Asks the back end for updated packs: mode 1 the same version again, 2
    // newer versions only, any other every language.
    void UpdatePacks(int mode);
    // Replaces each branding placeholder of "branding.ini" in text.
    void replaceBranding(std::u16string& text) const;
    // Logs again the missing keys asked before the log had its configured
    // outputs, once it has them (the program's start asks many texts first).
    void LogEarlyMissingKeys();

    const std::map<std::u16string, std::unique_ptr<LanguagePack>>& GetPacks() const { return mPacks; }
    // Every text asked that no pack held and that was logged as missing, in the order asked.
    const std::vector<std::u16string>& GetLoggedMissingKeys() const { return mLoggedMissing; }

private:
    bool ParsePacks(const std::vector<std::u16string>& zipPaths);
    void SetEngineLocale(const std::u16string& languageKey);
    void MountEnginePack(bool fromWorking);
    void UnmountEnginePack();
    bool IsKnownText(const std::u16string& text);
    void LogMissingKey(const std::u16string& text);

    std::mutex mLoadLock;
    bool mLoaded = false;
    std::unique_ptr<IROOTDIR> mWorkingRoot;  // mounted into "app" with the working-folder pack
    std::unique_ptr<IROOT_FILE> mEngineFile; // the engine pack's zip file
    std::unique_ptr<IROOTDIR> mEnginePack;   // mounted into "app"
    std::map<std::u16string, std::unique_ptr<LanguagePack>> mPacks;
    LanguagePack* m_ActiveLocalization = nullptr;
    std::map<std::u16string, std::u16string> mMissing;
    std::vector<std::u16string> mEarlyMissing; // logged before the log was configured
    std::vector<std::u16string> mLoggedMissing;
    std::unique_ptr<IniReader> mBranding;
    std::set<std::u16string> mKnownTexts;
    std::vector<std::vector<std::u16string>>
        mKnownFormats; // the literal parts of translations with placeholders
    const LanguagePack* mKnownTextsOf = nullptr;
    std::u16string mResult;
    std::unique_ptr<QTranslator> mToolkitTranslator;
};

// Small text helpers of the localisation.
std::u16string GetMimeMainType(const std::u16string& text);
bool PathExists(const std::u16string& path);
// The part before the first comma or blank, in the back end's translation.
std::u16string TranslateFirstWord(const std::u16string& text);
// One character per byte, of the byte's value (0 to 255).
std::u16string ToWideText(const std::string& text);
// The low 8 bits of each unit.
std::string ToNarrowText(const std::u16string& text);
