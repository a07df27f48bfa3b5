// The program's own default skin: every key the program reads is there, its
// pictures were drawn, the device skin merges over it, and the skin resources
// are built from it (or from their defaults when there is no skin at all).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "skin/json_parser.h"
#include "skin/pellora_skin.h"
#include "skin/skin_resources.h"
#include "temp_dir.h"
#include "ui/afx.h"

namespace fs = std::filesystem;

namespace
{
// Checks the default skin's JSON, its pictures and the fonts and colours built from it against a
// list of keys and against fixed values. The data folder is derived from QUORVEX_SOURCE_DIR, which
// has to be set, and the fixture makes it current because skins are named by relative paths. The
// two tests without the fixture move to a temporary folder instead, one empty and one with a tiny
// skin. A CSkinResources also sets the global g_Skin and its end clears it, so tests reach the
// skin through g_Skin only while that object lives.
fs::path DataDir()
{
    return fs::path(std::getenv("QUORVEX_SOURCE_DIR")) / "data";
}

// The "section key" pairs of data/skin/keys.txt.
std::vector<std::pair<std::string, std::string>> KeysTheProgramReads()
{
    std::vector<std::pair<std::string, std::string>> keys;
    std::ifstream in(DataDir() / "skin" / "keys.txt");
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string section, key;
        // A blank line or a single word fails the extraction and is skipped, as is a line starting
        // with "#". The first character may be read because a successful extraction leaves the
        // section non-empty. Words after the second are ignored.
        if (words >> section >> key && section[0] != '#')
            keys.emplace_back(section, key);
    }
    return keys;
}

// Runs in the program's data folder, where the base skin is found by its relative name.
class SkinData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AfxEnsureUiApplication();
        // The old folder has to be saved before the change, or TearDown would have nothing to
        // return to.
        m_previous = fs::current_path();
        fs::current_path(DataDir());
        ::setenv("QUORVEX_RUNTIME_DIR", DataDir().c_str(), 1);
    }
    // Runs even when an assertion ends the test early, so the next test in the process starts in
    // the original folder.
    void TearDown() override { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

LOGFONT LogFont(const CFont* font)
{
    LOGFONT lf;
    font->GetLogFont(&lf);
    return lf;
}
} // namespace

TEST_F(SkinData, EveryKeyTheProgramReadsIsInTheDefaultSkin)
{
    const auto keys = KeysTheProgramReads();
    // If the key list were missing or cut short, the loop below would pass with little or nothing
    // checked.
    ASSERT_GT(keys.size(), 150u);
    // The base file is also parsed as plain JSON, because the skin's getters take a fallback and
    // so cannot show that a key is absent.
    json::JsonDocument doc{std::string(PelloraSkin::kBaseSkinFile)};
    ASSERT_TRUE(doc.IsLoaded()) << doc.GetLastError();
    PelloraSkin skin(u"skin\\zevskin.json");
    ASSERT_TRUE(skin.IsLoaded());

    for (const auto& [section, key] : keys)
    {
        const json::JsonValue* s = doc.GetSection(section);
        ASSERT_NE(nullptr, s) << section;
        if (section == "images")
        {
            const json::JsonValue* icons = doc.GetSection("icons");
            // An image key may stand in either section, and the icons section itself is optional.
            EXPECT_TRUE(s->Member(key).HasAny() || (icons && icons->Member(key).HasAny())) << key;
            // Drawn at build time, at both scales.
            fs::path path = fs::path(std::u16string(skin.GetImagePath(key.c_str(), u"")));
            EXPECT_TRUE(fs::is_regular_file(path)) << key;
            // The world map comes at one scale, already larger than any window.
            const bool oneScale = key == "worldmap" || key == "worldmap_empty";
            fs::path twice = path.parent_path() / (path.stem().string() + "@2x.png");
            EXPECT_TRUE(oneScale || fs::is_regular_file(twice)) << key;
            // The fallback of -1 lies below the limit, so a lookup that falls back fails here.
            EXPECT_GE(skin.GetImageFrames(key.c_str(), -1), 1) << key;
        }
        else
            EXPECT_TRUE(s->Member(key).HasAny()) << section << " " << key;
    }
}

TEST_F(SkinData, TheCodesOwnKeysAreListed)
{
    // The opposite direction to the test above, which sees only keys that are listed. A font or
    // colour set added to the code's own tables but not to the list would escape it.
    std::set<std::pair<std::string, std::string>> listed;
    for (const auto& k : KeysTheProgramReads())
        listed.insert(k);
    for (const CSkinResources::FontEntry& f : CSkinResources::FontTable())
        EXPECT_TRUE(listed.count({"fonts", f.key})) << f.key;
    for (const char* key : CSkinResources::ColorSetKeys())
        EXPECT_TRUE(listed.count({"gradients", key})) << key;
}

TEST_F(SkinData, DeviceSkinOverridesSomeKeysAndKeepsTheRest)
{
    PelloraSkin base(u"skin\\zevskin.json");
    PelloraSkin device(u"skin\\zevskin_demo.json");
    ASSERT_TRUE(device.IsLoaded());
    EXPECT_EQ(RGB(15, 123, 138), device.GetColor("button_text_high", 0));
    // Shows that the value is a real override: had the base skin the same colour, the line above
    // would pass without any merging.
    EXPECT_NE(base.GetColor("button_text_high", 0), device.GetColor("button_text_high", 0));
    EXPECT_EQ(base.GetColor("dialog_background", 0), device.GetColor("dialog_background", 0));
    EXPECT_EQ(21, device.GetFontHeight("titlefont", 0));
    // The device skin changes this font's height but not its weight, so merging works on the
    // members of a key and not on whole keys.
    EXPECT_EQ(base.GetFontWeight("titlefont", 0), device.GetFontWeight("titlefont", 0));
    EXPECT_EQ(std::u16string(u"Quorvex Pellora (Demo)"), device.GetText("title", u""));
    EXPECT_EQ(std::u16string(u"Quorvex Pellora"), base.GetText("title", u""));

    // Only the colours of the set it names change.
    SkinColorSet b, d;
    ASSERT_TRUE(base.GetGradient("spaceinfo_after", b));
    ASSERT_TRUE(device.GetGradient("spaceinfo_after", d));
    EXPECT_EQ(RGB(15, 123, 138), d.m_clrBackground);
    EXPECT_EQ(b.m_clrText, d.m_clrText);
    EXPECT_EQ(b.m_nGradientAngle, d.m_nGradientAngle);
}

