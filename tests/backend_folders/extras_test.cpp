/*
 * Tests contact downloads, the refusal of linked device folders, the download cache and the
 * tracklog sync against a back end that keeps its data in a temporary folder. SetUp plants vCard
 * files and tells the back end which folder holds them. Folders() fetches the folder list and
 * ZEVR_DownloadContacts takes an index into it, so the tests that download fetch the list first.
 * Results arrive by two routes: a COMPLETION_RECORDER that the test waits on, and an event log
 * that is read afterwards.
 */
#include <atomic>
#include <thread>

#include "backend/zevr_extras.h"
#include "backend/zevr_import.h"
#include "folders_fixture.h"

namespace
{

std::string Card(const std::string& name)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nEND:VCARD\r\n";
}

// Keeps the contacts events: the progress counts and the failure codes.
class CONTACTS_LOG final : public ZEV_EVENT_FUNCTOR
{
public:
    // The back end is given the address of this object, so the destructor has to drop both
    // subscriptions with the same arguments before the object goes away.
    CONTACTS_LOG()
    {
        ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_CONTACTS_SYNC_DONE, this, false);
        ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_CONTACTS_SYNC_FAILED, this, false);
    }
    ~CONTACTS_LOG() override
    {
        ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_CONTACTS_SYNC_DONE, this, false);
        ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_CONTACTS_SYNC_FAILED, this, false);
    }
    // For a failure, first is the code itself. For the other event it is the address of a record,
    // whose counts are read during the call so that no pointer is kept.
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (id == ZEV_EVENT_CONTACTS_SYNC_FAILED)
            failures.push_back(uint32_t(first));
        else
        {
            const auto* data = reinterpret_cast<const CONTACTS_RESULT_DATA*>(first);
            progress.emplace_back(ContactsProgressDone(*data), ContactsProgressTotal(*data));
        }
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

    std::mutex mLock;
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    std::vector<uint32_t> failures;
};

class Extras : public FoldersFixture
{
protected:
    void SetUp() override
    {
        FoldersFixture::SetUp();
        ZEVR_SetContactsFolder(U16((Dir() / "contacts").string()));
        // A card directly in the chosen folder gives the list entry "Contacts"; a subfolder is
        // listed by its own name, and one without card files is left out.
        WriteText(Dir() / "contacts/me.vcf", Card("Me"));
        // The line between the cards belongs to neither of them and must not reach the device.
        WriteText(Dir() / "contacts/Work/a.vcf", Card("Ann") + "stray line\n" + Card("Bob"));
        // The upper-case ending must count as a card file too.
        WriteText(Dir() / "contacts/Work/b.VCF", Card("Cy"));
        WriteText(Dir() / "contacts/Empty/readme.txt", "no cards here");
    }
    void TearDown() override
    {
        ZEVR_CancelDownloadContacts();
        ZEVR_SetContactsFolder(u"");
        FoldersFixture::TearDown();
    }

    // The back end fills the vector by address and hands that address back as the completion's
    // first value, so the list is complete only after Wait().
    std::vector<std::u16string> Folders()
    {
        std::vector<std::u16string> folders;
        COMPLETION_RECORDER done;
        EXPECT_TRUE(ZEVR_GetOutlookFolders(&folders, &done).Succeeded());
        EXPECT_TRUE(done.Wait());
        EXPECT_EQ(done.Firsts().at(0), reinterpret_cast<intptr_t>(&folders));
        return folders;
    }
};

TEST_F(Extras, ContactsOfTheChosenFolderReplaceThoseOnTheDevice)
{
    ConnectDevice();
    WriteText(DeviceDir() / "contacts/contacts.vcf", Card("Old"));
    EXPECT_EQ(Folders(), (std::vector<std::u16string>{u"Contacts", u"Work"}));
    // Declared before the lock below, which is therefore released before this log unsubscribes and
    // its mutex is destroyed.
    CONTACTS_LOG events;
    COMPLETION_RECORDER done;
    // Index 1 is "Work" in the list above, so the card in me.vcf stays out of the result.
    ASSERT_TRUE(ZEVR_DownloadContacts(1, &done).Succeeded());
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(done.Statuses()[0].code, ZEVSTATUS_SYSTEM_INFO.code);
    EXPECT_EQ(ReadText(DeviceDir() / "contacts/contacts.vcf"), Card("Ann") + Card("Bob") + Card("Cy"));
    std::lock_guard<std::mutex> hold(events.mLock);
    EXPECT_TRUE(events.failures.empty());
    ASSERT_FALSE(events.progress.empty());
    // a.vcf gives two cards and b.VCF one, hence 3 of 3.
    EXPECT_EQ(events.progress.back(), (std::pair<uint64_t, uint64_t>{3, 3}));
}

