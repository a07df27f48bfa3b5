/*
 * Drives the backup manager through whole backups, restores, deletes and start-up imports, and
 * checks three places after each: the events it fired, the records in the registry and the files
 * on disk. The tests that end a backup early do so from inside a progress event, through the
 * recorder's hook. Most steps follow one order: load the list with CreateBackup, start the work,
 * wait with Idle, then look. BackupRecord.LayoutsRoundTrip needs no manager and checks only how a
 * record turns into bytes and back.
 */
#include <cstring>
#include <set>
#include <thread>

#include "backup_manager_fixture.h"

TEST_F(BackupManagerTest, ABackupEndsInACompleteRecordAndNamesAreUnique)
{
    // This call starts no backup: it loads the list from the registry, and so needs to come before
    // the list is asked for anything.
    mManager->CreateBackup();
    EXPECT_TRUE(mManager->HasNoBackups());
    ASSERT_TRUE(mManager->StartBackup(u"Trip"));
    EXPECT_EQ(mApp.Count(ZEV_EVENT_BACKUP_STARTED), 1);
    Idle();
    EXPECT_FALSE(mManager->IsBackupRunning());
    // The lookup ignores case too: "trip" finds the record made as "Trip".
    BACKUP_RECORD_PTR record = mManager->FindBackup(u"trip");
    ASSERT_TRUE(record);
    // The finish event carries the address of the record in the manager's list, not of a copy.
    EXPECT_EQ(mApp.Last(ZEV_EVENT_BACKUP_FINISHED), reinterpret_cast<intptr_t>(record.get()));
    EXPECT_GT(mApp.Count(ZEV_EVENT_BACKUP_PROGRESS), 0);
    EXPECT_GT(mManager->GetProgressTotal(), 0);
    std::vector<uint8_t> bytes = Value(u"Trip");
    ASSERT_EQ(bytes.size(), 1596u);
    // The mark is four UTF-16 units, so 8 bytes; the version and the reserved number follow at 8
    // and 12.
    EXPECT_EQ(std::memcmp(bytes.data(), u"ZEVB", 8), 0);
    EXPECT_EQ(StateOf(bytes), 1);
    std::u16string folder = record->Folder();
    EXPECT_TRUE(fs::exists(fs::path(std::string(folder.begin(), folder.end())) / "backup.manifest"));
    char16_t name[260] = {};
    EXPECT_TRUE(record->GetDeviceName(name, 260));
    EXPECT_EQ(std::u16string(name), u"Test device");

    // Registry value names ignore case: "TRIP" would overwrite "Trip".
    mApp.Clear();
    EXPECT_FALSE(mManager->StartBackup(u"TRIP"));
    // A refused name still gets a finish event, with 0 in place of a record, but no start event.
    // Last would give -1 if no finish had come at all.
    EXPECT_EQ(mApp.Last(ZEV_EVENT_BACKUP_FINISHED), 0);
    EXPECT_EQ(mApp.Count(ZEV_EVENT_BACKUP_STARTED), 0);

    // A reload keeps the same record object for the pages holding it.
    mManager->CreateBackup();
    EXPECT_EQ(mManager->FindBackup(u"Trip"), record);
    EXPECT_TRUE(mManager->BackupExists(u"Trip", record->Folder()));

    EXPECT_TRUE(mManager->DeleteBackup(u"Trip"));
    Idle();
    EXPECT_EQ(mApp.Count(ZEV_EVENT_BACKUP_CALLBACK), 1);
    EXPECT_TRUE(Value(u"Trip").empty());
    EXPECT_TRUE(mManager->HasNoBackups());
}

