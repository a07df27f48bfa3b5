#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <random>
#include <set>
#include <thread>

#include "backup/backup_manager.h"
#include "backup_fixture.h"
#include "baselib/listof.h"
#include "baselib/lumcore/autogcom.h"
#include "framework/gcom_init.h"
#include "registry/iregistry.h"
#include "shell/module_exports.h"
#include "win32/registry_store.h"

extern char** environ;

namespace
{

struct APP_EVENT
{
    ZEVEventType id = 0;
    intptr_t first = 0;
};

// Records the manager's events; frees the heap status of ZEV_EVENT_ERROR as its receiver.
class APP_RECORDER final : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override
    {
        if (id == ZEV_EVENT_ERROR)
        {
            auto* status = reinterpret_cast<ZEVSTATUS*>(first);
            mLastError = status->message.c_str();
            delete status;
        }
        std::function<void(ZEVEventType)> hook;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mEvents.push_back({id, first});
            hook = mHook;
        }
        if (hook)
            hook(id);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
    int Count(ZEVEventType id)
    {
        std::lock_guard<std::mutex> lock(mLock);
        return int(std::count_if(mEvents.begin(), mEvents.end(), [id](auto& e) { return e.id == id; }));
    }
    intptr_t Last(ZEVEventType id)
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (auto it = mEvents.rbegin(); it != mEvents.rend(); ++it)
        {
            if (it->id == id)
                return it->first;
        }
        return -1;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mEvents.clear();
    }
    void SetHook(std::function<void(ZEVEventType)> hook)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mHook = std::move(hook);
    }
    std::u16string mLastError;

private:
    std::mutex mLock;
    std::vector<APP_EVENT> mEvents;
    std::function<void(ZEVEventType)> mHook;
};

const std::vector<ZEVEventType> kAppEvents = {
    ZEV_EVENT_BACKUP_STARTED,          ZEV_EVENT_BACKUP_FINISHED,   ZEV_EVENT_RESTORE_STARTED,
    ZEV_EVENT_RESTORE_FINISHED,        ZEV_EVENT_BACKUP_FAILED,     ZEV_EVENT_RESTORE_FAILED,
    ZEV_EVENT_BACKUP_CALLBACK,         ZEV_EVENT_BACKUP_PROGRESS,   ZEV_EVENT_BACKUP_CONNECTION_LOST,
    ZEV_EVENT_RESTORE_CONNECTION_LOST, ZEV_EVENT_BACKUP_ERROR_INFO, ZEV_EVENT_ERROR,
    ZEV_EVENT_BACKUP_DIR_CHANGED};

const char16_t* kDeviceKey = u"Software\\Quorvex\\Pellora\\backup\\DEV-1";

class BackupManagerTest : public BackupFixture
{
protected:
    void SetUp() override
    {
        BackupFixture::SetUp();
        ::setenv("QUORVEX_REGISTRY_FILE", (mDir / "user.sqlite3").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (mDir / "machine.txt").c_str(), 1);
        WriteText(mDir / "machine.txt", "");
        win32::RegistryStoreReopen();
        // The program's start: the module takes the repository and its services.
        static bool started = (InitModule(GCOMInit()), true);
        (void)started;
        Start();
        for (ZEVEventType id : kAppEvents)
            ZEVR_SubscribeEvent(nullptr, id, &mApp, false);
        mManager = std::make_unique<CBackupManager>();
    }
    void TearDown() override
    {
        ZEVR_WaitForBackupIdle();
        mManager.reset();
        for (ZEVEventType id : kAppEvents)
            ZEVR_UnsubscribeEvent(nullptr, id, &mApp, false);
        BackupFixture::TearDown();
        win32::RegistryStoreReopen();
    }

    std::vector<uint8_t> Value(const char16_t* name)
    {
        AUTOGCOM<IREGISTRY> registry;
        std::vector<uint8_t> bytes(8192);
        DWORD size = DWORD(bytes.size());
        if (!registry->GetBinary(kDeviceKey, name, bytes.data(), &size))
            return {};
        bytes.resize(size);
        return bytes;
    }

    void Idle()
    {
        ZEVR_WaitForBackupIdle();
        ZEVR_WaitForBackendIdle();
        ZEVR_WaitForBackupIdle();
    }

    APP_RECORDER mApp;
    std::unique_ptr<CBackupManager> mManager;
};

