// The system-files update page's controller on a recording view: what the
// request makes it say and offer, the start, the progress captions, the
// error and the end, and what closes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pages/install_progress/rootsw_progress_control.h"
#include "recording_view.h"

namespace
{

// Translates as "[key]" and records the rest.
class TEST_ROOTSW_PORT final : public ROOTSW_PROGRESS_PORT
{
public:
    // The brackets prove a text went through translation and show the exact key: "[Downloading:]"
    // means the colon was part of the key, "[Downloading]:" would mean it was added afterwards.
    std::u16string TranslateText(const std::u16string& key) override { return u"[" + key + u"]"; }
    std::u16string GetUpdateFinishedText() override { return u"finished"; }
    // Each call is kept, not just the last state, so a test that expects exactly {true} also fails
    // when the main window is enabled twice.
    void EnableMainWindow(bool enable) override { enables.push_back(enable); }
    void StartJob(int job) override { jobs.push_back(job); }

    std::vector<int> jobs;
    std::vector<bool> enables;
};

// Each test drives the controller by direct calls and then reads two records: the calls on the
// view, and the jobs and enables on the port. Open gives a fresh view and page but leaves the
// port's records, so a test that opens several pages clears those itself.
class RootSwProgress : public ::testing::Test
{
protected:
    // Logical item i is dialog item 1000 + i in the recording view.
    static constexpr int kOk = 1000, kCancel = 1001, kBar = 1002, kCaption = 1003, kMessage = 1004;

    // Brings a page to the state the user first sees. The request goes in before the IDs are
    // registered and the view is reported as created, because text, state and buttons are checked
    // straight after Open and depend on it. A spaceKind of 2 means there is room; 0 and 1 lead to
    // StateNoSpace.
    void Open(uint32_t mode, uint32_t cancelAllowed, uint32_t spaceKind)
    {
        // On a second Open this destroys the earlier view, and the earlier page with it, so the
        // old mPage must not be used beyond this point.
        mView = std::make_unique<RECORDING_VIEW>();
        mPage = new RootSwUpdateProgressControl(mView.get(), &mPort); // the view owns it
        ROOTSW_UPDATE_REQUEST request;
        request.mode = mode;
        request.cancelAllowed = cancelAllowed;
        request.spaceKind = spaceKind;
        request.description = WSTRING(u"New maps engine");
        mPage->SetRequest(request);
        mPage->RegisterItemIDs();
        mPage->OnViewCreated();
    }
    // Replays the recorded ShowItem calls and keeps the last one for the item: 1 for shown, 0 for
    // hidden, -1 if the page never touched it. ShowItem(1001, true) followed by ShowItem(1001,
    // false) gives 0.
    int LastShow(int item) const
    {
        int state = -1;
        for (const std::string& line : mView->CallsOf("ShowItem"))
        {
            if (line == "ShowItem(" + std::to_string(item) + ", true)")
                state = 1;
            else if (line == "ShowItem(" + std::to_string(item) + ", false)")
                state = 0;
        }
        return state;
    }
    // Matches a whole recorded line at any position, so it says that a call happened since Open,
    // not when. To place a call in time, a test checks that it is absent before the step and
    // present after it.
    bool Has(const std::string& line) const
    {
        const auto& calls = mView->Calls();
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }
    // Returns the whole last recorded SetItemText call for the message item, not the bare text, or
    // an empty string if there was none.
    std::string Message() const
    {
        std::string last;
        for (const std::string& line : mView->CallsOf("SetItemText"))
        {
            // Searching backwards from position 0 is a starts-with test. The comma ends the
            // number, so item 1004 does not also match 10040.
            if (line.rfind("SetItemText(" + std::to_string(kMessage) + ",", 0) == 0)
                last = line;
        }
        return last;
    }
    // Builds one progress report on the heap; the tests pass it straight to OnRootSwProgress and
    // do not delete it. Either text may be null, which is how the caption cases leave one out.
    static DATA_PROGRESS* Progress(const char16_t* operation, const char16_t* file, uint64_t done,
                                   uint64_t total)
    {
        auto* p = new DATA_PROGRESS();
        p->SetOperationText(operation);
        p->SetFileName(file);
        p->curr_completed = UINT64_PAIR::From(done);
        p->itemTotal = UINT64_PAIR::From(total);
        return p;
    }

