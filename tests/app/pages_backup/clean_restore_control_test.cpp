// The clean restore's controller on a scripted machine: the drive rows, the
// states from the introduction to the result, a failure and its retry with
// the device connector given back, and a refused start that would otherwise
// leave the popup without a way out.
#include <gtest/gtest.h>

#include "backup_test_port.h"
#include "event_script.h"
#include "pages/backup/clean_restore_control.h"
#include "recording_view.h"

namespace
{

// Drives, sizes and the restore's answer are fixed by the test, and calls are counted or logged
// without touching a disk. Nothing runs in the background: a test calls the popup's
// OnRestoreProgress and OnRestoreDone itself to move a restore forward.
class TEST_MACHINE final : public CLEAN_RESTORE_PORT
{
public:
    std::vector<CLEAN_RESTORE_DRIVE> ListRemovableDrives() override { return drives; }
    std::vector<std::u16string> ListEntries(const std::u16string& folder) override
    {
        // Just the last folder asked for is kept.
        listed = folder;
        return {u"maps"};
    }
    // The size is 300 MB in bytes for any folder, and the drive prompt is expected to show it as
    // "300 MB".
    int64_t GetDirectorySize(const std::u16string&) override { return 300 * 1048576LL; }
    void SuspendConnector() override { ++suspended; }
    void ResumeConnector() override { ++resumed; }
    bool RestoreDevice(const std::u16string&, int32_t, const std::u16string& root) override
    {
        // The target is logged even when the start is refused, so the size of restores is the
        // number of attempts.
        restores.push_back(root);
        return restoreAnswer;
    }
    void FireEvent(uint32_t id, intptr_t) override { fired.push_back(id); }
    // Both callbacks are dropped and the call is merely counted, which is why no progress arrives
    // by itself.
    void Watch(std::function<void(int64_t, int64_t)>, std::function<void()>) override { ++watches; }
    void Unwatch() override { ++unwatches; }

    // The first drive has 2048 MB in total and 1024 MB free. The second reports -1 for both, which
    // the rows must show as "Unknown".
    std::vector<CLEAN_RESTORE_DRIVE> drives = {{u"/media/card", 2048 * 1048576LL, 1024 * 1048576LL},
                                               {u"/media/stick", -1, -1}};
    bool restoreAnswer = true;
    int suspended = 0, resumed = 0, watches = 0, unwatches = 0;
    std::u16string listed;
    std::vector<std::u16string> restores;
    std::vector<uint32_t> fired;
};

// Logical item i is dialog item 1000 + i in the recording view.
constexpr int kOk = 1000, kCancel = 1001;

// Keeps the drive rows the controller hands over.
class DRIVE_VIEW final : public RECORDING_VIEW
{
public:
    void AddListItem(int listId, const void* row) override
    {
        // The base class is called as well, so the call still appears in the recorded lines.
        RECORDING_VIEW::AddListItem(listId, row);
        // The row arrives as an untyped pointer and is copied here, so tests can read it after the
        // call has returned. The cast relies on the controller passing this exact row type.
        rows.push_back(*static_cast<const CLEAN_RESTORE_DRIVE_ROW*>(row));
    }
    std::vector<CLEAN_RESTORE_DRIVE_ROW> rows;
};

class CleanRestoreTest : public ::testing::Test
{
protected:
    void Open(int32_t version = 2)
    {
        mView = std::make_unique<DRIVE_VIEW>();
        mPopup = new CleanRestoreControl(mView.get(), &mTexts, &mMachine);
        auto record = std::make_shared<BACKUP_RECORD>(u"b", u"/backups/SW1/42", SYSTEMTIME{}, u"SW1", 1);
        record->version = version;
        // The record is handed over before the view is created, because the title and the listed
        // folder come from it.
        mPopup->SetBackupData(record);
        mPopup->RegisterItemIDs();
        mPopup->OnViewCreated();
        // The recording view has no real list, so its answer that a row is selected is scripted
        // here.
        mView->Result("HasListSelection").number = 1;
    }
    void ChooseAndStart()
    {
        // The first OK leaves the introduction, the selection picks the first drive, and the
        // second OK starts the restore. Open must have run before, as the drive rows are filled
        // there.
        mPopup->OnCommand(kOk, 0); // to the drive choice
        mPopup->OnListSelChanged(1010, mView->rows[0].itemData);
        mPopup->OnCommand(kOk, 0); // start
    }
    bool Has(const std::string& line) const
    {
        const auto& calls = mView->Calls();
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }

