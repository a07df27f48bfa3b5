/*
 * Checks how the back end moves its working and backup folders: which paths it accepts, and what a
 * finished, refused, failed or killed move leaves on disk. The path rules are tested directly with
 * tables, while the move tests start a move, wait for its completion and compare both folders. The
 * chosen folder is only a base, since the data lands in quorvex/workingdir or quorvex/backups
 * below it. ZEVR_SetFolderMoveHook lets a test step in at a named stage, and calling
 * ZEVR_Initialize again plays the next start, which reads the saved choice and settles a leftover
 * journal.
 */
#include <signal.h>

#include "folders_fixture.h"

namespace
{

// Paths are compared part by part after dots, doubled slashes and a closing slash are resolved. So
// "/a/b/../c" counts as "/a/c" and is outside "/a/b", while "/a/bc" is outside although it begins
// with the same characters. A folder is not inside itself, and relative or empty paths give false.
TEST(FolderRules, StrictlyInsideComparesWholeParts)
{
    struct CASE
    {
        const char16_t* path;
        const char16_t* folder;
        bool inside;
    } cases[] = {
        {u"/a/b/c", u"/a/b", true},
        {u"/a/b", u"/a/b", false},
        {u"/a/bc", u"/a/b", false},
        {u"/a/b/", u"/a/b", false},
        {u"/a/b/../c", u"/a/b", false},
        {u"/a/./b/c", u"/a/b/", true},
        {u"/a", u"/a/b", false},
        {u"a/b", u"a", false},
        {u"", u"/", false},
        {u"/x", u"", false},
        {u"/x", u"/", true},
        {u"/a//b", u"/a", true},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(ZEVR_IsStrictlyInside(c.path, c.folder), c.inside)
            << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
}

TEST(FolderRules, OldFolderRemovalNeedsASafePath)
{
    // Copied into a string because the setenv call below may invalidate the pointer that getenv
    // returned. The fixed HOME makes the "/home/user" rows hold on any machine.
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/user", 1);
    struct CASE
    {
        const char16_t* old;
        const char16_t* moved;
        // The other of the two folders, which must survive: removal is refused when it lies inside
        // the old folder or around it.
        const char16_t* keep;
        bool allowed;
    } cases[] = {
        {u"/data/maps", u"/other/maps", u"/data/backups", true},
        {u"", u"/other/maps", u"", false},                        // an unreadable old folder
        {u"work", u"/other/maps", u"", false},                    // relative
        {u"/", u"/other/maps", u"", false},                       // the root
        {u"/data", u"/other/maps", u"", false},                   // right below the root
        {u"/home/user", u"/other/maps", u"", false},              // the home folder
        {u"/home/user/", u"/other/maps", u"", false},             // the home folder, spelt otherwise
        {u"/data/maps", u"/data/maps", u"", false},               // the same folder
        {u"/data/maps", u"/data/maps/new", u"", false},           // the new folder inside the old one
        {u"/data/maps/sub", u"/data/maps", u"", false},           // the old folder inside the new one
        {u"/data/maps", u"/other/maps", u"/data/maps/bk", false}, // the other folder inside
        {u"/data/maps", u"/other/maps", u"/data", false},         // inside the other folder
        {u"/data/maps", u"/data/maps2", u"", true},               // a sibling sharing a prefix
    };
    // EXPECT does not leave the test on a mismatch, so the line that puts HOME back is still
    // reached.
    for (const CASE& c : cases)
        EXPECT_EQ(ZEVR_MayRemoveOldFolder(c.old, c.moved, c.keep), c.allowed)
            << std::string(c.old, c.old + std::char_traits<char16_t>::length(c.old)) << " -> "
            << std::string(c.moved, c.moved + std::char_traits<char16_t>::length(c.moved));
    ::setenv("HOME", home.c_str(), 1);
}

class FolderMove : public FoldersFixture
{
protected:
    // Fills whatever folder is in use now, and may run again on one that is already filled.
    // Writing a file twice does no harm, but create_symlink throws if the name exists, hence the
    // check on the link itself.
    void FillWorking()
    {
        WriteText(fs::path(Working()) / "store/content/a.object", "format = 1\n");
        WriteText(fs::path(Working()) / "downloads/x/1/big.bin", std::string(300000, 'b'));
        WriteText(fs::path(Working()) / "top.txt", "top");
        if (!fs::is_symlink(fs::path(Working()) / "link.txt"))
            fs::create_symlink("top.txt", fs::path(Working()) / "link.txt");
    }
    // Reading the link's target shows that the link was carried over as a link and not as a copy
    // of the file it points to.
    void ExpectMovedContent(const fs::path& folder)
    {
        EXPECT_EQ(ReadText(folder / "store/content/a.object"), "format = 1\n");
        EXPECT_EQ(fs::file_size(folder / "downloads/x/1/big.bin"), 300000u);
        EXPECT_EQ(fs::read_symlink(folder / "link.txt"), "top.txt");
    }
};

TEST_F(FolderMove, TargetRulesRefuseUnsafeOrBusyFolders)
{
    const std::string working = Working(), backup = Backup();
    WriteText(Dir() / "full/quorvex/workingdir/file.txt", "x");
    WriteText(Dir() / "plain-file", "x");
    struct CASE
    {
        // The folder the user picks; the rules apply to the quorvex/workingdir below it. That is
        // why the "xdg" row is refused: it leads back to the folder in use.
        std::string target;
        // Decides about a target that already holds files: the "full" folder is refused with true
        // and accepted with false.
        bool mustBeEmpty;
        bool allowed;
    } cases[] = {
        {"", true, false},
        {"relative/folder", true, false},
        {"/", true, true},                       // gives "/quorvex/workingdir"
        {(Dir() / "xdg").string(), true, false}, // gives the folder in use
        {working, true, false},
        {backup, true, false},
        {(Dir() / "full").string(), true, false},
        {(Dir() / "full").string(), false, true},
        {(Dir() / "plain-file").string(), false, false},
        {(Dir() / "new/deeper").string(), true, true},
        {(Dir() / "full").string() + "/", false, true},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(ZEVR_CheckFolderMoveTarget(FOLDER_KIND_WORKING, U16(c.target), c.mustBeEmpty).Succeeded(),
                  c.allowed)
            << c.target;
}

TEST_F(FolderMove, MovesEitherFolderWithProgressAndRemovesOnlyWhatItCopied)
{
    for (FOLDER_KIND kind : {FOLDER_KIND_WORKING, FOLDER_KIND_BACKUP})
    {
        SCOPED_TRACE(kind);
        const fs::path old = kind == FOLDER_KIND_WORKING ? Working() : Backup();
        // These 200000 bytes and the 3 of "two" make the total of 200003 that the progress events
        // must report.
        WriteText(old / "data/one.bin", std::string(200000, '1'));
        WriteText(old / "two.txt", "two");
        const fs::path base = Dir() / (kind == FOLDER_KIND_WORKING ? "moved-work" : "moved-backups");
        WriteText(base / "the-users-own.txt", "kept"); // the chosen folder may hold files
        const fs::path target =
            base / (kind == FOLDER_KIND_WORKING ? "quorvex/workingdir" : "quorvex/backups");
        // A file that appears in the old folder once everything was copied is not the move's to remove.
        ZEVR_SetFolderMoveHook(
            [&](const char* stage)
            {
                if (std::string(stage) == "copied")
                    WriteText(old / "late.txt", "late");
            });
        EVENT_LOG events({ZEV_EVENT_COPY_PROGRESS, ZEV_EVENT_COPY_MESSAGE});
        COMPLETION_RECORDER done;
        const std::u16string wide = U16(base.string());
        ZEVSTATUS started = kind == FOLDER_KIND_WORKING ? ZEVR_MoveWorkingDirectory(wide.c_str(), &done)
                                                        : ZEVR_MoveBackupDirectory(wide.c_str(), &done);
        ASSERT_TRUE(started.Succeeded());
        ASSERT_TRUE(done.Wait());
        // The completion can arrive while the move is still winding up, so the checks on disk wait
        // for the move as well.
        ZEVR_WaitForFolderMove();
        ASSERT_EQ(done.Statuses().size(), 1u);
        EXPECT_EQ(done.Statuses()[0].code, ZEVSTATUS_TRANSFER_SUCCESS.code);

        EXPECT_EQ(kind == FOLDER_KIND_WORKING ? Working() : Backup(), target.string());
        EXPECT_EQ(fs::file_size(target / "data/one.bin"), 200000u);
        EXPECT_EQ(ReadText(target / "two.txt"), "two");
        EXPECT_FALSE(fs::exists(old / "data"));
        EXPECT_FALSE(fs::exists(old / "two.txt"));
        EXPECT_EQ(ReadText(old / "late.txt"), "late");
        EXPECT_EQ(ReadText(base / "the-users-own.txt"), "kept");

        std::vector<SEEN_EVENT> progress = events.Of(ZEV_EVENT_COPY_PROGRESS);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front().done, 0u);
        EXPECT_EQ(progress.back().total, 200003u);
        EXPECT_EQ(progress.back().done, progress.back().total);
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_GE(progress[i].done, progress[i - 1].done);
        EXPECT_FALSE(events.Of(ZEV_EVENT_COPY_MESSAGE).empty());
        EXPECT_EQ(ZEVR_CheckWorkingDirectory(), 1);
        EXPECT_EQ(ZEVR_CheckBackupDirectory(), 1);
    }
    // The choice outlives the process: a fresh start reads it again.
    ZEVR_Initialize(u"tests");
    EXPECT_EQ(Working(), (Dir() / "moved-work/quorvex/workingdir").string());
    EXPECT_EQ(Backup(), (Dir() / "moved-backups/quorvex/backups").string());
}

TEST_F(FolderMove, FailedMoveKeepsTheOldFolderAndRemovesTheCopies)
{
    FillWorking();
    const std::string old = Working();
    // Made beforehand so that the clean-up has a folder it did not create and must leave alone.
    fs::create_directories(Dir() / "chosen");
    const fs::path target = Dir() / "chosen/quorvex/workingdir";
    const fs::path away = Dir() / "away";
    // The first copied file takes the others out of reach, so the copy fails half way.
    ZEVR_SetFolderMoveHook(
        [&](const char* stage)
        {
            // The test for the "away" folder makes the hook act only once, at the first "copying"
            // call.
            if (std::string(stage) == "copying" && !fs::exists(away))
            {
                fs::create_directories(away);
                for (const char* name : {"top.txt", "downloads", "store"})
                {
                    // What has already reached the target stays in the old folder; the other
                    // entries are renamed away, so the copy cannot find them.
                    if (!fs::exists(target / name))
                        fs::rename(fs::path(old) / name, away / name);
                }
            }
        });
    COMPLETION_RECORDER done;
    const std::u16string wide = U16((Dir() / "chosen").string());
    ASSERT_TRUE(ZEVR_MoveWorkingDirectory(wide.c_str(), &done).Succeeded());
    ASSERT_TRUE(done.Wait());
    ZEVR_WaitForFolderMove();
    EXPECT_TRUE(done.Statuses()[0].Failed());
    EXPECT_EQ(Working(), old);
    EXPECT_FALSE(fs::exists(Dir() / "chosen/quorvex")); // what the move made goes
    EXPECT_TRUE(fs::exists(Dir() / "chosen"));          // what it found stays
    // Puts the entries back where the hook took them from. If the old folder is then complete, the
    // failed move deleted nothing from it.
    for (const char* name : {"top.txt", "downloads", "store"})
    {
        if (fs::exists(away / name))
            fs::rename(away / name, fs::path(old) / name);
    }
    ExpectMovedContent(old);
}

TEST_F(FolderMove, RefusedMoveCallsTheCompletionAtOnce)
{
    const std::u16string inside = U16(Working() + "/sub");
    COMPLETION_RECORDER done;
    EXPECT_TRUE(ZEVR_MoveWorkingDirectory(inside.c_str(), &done).Failed());
    // Read without Wait(), so the completion must have run before the refused call returned.
    EXPECT_EQ(done.Statuses().size(), 1u);
    EXPECT_TRUE(done.Statuses()[0].Failed());
    COMPLETION_RECORDER none;
    EXPECT_TRUE(ZEVR_MoveBackupDirectory(nullptr, &none).Failed());
    EXPECT_EQ(none.Statuses().size(), 1u);
}

TEST_F(FolderMove, MoveCutShortByACrashIsFinishedOrRolledBackAtTheNextStart)
{
    // The "fast" style forks the child at the EXPECT_EXIT itself, so it starts with this round's
    // folders and paths already set up.
    GTEST_FLAG_SET(death_test_style, "fast");
    struct CASE
    {
        const char* stage;
        // Whether the next start completes the move. Killed while "copying", the copies may be
        // partial and are rolled back; from "copied" on they are complete, so the move is carried
        // through.
        bool finished;
    } cases[] = {{"copying", false}, {"copied", true}, {"switched", true}};
    int round = 0;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.stage);
        // Changes from round to round. The first round is rolled back, the second ends in
        // crash-2/quorvex/workingdir, and the third starts from there.
        const std::string old = Working();
        FillWorking();
        const fs::path base = Dir() / ("crash-" + std::to_string(++round));
        const fs::path target = base / "quorvex/workingdir";
        const std::u16string wide = U16(base.string());
        // The child sets the hook and dies by SIGKILL inside the move, so no destructor or
        // clean-up runs and only the files on disk remain for the parent. If the stage never
        // comes, the child exits with 0 and the expectation fails.
        EXPECT_EXIT(
            {
                ZEVR_SetFolderMoveHook(
                    [&](const char* stage)
                    {
                        if (std::string(stage) == c.stage)
                            ::kill(::getpid(), SIGKILL);
                    });
                COMPLETION_RECORDER done;
                ZEVR_MoveWorkingDirectory(wide.c_str(), &done);
                done.Wait();
                std::exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        ASSERT_TRUE(fs::exists(Dir() / "xdg/quorvex/folder_move.txt"));

        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded()); // the next start
        EXPECT_FALSE(fs::exists(Dir() / "xdg/quorvex/folder_move.txt"));
        if (c.finished)
        {
            EXPECT_EQ(Working(), target.string());
            ExpectMovedContent(target);
            EXPECT_FALSE(fs::exists(old));
            EXPECT_EQ(ZEVR_CheckWorkingDirectory(), 1);
        }
        else
        {
            EXPECT_EQ(Working(), old);
            ExpectMovedContent(old);
            // The base folder did not exist before the move, so the rollback takes it away too,
            // unlike the "chosen" folder of the failed move above.
            EXPECT_FALSE(fs::exists(base));
            EXPECT_EQ(ZEVR_CheckWorkingDirectory(), 0);
            EXPECT_EQ(ZEVR_CheckWorkingDirectory(), 1); // reported once
            fs::remove_all(old);
        }
        EXPECT_EQ(ZEVR_CheckBackupDirectory(), 1);
    }
}

TEST_F(FolderMove, DamagedJournalRemovesNothing)
{
    FillWorking();
    // Shares its name with a file in the working folder. A rollback that deleted the working
    // folder's names from the journal's "to" folder would hit this one when "to" is Dir().
    WriteText(Dir() / "top.txt", "the user's own file of the same name");
    const fs::path journal = Dir() / "xdg/quorvex/folder_move.txt";
    for (const std::string& to : {std::string("/"), Dir().string()})
    {
        // A journal naming a folder around the one moved, and one cut short.
        for (const std::string& end : {std::string("end\n"), std::string()})
        {
            // The state "copying" asks for a rollback, which would remove things below "to". Both
            // "to" values contain the working folder itself, and without the "end" line the
            // journal counts as cut short, so it must be dropped without acting on it.
            WriteText(journal, "kind working\nfrom " + Working() + "\nto " + to +
                                   "\ncreated -\nstate copying\n" + end);
            ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
            EXPECT_FALSE(fs::exists(journal));
            EXPECT_EQ(ReadText(Dir() / "top.txt"), "the user's own file of the same name");
            ExpectMovedContent(Working());
        }
    }
}

TEST_F(FolderMove, SetBackupDirChangesTheSettingOnly)
{
    const std::string old = Backup();
    // Has to stay where it is, since only the setting changes and no file is moved.
    WriteText(fs::path(old) / "kept.txt", "kept");
    WriteText(Dir() / "elsewhere/earlier-backup.txt", "earlier");
    EXPECT_TRUE(ZEVR_SetBackupDir(U16((Dir() / "elsewhere").string())).Succeeded());
    EXPECT_EQ(Backup(), (Dir() / "elsewhere/quorvex/backups").string());
    EXPECT_EQ(ReadText(fs::path(old) / "kept.txt"), "kept");
    EXPECT_EQ(ReadText(Dir() / "elsewhere/earlier-backup.txt"), "earlier");
    // A backup folder inside the working folder is refused, and the check at the end shows that a
    // refused call leaves the earlier setting in place.
    EXPECT_TRUE(ZEVR_SetBackupDir(U16(Working() + "/backups")).Failed());
    EXPECT_TRUE(ZEVR_SetBackupDir(u"").Failed());
    EXPECT_EQ(Backup(), (Dir() / "elsewhere/quorvex/backups").string());
}

} // namespace
