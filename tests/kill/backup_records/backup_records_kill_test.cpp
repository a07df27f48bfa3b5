// The backup manager killed at random points while it backs up: the next start
// lists only complete backups, each the device as it was, keeps every complete
// one, and leaves no partial data or incomplete record in the registry store.
#include <set>

#include "backup_manager_fixture.h"
#include "child_process.h"

// Whether a child has finished a backup: its manifest is written last.
static bool HasCompleteBackup(const fs::path& device)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(device, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() == "backup.manifest")
            return true;
    return false;
}

// The child of the kill test: makes backups one after the other until it is killed.
TEST_F(BackupManagerTest, ChildBacksUpUntilKilled)
{
    if (std::getenv("QUORVEX_BACKUP_CHILD_DIR") == nullptr)
        GTEST_SKIP() << "runs as the child of the kill test";
    mManager->CreateBackup();
    for (int round = 0;; ++round)
    {
        mManager->StartBackup(u"backup " + std::u16string(1, char16_t(u'a' + round % 26)) +
                              std::u16string(1, char16_t(u'a' + round / 26 % 26)));
        Idle();
    }
}

// A backup killed at any point is never listed as complete, and the next start
// deletes its partial data with its record.
TEST_F(BackupManagerTest, AKilledBackupIsNeverListedAndIsCleanedUp)
{
    fs::remove_all(DeviceDir() / "maps");
    MakeDevice(DeviceDir(), 60);
    ZEVR_RescanDevices();
    std::map<std::string, std::string> device = Tree(DeviceDir());
    KillPlan plan;
    std::set<std::string> complete;
    for (int round = 0; round < 20; ++round)
    {
        const auto begin = std::chrono::steady_clock::now();
        pid_t child = SpawnSelf("BackupManagerTest.ChildBacksUpUntilKilled",
                                {"QUORVEX_BACKUP_CHILD_DIR=" + mDir.string()});
        ASSERT_GT(child, 0);
        // A slow machine may need seconds to start a child: the first round lets one
        // backup complete, so there is always one that the later kills must not lose.
        if (round == 0)
            for (int waited = 0; waited < 60000 && !HasCompleteBackup(BackupDir() / "DEV-1"); waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        KillPlan::SleepUntil(round == 0 ? std::chrono::steady_clock::now() : begin,
                             plan.Round(round, 100, 900));
        KillAndReap(child);
        win32::RegistryStoreReopen();

        // The next start.
        mManager = std::make_unique<CBackupManager>();
        mManager->CreateBackup();
        Idle();
        std::vector<BACKUP_RECORD_PTR> backups;
        mManager->GetBackups(backups);
        std::set<std::string> listed;
        for (const BACKUP_RECORD_PTR& record : backups)
        {
            std::u16string text = record->Folder();
            fs::path folder(std::string(text.begin(), text.end()));
            EXPECT_TRUE(fs::exists(folder / "backup.manifest")) << folder;
            if (!complete.count(folder.filename().string())) // those listed before were checked then
            {
                EXPECT_EQ(Tree(folder / "drive0"), device) << folder;
            }
            listed.insert(folder.filename().string());
        }
        for (const auto& entry : fs::directory_iterator(BackupDir() / "DEV-1"))
            EXPECT_TRUE(listed.count(entry.path().filename().string())) << "left over: " << entry.path();
        AUTOGCOM<IREGISTRY> registry;
        LISTOF<WSTRING*> values;
        registry->EnumValues(kDeviceKey, values);
        for (int i = 0; i < values.GetCount(); ++i)
            EXPECT_NE(StateOf(Value(values[i]->c_str())), 0) << "no incomplete record stays";
        for (const std::string& done : complete)
            EXPECT_TRUE(listed.count(done)) << "a complete backup went: " << done;
        complete = listed;
    }
    EXPECT_FALSE(complete.empty()) << "the child made backups";
}
