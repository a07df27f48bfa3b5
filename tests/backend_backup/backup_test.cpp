/*
 * Runs backups, restores, transfers and removals on real folders and compares whole file trees
 * before and after. A test starts the back end, queues a job, waits for it to go idle and then
 * reads the recorded events and the disk, since a return value may tell no more than that the job
 * was accepted. Recorder hooks stop a job or take the device away while it copies, and
 * rename_fault cuts it at a chosen rename. The later tests then check that the journal left on
 * disk lets the job be finished.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "backend/iinstall_manager.h"
#include "backup_fixture.h"
#include "rename_fault.h"

namespace
{

// Counts regular files whose name ends in ".filepart" (9 characters) with something before it. A
// folder of such a name is not counted, which matters to the test that blocks a copy with one.
int CountParts(const fs::path& root)
{
    int parts = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() > 9 && name.substr(name.size() - 9) == ".filepart")
            ++parts;
    }
    return parts;
}

} // namespace

// The full round: back up, damage the device in several ways, restore, and compare with the tree
// taken at the start.
TEST_F(BackupFixture, BackupCopiesTheDeviceAndRestoreBringsItBack)
{
    Start();
    std::map<std::string, std::string> original = Tree(DeviceDir());
    Backup("100");
    fs::path folder = BackupDir() / "DEV-1/100";
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_BACKUP_DONE), 1);
    // The files lie under drive0 and the manifest beside it, so the copy can be compared with the
    // device as it is.
    EXPECT_EQ(Tree(folder / "drive0"), original);
    EXPECT_TRUE(fs::exists(folder / "backup.manifest"));
    std::vector<BACKUP_EVENT> events = mRecorder.Events();
    // Searches from the end for the last progress event; the done event and others may follow it.
    auto last =
        std::find_if(events.rbegin(), events.rend(), [](auto& e) { return e.id == ZEV_EVENT_BACKUP_STATUS; });
    ASSERT_NE(last, events.rend());
    EXPECT_EQ(last->kind, BACKUP_KIND_BACKUP);
    // The data files alone make 63500 bytes.
    EXPECT_GT(last->total, 60000);
    EXPECT_EQ(last->done, last->total);
    std::set<std::u16string> swids;
    EXPECT_TRUE(ZEVR_GetBackupSWIDs(swids).Succeeded());
    EXPECT_EQ(swids, std::set<std::u16string>{u"DEV-1"});
    int64_t bytes = 0;
    int64_t files = 0;
    ZEVR_GetDirectoryData(Folder("100"), bytes, files, nullptr);
    // The device holds 8 files: the descriptor, 4 data files and 3 object files. The manifest
    // makes it 9.
    EXPECT_EQ(files, int64_t(original.size()) + 1);

    // Changed, removed and added objects all come back to the backed-up state.
    WriteText(DeviceDir() / "maps/a1.map", "changed");
    fs::remove(DeviceDir() / "content/poi_c.object");
    fs::remove(DeviceDir() / "poi/c.poi");
    // An object that the backup does not know, so the restore has to remove it. notes.txt belongs
    // to no object and has to survive; the expected tree below contains it and not skin_d.
    WriteObject(DeviceDir(), "skin_d", "x-skin/skin", {{"skins/d.skin", 100}}, 'd');
    WriteText(DeviceDir() / "notes.txt", "a file of no object stays");
    // Drops the backup's events, so that the counts below speak of the restore alone.
    mRecorder.Clear();
    ASSERT_TRUE(ZEVR_RestoreDevice(nullptr, Folder("100"), BACKUP_LAYOUT_VERSION, nullptr).Succeeded());
    ZEVR_WaitForBackupIdle();
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_RESTORE_DONE), 1);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_DEVICE_DISCONNECTED), 0) << "the descriptor is left alone";
    std::map<std::string, std::string> expected = original;
    expected["notes.txt"] = "a file of no object stays";
    EXPECT_EQ(Tree(DeviceDir()), expected);
    // A restore that ran to its end leaves nothing to report as recovered.
    EXPECT_TRUE(ZEVR_GetRecoveryReport().empty());
}

// Every regular file is taken whatever its name holds, and the restore gives
// each back byte for byte (through its journal, names with a line break too).
TEST_F(BackupFixture, EveryFileNameIsBackedUpAndRestored)
{
    const std::vector<std::string> names = {"My Places.kml",       "Caf\xc3\xa9.gpx",   "route (1).kml",
                                            ".settings",           "2026-12-27 10.00.gpx", "userdata/.poi/a b.kml",
                                            "100% [x] & 'y'.txt", "line\nbreak.txt",      "tab\there.txt"};
    // The last byte, 0x80 and up, is not valid UTF-8 by itself, so content that was handled as
    // text on the way would show.
    for (size_t i = 0; i < names.size(); ++i)
        WriteText(DeviceDir() / names[i], "bytes of " + std::to_string(i) + std::string(1, char(0x80 + i)));
    Start();
    const std::map<std::string, std::string> original = Tree(DeviceDir());
    Backup("4");
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_BACKUP_DONE), 1);
    EXPECT_EQ(Tree(BackupDir() / "DEV-1/4/drive0"), original);

    for (const std::string& name : names)
        WriteText(DeviceDir() / name, "changed");
    // One file is missing and the others hold wrong bytes, so the restore has to both create and
    // replace under these names.
    fs::remove(DeviceDir() / names[0]);
    ASSERT_TRUE(ZEVR_RestoreDevice(nullptr, Folder("4"), BACKUP_LAYOUT_VERSION, nullptr).Succeeded());
    ZEVR_WaitForBackupIdle();
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_RESTORE_DONE), 1);
    EXPECT_EQ(Tree(DeviceDir()), original);
}

// What a backup cannot take is named, and the backup is no success: no
// manifest, no done event.
TEST_F(BackupFixture, ABackupThatIsNotWholeNamesWhatItLeftOut)
{
    fs::create_directories(mDir / "elsewhere");
    WriteText(mDir / "elsewhere/secret.txt", "not the device's");
    // The link sits in a folder of the device but its target does not. Following it would put a
    // file from elsewhere into the backup.
    fs::create_symlink(mDir / "elsewhere/secret.txt", DeviceDir() / "maps/link.map");
    // Opening a pipe for reading waits for a writer, and none comes here. A backup that tried it
    // would hang this test instead of naming the pipe.
    ASSERT_EQ(::mkfifo((DeviceDir() / "poi/pipe").c_str(), 0600), 0);
    // Closed to the user (permissions hold only for others than root): a file
    // is named, an ext volume's own recovery folder is not content.
    const bool permissionsHold = ::geteuid() != 0;
    WriteText(DeviceDir() / "poi/closed.poi", "closed");
    fs::create_directories(DeviceDir() / "lost+found");
    fs::permissions(DeviceDir() / "poi/closed.poi", fs::perms::none);
    fs::permissions(DeviceDir() / "lost+found", fs::perms::none);
    Start();
    ZEVSTATUS status;
    // Keeps the whole status, because the test needs the message with the names; KEPT_COMPLETION
    // keeps just the code. It refers to the local status, which is read after the wait.
    class KEEP final : public ZEV_COMPLETION_FUNCTOR
    {
    public:
        explicit KEEP(ZEVSTATUS& kept) : mKept(kept) {}
        ZEVSTATUS Invoke(const ZEVSTATUS& status, intptr_t, uintptr_t) override
        {
            mKept = status;
            return ZEVSTATUS_SYSTEM_SUCCESS;
        }
        bool IsBoundTo(const void*) const override { return false; }

    private:
        ZEVSTATUS& mKept;
    };
    ZEVR_CreateBackupDeviceZEV();
    ZEVR_BackupDevice(nullptr, Folder("8"), new KEEP(status));
    ZEVR_WaitForBackupIdle();
    EXPECT_TRUE(status.Failed());
    const std::u16string message(status.message.c_str());
    for (const std::u16string& named : {std::u16string(u"maps/link.map"), std::u16string(u"poi/pipe")})
        EXPECT_NE(message.find(named), std::u16string::npos) << std::string(message.begin(), message.end());
    if (permissionsHold)
    {
        EXPECT_NE(message.find(u"poi/closed.poi"), std::u16string::npos);
        // The recovery folder cannot be read either, but it must not be listed among what was left
        // out.
        EXPECT_EQ(message.find(u"lost+found"), std::u16string::npos);
    }
    // The permissions are given back so that the temp folder can be emptied: a folder closed to
    // the user cannot be listed.
    fs::permissions(DeviceDir() / "poi/closed.poi", fs::perms::owner_all);
    fs::permissions(DeviceDir() / "lost+found", fs::perms::owner_all);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_BACKUP_DONE), 0);
    // The manifest marks a backup as whole, and a restore refuses a folder without one, so a
    // partial copy cannot be restored by mistake.
    EXPECT_FALSE(fs::exists(BackupDir() / "DEV-1/8/backup.manifest"));
    std::vector<BACKUP_EVENT> events = mRecorder.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(ZEVSTATUS(events.back().status).Failed()) << "the page hears of the failure";
}

// The replaced files' data are freed after the restore has ended, and so are
// those a restore cut short left behind.
TEST_F(BackupFixture, ARestoreOverExistingFilesLeavesNoOldDataBehind)
{
    Start();
    std::map<std::string, std::string> original = Tree(DeviceDir());
    Backup("3");
    WriteText(DeviceDir() / "maps/a1.map", "changed");
    // Made by hand to look like the leftover of an earlier restore. This restore has to remove it
    // along with the old data it sets aside itself.
    WriteText(DeviceDir() / ".quorvex-old-data/1.1", "left by a restore that was cut short");
    std::string atDone;
    // Runs on the firing thread at the moment the done event is sent, so it sees the device as a
    // listener would at that point.
    mRecorder.SetHook(
        [&](const BACKUP_EVENT& event)
        {
            if (event.id == ZEV_EVENT_RESTORE_DONE)
                atDone = ReadText(DeviceDir() / "maps/a1.map");
        });
    ASSERT_TRUE(ZEVR_RestoreDevice(nullptr, Folder("3"), BACKUP_LAYOUT_VERSION, nullptr).Succeeded());
    ZEVR_WaitForBackupIdle();
    // The hook is taken off before the test reads atDone, which the hook writes to.
    mRecorder.SetHook(nullptr);
    EXPECT_EQ(atDone, original["maps/a1.map"]) << "the new file is in place when the restore says it is done";
    EXPECT_EQ(Tree(DeviceDir()), original);
    // Checked after the wait for idle, not in the hook, since the old data may still be there when
    // the done event fires.
    EXPECT_FALSE(fs::exists(DeviceDir() / ".quorvex-old-data"));
}

// With a drive given, the restore writes to that folder and not to the connected device. The drive
// starts empty, so the trees can match only if the descriptor is written too, which a restore onto
// the device leaves alone.
TEST_F(BackupFixture, RestoreOntoADriveRootBringsTheDescriptorAndCopyEvents)
{
    Start();
    Backup("7");
    fs::path drive = mDir / "drive";
    fs::create_directories(drive);
    std::string text = drive.string();
    std::u16string root(text.begin(), text.end());
    ASSERT_TRUE(ZEVR_RestoreDevice(nullptr, Folder("7"), BACKUP_LAYOUT_VERSION, root.c_str()).Succeeded());
    ZEVR_WaitForBackupIdle();
    EXPECT_EQ(Tree(drive), Tree(DeviceDir()));
    // Copy progress is expected for this form of restore, next to the one done event.
    EXPECT_GT(mRecorder.Count(ZEV_EVENT_COPY_PROGRESS), 0);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_RESTORE_DONE), 1);
}

// A folder of the device that is a link must not lead a restore or a transfer elsewhere.
TEST_F(BackupFixture, LinksOnTheTargetLeadNoWriteOutOfIt)
{
    Start();
    Backup("3");
    fs::path outside = mDir / "outside";
    fs::create_directories(outside);
    fs::remove_all(DeviceDir() / "maps");
    // The swap comes after the backup, so the backup holds real files under maps. Written by path,
    // maps/a1.map would now land in the outside folder.
    fs::create_directory_symlink(outside, DeviceDir() / "maps");
    // The call itself succeeds, as it starts the job; the refusal comes later as a failed status
    // event of the restore kind.
    ASSERT_TRUE(ZEVR_RestoreDevice(nullptr, Folder("3"), BACKUP_LAYOUT_VERSION, nullptr).Succeeded());
    ZEVR_WaitForBackupIdle();
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_RESTORE_DONE), 0);
    std::vector<BACKUP_EVENT> events = mRecorder.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, BACKUP_KIND_RESTORE);
    EXPECT_TRUE(ZEVSTATUS(events.back().status).Failed());
    EXPECT_TRUE(fs::is_empty(outside));

    fs::create_directories(StoreDir());
    // The same trap on the store's side: voice_b keeps its data in voice/b.voice, so saving it
    // would have to write through this link.
    fs::create_directory_symlink(outside, StoreDir() / "voice");
    uint32_t code = 0;
    ZEVR_SaveObject(HandleOf("voice_b", u"DEVICE"), 0, u"Copy", new KEPT_COMPLETION(&code), nullptr);
    ZEVR_WaitForBackupIdle();
    EXPECT_TRUE(ZEVSTATUS(code).Failed());
    EXPECT_TRUE(fs::is_empty(outside));
}

// Folder 5 has content but no manifest and folder 6 does not exist. Both are refused by the return
// value, before a job is started, so no done event may follow.
TEST_F(BackupFixture, RestoreRefusesWhatIsNoCompleteBackup)
{
    Start();
    fs::create_directories(BackupDir() / "DEV-1/5/drive0/content");
    WriteText(BackupDir() / "DEV-1/5/drive0/content/x.object", "format = 1\n");
    EXPECT_TRUE(ZEVR_RestoreDevice(nullptr, Folder("5"), 2, nullptr).Failed()) << "no manifest";
    EXPECT_TRUE(ZEVR_RestoreDevice(nullptr, Folder("6"), 2, nullptr).Failed()) << "no folder";
    ZEVR_WaitForBackupIdle();
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_RESTORE_DONE), 0);
}

// First a backup is stopped and then a restore, each from a hook on the thread that does the work.
// A stop from there must return without waiting for the job, or the job would wait for itself.
TEST_F(BackupFixture, StopEndsABackupOrRestoreWithoutAnEnd)
{
    Start();
    // Stopped from its first progress event, on the backup thread.
    uint32_t stopCode = 0;
    mRecorder.SetHook(
        [&](const BACKUP_EVENT& event)
        {
            if (event.id == ZEV_EVENT_BACKUP_STATUS && stopCode == 0)
                stopCode = ZEVR_StopBackupOrRestore(nullptr).code;
        });
    Backup("1");
    EXPECT_EQ(stopCode, ZEVSTATUS_SYSTEM_SUCCESS.code);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_BACKUP_DONE), 0);
    // Without a manifest the stopped backup is not taken for a complete one.
    EXPECT_FALSE(fs::exists(BackupDir() / "DEV-1/1/backup.manifest"));
    EXPECT_TRUE(ZEVR_StopBackupOrRestore(nullptr).Failed()) << "nothing runs any more";

    // The hook goes first, so that this backup runs to its end and gives the restore something to
    // work on.
    mRecorder.SetHook(nullptr);
    Backup("2");
    WriteText(DeviceDir() / "maps/a1.map", "changed");
    // The tree to keep is the changed one, not the backed-up one: a restore stopped while copying
    // must not have replaced a1.map yet.
    std::map<std::string, std::string> changed = Tree(DeviceDir());
    stopCode = 0;
    mRecorder.SetHook(
        [&](const BACKUP_EVENT& event)
        {
            // Waits for done to rise above 0, so the stop comes after some bytes were copied and
            // there is partial work to remove.
            if (event.id == ZEV_EVENT_BACKUP_STATUS && event.done > 0 && stopCode == 0)
                stopCode = ZEVR_StopBackupOrRestore(nullptr).code;
        });
    mRecorder.Clear();
    ASSERT_TRUE(ZEVR_RestoreDevice(nullptr, Folder("2"), 2, nullptr).Succeeded());
    ZEVR_WaitForBackupIdle();
    EXPECT_EQ(stopCode, ZEVSTATUS_SYSTEM_SUCCESS.code);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_RESTORE_DONE), 0);
    EXPECT_EQ(Tree(DeviceDir()), changed) << "a stopped restore changes nothing";
}

// Backup and delete take only "<backup folder>/<swid>/<digits>" folders.
TEST_F(BackupFixture, FoldersOutsideTheBackupFolderAreRefused)
{
    Start();
    fs::path elsewhere = mDir / "elsewhere";
    fs::create_directories(elsewhere / "DEV-1/5");
    WriteText(elsewhere / "DEV-1/5/keep.txt", "keep");
    fs::create_directories(BackupDir());
    fs::create_symlink(elsewhere, BackupDir() / "LINK");
    fs::create_directories(BackupDir() / "DEV-1/abc");
    // Each folder is given to both delete and backup. mustStay is what a delete that accepted the
    // path could have taken away.
    struct CASE
    {
        fs::path folder;
        fs::path mustStay;
    };
    // The rows cover a folder elsewhere, the backup folder itself, a swid folder without a number,
    // a name that is not digits, a path with ".." parts, one through a link, and a relative one.
    const std::vector<CASE> cases = {
        {elsewhere / "DEV-1/5", elsewhere / "DEV-1/5/keep.txt"},
        {BackupDir(), BackupDir() / "LINK"},
        {BackupDir() / "DEV-1", BackupDir() / "DEV-1/abc"},
        {BackupDir() / "DEV-1/abc", BackupDir() / "DEV-1/abc"},
        {BackupDir() / "DEV-1/../../../elsewhere/DEV-1/5", elsewhere / "DEV-1/5/keep.txt"},
        {BackupDir() / "LINK/DEV-1/5", elsewhere / "DEV-1/5/keep.txt"},
        {"DEV-1/5", elsewhere / "DEV-1/5/keep.txt"},
    };
    for (const CASE& c : cases)
    {
        std::string text = c.folder.string();
        std::u16string folder(text.begin(), text.end());
        uint32_t code = 0;
        // Delete and backup are queued one after the other and waited for together; code belongs
        // to the delete, the recorded events to the backup.
        ZEVR_DeleteBackup(nullptr, folder, new KEPT_COMPLETION(&code));
        mRecorder.Clear();
        ZEVR_BackupDevice(nullptr, folder, nullptr);
        ZEVR_WaitForBackupIdle();
        EXPECT_EQ(code, ZEVSTATUS_SYSTEM_EMISUSAGE.code) << text;
        EXPECT_TRUE(fs::exists(c.mustStay)) << text;
        EXPECT_EQ(mRecorder.Count(ZEV_EVENT_BACKUP_DONE), 0) << text;
        std::vector<BACKUP_EVENT> events = mRecorder.Events();
        ASSERT_FALSE(events.empty()) << text;
        // A refused backup still sends a status event, and it has to be the last one, so that a
        // page waiting for progress learns of the end.
        EXPECT_EQ(events.back().id, ZEV_EVENT_BACKUP_STATUS) << text;
        EXPECT_TRUE(ZEVSTATUS(events.back().status).Failed()) << text;
    }
    // One comparison shows both that keep.txt was not deleted and that no backup was written
    // beside it.
    EXPECT_EQ(Tree(elsewhere), (std::map<std::string, std::string>{{"DEV-1/5/keep.txt", "keep"}}));

    // The counterpart: a folder of the accepted form is written and then deleted, so the refusals
    // above are not just a delete that does nothing.
    Backup("9");
    uint32_t code = 1;
    ZEVR_DeleteBackup(nullptr, Folder("9"), new KEPT_COMPLETION(&code));
    ZEVR_WaitForBackupIdle();
    EXPECT_EQ(code, ZEVSTATUS_SYSTEM_SUCCESS.code);
    EXPECT_FALSE(fs::exists(BackupDir() / "DEV-1/9"));
}

// Sends map_a to the store and back. A move has two steps: the transfer copies the object, and
// CloseObject then removes the source.
TEST_F(BackupFixture, AMoveToThePcAndBackLandsWholeAndRemovesTheSource)
{
    Start();
    std::map<std::string, std::string> original = Tree(DeviceDir());
    uint32_t handle = HandleOf("map_a", u"DEVICE");
    ASSERT_NE(handle, 0u);
    _TRANSFERDETAILS asked;
    asked.handle = handle;
    asked.target = u"auto";
    asked.locationKind = TRANSFER_LOCATION_DEVICE;
    std::list<_TRANSFERDETAILS> details = {asked};
    std::map<std::u16string, uint64_t> drives;
    // The checker fills in the entry it was given: "auto" becomes "internal", and the size is
    // 40000 + 3000 = 43000, the two data files without the object file.
    EXPECT_TRUE(ZEVR_CopyFilePlacementChecker(details, drives).Succeeded());
    EXPECT_EQ(details.front().target, u"internal");
    EXPECT_EQ(details.front().size, 43000);

    uint32_t code = 1;
    ASSERT_TRUE(ZEVR_SaveObject(handle, 0, u"Move", new KEPT_COMPLETION(&code), nullptr).Succeeded());
    ZEVR_WaitForBackupIdle();
    EXPECT_EQ(code, ZEVSTATUS_TRANSFER_SUCCESS.code);
    EXPECT_EQ(ReadText(StoreDir() / "maps/a1.map"), original["maps/a1.map"]);
    EXPECT_TRUE(fs::exists(StoreDir() / "content/map_a.object"));
    EXPECT_GT(mRecorder.Count(ZEV_EVENT_TRANSFER_OBJECT_STATUS), 1);
    EXPECT_TRUE(fs::exists(DeviceDir() / "content/map_a.object")) << "the source goes at the close";
    EXPECT_TRUE(ZEVR_CloseObject(handle, 0).Succeeded());
    EXPECT_FALSE(fs::exists(DeviceDir() / "content/map_a.object"));
    EXPECT_FALSE(fs::exists(DeviceDir() / "maps/a1.map"));

    // The store's copy has to be looked up by its own location; the handle used so far was for the
    // object on the device.
    uint32_t stored = HandleOf("map_a", u"STORE");
    ASSERT_NE(stored, 0u);
    code = 1;
    ZEVR_RestoreObject(stored, 0, u"Move", u"internal", IMOUNT_INFO::ROOT_TYPE_INTERNAL,
                       new KEPT_COMPLETION(&code), nullptr);
    ZEVR_WaitForBackupIdle();
    EXPECT_EQ(code, ZEVSTATUS_TRANSFER_SUCCESS.code);
    // This close removes the store's copy, as the earlier one removed the device's.
    ZEVR_CloseObject(stored, 0);
    EXPECT_EQ(Tree(DeviceDir()), original);
    EXPECT_FALSE(fs::exists(StoreDir() / "content/map_a.object"));
    // Counted from the test's top folder, so it covers the device, the store and the backup area
    // at once.
    EXPECT_EQ(CountParts(mDir), 0);
}

// A folder occupies the name of the second file's part, so that part cannot be opened for writing.
// The move then fails with a1.map already copied, which leaves a partial object to clear.
TEST_F(BackupFixture, AFailedTransferIsClearedAndKeepsTheSource)
{
    Start();
    std::map<std::string, std::string> original = Tree(DeviceDir());
    // The second file's copy cannot be made: the first is written by then.
    fs::create_directories(StoreDir() / "maps/a2.map.filepart");
    uint32_t handle = HandleOf("map_a", u"DEVICE");
    uint32_t code = 0;
    ZEVR_SaveObject(handle, 0, u"Move", new KEPT_COMPLETION(&code), nullptr);
    ZEVR_WaitForBackupIdle();
    EXPECT_TRUE(ZEVSTATUS(code).Failed());
    std::vector<BACKUP_EVENT> events = mRecorder.Events();
    ASSERT_FALSE(events.empty());
    // The failure has to be the last event and carry the object's handle, so that a page can tell
    // which transfer ended.
    EXPECT_EQ(events.back().id, ZEV_EVENT_TRANSFER_OBJECT_STATUS);
    EXPECT_EQ(events.back().handle, handle);
    EXPECT_TRUE(ZEVSTATUS(events.back().status).Failed());
    // The page clears the partial copy; a complete object of the store stays.
    EXPECT_TRUE(ZEVR_ClearStoreObject(handle).Succeeded());
    // Closing after a failed move must not remove the source, unlike after a successful one; the
    // comparison with the original tree below checks this.
    EXPECT_TRUE(ZEVR_CloseObject(handle, 0).Succeeded());
    // The blocking folder is the test's own, so the test removes it.
    fs::remove(StoreDir() / "maps/a2.map.filepart");
    EXPECT_EQ(CountParts(mDir), 0);
    EXPECT_FALSE(fs::exists(StoreDir() / "content/map_a.object"));
    EXPECT_EQ(Tree(DeviceDir()), original);

    // A delete of a store object: object file and files go.
    WriteObject(StoreDir(), "skin_s", "x-skin/skin", {{"skins/s.skin", 10}}, 's');
    // The object was written straight to disk, so the listing has to be refreshed before HandleOf
    // can find it.
    ZEVR_RefreshDeviceContents(nullptr);
    uint32_t skin = HandleOf("skin_s", u"STORE");
    ASSERT_NE(skin, 0u);
    EXPECT_TRUE(ZEVR_ClearStoreObject(skin).Succeeded());
    EXPECT_FALSE(fs::exists(StoreDir() / "content/skin_s.object"));
    EXPECT_FALSE(fs::exists(StoreDir() / "skins/s.skin"));
    // A handle that belongs to no object gives a "not found" code.
    EXPECT_EQ(ZEVR_ClearDeviceObject(0xFFFFFFu).code, ZEVSTATUS_CONTENT_ENOT_FOUND.code);
}

// A backup that lost or cut files since it was made is refused before the
// device is touched: restoring it would remove the objects it no longer holds.
TEST_F(BackupFixture, ADamagedBackupIsRefusedAndTheDeviceKept)
{
    struct DAMAGE
    {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    // Two remove a file, two change a file's length and one adds a file that the backup did not
    // make. The data folder passed in is the backup's drive0.
    const std::vector<DAMAGE> damages = {
        {"an object file missing", [](const fs::path& data) { fs::remove(data / "content/map_a.object"); }},
        {"a data file missing", [](const fs::path& data) { fs::remove(data / "maps/a2.map"); }},
        {"a file cut short", [](const fs::path& data) { fs::resize_file(data / "maps/a1.map", 100); }},
        {"a file emptied", [](const fs::path& data) { fs::resize_file(data / "voice/b.voice", 0); }},
        {"an odd file added", [](const fs::path& data) { WriteText(data / "maps/stray.map", "stray"); }},
    };
    Start();
    int number = 10;
    for (const DAMAGE& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        // Each round makes its own backup, numbered 10 to 14, because the one before it has been
        // damaged.
        const std::string folder = std::to_string(number++);
        Backup(folder);
        damage.make(BackupDir() / "DEV-1" / folder / "drive0");
        WriteText(DeviceDir() / "maps/a1.map", "changed since the backup");
        // Taken after the device was changed, so it shows the state that a refused restore has to
        // leave.
        const std::map<std::string, std::string> before = Tree(DeviceDir());
        mRecorder.Clear();
        ZEVSTATUS refused = ZEVR_RestoreDevice(nullptr, Folder(folder), BACKUP_LAYOUT_VERSION, nullptr);
        ZEVR_WaitForBackupIdle();
        EXPECT_EQ(mRecorder.Count(ZEV_EVENT_RESTORE_DONE), 0);
        std::vector<BACKUP_EVENT> events = mRecorder.Events();
        // Both ways of refusing are accepted: at once by the return value, or later by a failed
        // status as the last event.
        EXPECT_TRUE(refused.Failed() || (!events.empty() && ZEVSTATUS(events.back().status).Failed()))
            << "the user hears of it";
        EXPECT_EQ(Tree(DeviceDir()), before);
        EXPECT_EQ(CountParts(DeviceDir()), 0);
        // Nothing for the next start to finish or undo.
        EXPECT_FALSE(fs::exists(mDir / "xdg/quorvex/workingdir/backup/restore.journal"));
    }
}

// A device pulled in the middle of a backup, a restore or a move between it
// and the PC is told as its disconnection (not as the file the copy cut), and
// keeps what it held.
TEST_F(BackupFixture, ADevicePulledMidwayIsToldAsDisconnected)
{
    Start();
    Backup("20");
    // Leaves voice_b in the store and not on the device, as the "copy to the device" case needs.
    // Backup 20 was made before that and still contains it.
    MoveVoiceToTheStore();
    const fs::path away = mDir / "device-away";
    uint32_t transferred = 0;
    // start queues the job without waiting for it; progress is the event at whose first arrival
    // the device is pulled.
    struct CASE
    {
        const char* what;
        std::function<void()> start;
        ZEVEventType progress;
    };
    const std::vector<CASE> cases = {
        {"backup",
         [&]
         {
             ZEVR_CreateBackupDeviceZEV();
             ZEVR_BackupDevice(nullptr, Folder("21"), nullptr);
         },
         ZEV_EVENT_BACKUP_STATUS},
        {"restore", [&] { ZEVR_RestoreDevice(nullptr, Folder("20"), BACKUP_LAYOUT_VERSION, nullptr); },
         ZEV_EVENT_BACKUP_STATUS},
        {"move to the PC",
         [&] {
             ZEVR_SaveObject(HandleOf("map_a", u"DEVICE"), 0, u"Move", new KEPT_COMPLETION(&transferred),
                             nullptr);
         },
         ZEV_EVENT_TRANSFER_OBJECT_STATUS},
        {"copy to the device",
         [&]
         {
             ZEVR_RestoreObject(HandleOf("voice_b", u"STORE"), 0, u"Copy", u"internal",
                                IMOUNT_INFO::ROOT_TYPE_INTERNAL, new KEPT_COMPLETION(&transferred), nullptr);
         },
         ZEV_EVENT_TRANSFER_OBJECT_STATUS},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZEVR_RescanDevices();
        ASSERT_TRUE(ZEVR_IsDeviceConnected());
        const std::map<std::string, std::string> before = Tree(DeviceDir());
        bool pulled = false;
        mRecorder.SetHook(
            [&](const BACKUP_EVENT& event)
            {
                // The hook runs on the job's thread, so the job goes on with the device already
                // gone. The flag makes the rename happen once, as later events of the same id
                // would find no folder to move.
                if (event.id == c.progress && !pulled)
                {
                    pulled = true;
                    // Renaming the folder stands for pulling the device: paths below it stop
                    // resolving, while its files stay intact to be put back.
                    fs::rename(DeviceDir(), away);
                }
            });
        mRecorder.Clear();
        c.start();
        ZEVR_WaitForBackupIdle();
        mRecorder.SetHook(nullptr);
        // Seen gone, then put back: what the cut job left is undone before the device is listed.
        ZEVR_RescanDevices();
        // The scan in between is needed. Without it the back end would not notice that the device
        // had gone, and its return would not count as a new connection.
        ASSERT_FALSE(ZEVR_IsDeviceConnected());
        fs::rename(away, DeviceDir());
        ZEVR_RescanDevices();
        std::vector<BACKUP_EVENT> events = mRecorder.Events();
        // The two scans add connection events of their own, so the list is cut down to the job's
        // events before its last one is read.
        std::erase_if(events, [&](const BACKUP_EVENT& event) { return event.id != c.progress; });
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().status, ZEVSTATUS_DEVICE_ENOT_CONNECTED.code);
        EXPECT_EQ(mRecorder.Count(ZEV_EVENT_BACKUP_DONE) + mRecorder.Count(ZEV_EVENT_RESTORE_DONE), 0);
        // The two transfers also report to a completion, which must get the same code; the backup
        // and the restore are started without one.
        if (c.progress == ZEV_EVENT_TRANSFER_OBJECT_STATUS)
        {
            EXPECT_EQ(transferred, ZEVSTATUS_DEVICE_ENOT_CONNECTED.code);
        }
        // A cut job has not reached its final renames, so the device comes back as it was, with no
        // parts left on it.
        EXPECT_EQ(Tree(DeviceDir()), before);
        EXPECT_EQ(CountParts(DeviceDir()), 0);
    }
    EXPECT_FALSE(fs::exists(BackupDir() / "DEV-1/21/backup.manifest"));
}

// A device pulled between any two of the final renames of a restore, a copy
// onto it, a move off it or a removal is told as its disconnection, keeps the
// job's journal, and comes back with the job finished; a rename that fails on
// a device still there is a failure too, finished on the device's return.
TEST_F(BackupFixture, ADevicePulledDuringTheFinalRenamesKeepsTheJob)
{
    Start();
    Backup("30");
    MoveVoiceToTheStore();
    uint32_t transferred = 0;
    // Gives the restore a file that it has to replace, beside voice_b, which it has to bring back.
    WriteText(DeviceDir() / "maps/a1.map", "changed since the backup");
    const fs::path pristine = mDir / "pristine";
    const fs::path away = mDir / "device-away";
    const fs::path workingDir = mDir / "xdg/quorvex/workingdir";
    fs::create_directories(pristine);
    // Both sides are kept, since the jobs in the table change the device, the store or both, and
    // each run has to start from the same state.
    fs::copy(DeviceDir(), pristine / "device", fs::copy_options::recursive);
    fs::copy(StoreDir(), pristine / "store", fs::copy_options::recursive);
    // Seen gone, then put back: the device's return finishes what its journal holds.
    auto seenGoneThenBack = [&]
    {
        ZEVR_RescanDevices();
        EXPECT_FALSE(ZEVR_IsDeviceConnected());
        fs::rename(away, DeviceDir());
        ZEVR_RescanDevices();
        EXPECT_TRUE(ZEVR_IsDeviceConnected());
    };
    // Builds the untouched copy at away and then lets the device "return", so the back end reads
    // the contents afresh and does not keep a listing from the run before.
    auto reset = [&]
    {
        fs::rename(DeviceDir(), away);
        fs::remove_all(away);
        fs::remove_all(StoreDir());
        fs::copy(pristine / "device", away, fs::copy_options::recursive);
        fs::copy(pristine / "store", StoreDir(), fs::copy_options::recursive);
        seenGoneThenBack();
    };
    struct CASE
    {
        const char* what;
        // Runs the job to its end and gives one status, whichever way the job reports: by events,
        // by a completion or by a return value.
        std::function<ZEVSTATUS()> run; // what the job's caller is told
        const char* journal;
        // Its last rename on the device places a file (a removal's only set
        // files aside, and one that cannot be set aside is removed at once).
        bool places;
    };
    const std::vector<CASE> cases = {
        {"restore",
         [&]
         {
             mRecorder.Clear();
             ZEVR_RestoreDevice(nullptr, Folder("30"), BACKUP_LAYOUT_VERSION, nullptr);
             ZEVR_WaitForBackupIdle();
             std::vector<BACKUP_EVENT> events = mRecorder.Events();
             std::erase_if(events, [](const BACKUP_EVENT& e) { return e.id != ZEV_EVENT_BACKUP_STATUS; });
             // The done event decides on success. Without it the last status event tells the
             // reason, and a run with no events at all counts as a plain error.
             if (mRecorder.Count(ZEV_EVENT_RESTORE_DONE) == 1 || events.empty())
                 return ZEVSTATUS(mRecorder.Count(ZEV_EVENT_RESTORE_DONE) == 1 ? ZEVSTATUS_TRANSFER_SUCCESS
                                                                               : ZEVSTATUS_SYSTEM_ERROR);
             return ZEVSTATUS(events.back().status);
         },
         "backup/restore.journal", true},
        {"copy to the device",
         [&]
         {
             ZEVR_RestoreObject(HandleOf("voice_b", u"STORE"), 0, u"Copy", u"internal",
                                IMOUNT_INFO::ROOT_TYPE_INTERNAL, new KEPT_COMPLETION(&transferred), nullptr);
             ZEVR_WaitForBackupIdle();
             return ZEVSTATUS(transferred);
         },
         "transfer/transfer.journal", true},
        {"move to the PC",
         [&]
         {
             const uint32_t handle = HandleOf("map_a", u"DEVICE");
             ZEVR_SaveObject(handle, 0, u"Move", new KEPT_COMPLETION(&transferred), nullptr);
             ZEVR_WaitForBackupIdle();
             // A failed copy is returned as it is. After a good one the close removes the source,
             // and its renames on the device belong to the job under test.
             return ZEVSTATUS(transferred).Failed() ? ZEVSTATUS(transferred) : ZEVR_CloseObject(handle, 0);
         },
         "transfer/transfer.journal", false},
        {"removal", [&] { return ZEVR_ClearDeviceObject(HandleOf("poi_c", u"DEVICE")); },
         "transfer/transfer.journal", false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The job whole, untouched: what each cut run must come back to, and its renames.
        reset();
        // Armed with 0 and no callback, it cuts nothing; Disarm then returns how many renames the
        // job made on the device.
        rename_fault::Arm(DeviceDir().string(), 0, nullptr);
        ASSERT_TRUE(c.run().Succeeded());
        const int renames = rename_fault::Disarm();
        ASSERT_GT(renames, 0);
        const std::map<std::string, std::string> device = Tree(DeviceDir());
        const std::map<std::string, std::string> store = Tree(StoreDir());
        // With 3 renames, a job that places files gets 4 runs: pulled before rename 1, 2 and 3,
        // then rename 3 failing on a device that is still there. A job that places none gets the 3
        // pulled runs.
        for (int nth = 1; nth <= renames + (c.places ? 1 : 0); ++nth)
        {
            // The last run fails the last rename with the device still there.
            const bool pull = nth <= renames;
            SCOPED_TRACE(pull ? "pulled before rename " + std::to_string(nth) : "the last rename fails");
            reset();
            // The callback gives the error for the chosen rename: EIO to fail it, or 0 after it
            // has moved the device away.
            rename_fault::Arm(DeviceDir().string(), pull ? nth : renames,
                              [&, pull]
                              {
                                  if (!pull)
                                      return EIO;
                                  fs::rename(DeviceDir(), away);
                                  return 0;
                              });
            const ZEVSTATUS told = c.run();
            rename_fault::Disarm();
            EXPECT_TRUE(told.Failed()) << "no success for a job cut short";
            if (pull)
            {
                // A pulled device must be named as the cause. For a rename that failed on a
                // present device, some failure is enough.
                EXPECT_EQ(told.code, ZEVSTATUS_DEVICE_ENOT_CONNECTED.code);
            }
            EXPECT_TRUE(fs::exists(workingDir / c.journal)) << "the job waits for the device";
            // The device is still in place here, so it is moved away by hand; the return below
            // needs it at away in both kinds of run.
            if (!pull)
            {
                // An install's start meanwhile takes none of the waiting job's parts for its leftovers.
                IInstallManager* installer = nullptr;
                ZEVR_GetInstallManager(installer);
                installer->Prepare(0);
                fs::rename(DeviceDir(), away);
            }
            seenGoneThenBack();
            ZEVR_WaitForBackupIdle();
            // Compared whole, not printed: the files are large.
            EXPECT_TRUE(Tree(DeviceDir()) == device) << "the device comes back with the job finished";
            // Both trees must equal those of the undisturbed run, so the job has to be finished,
            // not undone, wherever it was cut.
            EXPECT_TRUE(Tree(StoreDir()) == store);
            EXPECT_EQ(CountParts(DeviceDir()), 0);
            // Once the job is finished its journal has to go, or the next return would take it up
            // again.
            EXPECT_FALSE(fs::exists(workingDir / c.journal));
        }
    }
}

// The program starts while the device's folder is there but empty (its
// mount point without the card): a restore cut off in its final renames
// still waits for the device, and its return finishes it.
TEST_F(BackupFixture, AStartFindingTheDevicesFolderEmptyKeepsTheCutOffJob)
{
    Start();
    Backup("50");
    WriteText(DeviceDir() / "maps/a1.map", "changed since the backup");
    const fs::path away = mDir / "device-away";
    const fs::path journal = mDir / "xdg/quorvex/workingdir/backup/restore.journal";
    // Pulls the device at the first rename: the parts are written and the journal is saved, but no
    // file has been placed.
    rename_fault::Arm(DeviceDir().string(), 1,
                      [&]
                      {
                          fs::rename(DeviceDir(), away);
                          return 0;
                      });
    ZEVR_RestoreDevice(nullptr, Folder("50"), BACKUP_LAYOUT_VERSION, nullptr);
    ZEVR_WaitForBackupIdle();
    rename_fault::Disarm();
    ASSERT_TRUE(fs::exists(journal));
    ZEVR_RescanDevices();
    ASSERT_FALSE(ZEVR_IsDeviceConnected());

    // Plays the mount point: the configured path exists but holds no device descriptor.
    fs::create_directories(DeviceDir());
    std::vector<std::u16string> report;
    // Called directly, as a program start would do. It must not take the empty folder for the
    // device: finishing there would find no parts, and dropping the journal would lose the job.
    ZEVR_RecoverInterruptedWork(report);
    EXPECT_TRUE(fs::exists(journal)) << "an empty folder is not the device";
    EXPECT_TRUE(fs::is_empty(DeviceDir()));

    // Works only while the folder is empty, and makes room for the real device to come back under
    // its name.
    fs::remove(DeviceDir());
    fs::rename(away, DeviceDir());
    ZEVR_RescanDevices();
    ZEVR_WaitForBackupIdle();
    // The journal is gone once the return has finished the restore, with the wait covering work
    // that is still running.
    EXPECT_FALSE(fs::exists(journal));
    // Compared whole, not printed: the files are large.
    EXPECT_TRUE(Tree(DeviceDir() / "maps") == Tree(BackupDir() / "DEV-1/50/drive0/maps"));
    EXPECT_EQ(CountParts(DeviceDir()), 0);
}

// The journal holds one step: a restore's or a copy's step whose last rename
// failed on a device still there is finished before the next job of its kind
// writes its own journal, never written over.
TEST_F(BackupFixture, AStepLeftWaitingIsFinishedBeforeTheNextJob)
{
    Start();
    Backup("40");
    MoveVoiceToTheStore();
    // Taken from the backup, which was made before voice_b left the device, so this tree includes
    // it.
    const std::map<std::string, std::string> backedUp = Tree(BackupDir() / "DEV-1/40/drive0");
    const fs::path workingDir = mDir / "xdg/quorvex/workingdir";
    uint32_t transferred = 0;
    auto copyVoice = [&]
    {
        ZEVR_RestoreObject(HandleOf("voice_b", u"STORE"), 0, u"Copy", u"internal",
                           IMOUNT_INFO::ROOT_TYPE_INTERNAL, new KEPT_COMPLETION(&transferred), nullptr);
        ZEVR_WaitForBackupIdle();
        return ZEVSTATUS(transferred);
    };
    // The recorder is cleared first, because a done event from an earlier restore would make this
    // one look successful.
    auto restore = [&]
    {
        mRecorder.Clear();
        ZEVR_RestoreDevice(nullptr, Folder("40"), BACKUP_LAYOUT_VERSION, nullptr);
        ZEVR_WaitForBackupIdle();
        return ZEVSTATUS(mRecorder.Count(ZEV_EVENT_RESTORE_DONE) == 1 ? ZEVSTATUS_TRANSFER_SUCCESS
                                                                      : ZEVSTATUS_SYSTEM_ERROR);
    };
    // cut is the job whose renames are made to fail and next the job started after it. Both use
    // the same journal file, so next has to deal with the waiting step first.
    struct CASE
    {
        const char* what;
        std::function<ZEVSTATUS()> cut, next;
        const char* journal;
    } cases[] = {
        {"a copy, then a copy of another object", copyVoice,
         [&]
         {
             // Copies from the device to the store, the opposite way to the step that waits, yet
             // through the same transfer journal.
             ZEVR_SaveObject(HandleOf("poi_c", u"DEVICE"), 0, u"Copy", new KEPT_COMPLETION(&transferred),
                             nullptr);
             ZEVR_WaitForBackupIdle();
             return ZEVSTATUS(transferred);
         },
         "transfer/transfer.journal"},
        {"a restore, then another", restore, restore, "backup/restore.journal"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteText(DeviceDir() / "maps/a1.map", "changed since the backup");
        // Every rename on the device fails: the step stays with its parts.
        rename_fault::FailFrom(DeviceDir().string(), 1, EIO);
        const ZEVSTATUS cut = c.cut();
        rename_fault::Disarm();
        EXPECT_TRUE(cut.Failed());
        // An ASSERT, because without a waiting journal the rest of the round would show nothing.
        ASSERT_TRUE(fs::exists(workingDir / c.journal));
        // Success covers both steps: the one that waited and the new one. No scan or reconnection
        // comes in between, so starting the next job is what finishes the old one.
        EXPECT_TRUE(c.next().Succeeded());
        EXPECT_FALSE(fs::exists(workingDir / c.journal));
        EXPECT_EQ(CountParts(DeviceDir()), 0);
    }
    // The copy cut first was finished, and the restore brought the backup back whole.
    EXPECT_TRUE(Tree(DeviceDir()) == backedUp);
    // From the first round: the copy that followed the cut one did its own work too, and did not
    // merely finish the step before it.
    EXPECT_TRUE(fs::exists(StoreDir() / "content/poi_c.object"));
}
