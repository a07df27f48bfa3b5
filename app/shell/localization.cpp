/*
 * Finds language pack zips, chooses one by the stored language id, and answers text lookups
 * through the engine's localization service. The first Translate triggers Load, which runs
 * CollectZips, ParsePacks and FindLanguage, then sets the engine locale and mounts the archive
 * whose key equals it. That order matters, because the mount step reads the locale back. Reset
 * only marks the state as unloaded, so the next Translate loads again. Texts without a translation
 * come back as their own key and are logged once, unless they turn out to be translations already.
 * UpdatePacks replaces pack files while holding the translation lock.
 */
#include "shell/localization.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "backend/zevr.h"
#include "backend/zevr_config.h"
#include "baselib/callbacks/deferred_call.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/debugtools/profiler.h"
#include "baselib/events/zev_events.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/ifilesys.h"
#include "baselib/lumcore/ilocalization.h"
#include "baselib/lumcore/isysconfig.h"
#include "baselib/lumcore/ithread_server.h"
#include "baselib/lumcore/module_services.h"
#include "baselib/text/wide_case.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"

namespace
{

constexpr int kMountPriority = 100;
// Ends with a separator because Load appends the brand name directly: with brand "zev" the folder
// becomes config\localization\zev.
const std::u16string kSubFolder = u"config\\localization\\";

// Runs call on the framework thread and waits for it (directly when the caller
// is that thread, or when there is no framework thread).
void OnFrameworkThread(const std::function<void()>& call)
{
    IFRAMEWORK_THREAD* thread = g_pThreadServer != nullptr ? g_pThreadServer->GetFrameworkThread() : nullptr;
    // Only the address of call is handed over. DEFERRED_WAIT keeps this frame alive until the
    // function has run, which also lets the callers' lambdas capture their locals by reference.
    RunFunctionOnThread<const std::function<void()>*>(thread, DEFERRED_WAIT, &call,
                                                      [](const std::function<void()>* f) { (*f)(); });
}

std::string Utf8(const std::u16string& text)
{
    return WideToUtf8(WSTRING(text.c_str())).c_str();
}

std::u16string Wide(const std::string& text)
{
    return Utf8ToWide(CSTRING(text.c_str())).c_str();
}

// A plain file name: nothing that could name another folder.
bool IsPlainName(const std::u16string& name)
{
    // Both slash kinds are refused, since paths here are written with either. Two dots are refused
    // anywhere in the name, so "a..b" fails as well as "../a", while "english.rtf" passes.
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(u"/\\") == std::u16string::npos && name.find(u"..") == std::u16string::npos;
}

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix)
{
    // Keeps text[i] in range below. An empty prefix matches any text, so Load checks that the
    // working folder is not empty before it asks.
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (ToLowerWide(text[i]) != ToLowerWide(prefix[i]))
            return false;
    return true;
}

// The "*.zip" files of folder, in name order; nothing when it does not exist.
void CollectZips(const std::u16string& folder, std::vector<std::u16string>& zips)
{
    // The error_code forms report a missing or unreadable folder here instead of throwing, and the
    // loop then does not run.
    std::error_code error;
    std::vector<std::u16string> found;
    const std::filesystem::path directory(UTF8_PATH(PATH(folder.c_str())).c_str());
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error))
    {
        if (!it->is_regular_file(error))
            continue;
        std::string name = it->path().filename().string();
        // The length test keeps the compare position from wrapping below zero and leaves out a
        // file named just ".zip". The comparison is case-sensitive, so "DE.ZIP" is not collected.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0)
            found.push_back(Wide(it->path().string()));
    }
    // Only this folder's files are sorted, then appended, so folders stay in the order of the
    // calls. ParsePacks relies on that order when two packs have the same version.
    std::sort(found.begin(), found.end());
    zips.insert(zips.end(), found.begin(), found.end());
}

std::u16string Join(const std::u16string& folder, const std::u16string& sub)
{
    return (PATH(folder.c_str()) / PATH(sub.c_str())).GetWString().c_str();
}