    TEST_BACKUP_PORT mTexts;
    // Like mTexts, this is declared before mView and so outlives the popup, which calls
    // ResumeConnector when it is destroyed during a restore.
    TEST_MACHINE mMachine;
    std::unique_ptr<DRIVE_VIEW> mView; // owns the popup
    CleanRestoreControl* mPopup = nullptr;
};

} // namespace

// The title named nothing: "Restoring backup for " with an empty placeholder.
TEST_F(CleanRestoreTest, TheTitleNamesTheBackupsDeviceOrEndsWithoutIt)
{
    struct CASE
    {
        const char16_t* name;
        const char16_t* swid;
        const char* title;
    };
    mTexts.resources[CleanRestoreControl::IDS_RESTORING_FOR] = u"Restoring backup for %s";
    // The three cases walk down the fallbacks: SW1 has a device name, SW2 has none and the
    // backup's own name is used, and with neither the title drops its "for" along with the
    // placeholder.
    for (const CASE& c : {CASE{u"b", u"SW1", "Restoring backup for Car unit"},
                          CASE{u"Before the trip", u"SW2", "Restoring backup for Before the trip"},
                          CASE{u"", u"SW2", "Restoring backup"}})
    {
        SCOPED_TRACE(c.title);
        mView = std::make_unique<DRIVE_VIEW>();
        mPopup = new CleanRestoreControl(mView.get(), &mTexts, &mMachine);
        mPopup->SetBackupData(
            std::make_shared<BACKUP_RECORD>(c.name, u"/backups/x/1", SYSTEMTIME{}, c.swid, 1));
        mPopup->RegisterItemIDs();
        mPopup->OnViewCreated();
        EXPECT_EQ(mView->CallsOf("SetTitleText"),
                  std::vector<std::string>{"SetTitleText(\"" + std::string(c.title) + "\")"});
    }
}

TEST_F(CleanRestoreTest, DrivesAreListedWithTheirSizesOrUnknown)
{
    Open();
    ASSERT_EQ(mView->rows.size(), 2u);
    EXPECT_EQ(mView->rows[0].total, u"2048 MB");
    EXPECT_EQ(mView->rows[0].free, u"1024 MB");
    EXPECT_EQ(mView->rows[1].total, u"Unknown");
    EXPECT_EQ(mView->rows[1].free, u"Unknown");
    // A current backup's entries are listed from its data folder.
    EXPECT_EQ(mMachine.listed, u"/backups/SW1/42/drive0");
    // The rows are already filled while the popup still shows its introduction.
    EXPECT_EQ(mPopup->GetState(), CleanRestoreControl::STATE_INTRO);
}

