// COfflinePages: the local pages the shop pages show while the service cannot
// be reached ("home.html", "connect_error.html"). They are generated from
// templates that lie in the skin's "offline_path" folder under the program
// folder, into "<working folder>/html/<language key's first two characters>_
// <language id>/", and each generated page starts with a line naming the
// program version and the language-pack version it was made for. Just before
// the browser opens such a page it is generated again when that line is
// missing or stale.
//
// Templates may be UTF-8 with a mark, UTF-16 LE with or without a mark, or
// 8-bit text (one character a byte); UTF-16 BE is refused. In each line
// "[HTMLDIR]" becomes the template folder and "{:key:}" the key's translation,
// escaped for HTML, since a language pack may come from the service. UI
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pages/web/web_offline.h"

// What generation depends on, read anew for every call.
struct OFFLINE_PAGE_INPUTS
{
    std::u16string workingDir;     // CMainAppControl::GetWorkingDir
    std::u16string languageKey;    // the active language pack's key ("en-GB")
    int languageId = 0;            // its "info/lcid"
    uint32_t packVersion = 0;      // its version number
    std::u16string productVersion; // the program's version text
    std::u16string templateFolder; // the program folder, "/", the skin's "offline_path"
};

class COfflinePages final : public IWebOfflinePages
{
public:
    using Inputs = std::function<OFFLINE_PAGE_INPUTS()>;
    // The translation of a key given with its braces; a key the dictionary
    // lacks gives the bare key.
    using Translator = std::function<std::u16string(const std::u16string& key)>;

    // The program's: the shell's folders and version, the active language
    // pack, the skin and the translation cache.
    COfflinePages();
    COfflinePages(Inputs inputs, Translator translate);

    // --- IWebOfflinePages
    std::u16string GetOfflineFolder() override;
    // Letter case ignored; the address must lie below the folder, not in a
    // folder whose name only begins with the offline folder's, and hold no
    // ".." part.
    bool IsOfflinePage(const std::u16string& address) override;
    // Generates the page of path's file name in the offline folder again unless it is current (never
    // in a folder that differs from it only in letter case).
    void PrepareOfflinePage(const std::u16string& path) override;

    // "<!-- PelloraVersion: <product version> | <pack version> -->".
    std::u16string GetVersionMarker();
    // True when the file exists and its first line (after the three mark
    // bytes) is the current version marker.
    bool IsOfflinePageCurrent(const std::u16string& path);
    // The page's text from the template: the marker line, then each template
    // line with its replacements, every line ending in LF. False (and text
    // empty) without a template, for UTF-16 BE and for an empty template.
    bool BuildOfflinePage(const std::u16string& templateFolder, const std::u16string& fileName,
                          std::u16string& text);
    // Writes EF BB BF and the text in UTF-8; false when the folder or the
    // file cannot be written (the old file stays then).
    bool WriteOfflinePage(const std::u16string& folder, const std::u16string& fileName,
                          const std::u16string& text);
    // One line's replacements. A translation that holds a key is translated
    // in turn, up to kMaxKeyRounds keys a line; a key without ":}" and a
    // line past the bound are logged, and the rest of the line stays.
    std::u16string ReplaceOfflineKeys(const std::u16string& line, const std::u16string& templateFolder);

    static constexpr int kMaxKeyRounds = 256;

private:
    Inputs m_inputs;
    Translator m_translate;
};