// Ends of a running backup: a stop, failed steps and a lost device.
TEST_F(BackupManagerTest, AStoppedFailedOrCutBackupLeavesNothing)
{
    // The three numbers are the expected event counts. A stop by the user reports none of them, a
    // lost device only the lost connection. Both failures count as failed, but an interrupt sends
    // no error info.
    struct CASE
    {
        const char* what;
        std::function<void()> end; // run from the first progress event
        int errorInfo, failed, connectionLost;
    };
    // Stands in for a failed step of the back end by firing its status event. The data live on
    // this function's stack, so receivers have to be done with them when ZEVR_FireEvent returns.
    auto failWith = [](const ZEVSTATUS_CONSTANT& code)
    {
        BACKUP_PROGRESS_DATA data;
        data.status = code;
        data.kind = BACKUP_KIND_BACKUP;
        ZEVR_FireEvent(nullptr, ZEV_EVENT_BACKUP_STATUS, reinterpret_cast<intptr_t>(&data), nullptr);
    };
    const std::vector<CASE> cases = {
        {"stop", [&] { EXPECT_TRUE(mManager->Stop(true)); }, 0, 0, 0},
        {"failure", [&] { failWith(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED); }, 1, 1, 0},
        {"interrupt", [&] { failWith(ZEVSTATUS_TRANSFER_EUSER_INTERRUPT); }, 0, 1, 0},
        {"disconnect", [] { ZEVR_FireEvent(nullptr, ZEV_EVENT_DEVICE_DISCONNECTED, 0, nullptr); }, 0, 0, 1},
    };
    mManager->CreateBackup();
    int n = 0;
    for (const CASE& c : cases)
    {
        // Gives the names b0 to b3, so a record left behind by one case cannot make the next start
        // fail as a duplicate.
        std::u16string name = u"b" + std::u16string(1, char16_t(u'0' + n++));
        bool ended = false;
        mApp.Clear();
        mApp.SetHook(
            [&](ZEVEventType id)
            {
                // Progress comes many times, but the case must end the backup once. The flag is
                // set before the call because ending may itself fire events that come back into
                // this hook.
                if (id == ZEV_EVENT_BACKUP_PROGRESS && !ended)
                {
                    ended = true;
                    c.end();
                }
            });
        ASSERT_TRUE(mManager->StartBackup(name)) << c.what;
        Idle();
        // The hook refers to ended and c, which go with this round of the loop, so it is removed
        // here, after Idle has let the last events through.
        mApp.SetHook(nullptr);
        EXPECT_TRUE(ended) << c.what;
        EXPECT_FALSE(mManager->IsBackupRunning()) << c.what;
        EXPECT_EQ(mApp.Count(ZEV_EVENT_BACKUP_ERROR_INFO), c.errorInfo) << c.what;
        EXPECT_EQ(mApp.Count(ZEV_EVENT_BACKUP_FAILED), c.failed) << c.what;
        EXPECT_EQ(mApp.Count(ZEV_EVENT_ERROR), c.failed) << c.what;
        EXPECT_EQ(mApp.Count(ZEV_EVENT_BACKUP_CONNECTION_LOST), c.connectionLost) << c.what;
        EXPECT_FALSE(mManager->FindBackup(name)) << c.what;
        EXPECT_TRUE(Value(name.c_str()).empty()) << c.what;
        if (c.failed)
        {
            EXPECT_EQ(mApp.Last(ZEV_EVENT_BACKUP_FINISHED), 0) << c.what;
            // With a start position of 0, rfind can match only at the very beginning, so a result
            // of 0 means the text starts with these words.
            EXPECT_EQ(mApp.mLastError.rfind(u"Backup error on ", 0), 0u) << c.what;
        }
    }
    EXPECT_TRUE(Tree(BackupDir() / "DEV-1").empty()) << "the partial data are deleted";
}