// The literal parts of a translation around its printf placeholders ("%s",
// "%d", "%ls", "%5.1f", ...); "%%" stays a percent sign.
std::vector<std::u16string> SplitAtPlaceholders(const std::u16string& text)
{
    static const std::u16string kFlags = u"-+ #0123456789.";
    static const std::u16string kLengths = u"lhqLjzt";
    static const std::u16string kConversions = u"sdiuxXfFeEgGcp";
    // Starts with one empty piece, so back() is valid from the first character and n placeholders
    // give n + 1 pieces: "Loaded %d of %d" becomes "Loaded ", " of " and "".
    std::vector<std::u16string> pieces(1);
    for (size_t at = 0; at < text.size(); ++at)
    {
        // A percent sign at the very end has nothing after it and stays text; this test also keeps
        // text[at + 1] in range.
        if (text[at] != u'%' || at + 1 == text.size())
        {
            pieces.back() += text[at];
            continue;
        }
        if (text[at + 1] == u'%')
        {
            pieces.back() += u'%';
            ++at;
            continue;
        }
        // Skips flags, width and precision, then length letters, and needs a conversion letter to
        // follow. For "%5.1f" it passes "5.1" and stops at "f", which ends the placeholder. In
        // "100% Zoom" the space counts as a flag but "Z" is no conversion, so the percent sign
        // stays text and scanning resumes right after it.
        size_t end = at + 1;
        while (end < text.size() && kFlags.find(text[end]) != std::u16string::npos)
            ++end;
        while (end < text.size() && kLengths.find(text[end]) != std::u16string::npos)
            ++end;
        if (end < text.size() && kConversions.find(text[end]) != std::u16string::npos)
        {
            pieces.emplace_back();
            at = end;
        }
        else
        {
            pieces.back() += text[at];
        }
    }
    return pieces;
}

// A format of placeholders and punctuation alone would pass any text for a translation.
bool HasWords(const std::vector<std::u16string>& pieces)
{
    // Counts Latin letters and everything from 0x80 up, so other scripts count too. "%s: %d" has
    // none and "%d MB" has two, so both are turned down; "Saved %d files" is accepted.
    int letters = 0;
    for (const std::u16string& piece : pieces)
        for (char16_t c : piece)
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0x80)
                ++letters;
    return letters >= 3;
}

// Whether text is the translation of pieces with each placeholder filled in.
bool IsFilledIn(const std::u16string& text, const std::vector<std::u16string>& pieces)
{
    // Expects at least two pieces, as IsKnownText ensures. The first must open the text, the
    // middle ones must follow in order, each at its earliest place, which leaves the most room for
    // the rest. "Loaded 3 of 7" matches "Loaded ", " of ", "": at is 7, then 12. A placeholder may
    // have been filled with nothing.
    if (!text.starts_with(pieces.front()))
        return false;
    size_t at = pieces.front().size();
    for (size_t i = 1; i + 1 < pieces.size(); ++i)
    {
        at = text.find(pieces[i], at);
        if (at == std::u16string::npos)
            return false;
        at += pieces[i].size();
    }
    // The length test stops the last piece from reusing characters already matched. For "Copy "
    // and " Copy" the text "Copy Copy" has 9 characters but 10 are needed, although it both starts
    // and ends correctly.
    return text.size() >= at + pieces.back().size() && text.ends_with(pieces.back());
}

} // namespace

Localization& Localization::GetInstance()
{
    static Localization instance;
    return instance;
}

Localization::Localization() = default;

Localization::~Localization()
{
    // The file system was given plain pointers to objects this class owns, so they must be
    // unmounted before the members are destroyed.
    UnmountEnginePack();
}

