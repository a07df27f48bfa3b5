// The skin reader: base and chosen skin merged, defaults, variables, image paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "baselib/debugtools/assert.h"
#include "skin/pellora_skin.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace
{
// A program folder of its own: the current folder (where the base skin is
// looked for) and the runtime folder (where image sources are resolved).
class SkinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = fs::current_path();
        // The current folder belongs to the whole process, so the old one is saved first and put
        // back in TearDown. That runs before m_dir is destroyed, so the process is no longer
        // standing in the temporary folder by then.
        fs::current_path(m_dir.Path());
        setenv("QUORVEX_RUNTIME_DIR", m_dir.String().c_str(), 1);
        fs::create_directories(m_dir / "skin");
    }
    void TearDown() override { fs::current_path(m_previous); }

    void Write(const std::string& name, const std::string& text)
    {
        // Creates the parent folders, so a test can name a nested file directly. The stream is a
        // temporary and closes at the end of its statement, which puts the text on disk before a
        // skin is loaded.
        fs::create_directories((m_dir / name).parent_path());
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }
    // The skin reads this file by itself, without being given its name; the other one is read only
    // when a test passes its path.
    void Base(const std::string& text) { Write("skin/defaultskin.json", text); }
    void Chosen(const std::string& text) { Write("skin/chosen.json", text); }

    TempDir m_dir{"skin"};
    fs::path m_previous;
};

// Makes a string object so that expectations compare characters and not pointers, and gives null a
// visible text.
std::u16string Text(const char16_t* text)
{
    return text ? text : u"(null)";
}
} // namespace

TEST_F(SkinTest, ChosenSkinMergesOverTheBase)
{
    Base(R"({"colors":{"accent":[1,2,3],"line":[4,5,6]},"texts":{"title":"Base"}})");
    {
        // No such file exists, so this loads the base alone and still counts as loaded. Many tests
        // below use this name for that purpose.
        PelloraSkin skin("skin\\none.json");
        EXPECT_TRUE(skin.IsLoaded());
        EXPECT_EQ(skin.GetColor("accent", 0), RGB(1, 2, 3));
    }
    Chosen(R"({"colors":{"accent":[10,20,30]}})");
    PelloraSkin skin("skin\\chosen.json");
    // Merging goes down to single entries: "accent" comes from the chosen skin, while "line" in
    // the same section still comes from the base.
    EXPECT_EQ(skin.GetColor("accent", 0), RGB(10, 20, 30));
    EXPECT_EQ(skin.GetColor("line", 0), RGB(4, 5, 6));
    EXPECT_EQ(Text(skin.GetText("title", u"x")), u"Base");
}

TEST_F(SkinTest, RefusedSkinFilesLeaveTheOtherInEffect)
{
    Base(R"({"texts":{"title":"Base"}})");
    // An object left open, a tab after the end, and nesting beyond the limit. The first two carry
    // the title "Bad", which would show if any part of a refused file were merged.
    const std::string refused[] = {"{\"texts\":{\"title\":\"Bad\"}", "{\"texts\":{\"title\":\"Bad\"}}\t",
                                   "{\"a\":" + std::string(500, '[')};
    for (const std::string& text : refused)
    {
        Chosen(text);
        ASSERTION_CAPTURE capture;
        PelloraSkin skin("skin\\chosen.json");
        EXPECT_TRUE(skin.IsLoaded());
        EXPECT_EQ(Text(skin.GetText("title", u"x")), u"Base");
        EXPECT_EQ(capture.Count(), 1u);
    }
    // A broken base: the chosen skin alone.
    Base("{ not json");
    Chosen(R"({"texts":{"title":"Chosen"}})");
    {
        PelloraSkin skin(u"skin\\chosen.json");
        EXPECT_EQ(Text(skin.GetText("title", u"x")), u"Chosen");
    }
    // Neither: every getter answers its default.
    fs::remove(m_dir / "skin/chosen.json");
    ASSERTION_CAPTURE capture;
    PelloraSkin skin("skin\\chosen.json");
    EXPECT_FALSE(skin.IsLoaded());
    EXPECT_EQ(skin.GetColor("accent", 77), 77u);
    EXPECT_EQ(Text(skin.GetText("title", u"def")), u"def");
    EXPECT_EQ(skin.GetImageFrames("button", 4), 4);
    EXPECT_EQ(skin.GetPosition("tooltip_width", 9), 9);
    SkinColorSet untouched;
    // Set to a value other than 0 so that a getter which cleared the structure before failing
    // would be noticed.
    untouched.m_nGradientAngle = 5;
    EXPECT_FALSE(skin.GetGradient("g", untouched));
    EXPECT_EQ(untouched.m_nGradientAngle, 5);
    BCGP_GRID_COLOR_DATA grid;
    EXPECT_FALSE(skin.LoadGridColors(grid));
}