int32_t StateOf(const std::vector<uint8_t>& bytes)
{
    int32_t state = -1;
    if (bytes.size() == BACKUP_RECORD::CURRENT_SIZE)
        std::memcpy(&state, bytes.data() + 1576, 4);
    return state;
}

} // namespace

TEST_F(BackupManagerTest, ABackupEndsInACompleteRecordAndNamesAreUnique)
{
    mManager->CreateBackup();
    EXPECT_TRUE(mManager->HasNoBackups());
    ASSERT_TRUE(mManager->StartBackup(u"Trip"));
    EXPECT_EQ(mApp.Count(ZEV_EVENT_BACKUP_STARTED), 1);
    Idle();
    EXPECT_FALSE(mManager->IsBackupRunning());
    BACKUP_RECORD_PTR record = mManager->FindBackup(u"trip");
    ASSERT_TRUE(record);
    EXPECT_EQ(mApp.Last(ZEV_EVENT_BACKUP_FINISHED), reinterpret_cast<intptr_t>(record.get()));
    EXPECT_GT(mApp.Count(ZEV_EVENT_BACKUP_PROGRESS), 0);
    EXPECT_GT(mManager->GetProgressTotal(), 0);
    std::vector<uint8_t> bytes = Value(u"Trip");
    ASSERT_EQ(bytes.size(), 1596u);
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
    struct CASE
    {
        const char* what;
        std::function<void()> end; // run from the first progress event
        int errorInfo, failed, connectionLost;
    };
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
        std::u16string name = u"b" + std::u16string(1, char16_t(u'0' + n++));
        bool ended = false;
        mApp.Clear();
        mApp.SetHook(
            [&](ZEVEventType id)
            {
                if (id == ZEV_EVENT_BACKUP_PROGRESS && !ended)
                {
                    ended = true;
                    c.end();
                }
            });
        ASSERT_TRUE(mManager->StartBackup(name)) << c.what;
        Idle();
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
    WriteText(DeviceDir() / "maps/a1.map", "changed");
    mApp.Clear();
    mManager->StartRestore(u"before");
    EXPECT_TRUE(mManager->IsRestoreRunning());
    EXPECT_EQ(mApp.Count(ZEV_EVENT_RESTORE_STARTED), 1);
    Idle();
    BACKUP_RECORD_PTR record = mManager->FindBackup(u"before");
    EXPECT_EQ(mApp.Last(ZEV_EVENT_RESTORE_FINISHED), reinterpret_cast<intptr_t>(record.get()));
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_DEVICE_DISCONNECTED), 1) << "reconnected";
    EXPECT_EQ(mApp.Count(ZEV_EVENT_RESTORE_CONNECTION_LOST), 0);
    EXPECT_FALSE(mManager->IsReconnectingDevice()) << "cleared by the connect";
    EXPECT_NE(ReadText(DeviceDir() / "maps/a1.map"), "changed");
    EXPECT_TRUE(mManager->FindBackup(u"before")) << "a restore keeps its backup";

    // A backup whose data lost their manifest is refused at once and ends the restore.
    fs::path folder = BackupDir() / "DEV-1";
    for (const auto& entry : fs::directory_iterator(folder))
        fs::rename(entry.path() / "backup.manifest", entry.path() / "manifest.away");
    mApp.Clear();
    mManager->StartRestore(u"before");
    EXPECT_FALSE(mManager->IsRestoreRunning());
    EXPECT_EQ(mApp.Count(ZEV_EVENT_RESTORE_STARTED), 0);
    EXPECT_EQ(mApp.Count(ZEV_EVENT_RESTORE_FAILED), 1);
    EXPECT_EQ(mApp.Last(ZEV_EVENT_RESTORE_FINISHED), 0);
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
    struct CASE
    {
        const char16_t* name;
        fs::path folder;
        int32_t state;
        bool deleted;
    };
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
        fs::path real = c.folder.lexically_normal();
        WriteText(real / "drive0/keep.txt", "data");
        std::string text = c.folder.string();
        ASSERT_TRUE(WriteRecord(u"DEV-1", BACKUP_RECORD(c.name, std::u16string(text.begin(), text.end()),
                                                        time, u"DEV-1", c.state)));
    }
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
    ASSERT_EQ(current.size(), 1596u);

    // The legacy layout of the same record: the current one without its header.
    std::vector<uint8_t> legacy(current.begin() + 16, current.end());
    ASSERT_EQ(legacy.size(), 1580u);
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
            BACKUP_RECORD expected;
            expected.Parse(c.bytes.data(), BACKUP_RECORD::LEGACY_SIZE);
            EXPECT_EQ(read.Bytes(), expected.Bytes()) << c.what;
        }
    }

    // Texts are cut to 259 characters and always end inside their field.
    BACKUP_RECORD longName(std::u16string(400, u'x'), u"", time, u"", 0);
    EXPECT_EQ(longName.Name().size(), 259u);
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
    for (const char16_t* value : {u"moved", u"copied", u"outside"})
        ASSERT_TRUE(registry->SetBinary(source, value, bytes.data(), DWORD(bytes.size())));
    ASSERT_TRUE(registry->SetBinary(u"Software\\Elsewhere", u"outside", bytes.data(), DWORD(bytes.size())));
    struct CASE
    {
        const char16_t* name;
        const char16_t* text;
        bool imported;
        bool sourceStays;
    };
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
        std::u16string target = std::u16string(c.text).substr(std::u16string(c.text).rfind(u' ') + 1);
        char16_t text[100] = {};
        EXPECT_EQ(registry->GetString(kDeviceKey, c.name, text, 100), !c.imported)
            << "an import value goes once done";
        if (!c.imported)
            continue;
        BACKUP_RECORD read;
        ASSERT_TRUE(ReadRecord(u"DEV-1", target, read));
        EXPECT_EQ(read.Folder(), CurrentBackupDir() + u"/DEV-1/77")
            << "moved under the current backup folder";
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