TEST_F(BackupManagerTest, ARestoreReconnectsTheDeviceWithoutAConnectionLoss)
{
    mManager->CreateBackup();
    ASSERT_TRUE(mManager->StartBackup(u"before"));
    Idle();
    // Changes one file after the backup, so that the check below can tell a restore that wrote the
    // old data back from one that did nothing.
    WriteText(DeviceDir() / "maps/a1.map", "changed");
    mApp.Clear();
    mManager->StartRestore(u"before");
    EXPECT_TRUE(mManager->IsRestoreRunning());
    EXPECT_EQ(mApp.Count(ZEV_EVENT_RESTORE_STARTED), 1);
    Idle();
    BACKUP_RECORD_PTR record = mManager->FindBackup(u"before");
    EXPECT_EQ(mApp.Last(ZEV_EVENT_RESTORE_FINISHED), reinterpret_cast<intptr_t>(record.get()));
    // The restore does disconnect the device once, as the base fixture's recorder sees, but the
    // manager must know this as its own doing and not report a lost connection.
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_DEVICE_DISCONNECTED), 1) << "reconnected";
    EXPECT_EQ(mApp.Count(ZEV_EVENT_RESTORE_CONNECTION_LOST), 0);
    EXPECT_FALSE(mManager->IsReconnectingDevice()) << "cleared by the connect";
    EXPECT_NE(ReadText(DeviceDir() / "maps/a1.map"), "changed");
    EXPECT_TRUE(mManager->FindBackup(u"before")) << "a restore keeps its backup";

    // A backup whose data lost their manifest is refused at once and ends the restore.
    fs::path folder = BackupDir() / "DEV-1";
    // The manifests are renamed rather than deleted, so the same backup can be made whole again
    // for the stopped restore at the end.
    for (const auto& entry : fs::directory_iterator(folder))
        fs::rename(entry.path() / "backup.manifest", entry.path() / "manifest.away");
    mApp.Clear();
    mManager->StartRestore(u"before");
    // Checked without Idle: the refusal has to be complete when StartRestore returns.
    EXPECT_FALSE(mManager->IsRestoreRunning());
    EXPECT_EQ(mApp.Count(ZEV_EVENT_RESTORE_STARTED), 0);
    EXPECT_EQ(mApp.Count(ZEV_EVENT_RESTORE_FAILED), 1);
    EXPECT_EQ(mApp.Last(ZEV_EVENT_RESTORE_FINISHED), 0);
    // The user hears why, as of a restore that failed on its way.
    EXPECT_EQ(mApp.Count(ZEV_EVENT_ERROR), 1);
    EXPECT_EQ(mApp.mLastError.rfind(u"Restore error on ", 0), 0u);
    EXPECT_NE(mApp.mLastError.find(u"not complete"), std::u16string::npos);
    for (const auto& entry : fs::directory_iterator(folder))
        fs::rename(entry.path() / "manifest.away", entry.path() / "backup.manifest");

    // A stopped restore keeps its backup too.
    mManager->StartRestore(u"before");
    EXPECT_TRUE(mManager->Stop(true));
    Idle();
    EXPECT_TRUE(mManager->FindBackup(u"before"));
    EXPECT_FALSE(Value(u"before").empty());
}

// A record's folder is deleted only when it is "<backup folder>/<its swid>/<digits>".
TEST_F(BackupManagerTest, RecordsPointingElsewhereAreDroppedWithoutADelete)
{
    fs::path elsewhere = mDir / "elsewhere";
    // State 0 is a backup that never became complete. Loading the list drops each such record; the
    // deleted flag tells whether its folder goes as well.
    struct CASE
    {
        const char16_t* name;
        fs::path folder;
        int32_t state;
        bool deleted;
    };
    // Only the first folder fits the rule for a record of DEV-1. The "escape" one begins with the
    // backup folder as text, but its first ".." undoes DEV-1 and the other two climb out of the
    // backup folder, so a plain prefix check would take it for ours.
    const std::vector<CASE> cases = {
        {u"ours", BackupDir() / "DEV-1/11", 0, true},
        {u"outside", elsewhere / "DEV-1/12", 0, false},
        {u"other swid", BackupDir() / "DEV-2/13", 0, false},
        {u"escape", BackupDir() / "DEV-1/../../../elsewhere/DEV-1/14", 0, false},
        {u"the folder itself", BackupDir(), 0, false},
    };
    SYSTEMTIME time{};
    for (const CASE& c : cases)
    {
        // The file is put where the path really leads once its ".." parts are resolved, which is
        // where a wrong delete would strike.
        fs::path real = c.folder.lexically_normal();
        WriteText(real / "drive0/keep.txt", "data");
        std::string text = c.folder.string();
        ASSERT_TRUE(WriteRecord(u"DEV-1", BACKUP_RECORD(c.name, std::u16string(text.begin(), text.end()),
                                                        time, u"DEV-1", c.state)));
    }
    // Loading the list is what cleans up; the deletes may still run afterwards, hence the Idle.
    mManager->CreateBackup();
    Idle();
    for (const CASE& c : cases)
    {
        EXPECT_TRUE(Value(c.name).empty()) << "the record goes";
        EXPECT_EQ(fs::exists(c.folder.lexically_normal() / "drive0/keep.txt"), !c.deleted);
    }
    EXPECT_TRUE(mManager->HasNoBackups());

    // A complete record elsewhere is listed, but its delete removes only the record.
    WriteText(elsewhere / "DEV-1/20/drive0/keep.txt", "data");
    std::string text = (elsewhere / "DEV-1/20").string();
    ASSERT_TRUE(WriteRecord(u"DEV-1", BACKUP_RECORD(u"listed", std::u16string(text.begin(), text.end()), time,
                                                    u"DEV-1", BACKUP_RECORD::STATE_COMPLETE)));
    mManager->CreateBackup();
    ASSERT_TRUE(mManager->FindBackup(u"listed"));
    EXPECT_TRUE(mManager->DeleteBackup(u"listed"));
    Idle();
    EXPECT_TRUE(Value(u"listed").empty());
    EXPECT_TRUE(fs::exists(elsewhere / "DEV-1/20/drive0/keep.txt"));
}