TEST_F(SkinTest, ColoursByTriplet)
{
    Base(R"({"colors":{"two":[1,2,3,4,5,6],"none":[-1],"three":[7,8,9],"cut":[1,2]}})");
    PelloraSkin skin("skin\\none.json");
    // The last argument counts triplets, so 1 selects elements 3 to 5. "three" has no second
    // triplet and gives the default.
    EXPECT_EQ(skin.GetColor("two", 0, 1), RGB(4, 5, 6));
    EXPECT_EQ(skin.GetColor("three", 42, 1), 42u);
    // A lone -1 means "no colour" and wins over the default; "cut" has two values, which is merely
    // incomplete, so there the default applies.
    EXPECT_EQ(skin.GetColor("none", 42), COLORREF(-1));
    EXPECT_EQ(skin.GetColor("cut", 42), 42u);
    EXPECT_EQ(skin.GetColor("absent", 42), 42u);
}

TEST_F(SkinTest, FontsHeightsWeightsAndFaces)
{
    // A weight may be a number, used as it is, or a known word: LIGHT gives 300. An unknown word,
    // or text where a height is expected, gives the caller's default.
    Base(R"({"fonts":{"defaultname":"Sans %v%","a":{"name":"Serif","height":16,"weight":"LIGHT"},)"
         R"("b":{"weight":550,"height":"big"},"c":{"weight":"wide"},"d":{"weight":""}},)"
         R"("variables":{"%v%":"Pro"}})");
    PelloraSkin skin("skin\\none.json");
    EXPECT_EQ(skin.GetFontHeight("a", 1), 16);
    EXPECT_EQ(skin.GetFontHeight("b", 1), 1);
    EXPECT_EQ(skin.GetFontWeight("a", 1), 300);
    EXPECT_EQ(skin.GetFontWeight("b", 1), 550);
    EXPECT_EQ(skin.GetFontWeight("c", 1), 1);
    EXPECT_EQ(skin.GetFontWeight("d", 1), 1);
    EXPECT_EQ(skin.GetFontWeight("absent", 1), 1);
    EXPECT_EQ(Text(skin.GetFontName("a", u"Tahoma")), u"Serif");
    // Font "b" has no name, so "defaultname" is used, with its variable replaced: "Sans %v%"
    // becomes "Sans Pro".
    EXPECT_EQ(Text(skin.GetFontName("b", u"Tahoma")), u"Sans Pro");

    Base(R"({"fonts":{"a":{"height":3}}})");
    skin.Load("skin\\none.json");
    // The new base has no "defaultname" either, so the face passed by the caller is the last
    // resort.
    EXPECT_EQ(Text(skin.GetFontName("a", u"Tahoma")), u"Tahoma");
    // A default is not cached: the next caller gets its own.
    EXPECT_EQ(Text(skin.GetFontName("a", u"Arial")), u"Arial");
}