TEST_F(SkinData, ResourcesFollowTheSkinAndKeepReplacedFonts)
{
    CSkinResources res(u"skin\\zevskin.json");
    ASSERT_NE(nullptr, g_Skin);
    for (const CSkinResources::FontEntry& f : CSkinResources::FontTable())
    {
        // The table row holds a pointer to a member of CSkinResources, so one loop can check every
        // font in the table against its own key.
        const CFont* font = res.*f.field;
        ASSERT_NE(nullptr, font) << f.key;
        LOGFONT lf = LogFont(font);
        EXPECT_EQ(g_Skin->GetFontHeight(f.key, -1), lf.lfHeight) << f.key;
        // Rows with a fixed weight keep the table's value whatever the skin says.
        EXPECT_EQ(f.fixedWeight ? f.weight : g_Skin->GetFontWeight(f.key, -1), lf.lfWeight) << f.key;
        EXPECT_EQ(5, lf.lfQuality) << f.key;
    }
    EXPECT_EQ(RGB(255, 255, 255), res.m_GridColors.m_clrBackground);
    EXPECT_NE(COLORREF(-1), res.spaceinfo_current.m_clrBackground);

    // A skin switch: the new fonts follow the device skin, and the fonts that
    // windows may still hold stay alive.
    CFont* oldTitle = res.titlefont;
    // The device skin has to be loaded before LoadFonts, which takes the heights from g_Skin.
    g_Skin->Load(u"skin\\zevskin_demo.json");
    res.LoadFonts();
    EXPECT_EQ(21, LogFont(res.titlefont).lfHeight);
    res.LoadFonts();
    EXPECT_EQ(28u, res.RetiredFontCount());
    EXPECT_EQ(19, LogFont(oldTitle).lfHeight); // still alive two loads later
}

TEST(SkinResources, WithoutAnySkinEveryFontIsTheDefault)
{
    AfxEnsureUiApplication();
    TempDir empty("quorvex-no-skin");
    fs::path previous = fs::current_path();
    fs::current_path(empty.Path());
    {
        // The inner scope ends the life of res before g_Skin is compared with null below.
        CSkinResources res(u"skin\\zevskin.json");
        // The global object exists even though no skin file was found, so callers still get an
        // answer from it in the form of their own fallbacks.
        EXPECT_FALSE(g_Skin->IsLoaded());
        for (const CSkinResources::FontEntry& f : CSkinResources::FontTable())
        {
            LOGFONT lf = LogFont(res.*f.field);
            EXPECT_EQ(std::u16string(u"Tahoma"), lf.lfFaceName) << f.key;
            EXPECT_EQ(f.height, lf.lfHeight) << f.key;
            EXPECT_EQ(f.weight, lf.lfWeight) << f.key;
        }
        BCGP_GRID_COLOR_DATA builtIn;
        PelloraSkin::GetBuiltInGridColors(builtIn);
        EXPECT_EQ(builtIn.m_clrBackground, res.m_GridColors.m_clrBackground);
        // The literal colours are checked as well, since comparing with GetBuiltInGridColors alone
        // would not notice a change made in that function.
        EXPECT_EQ(RGB(214, 243, 252), res.m_GridColors.m_clrBackground);
        EXPECT_EQ(RGB(195, 231, 242), res.m_GridColors.m_SelColors.m_clrBackground);
    }
    EXPECT_EQ(nullptr, g_Skin);
    fs::current_path(previous);
}

TEST(SkinResources, LightInfoFontKeepsItsBoldTwinBold)
{
    AfxEnsureUiApplication();
    TempDir dir("quorvex-light-skin");
    fs::create_directories(dir.Path() / "skin");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the resources read it.
    std::ofstream(dir.Path() / "skin" / "defaultskin.json")
        << "{\"fonts\": {\"infofont\": {\"name\": \"Arial\", \"height\": 16, \"weight\": \"Light\"}}}\n";
    fs::path previous = fs::current_path();
    fs::current_path(dir.Path());
    {
        // The skin asked for does not exist in this folder, so the font values come from the base
        // skin written above.
        CSkinResources res(u"skin\\none.json");
        EXPECT_EQ(16, LogFont(res.infofont).lfHeight);
        EXPECT_EQ(300, LogFont(res.infofont).lfWeight);
        EXPECT_EQ(16, LogFont(res.infofontBold).lfHeight);
        // The bold twin takes height 16 and the face from infofont, but not its weight: "Light"
        // gives 300 there and the twin stays at 700.
        EXPECT_EQ(700, LogFont(res.infofontBold).lfWeight);
        EXPECT_EQ(std::u16string(u"Arial"), LogFont(res.infofontBold).lfFaceName);
        // A font the skin does not name keeps the default face.
        EXPECT_EQ(std::u16string(u"Tahoma"), LogFont(res.listfont).lfFaceName);
    }
    fs::current_path(previous);
}
