// The offline pages on real files: templates in each encoding become one
// UTF-8 page with the version marker, a current page is left alone and a
// stale or hand-edited one is made again, keys are translated as text, and
// a translation that holds its own key ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "baselib/debugtools/assert.h"
#include "baselib/lumcore/gcom.h"
#include "framework/gcom_init.h"
#include "pages/web/offline_pages.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace
{
std::u16string U16(const std::string& text)
{
    std::u16string out;
    for (unsigned char c : text)
        out += char16_t(c);
    return out;
}

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

// The text as UTF-16 LE bytes (ASCII only).
std::string Utf16Le(const std::string& ascii)
{
    std::string out;
    for (char c : ascii)
    {
        out += c;
        out += '\0';
    }
    return out;
}

class OfflinePages : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The files go through the framework's file-system roots.
        if (g_pRepository == nullptr)
            g_pRepository = GCOMInit();
    }

    OfflinePages()
        : pages(
              [this]
              {
                  OFFLINE_PAGE_INPUTS inputs;
                  inputs.workingDir = U16((mDir.Path() / "work").string());
                  inputs.languageKey = u"en-GB";
                  inputs.languageId = 2057;
                  inputs.packVersion = packVersion;
                  inputs.productVersion = u"1.4.0.7";
                  inputs.templateFolder = TemplateFolder();
                  return inputs;
              },
              [this](const std::u16string& key)
              {
                  auto it = dictionary.find(key);
                  // A key the dictionary lacks gives the bare key.
                  return it != dictionary.end() ? it->second : key.substr(2, key.size() - 4);
              })
    {
        fs::create_directories(mDir.Path() / "templates");
    }

    std::u16string TemplateFolder() const { return U16((mDir.Path() / "templates").string()); }
    fs::path Template(const char* name) const { return mDir.Path() / "templates" / name; }
    fs::path Page(const char* name) const { return mDir.Path() / "work/html/en_2057" / name; }
    std::u16string PagePath(const char* name) const { return U16(Page(name).string()); }

    TempDir mDir{"quorvex-offline"};
    uint32_t packVersion = 3;
    std::map<std::u16string, std::u16string> dictionary{{u"{:Close:}", u"Schließen"}};
    COfflinePages pages;
};

const std::string kMarker = "<!-- PelloraVersion: 1.4.0.7 | 3 -->\n";
const std::string kMark = "\xEF\xBB\xBF";
} // namespace

