// A working-folder move killed at random points: the next start finishes it or
// rolls it back, and the folder in use holds every file whole.
#include <map>

#include "child_process.h"
#include "folders_fixture.h"

namespace
{

// What the working folder holds: enough files that a move takes a while.
std::map<std::string, std::string> Content()
{
    std::map<std::string, std::string> files;
    for (int i = 0; i < 24; ++i)
        files["downloads/x/" + std::to_string(i) + ".bin"] = std::string(200000 + i, char('a' + i));
    files["store/content/a.object"] = "format = 1\n";
    files["top.txt"] = "top";
    return files;
}

} // namespace

// The child: moves the working folder between the parent's two folders until killed.
TEST_F(FoldersFixture, ChildMovesUntilKilled)
{
    if (std::getenv("QUORVEX_FOLDERS_CHILD_DIR") == nullptr)
        GTEST_SKIP() << "runs as the child of the kill test";
    for (;;)
    {
        const bool inA = Working().rfind((Dir() / "a").string(), 0) == 0;
        const std::u16string target = U16((Dir() / (inA ? "b" : "a")).string());
        COMPLETION_RECORDER done;
        ZEVR_MoveWorkingDirectory(target.c_str(), &done);
        done.Wait();
        ZEVR_WaitForFolderMove();
    }
}

TEST_F(FoldersFixture, AKilledMoveIsFinishedOrRolledBackWithEveryFile)
{
    const std::map<std::string, std::string> content = Content();
    for (const auto& [path, text] : content)
        WriteText(fs::path(Working()) / path, text);
    KillPlan plan;
    int moved = 0;
    std::string last = Working();
    for (int round = 0; round < 20; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        pid_t child = SpawnSelf("FoldersFixture.ChildMovesUntilKilled",
                                {"QUORVEX_FOLDERS_CHILD_DIR=" + Dir().string()});
        ASSERT_GT(child, 0);
        KillPlan::SleepUntil(start, plan.Round(round, 20, 500));
        KillAndReap(child);

        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded()); // the next start
        EXPECT_FALSE(fs::exists(Dir() / "xdg/quorvex/folder_move.txt"));
        const fs::path working = Working();
        for (const auto& [path, text] : content)
        {
            EXPECT_EQ(ReadText(working / path), text) << working / path;
        }
        // No copy stays behind in a folder not in use.
        for (const fs::path& other : {Dir() / "xdg/quorvex/workingdir", Dir() / "a/quorvex/workingdir",
                                      Dir() / "b/quorvex/workingdir"})
        {
            if (other != working)
            {
                EXPECT_FALSE(fs::exists(other)) << other;
            }
        }
        moved += working.string() != last;
        last = working.string();
    }
    std::cout << "  rounds that ended in another folder: " << moved << "\n";
}
