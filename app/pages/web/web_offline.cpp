/*
 * Computes the folder of the active language's local pages, tests addresses against it and writes
 * a minimal page where a requested one does not exist. GetWebOfflinePages prefers the installed
 * object and otherwise hands out the built-in one. The built-in object keeps no state: folder and
 * test are worked out anew on each call, so both follow a language change at once. An installed
 * object is neither copied nor deleted here, so it must outlive its use.
 */
#include "pages/web/web_offline.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "baselib/path.h"
#include "pages/web/web_rules.h"
#include "shell/localization.h"
#include "shell/main_app_control.h"

namespace
{
std::string Utf8(const std::u16string& text)
{
    const CSTRING bytes = WideToUtf8(text.c_str(), int(text.size()));
    return std::string(bytes.c_str());
}

// Folds A to Z only; other letters, such as an accented capital, have to match exactly.
std::u16string LowerText(std::u16string text)
{
    for (char16_t& c : text)
        c = c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
    return text;
}

// Answers until the real offline pages are installed: the folder as the pages
// expect it, and a short page of its own where no page is.
class PLAIN_OFFLINE_PAGES final : public IWebOfflinePages
{
public:
    std::u16string GetOfflineFolder() override
    {
        // Without an active pack the folder is built from "en" and the fallback id. A pack with
        // key "de-DE" and lcid 1031 gives "/html/de_1031/" below the working folder.
        std::u16string key = u"en";
        int lcid = Localization::FALLBACK_LANGUAGE;
        if (const LanguagePack* pack = Localization::GetInstance().GetActiveLocalization())
        {
            key = pack->languageKey.substr(0, 2);
            lcid = pack->lcid;
        }
        return CMainAppControl::GetWorkingDir() + u"/html/" + key + u"_" + ToText(lcid) + u"/";
    }

    bool IsOfflinePage(const std::u16string& address) override
    {
        const std::u16string path = web_rules::LocalPathOf(address);
        if (path.empty())
            return false;
        // The folder ends in a separator, so a sibling folder with a longer name never matches.
        const std::u16string folder =
            LowerText(std::u16string(PATH::Normalize(WSTRING(GetOfflineFolder().c_str())).c_str())) + u"/";
        const std::u16string page = LowerText(std::u16string(PATH::Normalize(WSTRING(path.c_str())).c_str()));
        // The size test demands at least one character after the separator, so the folder itself
        // does not count as a page.
        return page.size() > folder.size() && page.compare(0, folder.size(), folder) == 0;
    }

    void PrepareOfflinePage(const std::u16string& path) override
    {
        const std::filesystem::path file(Utf8(path));
        std::error_code error;
        // A file that exists is kept as it is, whatever it holds. The error_code overloads do not
        // throw for file system errors, and if the folder cannot be made the stream does not open
        // and the writes below do nothing.
        if (std::filesystem::exists(file, error))
            return;
        std::filesystem::create_directories(file.parent_path(), error);
        const bool home = file.filename() == Utf8(kOfflineHomePage);
        std::ofstream out(file, std::ios::binary);
        out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Pellora</title></head>\n"
               "<body style=\"font-family: sans-serif; margin: 40px; color: #333\">\n<h2>"
            << (home ? "Pellora is not connected to the internet." : "The page cannot be shown.")
            << "</h2>\n<p>The content service cannot be reached. The page comes back once the connection "
               "does.</p>\n</body></html>\n";
    }

private:
    static std::u16string ToText(int number)
    {
        std::u16string out;
        for (char c : std::to_string(number))
            out += char16_t(c);
        return out;
    }
};

PLAIN_OFFLINE_PAGES& Plain()
{
    static PLAIN_OFFLINE_PAGES pages;
    return pages;
}

IWebOfflinePages*& Installed()
{
    static IWebOfflinePages* pages = nullptr;
    return pages;
}
} // namespace

IWebOfflinePages& GetWebOfflinePages()
{
    return Installed() != nullptr ? *Installed() : Plain();
}

void SetWebOfflinePages(IWebOfflinePages* pages)
{
    Installed() = pages;
}