TEST(BackupRecord, LayoutsRoundTrip)
{
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 24;
    BACKUP_RECORD made(u"name", u"/b/DEV-1/5", time, u"DEV-1", BACKUP_RECORD::STATE_COMPLETE);
    std::vector<uint8_t> current = made.Bytes();
    // 1,596 bytes are the 16-byte header and the 1,580 bytes that the legacy layout has on its
    // own.
    ASSERT_EQ(current.size(), 1596u);

    // The legacy layout of the same record: the current one without its header.
    std::vector<uint8_t> legacy(current.begin() + 16, current.end());
    ASSERT_EQ(legacy.size(), 1580u);
    // Changes only the version at byte 8 and the reserved number at byte 12; the mark before them
    // and the record after them stay.
    auto withHeader = [&](int32_t version, int32_t reserved)
    {
        std::vector<uint8_t> bytes = current;
        std::memcpy(bytes.data() + 8, &version, 4);
        std::memcpy(bytes.data() + 12, &reserved, 4);
        return bytes;
    };
    struct CASE
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool read;
        bool asStored; // read back as the bytes given
    };
    // Version 1 comes back byte for byte, so its version number is kept and not raised to 2. The
    // two refused sizes are one below the legacy size and one just a byte over the current 1,596.
    const std::vector<CASE> cases = {
        {"current", current, true, true},
        {"version 1", withHeader(1, 0), true, true},
        {"legacy", legacy, true, false},
        // A header the current layout refuses: the first 1,580 bytes are read as legacy.
        {"version 3", withHeader(3, 0), true, false},
        {"reserved 1", withHeader(2, 1), true, false},
        {"short", std::vector<uint8_t>(1000, 1), false, false},
        {"long", std::vector<uint8_t>(1597, 1), false, false},
    };
    for (const CASE& c : cases)
    {
        BACKUP_RECORD read;
        EXPECT_EQ(read.Parse(c.bytes.data(), c.bytes.size()), c.read) << c.what;
        if (!c.read)
        {
            // Refused input must leave the record empty, not half filled.
            EXPECT_EQ(read.state, BACKUP_RECORD::STATE_EMPTY) << c.what;
            continue;
        }
        if (c.asStored)
        {
            EXPECT_EQ(read.Bytes(), c.bytes) << c.what;
            continue;
        }
        EXPECT_EQ(read.version, 2) << c.what << ": rewritten in the current layout";
        if (std::string(c.what) == "legacy")
        {
            EXPECT_EQ(read.Bytes(), current) << c.what;
        }
        else
        {
            // Given just 1,580 bytes, Parse can only take them as legacy, so this is what the
            // longer input must give too. The header bytes then count as the start of the first
            // field.
            BACKUP_RECORD expected;
            expected.Parse(c.bytes.data(), BACKUP_RECORD::LEGACY_SIZE);
            EXPECT_EQ(read.Bytes(), expected.Bytes()) << c.what;
        }
    }

    // Texts are cut to 259 characters and always end inside their field.
    BACKUP_RECORD longName(std::u16string(400, u'x'), u"", time, u"", 0);
    EXPECT_EQ(longName.Name().size(), 259u);
    // Without a zero byte anywhere no text ends by itself, so the 259 characters below show that
    // Parse sets the end. The size is the legacy one, so the bytes need no valid header.
    std::vector<uint8_t> unterminated(1580, 0x41);
    BACKUP_RECORD read;
    ASSERT_TRUE(read.Parse(unterminated.data(), unterminated.size()));
    EXPECT_EQ(read.Name().size(), 259u);
    EXPECT_EQ(read.Swid().size(), 259u);
}