    // Declared before mView so that it is destroyed after it: the page lives as long as the view
    // and holds this port's address.
    TEST_ROOTSW_PORT mPort;
    std::unique_ptr<RECORDING_VIEW> mView;
    RootSwUpdateProgressControl* mPage = nullptr;
};

// The request decides the message's last sentence, the state and Cancel.
TEST_F(RootSwProgress, TheRequestChoosesTheTextTheStateAndCancel)
{
    const std::string intro =
        "SetItemText(1004, \"[There is an important system update available for you.]\\u000A\\u000ANew maps "
        "engine\\u000A";
    struct CASE
    {
        // Cancel is expected only for mode 0 with cancelAllowed 1 and spaceKind 2; each other row
        // changes one of these values and loses the button.
        uint32_t mode, cancelAllowed, spaceKind;
        int state;
        int cancelShown;
        const char* ending;
    } cases[] = {
        {0, 1, 2, RootSwUpdateProgressControl::StateWaiting, 1,
         "[Please do not disconnect your USB stick during the update process.]"},
        {0, 0, 2, RootSwUpdateProgressControl::StateWaiting, 0,
         "[Please do not disconnect your USB stick during the update process.]"},
        {1, 1, 2, RootSwUpdateProgressControl::StateWaiting, 0,
         "[Please do not disconnect your USB stick during the update process.]"},
        {0, 1, 0, RootSwUpdateProgressControl::StateNoSpace, 0,
         "[However you don't have enough space on the pendrive.\\u000APlease delete some content or use "
         "another device.]"},
        {0, 1, 1, RootSwUpdateProgressControl::StateNoSpace, 0,
         "[However you don't have enough space on the device.\\u000APlease delete some content.]"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.ending);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " cancel " << c.cancelAllowed);
        Open(c.mode, c.cancelAllowed, c.spaceKind);
        // The ending is followed by the quote and bracket that close the recorded call, so the
        // comparison covers the full message and nothing may trail it.
        EXPECT_EQ(Message(), intro + c.ending + "\")");
        EXPECT_EQ(mPage->GetState(), c.state);
        EXPECT_EQ(LastShow(kCancel), c.cancelShown);
        EXPECT_TRUE(Has("HideProgress(1002)"));
        EXPECT_EQ(LastShow(kBar), 0);
        EXPECT_EQ(LastShow(kCaption), 0);
    }
}

TEST_F(RootSwProgress, WithoutRoomOkOnlyClosesAndTheUpdateNeverStarts)
{
    for (uint32_t spaceKind : {0u, 1u})
    {
        // The port outlives the page of the previous round, and its old entries would break the
        // exact comparisons below.
        mPort.jobs.clear();
        mPort.enables.clear();
        Open(0, 1, spaceKind);
        mPage->OnCommand(kOk, 0);
        EXPECT_TRUE(mPort.jobs.empty());
        EXPECT_TRUE(Has("EndView(1)"));
        // Closing gives the main window back exactly once, even though no job was ever started.
        EXPECT_EQ(mPort.enables, std::vector<bool>{true});
    }
}