void Localization::Load(const std::u16string& subFolder)
{
    // The flag is tested under the lock, so a thread that waited for another's load finds it done
    // and returns. Packs and branding from an earlier load are kept: after Reset, a pack already
    // in mPacks is replaced only by a higher version.
    std::lock_guard<std::mutex> lock(mLoadLock);
    if (mLoaded)
        return;
    // After a Reset the previous archive may still be mounted. MountEnginePack accepts no new
    // archive while mEnginePack is set, so the old one has to go first.
    UnmountEnginePack();
    const std::u16string brand = CMainAppControl::GetConfigString("variables", "%brand%", u"zev");
    const std::u16string brandFolder = subFolder + brand;
    const std::u16string runtime = ZEVR_GetRuntimeDir();
    std::u16string working;
    ZEVR_GetWorkingDir(working);

    std::vector<std::u16string> zips;
    if (IsPlainName(brand))
        CollectZips(Join(runtime, brandFolder), zips);
    else
        DebugLog({"main", 1, __FILE__}, "Brand name refused as a folder: %ls", brand);
    // The working folder holds its packs directly in subFolder, without a brand folder;
    // UpdatePacks copies downloads there. It is read after the runtime folder, so at equal
    // versions the runtime pack stays.
    if (!working.empty())
        CollectZips(Join(working, subFolder), zips);
    ParsePacks(zips);

    if (!mBranding && IsPlainName(brand))
    {
        // Beside the brand's packs; the runtime folder plays the program folder's part.
        auto branding = std::make_unique<IniReader>(true);
        if (branding->LoadFile(PATH(Join(Join(runtime, brandFolder), u"branding.ini").c_str())))
            mBranding = std::move(branding);
    }

    m_ActiveLocalization = FindLanguage(GetLanguageId());
    if (ASSERT(m_ActiveLocalization))
    {
        // The locale has to be set before mounting, because MountEnginePack compares each
        // archive's language key with it. The zip path then tells which folder the chosen pack
        // came from, so that the engine looks in the same one.
        SetEngineLocale(m_ActiveLocalization->languageKey);
        MountEnginePack(!working.empty() && StartsWithNoCase(m_ActiveLocalization->zipPath, working));
    }
    // Set even when no language was found; otherwise each translation would scan the folders
    // again.
    mLoaded = true;
}

bool Localization::ParsePacks(const std::vector<std::u16string>& zipPaths)
{
    // Returns whether a pack with the active language's id was replaced by a newer one. The id is
    // taken before the loop, and comes from the stored setting when no language is active yet.
    const int rememberedId = m_ActiveLocalization != nullptr ? m_ActiveLocalization->lcid : GetLanguageId();
    bool activeReplaced = false;
    for (const std::u16string& zipPath : zipPaths)
    {
        ZEV_CONTENT_DESCRIPTION* description = nullptr;
        ZEVR_ParseContentZevFromZip(zipPath, description);
        // Takes ownership of the description, so that the early continues below free it too. A
        // null description leaves version and content id at 0, and UpdatePacks passes over packs
        // with content id 0.
        std::unique_ptr<ZEV_CONTENT_DESCRIPTION> owned(description);

        IniReader info(false);
        if (!info.LoadFromArchive(PATH(zipPath.c_str()), u"info.ini"))
        {
            DebugLog({"main", 2, __FILE__}, "Language pack skipped (no readable info.ini): %ls", zipPath);
            continue;
        }
        auto pack = std::make_unique<LanguagePack>();
        pack->zipPath = zipPath;
        pack->dictionary = std::make_unique<IniReader>(true);
        if (!pack->dictionary->LoadFromArchive(PATH(zipPath.c_str()), u"i18n/Dictionary.lang"))
        {
            DebugLog({"main", 2, __FILE__}, "Language pack skipped (no readable dictionary): %ls", zipPath);
            continue;
        }
        pack->languageKey = info.GetString(u"info/languagekey", u"");
        pack->name = info.GetString(u"info/name", u"");
        pack->lcid = info.GetInt(u"info/lcid", 0);
        pack->licenceFile = info.GetString(u"info/EULA_File", u"english.rtf");
        pack->version = owned ? owned->version : 0;
        pack->contentId = owned ? owned->contentId : 0;
        // The licence file is opened by name beside the packs: it must stay there.
        if (!IsPlainName(pack->licenceFile))
        {
            DebugLog({"main", 2, __FILE__}, "Language pack skipped (licence file name %ls): %ls",
                     pack->licenceFile, zipPath);
            continue;
        }

        // One pack is kept per language key. A later zip replaces it only with a strictly higher
        // version: after version 5, another 5 is dropped and a 6 gets in.
        auto it = mPacks.find(pack->languageKey);
        if (it == mPacks.end())
        {
            mPacks.emplace(pack->languageKey, std::move(pack));
        }
        else if (pack->version > it->second->version)
        {
            // Must be found out before the assignment below, which destroys the old pack;
            // m_ActiveLocalization would otherwise point to freed memory. mKnownTextsOf is cleared
            // for a related reason: a new pack at the same address would pass for the one the
            // cached texts came from.
            const bool active = it->second.get() == m_ActiveLocalization;
            if (it->second.get() == mKnownTextsOf)
                mKnownTextsOf = nullptr;
            activeReplaced = activeReplaced || pack->lcid == rememberedId;
            it->second = std::move(pack);
            if (active)
                m_ActiveLocalization = it->second.get();
        }
    }
    return activeReplaced;
}