// Whether the child has finished a backup: its manifest is written last.
static bool HasCompleteBackup(const fs::path& device)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(device, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() == "backup.manifest")
            return true;
    return false;
}

// A backup killed at any point is never listed as complete, and the next start
// deletes its partial data with its record.
TEST_F(BackupManagerTest, AKilledBackupIsNeverListedAndIsCleanedUp)
{
    fs::remove_all(DeviceDir() / "maps");
    MakeDevice(DeviceDir(), 60);
    ZEVR_RescanDevices();
    std::map<std::string, std::string> device = Tree(DeviceDir());
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=BackupManagerTest.ChildBacksUpUntilKilled";
    std::vector<std::string> envs = {"QUORVEX_BACKUP_CHILD_DIR=" + mDir.string()};
    for (char** e = environ; *e != nullptr; ++e)
        envs.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {self.data(), filter.data(), nullptr};
    size_t seen = 0;
    for (int round = 0; round < 3; ++round)
    {
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        std::mt19937 random(std::random_device{}() + unsigned(round));
        // A slow machine may need seconds to start the child: the first round waits for
        // one complete backup, so there is always one that must survive the kills.
        for (int waited = 0; round == 0 && waited < 60000 && !HasCompleteBackup(BackupDir() / "DEV-1");
             waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 500));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        win32::RegistryStoreReopen();

        // The next start.
        mManager = std::make_unique<CBackupManager>();
        mManager->CreateBackup();
        Idle();
        std::vector<BACKUP_RECORD_PTR> backups;
        mManager->GetBackups(backups);
        std::set<std::string> listed;
        seen += backups.size();
        for (const BACKUP_RECORD_PTR& record : backups)
        {
            std::u16string text = record->Folder();
            fs::path folder(std::string(text.begin(), text.end()));
            EXPECT_TRUE(fs::exists(folder / "backup.manifest")) << folder;
            EXPECT_EQ(Tree(folder / "drive0"), device) << folder;
            listed.insert(folder.filename().string());
        }
        for (const auto& entry : fs::directory_iterator(BackupDir() / "DEV-1"))
            EXPECT_TRUE(listed.count(entry.path().filename().string())) << "left over: " << entry.path();
        AUTOGCOM<IREGISTRY> registry;
        LISTOF<WSTRING*> values;
        registry->EnumValues(kDeviceKey, values);
        for (int i = 0; i < values.GetCount(); ++i)
            EXPECT_NE(StateOf(Value(values[i]->c_str())), 0) << "no incomplete record stays";
    }
    EXPECT_GT(seen, 0u) << "the child made backups";
}