TEST_F(SkinTest, TextsVariablesAndTheSharedCache)
{
    Base(R"({"texts":{"title":"%brand% and %brand%","self":"[%me%]","chain":"%a%","latin":"caf\u00e9",)"
         R"("x":"text"},"htmls":{"offline_path":"%brand%\\offline"},)"
         R"("variables":{"%brand%":"Quorvex","%me%":"<%me%>","%a%":"%b%","%b%":"B","":"never"},)"
         R"("images":{"x":{"src":"skin\\x.png"}},"fonts":{"x":{"name":"Face"}}})");
    Write("skin/x.png", "png");
    PelloraSkin skin("skin\\none.json");
    EXPECT_EQ(Text(skin.GetText("title", u"")), u"Quorvex and Quorvex");
    // The value of %me% contains its own name. It is put in once and not searched again for the
    // same variable, which would otherwise go on without end.
    EXPECT_EQ(Text(skin.GetText("self", u"")), u"[<%me%>]");
    // The value of one variable may name another: %a% becomes %b%, which becomes B.
    EXPECT_EQ(Text(skin.GetText("chain", u"")), u"B");
    EXPECT_EQ(Text(skin.GetHtml("offline_path", u"")), u"Quorvex\\offline");
    EXPECT_EQ(skin.ReplaceVariables("%brand%!"), "Quorvex!");
    // Skin texts are single bytes, widened one by one.
    EXPECT_EQ(Text(skin.GetText("latin", u"")), std::u16string(u"caf\u00c3\u00a9"));
    // A present section with an absent key gives an empty text.
    EXPECT_EQ(Text(skin.GetText("absent", u"def")), u"");
    EXPECT_EQ(Text(skin.GetHtml("absent", u"def")), u"");

    // One key read as a text, an image and a font keeps three values, and a
    // string handed out stays valid while the others are looked up.
    const char16_t* text = skin.GetText("x", u"");
    const char16_t* image = skin.GetImagePath("x", u"");
    const char16_t* face = skin.GetFontName("x", u"");
    EXPECT_EQ(Text(text), u"text");
    EXPECT_EQ(Text(face), u"Face");
    EXPECT_EQ(Text(image), (m_dir.Path() / "skin/x.png").u16string());
    EXPECT_EQ(Text(skin.GetText("x", u"")), u"text");

    Base(R"({"colors":{}})");
    skin.Load("skin\\none.json");
    // Here the whole "texts" section is missing, and that is the case where the caller's default
    // is used.
    EXPECT_EQ(Text(skin.GetText("title", u"def")), u"def");
}