namespace
{
// The two-letter code of a language id's primary language, as the toolkit's
// translation files are named; empty for English (the toolkit's own texts)
// and for a language not listed.
std::string ToolkitLanguage(int lcid)
{
    // The low ten bits of a language id hold the primary language, so regional variants share one
    // entry: 0x0407 and 0x0C07 both give 0x07, "de".
    static const struct
    {
        int primary;
        const char* code;
    } kCodes[] = {{0x05, "cs"}, {0x06, "da"}, {0x07, "de"}, {0x0A, "es"}, {0x0B, "fi"}, {0x0C, "fr"},
                  {0x0E, "hu"}, {0x10, "it"}, {0x11, "ja"}, {0x12, "ko"}, {0x13, "nl"}, {0x15, "pl"},
                  {0x16, "pt"}, {0x19, "ru"}, {0x1B, "sk"}, {0x1D, "sv"}, {0x1F, "tr"}, {0x22, "uk"}};
    for (const auto& entry : kCodes)
        if ((lcid & 0x3FF) == entry.primary)
            return entry.code;
    return std::string();
}
} // namespace

void Localization::InstallToolkitTranslation()
{
    if (QCoreApplication::instance() == nullptr)
        return;
    // The old translator is removed before the new language is looked at, so a change to English,
    // which has no code here, also drops the previous language's texts.
    if (mToolkitTranslator)
    {
        QCoreApplication::removeTranslator(mToolkitTranslator.get());
        mToolkitTranslator.reset();
    }
    const std::string language =
        m_ActiveLocalization != nullptr ? ToolkitLanguage(m_ActiveLocalization->lcid) : std::string();
    if (language.empty())
        return;
    auto translator = std::make_unique<QTranslator>();
    // A missing file leaves the toolkit's texts in English.
    if (!translator->load(QString::fromStdString("qtbase_" + language),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    // The application does not own an installed translator, so the member keeps it alive until the
    // next call removes it.
    if (QCoreApplication::installTranslator(translator.get()))
        mToolkitTranslator = std::move(translator);
}

LanguagePack* Localization::FindLanguage(int id) const
{
    // Searches all packs for the wanted id first and only then for the fallback language. The
    // result is null when neither is present, so callers must be ready for that.
    for (int wanted : {id, FALLBACK_LANGUAGE})
        for (const auto& [key, pack] : mPacks)
            if (pack->lcid == wanted)
                return pack.get();
    return nullptr;
}

int Localization::GetLanguageId() const
{
    AUTOGCOM<IREGISTRY> registry;
    if (!registry)
        return FALLBACK_LANGUAGE;
    std::u16string key =
        CMainAppControl::GetConfigString("registry", "regpath_settings", u"Software\\Quorvex\\Pellora\\");
    // Trailing separators are cut so that the key path ends in a name; SetLanguage does the same,
    // and both therefore address the same key.
    while (!key.empty() && key.back() == u'\\')
        key.pop_back();
    DWORD value = 0;
    if (!registry->GetDWORD(key.c_str(), u"lang", &value))
        return FALLBACK_LANGUAGE;
    return static_cast<int>(value);
}

LanguagePack* Localization::SetLanguage(int id)
{
    AUTOGCOM<IREGISTRY> registry;
    if (registry)
    {
        std::u16string key =
            CMainAppControl::GetConfigString("registry", "regpath_settings", u"Software\\Quorvex\\Pellora\\");
        while (!key.empty() && key.back() == u'\\')
            key.pop_back();
        registry->SetDWORD(key.c_str(), u"lang", static_cast<DWORD>(id));
    }
    // The id is read back from the registry instead of being used directly, so without a registry
    // this selects the fallback language. The returned pack may also be the fallback when no pack
    // has the id. The engine's locale and mounted archive are left to the next Load.
    m_ActiveLocalization = FindLanguage(GetLanguageId());
    InstallToolkitTranslation();
    return m_ActiveLocalization;
}

void Localization::Reset()
{
    // Packs, the active language and the mounts stay as they are until the next Load replaces
    // them.
    mLoaded = false;
}

const std::u16string& Localization::Translate(const std::u16string& text)
{
    // The returned reference is to mResult, which the next call overwrites, so a caller that needs
    // the text longer must copy it.
    if (!mLoaded)
        Load(kSubFolder);
    std::u16string key = text;
    // Strips the markers: "{:close:}" has 9 characters and gives "close". The minimum of 4 matters
    // for "{:}", which passes both the start and the end test with a shared colon and would make
    // the length wrap around.
    if (text.size() >= 4 && text.starts_with(u"{:") && text.ends_with(u":}"))
        key = text.substr(2, text.size() - 4);

    WSTRING answer;
    bool found = false;
    OnFrameworkThread(
        [&]
        {
            ILOCALIZATION* service = GetLocalizationSlot();
            found = service != nullptr && service->Lookup(WSTRING(key.c_str()), answer);
        });
    // Keys are expected to be plain ASCII. Other text raises the assertion, and whatever the
    // service answered is dropped, so the text is handled as missing.
    if (std::any_of(key.begin(), key.end(), [](char16_t c) { return c >= 0x80; }))
    {
        ASSERT_MSG(false, "This really shouldn't have happened!");
        found = false;
    }
    if (found && !answer.IsEmpty())
    {
        mResult = answer.c_str();
        replaceBranding(mResult);
        return mResult;
    }

    // Stored under the text as passed in, markers included, with the bare key as its value. Being
    // in the map is what keeps a text from being checked and logged a second time. A repeated miss
    // is used instead to write out lines held back earlier.
    auto it = mMissing.find(text);
    if (it == mMissing.end())
    {
        it = mMissing.emplace(text, key).first;
        if (!text.empty() && !IsKnownText(text))
            LogMissingKey(text);
    }
    else if (!mEarlyMissing.empty())
    {
        LogEarlyMissingKeys();
    }
    mResult = it->second;
    replaceBranding(mResult);
    return mResult;
}

void Localization::LogMissingKey(const std::u16string& text)
{
    mLoggedMissing.push_back(text);
    // Earlier held-back lines go out first, so the log keeps the order in which the keys were
    // missed.
    LogEarlyMissingKeys();
    DebugLog({"main", 1, __FILE__}, "Missing localization key (%ls): \"%ls\"",
             m_ActiveLocalization != nullptr ? m_ActiveLocalization->name : std::u16string(), text);
    // Until the configuration's outputs are in, the line reached only the
    // outputs registered so far (or none).
    if (!DEBUG_LOGGER::GetInstance()->IsInited())
        mEarlyMissing.push_back(text);
}

void Localization::LogEarlyMissingKeys()
{
    if (mEarlyMissing.empty() || !DEBUG_LOGGER::GetInstance()->IsInited())
        return;
    // The list is emptied before any line is written, so a call that gets back here during logging
    // finds nothing to repeat. The language name in these lines is the one active now, not the one
    // at the time of the miss.
    const std::vector<std::u16string> early = std::move(mEarlyMissing);
    mEarlyMissing.clear();
    for (const std::u16string& text : early)
        DebugLog({"main", 1, __FILE__}, "Missing localization key (%ls): \"%ls\"",
                 m_ActiveLocalization != nullptr ? m_ActiveLocalization->name : std::u16string(), text);
}

bool Localization::IsKnownText(const std::u16string& text)
{
    if (m_ActiveLocalization == nullptr)
        return false;
    // The texts are gathered once per active pack and rebuilt when the pointer differs, as after
    // SetLanguage. This lets a text that was already translated, and is passed in again, go
    // unlogged.
    if (mKnownTextsOf != m_ActiveLocalization)
    {
        mKnownTexts.clear();
        mKnownFormats.clear();
        for (const auto& [key, value] : m_ActiveLocalization->dictionary->GetValues())
        {
            // Pages show translations branded and with their values filled in.
            std::u16string branded = value;
            replaceBranding(branded);
            mKnownTexts.insert(value);
            mKnownTexts.insert(branded);
            std::vector<std::u16string> pieces = SplitAtPlaceholders(branded);
            if (pieces.size() > 1 && HasWords(pieces))
                mKnownFormats.push_back(std::move(pieces));
        }
        mKnownTextsOf = m_ActiveLocalization;
    }
    if (mKnownTexts.count(text) != 0)
        return true;
    // Tried only after the exact lookup fails, since it walks through the formats one by one. It
    // recognises "Saved 12 files" from a translation "Saved %d files".
    return std::any_of(mKnownFormats.begin(), mKnownFormats.end(),
                       [&](const std::vector<std::u16string>& pieces) { return IsFilledIn(text, pieces); });
}

void Localization::replaceBranding(std::u16string& text) const
{
    ProfilerScope scope("Localization::replaceBranding");
    if (!mBranding)
        return;
    for (const auto& [key, value] : mBranding->GetValues())
    {
        // Only keys with a leading slash are placeholders, and the rest of the key is the text to
        // replace: "/%app%" with the value "Demo" turns "About %app%" into "About Demo".
        if (key.empty() || key[0] != u'/')
            continue;
        const std::u16string placeholder = key.substr(1);
        // An empty search text is found at every position, so it must not reach the loop below.
        if (placeholder.empty())
            continue;
        // The search goes on behind the inserted value. A value that contains its own placeholder
        // is therefore not expanded again, which would never end.
        for (size_t at = text.find(placeholder); at != std::u16string::npos;
             at = text.find(placeholder, at + value.size()))
            text.replace(at, placeholder.size(), value);
    }
}

void Localization::SetEngineLocale(const std::u16string& languageKey)
{
    OnFrameworkThread(
        [&]
        {
            if (g_pSysConfig != nullptr)
                g_pSysConfig->SetString(u"engine", u"locale", WSTRING(languageKey.c_str()));
        });
}

void Localization::MountEnginePack(bool fromWorking)
{
    // The file-system service is acquired here; the others are the module's.
    AUTOGCOM<IFILESYS> files;
    IROOTDIR_FACTORY* factory = g_pRootDirFactory;
    ISYSCONFIG* config = g_pSysConfig;
    ILOCALIZATION* service = GetLocalizationSlot();
    if (!files || factory == nullptr || config == nullptr || service == nullptr)
        return;
    IFILESYSTEM* app = files->GetFileSystem("app");
    if (app == nullptr)
        return;
    // A brand that is empty or no plain name leaves the folder at "config/localization".
    std::u16string brand = config->GetString(u"variables", u"%brand%", u"").c_str();
    std::string folder = "config/localization";
    if (fromWorking)
    {
        std::u16string working;
        ZEVR_GetWorkingDir(working);
        mWorkingRoot.reset(factory->OpenDirectory(WSTRING(working.c_str()), 1, 0, 0));
        // Makes the working folder's packs reachable through "app", where the enumeration below
        // looks. The root stays mounted until UnmountEnginePack, whether or not an archive
        // matches.
        if (mWorkingRoot)
            app->Mount(mWorkingRoot.get(), kMountPriority);
    }
    else if (IsPlainName(brand))
    {
        folder += "/" + Utf8(brand);
    }
    std::unique_ptr<DIR_LISTING> listing(app->Enumerate(UTF8_PATH(folder.c_str()), "*.zip"));
    std::u16string locale;
    if (listing && !listing->empty())
        OnFrameworkThread([&] { locale = config->GetString(u"engine", u"locale", u"").c_str(); });
    if (listing)
    {
        for (const DIR_ENTRY& entry : *listing)
        {
            if (mEnginePack)
                break;
            if (entry.word == ROOT_ENTRY_FOLDER)
                continue;
            // Declared before the archive that is opened from it, so when an archive is turned
            // down it is destroyed before its file.
            std::unique_ptr<IROOT_FILE> file(
                app->OpenFile(UTF8_PATH(entry.relativePath), ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
            std::unique_ptr<IROOTDIR> archive(file ? factory->OpenArchive(file.get(), entry.relativePath)
                                                   : nullptr);
            if (!archive)
                continue;
            // Mounted on trial: the language key is read from "info.ini" through "app", which
            // shows the archive's copy only while it is mounted. An archive that does not match is
            // unmounted before it is destroyed.
            app->Mount(archive.get(), kMountPriority);
            std::u16string key;
            OnFrameworkThread(
                [&] { key = config->GetFileValue("app", "info.ini", u"INFO", u"languagekey", u"").c_str(); });
            // An empty key is no match, or a pack without one would be taken whenever no locale is
            // set.
            if (!key.empty() && key == locale)
            {
                mEngineFile = std::move(file);
                mEnginePack = std::move(archive);
            }
            else
            {
                app->Unmount(archive.get());
            }
        }
    }
    OnFrameworkThread([&] { service->Load(u""); });
}

void Localization::UnmountEnginePack()
{
    AUTOGCOM<IFILESYS> files;
    IFILESYSTEM* app = files ? files->GetFileSystem("app") : nullptr;
    if (app != nullptr)
    {
        if (mEnginePack)
            app->Unmount(mEnginePack.get());
        if (mWorkingRoot)
            app->Unmount(mWorkingRoot.get());
    }
    // The archive goes before the file it was opened from, and the working root last, as that file
    // may have been opened through it. Calling this with nothing mounted is allowed; the resets
    // then do nothing.
    mEnginePack.reset();
    mEngineFile.reset();
    mWorkingRoot.reset();
    if (ILOCALIZATION* service = GetLocalizationSlot())
        OnFrameworkThread([&] { service->Reset(); });
}

void Localization::UpdatePacks(int mode)
{
    ZEVR_FireEvent(nullptr, ZEV_EVENT_STATUS_MESSAGE, 27, nullptr);
    std::map<uint32_t, CID_INFO> request;
    for (const auto& [key, pack] : mPacks)
    {
        if (pack->contentId == 0)
            continue;
        CID_INFO info;
        info.contentId = pack->contentId;
        // With version 7 the limit is 6 in mode 1, 7 in mode 2 and 0 in any other mode. The
        // request is keyed by content id, so packs sharing an id are asked for once.
        info.versionLimit = mode == 1 ? uint64_t(pack->version) - 1 : mode == 2 ? pack->version : 0;
        request[pack->contentId] = info;
    }
    bool updated = false;
    ZEVSTATUS status = ZEVR_DownloadUpdatedPelloraInstaces(request, u"config/localization/temp/", updated);
    // Both are needed: a download can succeed without bringing anything new, and then the mounted
    // packs stay untouched.
    const bool applied = status.Succeeded() && updated;
    if (applied)
    {
        std::u16string working;
        ZEVR_GetWorkingDir(working);
        {
            // Under the translation lock: no translation may read the engine
            // pack while it is unmounted and replaced.
            std::lock_guard<std::recursive_mutex> lock(CMainAppControl::GetTranslationLock());
            // The engine holds the mounted zip open, so it is released before the copy below
            // overwrites pack files.
            UnmountEnginePack();
            const std::u16string target = Join(working, u"config/localization");
            const std::u16string temp = Join(target, u"temp");
            std::error_code error;
            std::filesystem::path from(Utf8(temp));
            for (std::filesystem::directory_iterator it(from, error), end; !error && it != end;
                 it.increment(error))
            {
                // Only plain files, under their own names, into the pack folder.
                if (it->symlink_status().type() != std::filesystem::file_type::regular)
                    continue;
                std::filesystem::copy_file(it->path(),
                                           std::filesystem::path(Utf8(target)) / it->path().filename(),
                                           std::filesystem::copy_options::overwrite_existing, error);
            }
            // The temporary folder is emptied so that the next update does not copy these files
            // again.
            std::filesystem::remove_all(from, error);
            // Forgotten, so that the next translation reads the new packs.
            Reset();
        }
        // Called after the block above has released the translation lock and Reset has run, so a
        // translation made in response loads the new packs.
        CMainAppControl::OnLanguageChanged();
    }
    // 30 is reported only when new packs were put in place; 28 covers both a failed download and
    // one without updates.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_STATUS_MESSAGE, applied ? 30 : 28, nullptr);
}

std::u16string GetMimeMainType(const std::u16string& text)
{
    // "image/png" gives "image"; without a slash, find returns npos and the whole text is
    // returned.
    return text.substr(0, text.find(u'/'));
}

bool PathExists(const std::u16string& path)
{
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link counts as existing. When the
    // status cannot be read, the answer is false.
    return std::filesystem::exists(std::filesystem::symlink_status(Utf8(path), error));
}

std::u16string TranslateFirstWord(const std::u16string& text)
{
    std::u16string out;
    // Cuts at the first comma or space, so "Hello, world" translates "Hello"; text without either
    // is translated whole.
    CMainAppControl::TranslateString(text.substr(0, text.find_first_of(u", ")), out);
    return out;
}

std::u16string ToWideText(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

std::string ToNarrowText(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out.push_back(static_cast<char>(c & 0xFF));
    return out;
}
