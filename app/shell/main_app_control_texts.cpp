// CMainAppControl's texts and configuration getters.
#include <atomic>
#include <cmath>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backend/zevr.h"
#include "backend/zevr_config.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/profiler.h"
#include "baselib/events/zev_events.h"
#include "baselib/records/rkvariant.h"
#include "baselib/text/format.h"
#include "baselib/text/wide_text.h"
#include "shell/localization.h"
#include "shell/main_app_control.h"

namespace
{

// The cache's order is never used, so a hash map serves it.
struct KEY_HASH
{
    using is_transparent = void;
    // Together with is_transparent this lets find() take a u16string_view, so a lookup builds no
    // std::u16string. KEY_EQUAL needs the tag as well, or the lookup by view is not offered.
    size_t operator()(std::u16string_view key) const { return std::hash<std::u16string_view>()(key); }
};
struct KEY_EQUAL
{
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
};

struct TRANSLATIONS
{
    // Recursive because GetTranslationLock hands it out: a caller holding it may call
    // TranslateText, which locks it again on the same thread.
    std::recursive_mutex lock;
    std::unordered_map<std::u16string, const char16_t*, KEY_HASH, KEY_EQUAL> cache;
    // Texts of emptied caches: callers may still hold them, so they are kept
    // for the life of the process.
    std::vector<const char16_t*> retired;
};

TRANSLATIONS& Translations()
{
    // Allocated once and never deleted, so the texts and the lock still work while static objects
    // are destroyed at exit.
    static TRANSLATIONS* translations = new TRANSLATIONS();
    return *translations;
}

// Each thread keeps the answers it has had, so a translation it has seen
// takes no lock; emptying the shared cache raises the epoch, which empties
// these too.
std::atomic<uint64_t> g_cacheEpoch{0};
struct THREAD_CACHE
{
    // The largest value, while the shared epoch counts up from 0: a new thread's first lookup
    // takes the mismatch path and adopts the current epoch.
    uint64_t epoch = ~uint64_t(0);
    std::unordered_map<std::u16string, const char16_t*, KEY_HASH, KEY_EQUAL> map;
};
thread_local THREAD_CACHE t_cache;

std::atomic<uint32_t> g_generation{0};
std::atomic<void (*)()> g_redrawHook{nullptr};

// The three unit tables share one index, the number of divisions by 1024, so they must keep the
// same length and order. The names are also the translation keys.
const char16_t* const kShortUnits[] = {u"B", u"KB", u"MB", u"GB", u"TB", u"PB", u"EB"};
const char16_t* const kLongSingular[] = {u"byte",     u"kilobyte", u"megabyte", u"gigabyte",
                                         u"terabyte", u"petabyte", u"exabyte"};
const char16_t* const kLongPlural[] = {u"bytes",     u"kilobytes", u"megabytes", u"gigabytes",
                                       u"terabytes", u"petabytes", u"exabytes"};
const char16_t* const kMonths[] = {u"January",   u"February", u"March",    u"April",
                                   u"May",       u"June",     u"July",     u"August",
                                   u"September", u"October",  u"November", u"December"};

} // namespace

// Looks in the thread's own map first, without a lock, then in the shared cache, and asks
// Localization only when both miss. A null key is looked up as the empty string. A pointer kept
// across a language change stays readable but shows the old language.
const char16_t* CMainAppControl::TranslateText(const char16_t* key, int)
{
    ProfilerScope scope("CMainDoc::TranslateText");
    if (key == nullptr)
        key = u"";
    const std::u16string_view view(key);
    THREAD_CACHE& local = t_cache;
    // Acquire pairs with the release in ClearTranslationCache. A thread that sees the new epoch
    // drops its map, then waits at the lock until the reset is done.
    const uint64_t epoch = g_cacheEpoch.load(std::memory_order_acquire);
    if (local.epoch == epoch)
    {
        auto it = local.map.find(view);
        if (it != local.map.end())
            return it->second;
    }
    else
    {
        local.map.clear();
        local.epoch = epoch;
    }

    Localization& localization = Localization::GetInstance();
    TRANSLATIONS& translations = Translations();
    std::lock_guard<std::recursive_mutex> lock(translations.lock);
    const char16_t* text;
    auto it = translations.cache.find(view);
    if (it != translations.cache.end())
    {
        text = it->second;
    }
    else
    {
        const std::u16string& translated = localization.Translate(std::u16string(view));
        text = DupWideString(translated.c_str());
        translations.cache.emplace(std::u16string(view), text);
    }
    // Kept only when it belongs to the cache the thread's copy stands for.
    if (g_cacheEpoch.load(std::memory_order_relaxed) == local.epoch)
        local.map.emplace(std::u16string(view), text);
    return text;
}

std::recursive_mutex& CMainAppControl::GetTranslationLock()
{
    return Translations().lock;
}

void CMainAppControl::ClearTranslationCache()
{
    TRANSLATIONS& translations = Translations();
    std::lock_guard<std::recursive_mutex> lock(translations.lock);
    // The texts stay allocated: pointers handed out earlier remain readable.
    for (const auto& [key, text] : translations.cache)
        translations.retired.push_back(text);
    translations.cache.clear();
    g_cacheEpoch.fetch_add(1, std::memory_order_release);
    // Still under the lock: otherwise a miss on another thread could ask Localization before the
    // reset and put an old text into the emptied cache.
    Localization::GetInstance().Reset();
}

