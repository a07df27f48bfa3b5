// The application object's own decisions: the command line, the
// configuration check and the program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "shell/vellicor_app.h"
#include "temp_dir.h"

// The base library's box hook (baselib/platform/platform.h clashes with the window layer's names).
void SetMessageBoxReplacement(int (*replacement)(const char16_t*, const char16_t*, unsigned));

namespace fs = std::filesystem;

namespace
{

// Global because the hook takes a plain function pointer, which cannot carry a capture; SetUp
// empties it, so a test sees only its own boxes.
std::vector<std::u16string> g_boxes;

// Returns at once in place of a dialog, so a start that fails under test does not wait for a user.
int RecordBox(const char16_t* text, const char16_t*, unsigned)
{
    g_boxes.push_back(text);
    return 1;
}

// Takes the words by value: argv needs writable characters and points into these strings, which
// live until the parse is done.
std::u16string SkinOf(std::vector<std::string> words)
{
    std::vector<char*> argv;
    static char program[] = "quorvex";
    argv.push_back(program);
    for (std::string& word : words)
        argv.push_back(word.data());
    CWinApp app;
    app.SetCommandLine(int(argv.size()), argv.data());
    CVellicorCommandLineInfo info;
    app.ParseCommandLine(info);
    return info.m_skinFile;
}

TEST(VellicorCommandLine, OnlyTheSkinOptionIsTaken)
{
    struct CASE
    {
        std::vector<std::string> words;
        std::u16string skin;
    };
    // The option's name matches in either case while its value keeps its own; the leading mark and
    // the equals sign are both required. Of two skins the last wins, and other words neither count
    // nor clear an earlier skin.
    const CASE cases[] = {
        {{}, u""},
        {{"/skin=blue.json"}, u"blue.json"},
        {{"-SKIN=Blue.json"}, u"Blue.json"},
        {{"/Skin=my skins/a.json"}, u"my skins/a.json"},
        {{"/skin="}, u""},
        {{"skin=blue.json"}, u""},
        {{"/skinblue.json"}, u""},
        {{"/skin"}, u""},
        {{"/skin=a.json", "/skin=b.json"}, u"b.json"},
        {{"/skin=a.json", "file.dat", "/x"}, u"a.json"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(SkinOf(c.words), c.skin) << (c.words.empty() ? "" : c.words[0]);
}

class VellicorAppTest : public ::testing::Test
{
protected:
    // The instance folder lies under XDG_RUNTIME_DIR, so a folder per test keeps its lock apart
    // from a running program's.
    void SetUp() override
    {
        ::setenv("XDG_RUNTIME_DIR", mDir.String().c_str(), 1);
        g_boxes.clear();
        SetMessageBoxReplacement(&RecordBox);
    }
    void TearDown() override { SetMessageBoxReplacement(nullptr); }

    TempDir mDir{"quorvex-app"};
};

TEST_F(VellicorAppTest, ConfigurationIsLookedForInTheFolderAsGiven)
{
    const fs::path skin = mDir / "runtime" / "skin" / "defaultskin.json";
    fs::create_directories(skin.parent_path());
    std::ofstream(skin.string()) << "{}";
    const std::u16string folder = u"" + fs::path(mDir / "runtime").u16string() + u"/";
    EXPECT_TRUE(CVellicorApp::ConfigFilesExist(folder));
    // The skin lies one level deeper, under runtime, so the parent folder must not count.
    EXPECT_FALSE(CVellicorApp::ConfigFilesExist(fs::path(mDir.Path()).u16string() + u"/"));
    // The empty folder is the current one.
    ASSERT_EQ(::chdir((mDir / "runtime").c_str()), 0);
    EXPECT_TRUE(CVellicorApp::ConfigFilesExist(u""));
}

TEST_F(VellicorAppTest, ProgramFolderEndsWithItsSeparator)
{
    const std::u16string folder = CVellicorApp::GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), u'/');
    // Joining the file name back on must give the running program's full path, which a wrong
    // folder with a correct separator would not.
    EXPECT_EQ(fs::path(folder) / fs::path(GetOwnExecutablePath()).filename(),
              fs::path(GetOwnExecutablePath()));
}

TEST_F(VellicorAppTest, StartEndsWithItsMessageWithoutConfiguration)
{
    // Neither this folder nor the test program's folder holds the skin.
    ASSERT_EQ(::chdir(mDir.Path().c_str()), 0);
    CVellicorApp app;
    EXPECT_FALSE(app.InitApplication());
    // Stops the test here unless there is exactly one box, as the next line reads the first
    // element.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], u"Config files not found, exit...");
    // The failed start must leave the process in the folder it was started from.
    EXPECT_EQ(fs::current_path(), mDir.Path());
}

} // namespace