TEST_F(BackupManagerTest, StartUpImportsRecordsFromBelowTheSettingsKey)
{
    AUTOGCOM<IREGISTRY> registry;
    const char16_t* source = u"Software\\Quorvex\\Pellora\\old";
    SYSTEMTIME time{};
    BACKUP_RECORD old(u"old", u"/somewhere/else/DEV-1/77", time, u"DEV-1", BACKUP_RECORD::STATE_COMPLETE);
    std::vector<uint8_t> bytes = old.Bytes();
    // The three values hold the same record; they differ in name only, so each import below can be
    // followed by its target name.
    for (const char16_t* value : {u"moved", u"copied", u"outside"})
        ASSERT_TRUE(registry->SetBinary(source, value, bytes.data(), DWORD(bytes.size())));
    ASSERT_TRUE(registry->SetBinary(u"Software\\Elsewhere", u"outside", bytes.data(), DWORD(bytes.size())));
    // An import value's text is a source key, a space and a value name. The import value's own
    // name chooses between moving and copying: ImportMove1 takes the source away, import2 leaves
    // it.
    struct CASE
    {
        const char16_t* name;
        const char16_t* text;
        bool imported;
        bool sourceStays;
    };
    // The last three are refused: a key outside the settings key, a text without a space to split
    // at, and a key that does not match because of its leading space.
    const std::vector<CASE> cases = {
        {u"ImportMove1", u"Software\\Quorvex\\Pellora\\old moved", true, false},
        {u"import2", u"Software\\Quorvex\\Pellora\\old copied", true, true},
        {u"import3", u"Software\\Elsewhere outside", false, true},
        {u"import4", u"nospace", false, true},
        {u"import5", u" Software\\Quorvex\\Pellora\\old copied", false, true},
    };
    for (const CASE& c : cases)
        ASSERT_TRUE(registry->SetString(kDeviceKey, c.name, c.text));
    RunBackupStartupMaintenance();
    for (const CASE& c : cases)
    {
        // Takes what follows the last space, "moved" for the first case. For "nospace" rfind gives
        // npos, and npos + 1 wraps to 0, so the whole text is taken; that case leaves the loop
        // before the target is used.
        std::u16string target = std::u16string(c.text).substr(std::u16string(c.text).rfind(u' ') + 1);
        char16_t text[100] = {};
        // GetString succeeds while the value is still there, so a refused import keeps its value
        // and a done one does not.
        EXPECT_EQ(registry->GetString(kDeviceKey, c.name, text, 100), !c.imported)
            << "an import value goes once done";
        if (!c.imported)
            continue;
        BACKUP_RECORD read;
        ASSERT_TRUE(ReadRecord(u"DEV-1", target, read));
        // Only the last two parts of the old folder, DEV-1/77, are kept; /somewhere/else gives way
        // to the current backup folder.
        EXPECT_EQ(read.Folder(), CurrentBackupDir() + u"/DEV-1/77")
            << "moved under the current backup folder";
        // Set anew for each case, because GetBinary takes the buffer's size in it and gives the
        // value's size back.
        DWORD size = 8192;
        std::vector<uint8_t> left(size);
        EXPECT_EQ(registry->GetBinary(source, target.c_str(), left.data(), &size), c.sourceStays);
    }
    EXPECT_TRUE(Value(u"outside").empty()) << "not imported from outside the settings key";

    // A device key without a name gets one only from its own device.
    BACKUP_RECORD other(u"x", u"", time, u"DEV-9", BACKUP_RECORD::STATE_COMPLETE);
    char16_t name[260] = {};
    EXPECT_FALSE(other.GetDeviceName(name, 260));
    BACKUP_RECORD own(u"x", u"", time, u"DEV-1", BACKUP_RECORD::STATE_COMPLETE);
    EXPECT_TRUE(own.GetDeviceName(name, 260));
    EXPECT_EQ(std::u16string(name), u"Test device");
}