void CMainAppControl::OnLanguageChanged()
{
    // Offline pages were made in the old language; they are made again when next shown.
    RemoveOfflinePages();
    // The cache goes first, because the hook and the event's listeners may fetch their texts again
    // and must not get the old ones.
    ClearTranslationCache();
    ++g_generation;
    if (void (*hook)() = g_redrawHook.load())
        hook();
    ZEVR_FireEvent(nullptr, ZEV_EVENT_LANGUAGE_CHANGED, 0, nullptr);
}

uint32_t CMainAppControl::GetTranslationGeneration()
{
    return g_generation.load();
}

void CMainAppControl::SetRedrawHook(void (*hook)())
{
    g_redrawHook = hook;
}

void CMainAppControl::TranslateString(const std::u16string& key, std::u16string& out)
{
    ZEVI_TranslateString(key, out);
}

void CMainAppControl::RequestRestart()
{
    ZEVR_FireEvent(nullptr, ZEV_EVENT_RESTART_REQUIRED, 0, nullptr);
}

std::u16string& CMainAppControl::FormatSize(std::u16string& out, int64_t bytes, int flags)
{
    if ((bytes < 0 && !(flags & SIZE_NEGATIVE_ALLOWED)) || (bytes == 0 && (flags & SIZE_ZERO_IS_UNKNOWN)))
    {
        out = TranslateText(u"Unknown");
        return out;
    }
    const double sign = bytes < 0 ? -1.0 : 1.0;
    // The magnitude without overflowing at the most negative count.
    float v = bytes < 0 ? float(-(bytes + 1)) + 1.0f : float(bytes);
    // 1536 bytes take one division, giving v = 1.5 and "1.5 KB"; 10485760 take two, giving 10 and
    // "10 MB". The bound stops at EB, so the index stays inside the tables.
    size_t unit = 0;
    while (v >= 1024.0f && unit + 1 < std::size(kShortUnits))
    {
        v = v / 1024.0f;
        ++unit;
    }
    if (v == 0.0f)
        out = u"0 ";
    else
        out = FormatToStd(v < 10.0f ? u"%0.1f " : u"%0.0f ", sign * double(v));
    const char16_t* name = !(flags & SIZE_LONG_UNITS) ? kShortUnits[unit]
                           : v <= 1.0f                ? kLongSingular[unit]
                                                      : kLongPlural[unit];
    out += TranslateText(name);
    return out;
}

void CMainAppControl::FormatDate(const std::tm& time, std::u16string& out)
{
    // The pattern is itself a translation key: a language picks its layout by translating it to
    // one of the five patterns below. With any other text the assertion fires and out stays empty.
    // The 5th of March 2024 under "yyyy.mm.dd" gives "2024.03.05".
    const std::u16string format = TranslateText(u"yyyy.mm.dd");
    out.clear();
    if (time.tm_year == 0)
        return;
    // tm_mon counts from 0, hence the + 1 in the numeric layout; a month out of range is shown as
    // January.
    const int monthIndex = time.tm_mon >= 0 && time.tm_mon < 12 ? time.tm_mon : 0;
    const std::u16string month = TranslateText(kMonths[monthIndex]);
    const int year = time.tm_year + 1900;
    const int day = time.tm_mday;
    if (format == u"dddd MMMM, yyyy")
        out = FormatToStd(u"%d %s, %d", day, month, year);
    else if (format == u"dddd, MMMM yyyy")
        out = FormatToStd(u"%d, %s %d", day, month, year);
    else if (format == u"yyyy, MMMM dddd")
        out = FormatToStd(u"%d, %s %d", year, month, day);
    else if (format == u"yyyy MMMM dddd")
        out = FormatToStd(u"%d %s %d", year, month, day);
    else if (format == u"yyyy.mm.dd")
        out = FormatToStd(u"%d.%.2d.%.2d", year, monthIndex + 1, day);
    else
        ASSERT(false);
}

std::u16string CMainAppControl::GetStatusString(const ZEVSTATUS& status)
{
    return ZEVR_ZEVSTATUS_GetStatusString(status);
}

std::u16string CMainAppControl::GetConfigString(const char* section, const char* key,
                                                const std::u16string& def)
{
    // The default travels as a variant of the wanted type, and the answer is read back as that
    // type; the four getters differ in nothing else.
    RkVariant fallback;
    fallback.SetString(def);
    return ZEVR_GetConfigData(section, key, fallback).AsString();
}

bool CMainAppControl::GetConfigBool(const char* section, const char* key, bool def)
{
    RkVariant fallback;
    fallback.SetBool(def);
    return ZEVR_GetConfigData(section, key, fallback).AsBool();
}

int CMainAppControl::GetConfigInt(const char* section, const char* key, int def)
{
    RkVariant fallback;
    fallback.SetInt(def);
    return ZEVR_GetConfigData(section, key, fallback).AsInt();
}

double CMainAppControl::GetConfigDouble(const char* section, const char* key, double def)
{
    RkVariant fallback;
    fallback.SetDouble(def);
    return ZEVR_GetConfigData(section, key, fallback).AsDouble();
}
