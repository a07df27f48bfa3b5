// The backup wizard's controller on a scripted backup side: the default name,
// OK and Cancel in each state with and without the stay-open flag, progress
// texts, the end states, and refusals that must never read as success.
#include <gtest/gtest.h>

#include "backup_test_port.h"
#include "event_script.h"
#include "pages/backup/backup_wizard_control.h"
#include "recording_view.h"

namespace
{

// Logical item i is dialog item 1000 + i in the recording view.
constexpr int kOk = 1000, kCancel = 1001, kName = 1003;

// Each test drives a real popup over a recording view: Open creates it, OnCommand and scripted
// events push it through its states, and the checks read the view's calls back as text lines. Port
// answers have to be set before the step that asks for them.
class BackupWizardTest : public ::testing::Test
{
protected:
    void Open(bool stayOpen, const std::u16string& name = u"Before the update")
    {
        // Assigning a new view destroys the previous one together with its popup, so Open can be
        // called once per round of a loop.
        mView = std::make_unique<RECORDING_VIEW>();
        mPopup = new PopupBackupNameControl(mView.get(), stayOpen, &mPort);
        // The order matters for the item numbers: the ids are registered before OnViewCreated,
        // which already writes to items.
        mPopup->RegisterItemIDs();
        mPopup->OnViewCreated();
        // This scripts what the name field returns when OK reads it, so the tests see the given
        // name instead of the default one.
        mView->Result("GetItemText").text = name;
        // The calls made while opening are dropped, so later checks that count calls see just what
        // the test itself caused.
        mView->ClearCalls();
    }
    bool Has(const std::string& line) const
    {
        const auto& calls = mView->Calls();
        // The complete line is compared, arguments and quotes included.
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }
    std::vector<std::string> Ends() const { return mView->CallsOf("EndView"); }

    // Declared before mView, so it is destroyed after the view and the popup, which keeps a
    // pointer to it.
    TEST_BACKUP_PORT mPort;
    std::unique_ptr<RECORDING_VIEW> mView; // owns the popup
    PopupBackupNameControl* mPopup = nullptr;
};

} // namespace

// Blanks and colons become underscores and dots disappear, while commas and accented letters stay:
// "27.12.2026 13:05:09" turns into "27122026_13_05_09".
TEST(BackupWizardName, DefaultNameHasNoBlankDotOrColon)
{
    struct CASE
    {
        const char16_t* local;
        const char16_t* name;
    };
    const CASE cases[] = {
        {u"Sunday, 27. December 2026 00:30", u"Sunday,_27_December_2026_00_30"},
        {u"27.12.2026 13:05:09", u"27122026_13_05_09"},
        {u"dimanche 27 d\u00E9cembre 2026 00:30", u"dimanche_27_d\u00E9cembre_2026_00_30"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(PopupBackupNameControl::MakeDefaultBackupName(c.local), c.name);
}

TEST_F(BackupWizardTest, OpensOnTheDefaultNameAndOkFollowsTheField)
{
    // The popup is built by hand because Open would clear the very calls this test looks for.
    mView = std::make_unique<RECORDING_VIEW>();
    mPopup = new PopupBackupNameControl(mView.get(), true, &mPort);
    mPopup->RegisterItemIDs();
    mPopup->OnViewCreated();
    EXPECT_TRUE(Has("SetItemText(1003, \"Sunday,_27_December_2026_00_30\")"));
    EXPECT_TRUE(Has("SetItemText(1007, \"Backup destination: /backups\")"));
    EXPECT_TRUE(Has("HideProgress(1004)"));
    mView->ClearCalls();
    // An empty field disables OK and a single character enables it again. The vector below also
    // fixes the order of the two calls.
    mPopup->OnEditChanged(kName, u"");
    mPopup->OnEditChanged(kName, u"x");
    EXPECT_EQ(mView->CallsOf("EnableItem"),
              (std::vector<std::string>{"EnableItem(1000, false)", "EnableItem(1000, true)"}));
}

TEST_F(BackupWizardTest, WithoutStayOpenOkStartsAndClosesWithOne)
{
    Open(false);
    mPopup->OnCommand(kOk, 0);
    EXPECT_EQ(mPort.started, std::vector<std::u16string>{u"Before the update"});
    // Without the stay-open flag the view ends as soon as the start is accepted, with no wait for
    // the backup's finish.
    EXPECT_EQ(Ends(), std::vector<std::string>{"EndView(1)"});
}

TEST_F(BackupWizardTest, StayOpenRunShowsProgressAndEndsWithItsResult)
{
    Open(true);
    mPopup->OnCommand(kOk, 0);
    // With the flag set, the same OK moves the popup to its running state and leaves the view
    // open.
    EXPECT_EQ(mPopup->GetState(), PopupBackupNameControl::STATE_RUNNING);
    EXPECT_TRUE(Ends().empty());
    EXPECT_TRUE(Has("SetItemText(1002, \"Do not disconnect your device!\")"));

    // Names of 46 characters and more are cut to 42 and "..."; 45 stay whole.
    const std::u16string name45(45, u'n'), name46(46, u'm');
    // These two numbers must come back as the second and third arguments of SetProgress, after the
    // item id.
    mPort.total = 100;
    mPort.done = 40;
    for (const auto& [name, shown] :
         {std::pair{name45, name45}, std::pair{name46, std::u16string(42, u'm') + u"..."}})
    {
        // The progress event carries no name; the popup takes it from the port's current record,
        // so each round replaces that record.
        mPort.current = std::make_shared<BACKUP_RECORD>(name, u"f", SYSTEMTIME{}, u"SW1", 0);
        mView->ClearCalls();
        EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_PROGRESS).Run(*mPopup);
        EXPECT_EQ(mView->CallsOf("SetProgress"),
                  std::vector<std::string>{"SetProgress(1004, 100, 40, 0, " +
                                           RecordText(u"Backup in progress: " + shown) + ", 0, 0)"});
    }

    // The finish event passes this record's address as an integer, so the object has to live until
    // Run returns.
    BACKUP_RECORD done(u"Before the update", u"f", SYSTEMTIME{}, u"SW1", 1);
    mView->ClearCalls();
    EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_FINISHED, intptr_t(&done)).Run(*mPopup);
    EXPECT_TRUE(Has("SetItemText(1005, \"Device backup finished successfully.\")"));
    // Cancel is disabled once the backup is done, so OK then closes the view with 1.
    EXPECT_TRUE(Has("EnableItem(1001, false)"));
    mPopup->OnCommand(kOk, 0);
    EXPECT_EQ(Ends(), std::vector<std::string>{"EndView(1)"});
}

