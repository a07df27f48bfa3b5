// CMainAppControl, the back-end controller: its text operations (translation
// with the process-wide cache, the language change, sizes, dates, statuses)
// and its configuration getters. Any thread unless said otherwise.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

#include "baselib/status/zevstatus.h"

class CMainAppControl
{
public:
    // FormatSize flags.
    static constexpr int SIZE_ZERO_IS_UNKNOWN = 1;
    static constexpr int SIZE_NEGATIVE_ALLOWED = 2;
    static constexpr int SIZE_LONG_UNITS = 4;

    // The translation of key, from the cache or the localisation. The pointer
    // stays valid until the process ends (also after a language change), and
    // the same key gives the same pointer until the next language change.
    static const char16_t* TranslateText(const char16_t* key, int unused = 0);
    static const char16_t* TranslateText(const std::u16string& key, int unused = 0)
    {
        return TranslateText(key.c_str(), unused);
    }
    // The translation of the string resource id (its text is the key); an
    // id without a resource translates the empty key.
    static const char16_t* TranslateTextById(uint32_t id, int unused = 0);
    // The translation lock: held around every use of the cache and of
    // Localization::Translate and Reset (recursive).
    static std::recursive_mutex& GetTranslationLock();
    // Empties the cache and makes the localisation load again.
    static void ClearTranslationCache();
    // The language change: cache cleared, generation raised, the shell's
    // redraw hook run, ZEV_EVENT_LANGUAGE_CHANGED fired.
    static void OnLanguageChanged();
    // Raised by one at each language change.
    static uint32_t GetTranslationGeneration();
    // What the shell does to draw every window again after a language change
    // (it hands the work to the UI thread itself). None by default.
    static void SetRedrawHook(void (*hook)());
    // The back end's own translation.
    static void TranslateString(const std::u16string& key, std::u16string& out);
    static void RequestRestart();

    // "0 B", "1.5 KB", "10 MB", "1.0 kilobyte", ...; see the flags above.
    static std::u16string& FormatSize(std::u16string& out, int64_t bytes, int flags);
    // The date in the order the language names through the key "yyyy.mm.dd";
    // empty for a year field of 0 or an unknown order.
    static void FormatDate(const std::tm& time, std::u16string& out);
    static std::u16string GetStatusString(const ZEVSTATUS& status);

    // The back end's configuration value with the default of the caller; a
    // value that cannot be read as the type gives false, 0 or 0.0.
    static std::u16string GetConfigString(const char* section, const char* key, const std::u16string& def);
    static bool GetConfigBool(const char* section, const char* key, bool def);
    static int GetConfigInt(const char* section, const char* key, int def);
    static double GetConfigDouble(const char* section, const char* key, double def);
};