// A device folder that is a link to a folder elsewhere gets nothing from the
// import or the contacts, and the failure says why.
TEST_F(Extras, DeviceWritersRefuseAFolderThatIsALink)
{
    ConnectDevice();
    Folders();
    WriteText(Dir() / "src/pois.kml", "poi");
    struct CASE
    {
        const char* linked; // the device folder made a link
        std::function<void(COMPLETION_RECORDER&)> write;
    };
    const std::vector<CASE> cases = {
        {"userdata",
         [&](COMPLETION_RECORDER& done)
         {
             // The import gets the address of this local list, so the lambda waits for the import
             // to end before the list goes out of scope.
             const std::list<std::u16string> files = {U16((Dir() / "src/pois.kml").string())};
             ZEVR_ImportFile(nullptr, &files, &done, nullptr);
             ZEVR_WaitForImport();
         }},
        {"contacts", [](COMPLETION_RECORDER& done) { ZEVR_DownloadContacts(0, &done); }},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.linked);
        const fs::path outside = Dir() / (std::string("outside-") + c.linked);
        fs::create_directories(outside);
        // A link cannot be created over an existing entry, so whatever stands at that path goes
        // first.
        fs::remove_all(DeviceDir() / c.linked);
        fs::create_directory_symlink(outside, DeviceDir() / c.linked);
        COMPLETION_RECORDER done;
        c.write(done);
        ASSERT_TRUE(done.Wait());
        const ZEVSTATUS status = done.Statuses().at(0);
        EXPECT_TRUE(status.Failed());
        const std::u16string message(status.message.c_str());
        EXPECT_NE(message.find(u"is a link"), std::u16string::npos) << std::string(message.begin(), message.end());
        EXPECT_TRUE(fs::is_empty(outside));
    }
}

TEST_F(Extras, ContactsFailuresComeAsAnEventBeforeTheCompletion)
{
    struct CASE
    {
        bool device;
        unsigned index;
        uint32_t code;
    } cases[] = {
        {false, 0, ZEVSTATUS_DEVICE_ENOT_CONNECTED.code}, // no device
        {true, 7, ZEVSTATUS_SYSTEM_EMISUSAGE.code},       // no folder of that index
    };
    // The case without a device has to run first, because ConnectDevice() is not undone between
    // passes.
    for (const CASE& c : cases)
    {
        if (c.device)
            ConnectDevice();
        Folders();
        CONTACTS_LOG events;
        COMPLETION_RECORDER done;
        ZEVR_DownloadContacts(c.index, &done);
        ASSERT_TRUE(done.Wait());
        EXPECT_EQ(done.Statuses()[0].code, c.code);
        std::lock_guard<std::mutex> hold(events.mLock);
        // Wait() returns on the completion, so finding the code here shows that the event came
        // earlier.
        EXPECT_EQ(events.failures, std::vector<uint32_t>{c.code});
    }
    EXPECT_FALSE(fs::exists(DeviceDir() / "contacts"));
    EXPECT_TRUE(ZEVR_CancelDownloadContacts().Succeeded()); // harmless when idle
}

TEST_F(Extras, CacheClearAndBusyQueriesFollowTheRunningOperations)
{
    IPackageStateManager* manager = nullptr;
    ZEVR_GetAbstractionLayer(manager);
    ASSERT_NE(manager, nullptr);
    const fs::path cache = fs::path(Working()) / "downloads";
    WriteText(cache / "map/1/map.bin.filepart", "partial");
    WriteText(cache / "voice/2/voice.bin", "done");
    EXPECT_FALSE(manager->IsOperationInProgress());

    // While a folder move runs the cache stays and the manager says it is busy.
    std::atomic<bool> busy{false}, refused{false};
    // The flags are joined with ||, so one hit at some stage is enough and later queries are
    // skipped. They are atomic because the hook may run on another thread than the test.
    ZEVR_SetFolderMoveHook(
        [&](const char*)
        {
            busy = busy || manager->IsOperationInProgress();
            refused = refused || manager->ClearDownloadCache().Failed();
        });
    COMPLETION_RECORDER moved;
    const std::u16string target = U16((Dir() / "moved").string());
    ASSERT_TRUE(ZEVR_MoveWorkingDirectory(target.c_str(), &moved).Succeeded());
    ASSERT_TRUE(moved.Wait());
    ZEVR_WaitForFolderMove();
    EXPECT_TRUE(busy);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(manager->IsOperationInProgress());

    // The manager must follow the move: the cache to clear is now the one in the new working
    // folder.
    const fs::path movedCache = Dir() / "moved/quorvex/workingdir/downloads";
    ASSERT_TRUE(fs::exists(movedCache / "voice/2/voice.bin"));
    EXPECT_TRUE(manager->ClearDownloadCache().Succeeded());
    EXPECT_TRUE(fs::exists(movedCache));
    EXPECT_TRUE(fs::is_empty(movedCache));
    EXPECT_TRUE(manager->ClearDownloadCache().Succeeded()); // an empty cache clears too
}

TEST_F(Extras, TracklogSyncAlwaysEndsWithItsEvent)
{
    IPackageStateManager* manager = nullptr;
    ZEVR_GetAbstractionLayer(manager);
    for (bool device : {false, true})
    {
        if (device)
            ConnectDevice();
        EVENT_LOG events({ZEV_EVENT_900050});
        manager->SyncCatalogWithTracklog();
        // Lets the sync run to its end before its events are counted.
        ZEVR_WaitForBackendIdle();
        EXPECT_EQ(events.Of(ZEV_EVENT_900050).size(), 1u) << device;
    }
}

} // namespace