TEST_F(BackupWizardTest, AFailedRunShowsTheErrorAndEndsWithZero)
{
    Open(true);
    mPopup->OnCommand(kOk, 0);
    mPort.calls.clear();
    EVENT_SCRIPT script;
    // The failure is followed by a finish without a record, the order that could wrongly turn an
    // error into a success. The script is a named object because Keep is called on the same script
    // that Add fills.
    script.Add(ZEV_EVENT_BACKUP_FAILED, script.Keep(ZEVSTATUS(ZEVSTATUS_SYSTEM_ERROR)))
        .Add(ZEV_EVENT_BACKUP_FINISHED, 0);
    script.Run(*mPopup);
    // The failure makes the popup stop the backup exactly once, and the finish that follows adds
    // no further call.
    EXPECT_EQ(mPort.calls, std::vector<std::string>{"stop"});
    EXPECT_TRUE(Has("SetItemText(1005, \"Backup / Restore error\")"));
    EXPECT_TRUE(Has("SetItemText(1006, \"the device stopped answering\")"));
    EXPECT_FALSE(Has("SetItemText(1005, \"Device backup finished successfully.\")"));
    mPopup->OnCommand(kOk, 0);
    // The OK button that closes a successful run with 1 gives 0 here, so the caller can tell the
    // two apart.
    EXPECT_EQ(Ends(), std::vector<std::string>{"EndView(0)"});
}

TEST_F(BackupWizardTest, CancelStopsOnlyARunningBackup)
{
    for (bool running : {false, true})
    {
        SCOPED_TRACE(running);
        // The port lives through both rounds, so its log is emptied before the next popup is
        // opened.
        mPort.calls.clear();
        Open(true);
        // In the second round OK starts the backup first, so Cancel finds it running and must call
        // stop. In the first round the popup is still on the name and the log has to stay empty.
        if (running)
            mPopup->OnCommand(kOk, 0);
        mPopup->OnCommand(kCancel, 0);
        EXPECT_EQ(mPort.calls, running ? std::vector<std::string>{"stop"} : std::vector<std::string>{});
        EXPECT_EQ(Ends(), std::vector<std::string>{"EndView(0)"});
    }
}

// A refusal must leave the popup on the name with one prompt, whether or not it would have stayed
// open after a successful start.
TEST_F(BackupWizardTest, ARefusedStartStaysOnTheNameWithTheReason)
{
    struct CASE
    {
        bool stayOpen;
        bool nameInUse;
        bool busy;
        const char* prompt;
    };
    const CASE cases[] = {
        {true, true, false, "A backup with this name already exists. Please enter another name."},
        {false, true, false, "A backup with this name already exists. Please enter another name."},
        {true, false, true, "Making backup is in progress."},
        {false, false, false, "The backup could not be started."},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.prompt);
        // Records from the round before are removed, so the name is taken only where the case asks
        // for it.
        mPort.records.clear();
        if (c.nameInUse)
            mPort.Add(u"Before the update", 1);
        mPort.backupRunning = c.busy;
        // The port would refuse in every round. In the first three cases the more specific reason
        // must still be shown instead of the general "could not be started".
        mPort.startAnswer = false;
        Open(c.stayOpen);
        mPopup->OnCommand(kOk, 0);
        // The manager's finish without a record that follows a refused name changes nothing.
        EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_FINISHED, 0).Run(*mPopup);
        EXPECT_EQ(mPopup->GetState(), PopupBackupNameControl::STATE_NAME);
        EXPECT_TRUE(Ends().empty());
        const auto prompts = mView->CallsOf("SetItemText");
        // Exactly one text may be written, which also proves that the finish event added none. The
        // check is an ASSERT because the next line indexes the result.
        ASSERT_EQ(prompts.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and the prompt may go on after the expected sentence.
        EXPECT_EQ(prompts[0].rfind("SetItemText(1002, \"" + std::string(c.prompt), 0), 0u) << prompts[0];
        EXPECT_FALSE(Has("SetItemText(1005, \"Device backup finished successfully.\")"));
    }
}