TEST_F(CleanRestoreTest, ARestoreRunsToTheResultAndGivesTheConnectorBack)
{
    Open();
    mPopup->OnCommand(kOk, 0);
    EXPECT_EQ(mPopup->GetState(), CleanRestoreControl::STATE_CHOOSE);
    EXPECT_TRUE(
        Has("SetItemText(1003, \"Please select a drive\\u000Awhere you want to restore\\u000Ayour Car unit's "
            "data (300 MB).\")"));
    mPopup->OnListSelChanged(1010, mView->rows[0].itemData);
    mPopup->OnCommand(kOk, 0);
    EXPECT_EQ(mMachine.restores, std::vector<std::u16string>{u"/media/card"});
    EXPECT_EQ(mMachine.suspended, 1);
    EXPECT_EQ(mMachine.fired, std::vector<uint32_t>{ZEV_EVENT_RESTORE_STARTED});
    EXPECT_EQ(mPopup->GetState(), CleanRestoreControl::STATE_RESTORING);

    mView->ClearCalls();
    mPopup->OnRestoreProgress(0, 0);     // no total: nothing
    mPopup->OnRestoreProgress(100, 100); // done: nothing
    // Of the three reports this is the one that may reach the view: 40 of 100. The single expected
    // entry proves the two above were ignored.
    mPopup->OnRestoreProgress(100, 40);
    EXPECT_EQ(mView->CallsOf("SetProgress"),
              std::vector<std::string>{"SetProgress(1007, 100, 40, 0, null, 0, 0)"});

    // The test plays the part of the completion callback, which the machine discarded in Watch.
    mPopup->OnRestoreDone();
    EXPECT_EQ(mPopup->GetState(), CleanRestoreControl::STATE_DONE);
    // The connector is given back when the restore completes, before the user closes the popup.
    EXPECT_EQ(mMachine.resumed, 1);
    EXPECT_EQ(mMachine.fired.back(), uint32_t(ZEV_EVENT_RESTORE_FINISHED));
    mPopup->OnCommand(kOk, 0);
    EXPECT_EQ(mView->CallsOf("EndView"), std::vector<std::string>{"EndView(1)"});
}

TEST_F(CleanRestoreTest, AFailureGivesTheConnectorBackAndRetryStartsAgain)
{
    // Both ways into the failed state are covered: an error message during a running restore, and
    // a start the machine refuses at once.
    for (bool refusedStart : {false, true})
    {
        SCOPED_TRACE(refusedStart);
        Open(); // the first round's popup goes, giving its running restore back
        // The counters are reset after Open, not before, since in the second round Open destroys a
        // popup whose restore is still running, and that adds to resumed.
        mMachine.resumed = mMachine.suspended = 0;
        mMachine.restores.clear();
        mMachine.restoreAnswer = !refusedStart;
        mView->Result("GetProgressText").text = u"the card is write-protected";
        ChooseAndStart();
        if (!refusedStart)
        {
            EVENT_SCRIPT script;
            script.Add(ZEV_EVENT_COPY_MESSAGE, script.Keep(WSTRING(u"the card is write-protected")));
            script.Run(*mPopup);
        }
        EXPECT_EQ(mPopup->GetState(), CleanRestoreControl::STATE_FAILED);
        // The connector is back as soon as the failure shows, without waiting for Retry or Cancel.
        EXPECT_EQ(mMachine.resumed, 1);
        EXPECT_FALSE(mPopup->IsRestoring());
        EXPECT_TRUE(Has("SetItemText(1000, \"Retry\")"));
        EXPECT_TRUE(Has("EnableItem(1000, true)"));

        // Retry goes back to the choice and can start again without tripping over the old target.
        mPopup->OnCommand(kOk, 0);
        EXPECT_EQ(mPopup->GetState(), CleanRestoreControl::STATE_CHOOSE);
        mMachine.restoreAnswer = true;
        // No drive is chosen anew, so the second start has to work with the earlier selection.
        mPopup->OnCommand(kOk, 0);
        // The failed attempt and the retry make two, in the refused case as well, because the
        // machine logs refused starts.
        EXPECT_EQ(mMachine.restores.size(), 2u);
        EXPECT_EQ(mPopup->GetState(), CleanRestoreControl::STATE_RESTORING);
    }
}

TEST_F(CleanRestoreTest, ClosingDuringARestoreGivesTheConnectorBack)
{
    Open();
    ChooseAndStart();
    // OK pressed during the restore must not close the view: the check below finds Cancel's
    // EndView(0) as the only end.
    mPopup->OnCommand(kOk, 0); // state 3
    mPopup->OnCommand(kCancel, 0);
    EXPECT_EQ(mView->CallsOf("EndView"), std::vector<std::string>{"EndView(0)"});
    EXPECT_EQ(mMachine.resumed, 1);
    // Destroying the popup after Cancel must not resume the connector a second time.
    mView.reset();
    EXPECT_EQ(mMachine.resumed, 1); // once only
    EXPECT_EQ(mMachine.unwatches, 1);
}