TEST_F(SkinTest, ImagePathsFramesAndFallBack)
{
    Base(R"({"images":{)"
         R"("deep":{"src":"skin\\img\\hd\\button.png","frames":4,"corners":[1,2,3,4],"paddings":[5,6]},)"
         R"("zero":{"src":"skin\\img\\button.png","frames":0},)"
         R"("odd":{"src":"skin\\img\\button.png","frames":"four"},)"
         R"("lost":{"src":"skin\\img\\lost.png"},)"
         R"("fromicon":{"frames":2},"var":{"src":"skin\\%dir%\\button.png"}},)"
         R"("icons":{"fromicon":{"src":"skin\\icon.png","frames":9,"corners":[7,8]}},)"
         R"("variables":{"%dir%":"img"}})");
    Write("skin/img/button.png", "png");
    Write("skin/icon.png", "png");
    PelloraSkin skin("skin\\none.json");
    const std::u16string button = (m_dir.Path() / "skin/img/button.png").u16string();

    // The file one folder up stands in for one in a folder that does not exist.
    EXPECT_EQ(Text(skin.GetImagePath("deep", u"def")), button);
    EXPECT_EQ(Text(skin.GetImagePath("var", u"def")), button);
    EXPECT_EQ(skin.GetImageFrames("deep", 1), 4);
    // An entry with 0 frames counts as having no image: its path is the default although the file
    // exists, while the frame count is still returned as 0.
    EXPECT_EQ(Text(skin.GetImagePath("zero", u"def")), u"def");
    EXPECT_EQ(skin.GetImageFrames("zero", 1), 0);
    // A frame count that is not a number gives 1, not the caller's 7; the default is for entries
    // that are absent.
    EXPECT_EQ(skin.GetImageFrames("odd", 7), 1);
    EXPECT_EQ(skin.GetImageFrames("absent", 7), 7);
    // This name is in both sections. "images" is asked first and supplies 2 frames, not the 9 in
    // "icons"; the source and corners, which it lacks there, come from "icons".
    EXPECT_EQ(skin.GetImageFrames("fromicon", 7), 2);
    EXPECT_EQ(Text(skin.GetImagePath("fromicon", u"def")), (m_dir.Path() / "skin/icon.png").u16string());

    EXPECT_EQ(skin.GetCorners("deep", 0, 0, 0, 0), CRect(1, 2, 3, 4));
    // Two values set right and bottom, with left and top at 0.
    EXPECT_EQ(skin.GetPaddings("deep", 0, 0, 0, 0), CRect(0, 0, 5, 6));
    EXPECT_EQ(skin.GetCorners("fromicon", 0, 0, 0, 0), CRect(0, 0, 7, 8));
    EXPECT_EQ(skin.GetPaddings("fromicon", 9, 9, 9, 9), CRect(9, 9, 9, 9));

    // The list read ahead of the windows: existing files only, in entry order,
    // nothing reported or kept for the windows' own asks.
    {
        ASSERTION_CAPTURE quiet;
        const std::u16string icon = (m_dir.Path() / "skin/icon.png").u16string();
        // Images come first, sorted by name, then icons: deep, fromicon, odd, var, then the icon
        // entry. "lost" has no file and "zero" has no frames, so both are left out. Repeated paths
        // are kept.
        EXPECT_EQ(skin.GetImagePaths(), (std::vector<std::u16string>{button, icon, button, button, icon}));
        EXPECT_EQ(quiet.Count(), 0u);
    }

    // A missing file is reported, and its path still handed out.
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(Text(skin.GetImagePath("lost", u"def")), (m_dir.Path() / "skin/img/lost.png").u16string());
    ASSERT_EQ(capture.Count(), 1u);
    // The report contains the text of the failed condition, so rewording that condition in the
    // skin reader also means changing this line.
    EXPECT_NE(capture.Entries()[0].find("CMainSupport::FileExists(_realPath.c_str())"), std::string::npos);
}

TEST_F(SkinTest, ImageSourcesStayInsideTheSkinFolder)
{
    // Both files exist, so a refusal below cannot be explained by a missing file.
    Write("secret.png", "png");
    Write("skin/ok.png", "png");
    // These climb out of the folder, use a dot step, start at a root or a drive, lack the skin
    // folder, double a separator, or end without a file name. Some would still lead to ok.png, so
    // the spelling itself is refused.
    const char* refused[] = {"..\\secret.png", "skin\\..\\secret.png", "skin\\.\\ok.png",
                             "/etc/passwd",    "\\secret.png",         "C:\\secret.png",
                             "secret.png",     "skin\\\\ok.png",       "skin\\"};
    for (const char* source : refused)
    {
        // Each backslash is doubled for the JSON text. Left single, most would be bad escapes, the
        // whole skin would be refused, and the default would appear for the wrong reason.
        std::string escaped;
        for (const char* p = source; *p; ++p)
            escaped += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
        Base("{\"images\":{\"i\":{\"src\":\"" + escaped + "\"}}}");
        PelloraSkin skin("skin\\none.json");
        ASSERTION_CAPTURE capture;
        EXPECT_EQ(Text(skin.GetImagePath("i", u"def")), u"def") << source;
    }
    Base(R"({"images":{"i":{"src":"Skin/ok.png"}}})");
    PelloraSkin skin("skin\\none.json");
    // The folder name is matched without regard to case, and the path is returned as the skin
    // spells it.
    EXPECT_EQ(Text(skin.GetImagePath("i", u"def")), (m_dir.Path() / "Skin/ok.png").u16string());
}