TEST_F(RootSwProgress, OkStartsTheUpdateAndTheEndLetsOkClose)
{
    Open(0, 1, 2);
    mPage->OnCommand(kOk, 0);
    EXPECT_EQ(mPage->GetState(), RootSwUpdateProgressControl::StateRunning);
    EXPECT_EQ(mPort.jobs, std::vector<int>{RootSwUpdateProgressControl::JobStart});
    EXPECT_EQ(LastShow(kMessage), 0);
    EXPECT_TRUE(Has("ShowProgress(1002)"));
    EXPECT_TRUE(Has("EnableItem(1000, false)"));
    // The same button closes the page in other states, so this shows that the first OK only
    // started the update.
    EXPECT_FALSE(Has("EndView(1)"));

    // Captions: the colon goes before the translation, and only with a file.
    mPage->OnRootSwProgress(0, Progress(u"Downloading", u"engine.img", 40, 100));
    mPage->OnRootSwProgress(0, Progress(u"Downloading", nullptr, 50, 100));
    mPage->OnRootSwProgress(0, Progress(nullptr, u"engine.img", 60, 100));
    mPage->OnRootSwProgress(0, Progress(nullptr, nullptr, 70, 100)); // leaves the bar alone
    mPage->OnRootSwProgress(0, nullptr);
    const auto bars = mView->CallsOf("SetProgress");
    // Five reports were sent, but the one without either text and the null one must not reach the
    // bar. ASSERT stops here on another count, since the lines below index the list.
    ASSERT_EQ(bars.size(), 3u);
    // The bar takes the total first and the completed amount second, the reverse of Progress: 40
    // of 100 is recorded as 100, 40.
    EXPECT_NE(bars[0].find(", 100, 40, "), std::string::npos);
    EXPECT_NE(bars[0].find("\"[Downloading:]\""), std::string::npos);
    EXPECT_NE(bars[1].find("\"[Downloading]\""), std::string::npos);
    EXPECT_NE(bars[1].find(", 100, 50, 0, "), std::string::npos); // no file name
    EXPECT_NE(bars[2].find(", 100, 60, "), std::string::npos);
    EXPECT_NE(bars[2].find(", \"\", "), std::string::npos); // no caption

    mPage->OnRootSwDone();
    EXPECT_TRUE(mPage->IsFinished());
    // No brackets here: this text comes ready from GetUpdateFinishedText and is not translated
    // again.
    EXPECT_EQ(Message(), "SetItemText(1004, \"finished\")");
    EXPECT_EQ(LastShow(kMessage), 1);
    EXPECT_EQ(LastShow(kCancel), 0);
    EXPECT_TRUE(Has("EnableItem(1000, true)"));
    // A disconnection after the end leaves the page open.
    mPage->OnDeviceDisconnected();
    EXPECT_FALSE(Has("EndView(1)"));
    mPage->OnCommand(kOk, 0);
    EXPECT_TRUE(Has("EndView(1)"));
    // Still a single JobStart, so the second OK closed the page without starting the update again.
    EXPECT_EQ(mPort.jobs, std::vector<int>{RootSwUpdateProgressControl::JobStart});
    EXPECT_EQ(mPort.enables, std::vector<bool>{true});
}

TEST_F(RootSwProgress, AnErrorIsShownAndOkThenCloses)
{
    Open(0, 1, 2);
    mPage->OnCommand(kOk, 0);
    // The status is handed over with new, like the progress reports. Its content plays no part in
    // the message checked below.
    mPage->OnRootSwError(new ZEVSTATUS());
    EXPECT_EQ(mPage->GetState(), RootSwUpdateProgressControl::StateFailed);
    EXPECT_EQ(Message(), "SetItemText(1004, \"[There was an error during the update process.]\")");
    EXPECT_EQ(LastShow(kCancel), 0);
    EXPECT_TRUE(Has("EnableItem(1000, true)"));
    mPage->OnCommand(kOk, 0);
    EXPECT_TRUE(Has("EndView(1)"));
    // Closing after a failure sends no cancel job and does not retry the start.
    EXPECT_EQ(mPort.jobs, std::vector<int>{RootSwUpdateProgressControl::JobStart});
}

// Cancel and a lost device both tell the installer and close, once.
TEST_F(RootSwProgress, CancelOrALostDeviceTellsTheInstallerAndCloses)
{
    // Both ways out are tried before and after the start, because the installer must be told in
    // either state.
    struct CASE
    {
        bool started;
        bool disconnect;
        int job;
    } cases[] = {
        {false, false, RootSwUpdateProgressControl::JobCancel},
        {true, false, RootSwUpdateProgressControl::JobCancel},
        {false, true, RootSwUpdateProgressControl::JobDeviceLost},
        {true, true, RootSwUpdateProgressControl::JobDeviceLost},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "started " << c.started << " disconnect " << c.disconnect);
        mPort.jobs.clear();
        mPort.enables.clear();
        Open(0, 1, 2);
        if (c.started)
            mPage->OnCommand(kOk, 0);
        if (c.disconnect)
            mPage->OnDeviceDisconnected();
        else
            mPage->OnCommand(kCancel, 0);
        // Only the last job is compared: a started page has JobStart in front, for example
        // {JobStart, JobCancel}, while an unstarted one has the single entry.
        EXPECT_EQ(mPort.jobs.back(), c.job);
        EXPECT_TRUE(mPage->IsClosed());
        // Whatever comes after ends nothing a second time.
        const size_t jobs = mPort.jobs.size();
        // Three late calls of different kinds reach a page that is already closed; each must leave
        // the job list, the EndView count and the enables as they were.
        mPage->OnCommand(kCancel, 0);
        mPage->OnDeviceDisconnected();
        mPage->OnRootSwDone();
        EXPECT_EQ(mPort.jobs.size(), jobs);
        EXPECT_EQ(mView->CallsOf("EndView").size(), 1u);
        EXPECT_EQ(mPort.enables, std::vector<bool>{true});
    }
}

} // namespace