TEST_F(OfflinePages, TemplatesInEachEncodingBecomeOneUtf8Page)
{
    struct CASE
    {
        const char* name;
        std::string bytes;
        std::string page; // "" : no page is written
        size_t assertions = 0;
    };
    const CASE cases[] = {
        {"UTF-8 with mark", kMark + "<p>caf\xC3\xA9</p>\r\n{:Close:}",
         kMark + kMarker +
             "<p>caf\xC3\xA9</p>\nSchlie\xC3\x9F"
             "en\n"},
        {"UTF-16 LE with mark", "\xFF\xFE" + Utf16Le("<b>a</b>\nb"), kMark + kMarker + "<b>a</b>\nb\n"},
        {"UTF-16 LE without mark", Utf16Le("<i>x</i>\r\n"), kMark + kMarker + "<i>x</i>\n"},
        // Without a mark UTF-8 is 8-bit text: each byte is one character.
        {"8-bit", "caf\xC3\xA9\n", kMark + kMarker + "caf\xC3\x83\xC2\xA9\n"},
        {"EF BB without BF", "\xEF\xBBz\n", kMark + kMarker + "\xC3\xAF\xC2\xBBz\n"},
        {"one byte", "a", kMark + kMarker + "a\n"},
        {"UTF-16 BE with mark", "\xFE\xFF" + std::string("\0a", 2), "", 1},
        {"UTF-16 BE without mark", std::string("\0a\0b", 4), "", 1},
        {"empty", "", ""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(mDir.Path() / "work");
        WriteBytes(Template("home.html"), c.bytes);
        ASSERTION_CAPTURE assertions;
        pages.PrepareOfflinePage(PagePath("home.html"));
        if (c.page.empty())
        {
            EXPECT_FALSE(fs::exists(Page("home.html")));
        }
        else
        {
            EXPECT_EQ(ReadBytes(Page("home.html")), c.page);
            EXPECT_TRUE(pages.IsOfflinePageCurrent(PagePath("home.html")));
        }
        // Only big-endian text is reported as a fault.
        EXPECT_EQ(assertions.Count(), c.assertions);
    }
}

TEST_F(OfflinePages, PagesAreMadeAgainOnlyWhenStale)
{
    WriteBytes(Template("home.html"), "v1\n");
    pages.PrepareOfflinePage(PagePath("home.html"));
    ASSERT_EQ(ReadBytes(Page("home.html")), kMark + kMarker + "v1\n");

    // A current page is opened as it is, whatever the template says now.
    WriteBytes(Template("home.html"), "v2\n");
    WriteBytes(Page("home.html"), kMark + kMarker + "edited body\n");
    pages.PrepareOfflinePage(PagePath("home.html"));
    EXPECT_EQ(ReadBytes(Page("home.html")), kMark + kMarker + "edited body\n");

    // A first line edited by hand, or a new language-pack version, makes it again.
    WriteBytes(Page("home.html"), kMark + "<!-- PelloraVersion: 1.4.0.7 | 2 -->\nold\n");
    pages.PrepareOfflinePage(PagePath("home.html"));
    EXPECT_EQ(ReadBytes(Page("home.html")), kMark + kMarker + "v2\n");
    packVersion = 4;
    EXPECT_FALSE(pages.IsOfflinePageCurrent(PagePath("home.html")));
    pages.PrepareOfflinePage(PagePath("home.html"));
    EXPECT_EQ(ReadBytes(Page("home.html")), kMark + "<!-- PelloraVersion: 1.4.0.7 | 4 -->\nv2\n");

    // Without its template a stale page stays as it is, and a missing one is not made.
    packVersion = 5;
    fs::remove(Template("home.html"));
    pages.PrepareOfflinePage(PagePath("home.html"));
    EXPECT_EQ(ReadBytes(Page("home.html")), kMark + "<!-- PelloraVersion: 1.4.0.7 | 4 -->\nv2\n");
    pages.PrepareOfflinePage(PagePath("connect_error.html"));
    EXPECT_FALSE(fs::exists(Page("connect_error.html")));
    EXPECT_FALSE(fs::exists(Page("home.html.filepart")));
}

TEST_F(OfflinePages, KeysAreTranslatedAsText)
{
    dictionary[u"{:Warn:}"] = u"<script>x()</script> & \"q\"";
    dictionary[u"{:Outer:}"] = u"[{:Close:}]";
    const std::u16string folder = TemplateFolder();
    struct CASE
    {
        std::u16string line;
        std::u16string expected;
        size_t assertions;
    };
    const CASE cases[] = {
        {u"<img src=\"[HTMLDIR]/a.png\"> [HTMLDIR]", u"<img src=\"" + folder + u"/a.png\"> " + folder, 0},
        {u"{:Close:} and {:Close:}", u"Schließen and Schließen", 0},
        {u"{:Missing key:}!", u"Missing key!", 0},
        // A translation holding a key is translated in turn.
        {u"{:Outer:}", u"[Schließen]", 0},
        // Markup from a language pack stays text.
        {u"<p>{:Warn:}</p>", u"<p>&lt;script&gt;x()&lt;/script&gt; &amp; &quot;q&quot;</p>", 0},
        // A key without its end is reported and the rest of the line is kept.
        {u"{:Close:} {:Close", u"Schließen {:Close", 1},
    };
    for (const CASE& c : cases)
    {
        ASSERTION_CAPTURE assertions;
        EXPECT_EQ(pages.ReplaceOfflineKeys(c.line, folder), c.expected);
        EXPECT_EQ(assertions.Count(), c.assertions);
    }
}

TEST_F(OfflinePages, TranslationsHoldingTheirOwnKeyEnd)
{
    // Each round puts the key back, or doubles it: the replacement stops at its bounds.
    dictionary[u"{:Loop:}"] = u"again {:Loop:}";
    dictionary[u"{:Twice:}"] = u"{:Twice:}{:Twice:}";
    const std::u16string looped = pages.ReplaceOfflineKeys(u"{:Loop:}", u"");
    EXPECT_NE(looped.find(u"again again"), std::u16string::npos);
    EXPECT_NE(looped.find(u"{:Loop:}"), std::u16string::npos);
    const std::u16string doubled = pages.ReplaceOfflineKeys(u"{:Twice:}", u"");
    EXPECT_LE(doubled.size(), size_t(4) << 20);
}

TEST_F(OfflinePages, FolderFollowsTheLanguageAndContainsOnlyItsOwnPages)
{
    const std::u16string folder = pages.GetOfflineFolder();
    EXPECT_EQ(folder, U16((mDir.Path() / "work").string()) + u"/html/en_2057/");
    std::u16string upper = folder;
    for (char16_t& c : upper)
        c = c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
    EXPECT_TRUE(pages.IsOfflinePage(upper + u"HOME.html"));
    EXPECT_TRUE(pages.IsOfflinePage(u"file://" + folder + u"connect_error.html"));
    EXPECT_TRUE(pages.IsOfflinePage(folder + u"/home.html"));
    EXPECT_FALSE(pages.IsOfflinePage(folder + u"../en_1033/home.html"));
    EXPECT_FALSE(pages.IsOfflinePage(folder.substr(0, folder.size() - 1) + u"0/home.html"));
    EXPECT_FALSE(pages.IsOfflinePage(folder));
    EXPECT_FALSE(pages.IsOfflinePage(u"https://shop.example" + folder + u"home.html"));

    // An address of the folder in other letter case names another folder here: the page is made in the
    // offline folder itself, and nothing is made there.
    WriteBytes(Template("home.html"), "v1\n");
    const std::u16string other = U16((mDir.Path() / "work").string()) + u"/HTML/en_2057/";
    ASSERT_TRUE(pages.IsOfflinePage(other + u"home.html"));
    pages.PrepareOfflinePage(other + u"home.html");
    EXPECT_FALSE(fs::exists(mDir.Path() / "work/HTML"));
    EXPECT_EQ(ReadBytes(Page("home.html")), kMark + kMarker + "v1\n");
}