TEST_F(SkinTest, PositionsAndGradients)
{
    Base(R"({"positions":{"w":200,"pair":[1,2],"word":"wide"},)"
         R"("gradients":{"g":{"background":[1,2,3],"text":[4,5,6],"gradient":[7,8,9],"border":[-1],)"
         R"("gradientangle":90},"noangle":{"background":[1,1,1]}},)"
         R"("list":{"background":[9,9,9],"selcolors":{"background":[1,2,3],"gradientangle":45}}})");
    PelloraSkin skin("skin\\none.json");
    EXPECT_EQ(skin.GetPosition("w", 0), 200);
    EXPECT_EQ(skin.GetPosition("word", 7), 7);
    {
        ASSERTION_CAPTURE capture;
        // A position must be a single value: a pair gives the default just as an absent entry
        // does, with one report each.
        EXPECT_EQ(skin.GetPosition("pair", 7), 7);
        EXPECT_EQ(skin.GetPosition("absent", 8), 8);
        EXPECT_EQ(capture.Count(), 2u);
    }

    SkinColorSet set;
    ASSERT_TRUE(skin.GetGradient("g", set));
    EXPECT_EQ(set.m_clrBackground, RGB(1, 2, 3));
    EXPECT_EQ(set.m_clrText, RGB(4, 5, 6));
    EXPECT_EQ(set.m_clrGradient, RGB(7, 8, 9));
    EXPECT_EQ(set.m_nGradientAngle, 90);
    EXPECT_EQ(set.m_clrBorder, COLORREF(-1));
    // The same structure is used again on purpose: the angle 90 and the text colour from "g" must
    // be cleared, not left over, when the entry does not set them.
    ASSERT_TRUE(skin.GetGradient("noangle", set));
    EXPECT_EQ(set.m_nGradientAngle, 0);
    EXPECT_EQ(set.m_clrText, COLORREF(-1));

    BCGP_GRID_COLOR_DATA grid;
    // Grid colours come from the "list" section, with the selection colours as a group nested
    // inside it.
    ASSERT_TRUE(skin.LoadGridColors(grid));
    EXPECT_EQ(grid.m_clrBackground, RGB(9, 9, 9));
    EXPECT_EQ(grid.m_SelColors.m_clrBackground, RGB(1, 2, 3));
    EXPECT_EQ(grid.m_SelColors.m_nGradientAngle, 45);
    // Groups the skin leaves out: no colours, angle 0; alpha and highlight their defaults.
    EXPECT_EQ(grid.m_EvenColors.m_clrBackground, COLORREF(-1));
    EXPECT_EQ(grid.m_EvenColors.m_nGradientAngle, 0);
    EXPECT_EQ(grid.m_nHeaderHighlightAlpha, 128);
    EXPECT_EQ(grid.m_clrHeaderHighlight, RGB(0, 0, 0));

    // The section missing: the default, without a report.
    Base(R"({"colors":{}})");
    skin.Load("skin\\none.json");
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(skin.GetPosition("w", 5), 5);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(SkinTest, LoadStartsWithEmptyCaches)
{
    Base(R"({"texts":{"title":"One"},"images":{"b":{"src":"skin\\b.png","frames":2}}})");
    Write("skin/b.png", "png");
    PelloraSkin skin("skin\\none.json");
    // These first reads fill the caches; without them the second load would have no old values to
    // drop.
    EXPECT_EQ(Text(skin.GetText("title", u"")), u"One");
    EXPECT_EQ(skin.GetImageFrames("b", 1), 2);
    Base(R"({"texts":{"title":"Two"},"images":{"b":{"src":"skin\\b.png","frames":3}}})");
    // The file names are unchanged and only the contents differ, so a cache that survived loading
    // would still answer "One" and 2.
    skin.Load("skin\\none.json");
    EXPECT_EQ(Text(skin.GetText("title", u"")), u"Two");
    EXPECT_EQ(skin.GetImageFrames("b", 1), 3);
}
