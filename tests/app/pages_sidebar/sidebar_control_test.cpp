/*
 * Drives a real CSideBarControl with events and timer ticks, and checks what reaches the recording
 * view, the recording host and the event hub. A test first sets the host's and view's answers,
 * then calls Run, which fires events and drains them, and Tick, which lets the popup timer serve
 * the queue. Plain handlers act during the drain, while popup requests wait in the queue for a
 * tick; most expectations rest on that difference. Events the controller fires go through the same
 * hub, so EVENT_SINK sees them at once, while the controller or another page acts on them only
 * when it drains.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/zevr_events.h"
#include "baselib/debugtools/assert.h"
#include "event_script.h"
#include "pages/framework/modal_counter.h"
#include "pages/sidebar/sidebar_control.h"
#include "recording_host.h"
#include "recording_view.h"
#include "shell/main_app_control.h"
#include "shell/ui_closures.h"

namespace
{
// Records the ids (and first words) of the events the controller fires.
class EVENT_SINK
{
public:
    // The hub is given the address of mFunctor, so the sink has to stay where it was built; the
    // mutex member already rules out copying and moving. The ids are kept because the destructor
    // needs the same list again.
    explicit EVENT_SINK(std::vector<ZEVEventType> ids) : mIds(std::move(ids))
    {
        for (ZEVEventType id : mIds)
            ZEVR_SubscribeEvent(nullptr, id, &mFunctor, false);
    }
    // Has to undo each subscription before the members go, or the hub would keep a pointer to a
    // dead functor.
    ~EVENT_SINK()
    {
        for (ZEVEventType id : mIds)
            ZEVR_UnsubscribeEvent(nullptr, id, &mFunctor, false);
    }
    // Returns a copy made under the lock, so the caller can walk it while events still arrive.
    std::vector<std::pair<ZEVEventType, intptr_t>> Fired()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mFired;
    }
    // The links the ZEV_EVENT_OPEN_URL_INTERNAL events carried, in order.
    std::vector<std::u16string> Links()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mLinks;
    }
    size_t Count(ZEVEventType id)
    {
        // Takes its list through Fired, which locks, so it must not be called with mLock held. The
        // sink is never emptied: a count covers the whole test, and tests with loops compare
        // running totals.
        size_t n = 0;
        for (const auto& [fired, first] : Fired())
            n += fired == id;
        return n;
    }

private:
    // Forwards from the hub to the sink. The lock in Invoke is needed because Run fires from a
    // producer thread while the test thread reads.
    struct FUNCTOR final : ZEV_EVENT_FUNCTOR
    {
        EVENT_SINK* sink;
        explicit FUNCTOR(EVENT_SINK* s) : sink(s) {}
        ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t second) override
        {
            std::lock_guard<std::mutex> hold(sink->mLock);
            sink->mFired.emplace_back(id, first);
            // The text is copied into the sink's own string, so the record does not depend on how
            // long the sender keeps it. An event with a 0 second word is still in mFired but adds
            // no link.
            if (id == ZEV_EVENT_OPEN_URL_INTERNAL && second != 0)
                sink->mLinks.emplace_back(reinterpret_cast<const char16_t*>(second));
            return ZEVSTATUS(0);
        }
        // Answers for the sink, not for the functor's own address.
        bool IsBoundTo(const void* object) const override { return object == sink; }
    };
    std::vector<ZEVEventType> mIds;
    FUNCTOR mFunctor{this};
    std::mutex mLock;
    std::vector<std::pair<ZEVEventType, intptr_t>> mFired;
    std::vector<std::u16string> mLinks;
};

// A page that records the links it is asked to show inside.
class HOME_PAGE final : public CPageControl
{
public:
    explicit HOME_PAGE(IView* view) : CPageControl(view) {}
    // Reached when this page drains its own events, so home.ProcessEvents() has to run before
    // opened is read.
    void OnOpenUrlInternal(const WSTRING& url) override { opened.emplace_back(url.c_str()); }
    std::vector<std::u16string> opened;
};

// The sink hears only these kinds. A kind missing here has a count of 0 whatever the controller
// fires, so an expectation of "not fired" would prove nothing; add the kind before testing for it.
const std::vector<ZEVEventType> kFired = {ZEV_EVENT_UI_READY,
                                          ZEV_EVENT_WORKING_DIR_NOT_WRITABLE,
                                          ZEV_EVENT_SHOW_HOME_PAGE,
                                          ZEV_EVENT_SHOW_CATALOG_PAGE,
                                          ZEV_EVENT_SHOW_PROFILE_PAGE,
                                          ZEV_EVENT_OPEN_URL_INTERNAL,
                                          ZEV_EVENT_REFRESH_RIGHTS,
                                          ZEV_EVENT_EXIT_PROGRAM,
                                          ZEV_EVENT_CONTENT_REVALIDATE,
                                          ZEV_EVENT_ASK_UPLOAD_LOGS,
                                          ZEV_EVENT_IRREGULAR_SHUTDOWN_ANSWER};

// An import view: fills the list at the second word, as the side bar does.
class IMPORT_VIEW : public RECORDING_VIEW
{
public:
    // Left empty, it stands for a cancelled file dialog.
    std::vector<std::u16string> chosen;
    bool BrowseForFile(std::u16string* path, intptr_t second) override
    {
        // Called for its record only: its result is dropped, and it is given 0 instead of the
        // list's address.
        RECORDING_VIEW::BrowseForFile(path, 0);
        if (chosen.empty())
            return false;
        // The second word carries the address of the caller's list. The cast is unchecked, so the
        // caller has to pass exactly this list type.
        auto* list = reinterpret_cast<std::list<std::u16string>*>(second);
        // Appends, so anything the caller already had in the list stays in front.
        list->insert(list->end(), chosen.begin(), chosen.end());
        return true;
    }
};

class SideBarControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The view comes first because the controller is built around its pointer. In a repeated
        // SetUp this assignment also destroys the former view, and with it the controller and host
        // it owned.
        view = std::make_unique<IMPORT_VIEW>();
        // Ownership passes to the controller on the next line. The raw pointer stays usable for
        // setting answers only as long as that controller lives.
        host = new RECORDING_HOST;
        control = new CSideBarControl(view.get(), std::unique_ptr<ISideBarHost>(host), &queue);
        control->RegisterItemIDs();
    }
    // Fires on a producer thread and drains, as the view's drain timer does.
    void Run(const EVENT_SCRIPT& script) { script.Run(*control); }
    // Shorthand for a script of one event. It has been drained on return, so a payload on the
    // caller's stack lives long enough.
    void Run(ZEVEventType id, intptr_t first = 0, uintptr_t second = 0)
    {
        EVENT_SCRIPT script;
        script.Add(id, first, second);
        Run(script);
    }
    // One tick of the popup timer; the host's lines of that tick.
    std::vector<std::string> Tick()
    {
        // Only the host's lines are cleared; view calls pile up until a test clears them itself.
        // The tick is a direct call, so no test has to wait a second for the timer.
        host->calls.clear();
        control->OnTimer(SIDEBAR_TIMER_POPUPS);
        return host->Actions();
    }

    // Declared before the view on purpose: members are destroyed in reverse order, so the view and
    // its controller go first while the queue and the sink are still there.
    PopupQueHandler queue;
    EVENT_SINK sink{kFired};
    std::unique_ptr<IMPORT_VIEW> view; // owns the controller
    RECORDING_HOST* host = nullptr;
    CSideBarControl* control = nullptr;
};
} // namespace

TEST_F(SideBarControl, StartUpLaysOutTheModulesAndFiresUiReadyOnceFromTheTimer)
{
    // Switches one module off; it shows up as "1-" below. It keeps its place in the list and only
    // loses its visibility.
    host->configs["modules/show_webcontent_button"] = false;
    host->numbers["IsWorkingDirWritable"] = 1;
    control->OnViewCreated();
    std::vector<std::string> visible;
    for (const SIDEBAR_BUTTON_ENTRY& entry : control->GetModuleButtons())
        visible.push_back(std::to_string(entry.item) + (entry.visible ? "+" : "-"));
    // The order is the layout's, not the numeric one: 6 stands before 4 and 5.
    EXPECT_EQ(visible, (std::vector<std::string>{"0+", "1-", "2+", "3+", "6+", "4+", "5+"}));
    // The full list of calls, so an extra or reordered call during creation fails here too.
    EXPECT_EQ(view->Calls(), (std::vector<std::string>{"SetData(512, ptr)", "EnableItem(1001, false)",
                                                       "EnableItem(1002, false)", "EnableItem(1005, false)",
                                                       "EnableItem(1006, false)", "SetItemText(1256, \"\")",
                                                       "SetTimer(111, 1000)", "SetTimer(333, 1000)"}));
    EXPECT_EQ(sink.Count(ZEV_EVENT_UI_READY), 0u); // not before the tick

    // The second call stands for a tick that was already queued when the first one stopped the
    // timer. It stops the timer again but must not fire a second ready event, and neither may the
    // folder change that follows.
    control->OnTimer(SIDEBAR_TIMER_STARTUP);
    control->OnTimer(SIDEBAR_TIMER_STARTUP);
    Run(ZEV_EVENT_WORKING_DIR_CHANGED);
    EXPECT_EQ(sink.Count(ZEV_EVENT_UI_READY), 1u);
    EXPECT_EQ(view->CallsOf("KillTimer"), (std::vector<std::string>{"KillTimer(111)", "KillTimer(111)"}));
    EXPECT_TRUE(control->IsUiReady());
}

// The back end starts behind the window's first picture: the bar's first paint makes the check
// due at once; the timer's own tick stays for a window never painted, and one check runs.
TEST_F(SideBarControl, TheStartCheckComesDueAtTheFirstPaintAndRunsOnce)
{
    struct CASE
    {
        const char* name;
        bool writable;
        ZEVEventType fired;
    };
    for (const CASE& c : {CASE{"writable", true, ZEV_EVENT_UI_READY},
                          CASE{"read-only", false, ZEV_EVENT_WORKING_DIR_NOT_WRITABLE}})
    {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh bar; the sink counts each event kind apart
        host->numbers["IsWorkingDirWritable"] = c.writable ? 1 : 0;
        control->OnViewCreated();
        // Drops the one-second SetTimer of the creation, so that only what the paint arms is left
        // to compare.
        view->ClearCalls();
        control->OnViewPainted();
        // The same timer id is set again with delay 0, which brings the pending check forward
        // instead of adding a second one.
        EXPECT_EQ(view->CallsOf("SetTimer"), std::vector<std::string>{"SetTimer(111, 0)"});
        EXPECT_EQ(sink.Count(c.fired), 0u); // from the loop, not inside the paint

        control->OnTimer(SIDEBAR_TIMER_STARTUP); // the paint's tick
        control->OnTimer(SIDEBAR_TIMER_STARTUP); // the fallback's, had it been queued already
        control->OnViewPainted();                // a later paint arms nothing
        EXPECT_EQ(sink.Count(c.fired), 1u);
        EXPECT_EQ(view->CallsOf("SetTimer"), std::vector<std::string>{"SetTimer(111, 0)"});
    }
}

TEST_F(SideBarControl, ReadOnlyWorkingFolderWaitsForAMoveBeforeTheBackEndStarts)
{
    // IsWorkingDirWritable is not set, so the host answers false and the check takes the read-only
    // way.
    control->OnTimer(SIDEBAR_TIMER_STARTUP);
    EXPECT_EQ(sink.Count(ZEV_EVENT_UI_READY), 0u);
    EXPECT_EQ(sink.Count(ZEV_EVENT_WORKING_DIR_NOT_WRITABLE), 1u);
    control->ProcessEvents(); // its own event opens the folder popup
    EXPECT_EQ(host->CallsOf("ShowChangeDir"), std::vector<std::string>{"ShowChangeDir(0)"});
    host->calls.clear();

    // Each failed check reopens the folder popup in the mode of its reason.
    Run(EVENT_SCRIPT()
            .Add(ZEV_EVENT_WORKING_DIR_NOT_WRITABLE)
            .Add(ZEV_EVENT_DIR_MOVE_CHECK_FAILED, 0, 0)
            .Add(ZEV_EVENT_DIR_MOVE_CHECK_FAILED, 0, 1)
            .Add(ZEV_EVENT_DIR_MOVE_CHECK_FAILED, 0, 7)
            .Add(ZEV_EVENT_DIR_MOVE_CHECK_FAILED, 1, 0)); // the settings page's move
    // Five events give four popups. The unwritable folder opens mode 0, failure reasons 0 and 1
    // open modes 1 and 2, and reason 7 falls to mode 3. The last event, with first word 1, opens
    // none here.
    EXPECT_EQ(host->CallsOf("ShowChangeDir"),
              (std::vector<std::string>{"ShowChangeDir(0)", "ShowChangeDir(1)", "ShowChangeDir(2)",
                                        "ShowChangeDir(3)"}));
    // A cancelled folder choice reopens the popup; a chosen one is checked.
    Run(ZEV_EVENT_SELECT_BACKUP_FOLDER);
    // Before these answers were set, the folder dialog counted as cancelled. From here a nonzero
    // number means a choice was made and the text is the folder chosen.
    view->Result("BrowseForFolder").number = 1;
    view->Result("BrowseForFolder").text = u"newdir";
    Run(ZEV_EVENT_SELECT_BACKUP_FOLDER);
    // Only the array's address travels in the event; it has to live until the drain inside Run is
    // over.
    const char16_t target[] = u"newdir";
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_DIR_MOVE_TARGET_OK, 0, reinterpret_cast<uintptr_t>(target)));
    // Four from the failed checks and one from the cancelled choice. The accepted choice adds
    // none.
    EXPECT_EQ(host->CallsOf("ShowChangeDir").size(), 5u);
    EXPECT_EQ(host->CallsOf("CheckDirectoryMove"),
              std::vector<std::string>{"CheckDirectoryMove(0, \"newdir\")"});
    EXPECT_EQ(host->CallsOf("ShowChangeDirProgress"),
              std::vector<std::string>{"ShowChangeDirProgress(\"newdir\", 0)"});
    // Choosing a folder and starting the move are not enough; the back end waits for the event
    // that reports the change.
    EXPECT_EQ(sink.Count(ZEV_EVENT_UI_READY), 0u);

    // The moved folder starts the back end, once.
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_WORKING_DIR_CHANGED).Add(ZEV_EVENT_WORKING_DIR_CHANGED));
    EXPECT_EQ(sink.Count(ZEV_EVENT_UI_READY), 1u);
}

TEST_F(SideBarControl, ProducerEventsComeOutOneATickInPriorityOrder)
{
    // The controller disarms this flag when it takes the first recommendation, and the host stores
    // the change, so the later one in the script is dropped during the drain.
    host->numbers["InitialBackup"] = 1;
    host->numbers["HasNoBackups"] = 1;
    Run(EVENT_SCRIPT()
            .Add(ZEV_EVENT_SHOW_ABOUT, 1)
            .Add(ZEV_EVENT_BACKUP_RECOMMENDED)
            .Add(ZEV_EVENT_SELF_UPDATE_QUESTION, 1)
            .Add(ZEV_EVENT_START_INSTALL)
            .Add(ZEV_EVENT_SHOW_HISTORY)
            .Add(ZEV_EVENT_BACKUP_RECOMMENDED) // not armed again: nothing
            .Add(ZEV_EVENT_SHOW_INSTALL_WIZARD, 1)
            .Add(ZEV_EVENT_SHOW_EULA)
            .Add(ZEV_EVENT_DEVICE_CONNECTED + 0x7FFF)); // no handler: never queued
    // Nine events were fired. The second recommendation and the id without a handler are left out,
    // which makes seven.
    EXPECT_EQ(queue.GetCount(), 7u);

    std::vector<std::string> firstLines;
    // One tick more than there are requests, so the final "-" shows that the queue has run dry.
    for (int tick = 0; tick < 8; ++tick)
    {
        // A tick may log more than its popup, as the backup question does when it stores its
        // answer, so only the first line is compared.
        const std::vector<std::string> lines = Tick();
        firstLines.push_back(lines.empty() ? "-" : lines.front());
    }
    // The wizard, the install start and the backup question overtake ShowAbout although it was
    // fired first. About, the self-update question, history and the licence text keep their firing
    // order.
    EXPECT_EQ(firstLines,
              (std::vector<std::string>{
                  "ShowInstallWizard(1)", "StartInstall()",
                  "ShowMessageWithCheckbox(1, \"Attention\", 6, \"Do not show this warning again\", "
                  "4:\"Backup now!\" 2:\"Later\" )",
                  "ShowAbout()", "AskSelfUpdate(true)", "ShowHistory()", "ShowEula(1)", "-"}));
}

TEST_F(SideBarControl, NothingIsShownWhileAModalRunsOrAfterExit)
{
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_SHOW_ABOUT).Add(ZEV_EVENT_SHOW_HISTORY));
    // Set through a static call and not tied to this controller, so it has to be put back to false
    // before the test ends.
    CModalCounter::SetModalRunning(true);
    // A blocked tick keeps the requests: ShowAbout is still first once the modal is gone.
    EXPECT_TRUE(Tick().empty());
    EXPECT_TRUE(Tick().empty());
    CModalCounter::SetModalRunning(false);
    EXPECT_EQ(Tick(), std::vector<std::string>{"ShowAbout()"});

    // The exit event comes back through the queue in the same drain.
    Run(ZEV_EVENT_EXIT_REQUESTED);
    // Two stops of the same timer, one for each exit event handled in the drain: the request and
    // the program exit it leads to.
    EXPECT_EQ(view->CallsOf("KillTimer"), (std::vector<std::string>{"KillTimer(333)", "KillTimer(333)"}));
    EXPECT_EQ(sink.Count(ZEV_EVENT_EXIT_PROGRAM), 1u);
    EXPECT_EQ(host->CallsOf("CloseUI"), std::vector<std::string>{"CloseUI(false)"});
}

TEST_F(SideBarControl, AQueuedPopupComesRightAfterTheDrainNotAtTheNextTick)
{
    // The creation sets its own timers, so the calls are cleared before looking at what the drain
    // arms.
    control->OnViewCreated();
    view->ClearCalls();
    Run(ZEV_EVENT_SHOW_ABOUT);
    // Armed from the drain, served from the loop: never inside the drain.
    EXPECT_EQ(view->CallsOf("SetTimer"), std::vector<std::string>{"SetTimer(334, 0)"});
    EXPECT_TRUE(host->CallsOf("ShowAbout").empty());
    // Plays the message loop: the timer armed with delay 0 is one-shot, so serving it also has to
    // stop it.
    control->OnTimer(SIDEBAR_TIMER_POPUPS_NOW);
    EXPECT_EQ(host->CallsOf("ShowAbout").size(), 1u);
    EXPECT_EQ(view->CallsOf("KillTimer"), std::vector<std::string>{"KillTimer(334)"});

    // Within a second of that popup the next one waits for the timer, as before.
    view->ClearCalls();
    // Fired straight after the popup was served, hence within the second in which no immediate
    // serve is armed. The request is not lost; it waits for the regular tick.
    Run(ZEV_EVENT_SHOW_HISTORY);
    EXPECT_TRUE(view->CallsOf("SetTimer").empty());
    EXPECT_EQ(Tick(), std::vector<std::string>{"ShowHistory()"});
    // A drain that leaves nothing queued arms nothing.
    Run(ZEV_EVENT_DEVICE_READY, 1);
    EXPECT_TRUE(view->CallsOf("SetTimer").empty());
}

TEST_F(SideBarControl, NoQueuedPopupOpensOnceAnExitCame)
{
    control->OnViewCreated();
    // Armed, then the exit comes before the serve runs: the stale serve opens nothing.
    Run(ZEV_EVENT_SHOW_ABOUT);
    // Without an armed serve the rest of the test would pass for the wrong reason, so this ends
    // the test if it does not hold.
    ASSERT_EQ(view->CallsOf("SetTimer").back(), "SetTimer(334, 0)");
    view->ClearCalls();
    Run(ZEV_EVENT_EXIT_REQUESTED);
    // The stop of 334 belongs to the serve armed above; the modal test, which never calls
    // OnViewCreated, sees only the two stops of 333.
    EXPECT_EQ(view->CallsOf("KillTimer"),
              (std::vector<std::string>{"KillTimer(333)", "KillTimer(334)", "KillTimer(333)"}));
    // Stopping a timer does not take back a tick already on its way, so a late one has to find the
    // controller closed.
    control->OnTimer(SIDEBAR_TIMER_POPUPS_NOW);
    // A request queued in the exit's own drain is not armed either.
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_SHOW_HISTORY).Add(ZEV_EVENT_EXIT_PROGRAM));
    EXPECT_TRUE(view->CallsOf("SetTimer").empty());
    EXPECT_TRUE(host->CallsOf("ShowAbout").empty());
    EXPECT_TRUE(host->CallsOf("ShowHistory").empty());
}

TEST_F(SideBarControl, ARequestThatOpensNothingTakesNoTurn)
{
    // An empty expired-content list and the re-registration show nothing: the popup behind them comes
    // in the same tick.
    Run(EVENT_SCRIPT()
            .Add(ZEV_EVENT_EXPIRED_CONTENT, 0)
            .Add(ZEV_EVENT_REREG_DEVICE)
            .Add(ZEV_EVENT_SHOW_ABOUT));
    // Three requests are used up by one tick. The empty list leaves no line, the re-registration
    // leaves one but shows nothing, and ShowAbout is the popup that ends the tick.
    EXPECT_EQ(Tick(), (std::vector<std::string>{"ReregisterDevice()", "ShowAbout()"}));
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST_F(SideBarControl, ErrorStatusesPickTheirBoxByRankAndAreFreed)
{
    struct CASE
    {
        ZEVSTATUS status;
        std::string expected;
        // How many revalidation events this status alone should cause; the loop adds them up.
        size_t revalidations;
    };
    ZEVSTATUS withText(0x10003);
    withText.message = WSTRING(u"Disk full");
    // Has a name but no message, so the box falls back to the name. The first status has a
    // message, which is shown as it is.
    ZEVSTATUS named(0x10002);
    named.name = WSTRING(u"NAMED_STATUS");
    // The plain codes ending in 3, 2, 1 and 0 lead to the error report, the warning box and twice
    // to the info box. The last case is a warning that also asks for the content to be checked
    // again.
    const std::vector<CASE> cases = {
        {withText, "ShowErrorReport(3, \"Disk full\")", 0},
        {named, "ShowWarningMessage(\"Attention\", \"NAMED_STATUS\")", 0},
        {ZEVSTATUS(0x10001), "ShowInfoMessage(\"Info\", \"\", false, false)", 0},
        {ZEVSTATUS(0x10000), "ShowInfoMessage(\"Info\", \"\", false, false)", 0},
        {ZEVSTATUS(ZEVSTATUS_SERVER_WSOFTWARE_BLACKLISTED),
         "ShowWarningMessage(\"Attention\", \"ZEVSTATUS_SERVER_WSOFTWARE_BLACKLISTED\")", 1},
    };
    // A running total, because the sink keeps the events of the earlier cases.
    size_t revalidations = 0;
    for (const CASE& c : cases)
    {
        // A heap copy handed over: the dispatch frees it (the sanitizer build checks).
        Run(ZEV_EVENT_ERROR, reinterpret_cast<intptr_t>(new ZEVSTATUS(c.status)));
        EXPECT_EQ(Tick(), std::vector<std::string>{c.expected});
        revalidations += c.revalidations;
        EXPECT_EQ(sink.Count(ZEV_EVENT_CONTENT_REVALIDATE), revalidations) << c.expected;
    }
}

TEST_F(SideBarControl, PayloadRequestsShowTheirTextsAndFreeThem)
{
    const char16_t drives[] = u"E:, F:";
    Run(EVENT_SCRIPT()
            .Add(ZEV_EVENT_SERVER_MAINTENANCE, reinterpret_cast<intptr_t>(u"Down"),
                 reinterpret_cast<uintptr_t>(u"noon"))
            .Add(ZEV_EVENT_SERVER_MAINTENANCE, reinterpret_cast<intptr_t>(u"Down"), 0)
            .Add(ZEV_EVENT_WRITE_PROTECTED_DRIVE, reinterpret_cast<intptr_t>(drives))
            .Add(ZEV_EVENT_SELF_UPDATE_AVAILABLE, reinterpret_cast<intptr_t>(new SELF_UPDATE_REQUEST{})));
    // The self-update goes to the front of the priority list, the maintenance boxes after it.
    EXPECT_EQ(Tick(), std::vector<std::string>{"ShowSelfUpdate(true)"});
    // The maintenance requests were queued before the self-update yet come after it, in their own
    // firing order. Message and end time are joined with an empty line between them.
    EXPECT_EQ(Tick(), std::vector<std::string>{
                          "ShowInfoMessage(\"Server is unavailable\", \"Down\\u000A\\u000AExpected "
                          "end of server maintenance is noon\", false, false)"});
    // A second word of 0 means that no end time was given, and the text says so instead of leaving
    // a gap.
    EXPECT_EQ(Tick(), std::vector<std::string>{
                          "ShowInfoMessage(\"Server is unavailable\", \"Down\\u000A\\u000AExpected "
                          "end of server maintenance is unknown.\", false, false)"});
    // Only the tail of this box is compared: the drive list after an empty line, ending the text.
    // The size is asserted first because box[0] is read next.
    const std::vector<std::string> box = Tick();
    ASSERT_EQ(box.size(), 1u);
    EXPECT_NE(box[0].find("\\u000A\\u000AE:, F:\")"), std::string::npos) << box[0];

    // Without a device the report request explains instead of opening the popup.
    Run(ZEV_EVENT_SHOW_ERROR_REPORT);
    EXPECT_EQ(Tick(), std::vector<std::string>{
                          "ShowInfoMessage(\"Info\", \"CONNECT_DEVICE_TO_SEND_REPORT\", false, false)"});
    // The answer is looked up when the request is handled, so changing it between two equal events
    // is enough to get the other way.
    host->numbers["GetDeviceConnected"] = 1;
    Run(ZEV_EVENT_SHOW_ERROR_REPORT);
    // True means the popup was opened with the system-info status.
    EXPECT_EQ(Tick(), std::vector<std::string>{"ShowIssueReport(true)"});
}

TEST_F(SideBarControl, IrregularShutdownAnswerFollowsTheButton)
{
    // Button 2 has to give answer 1 and button 4 answer 0. No boxAnswers are scripted, so the
    // number set in each round is what the box returns.
    for (const auto& [button, answer] : std::vector<std::pair<int, intptr_t>>{{2, 1}, {4, 0}})
    {
        host->numbers["ShowMessageWithCheckbox"] = button;
        Run(ZEV_EVENT_IRREGULAR_SHUTDOWN);
        Tick();
        // Guards the back() below, which needs at least one event.
        ASSERT_FALSE(sink.Fired().empty());
        EXPECT_EQ(sink.Fired().back(), std::make_pair(ZEV_EVENT_IRREGULAR_SHUTDOWN_ANSWER, answer));
    }
}

TEST_F(SideBarControl, LogUploadIsAskedOncePerDeviceAndTheAnswerIsStored)
{
    host->numbers["DeviceOffersLogUpload"] = 1;
    // Two registrations without a disconnect between them count as one device, so a single
    // question is fired.
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_REGISTERED).Add(ZEV_EVENT_DEVICE_REGISTERED));
    EXPECT_EQ(sink.Count(ZEV_EVENT_ASK_UPLOAD_LOGS), 1u);
    // The sink already saw the question, but the controller hears its own event only at the next
    // drain; without this call the tick below would find an empty queue.
    control->ProcessEvents(); // the question comes back and is queued

    // No, with the box ticked: never again, no consent.
    host->numbers["ShowMessageWithCheckbox"] = 2;
    host->checkBoxTicked = true;
    Tick();
    EXPECT_TRUE(host->CallsOf("SetUploadConsent").empty());
    // Declining stores no consent value, while the ticked box stores 0 to stop later questions.
    EXPECT_EQ(host->CallsOf("SetAskUploadLogs"), std::vector<std::string>{"SetAskUploadLogs(0)"});

    // A disconnect allows the question again; an earlier "never" stops it.
    Run(ZEV_EVENT_DEVICE_DISCONNECTED);
    // Set by hand because the host only logs SetAskUploadLogs and does not feed the value back to
    // the getter.
    host->numbers["GetAskUploadLogs"] = 0;
    Run(ZEV_EVENT_DEVICE_REGISTERED);
    // Still the one question from the start: the disconnect would allow another, but the stored 0
    // wins.
    EXPECT_EQ(sink.Count(ZEV_EVENT_ASK_UPLOAD_LOGS), 1u);

    // Yes: consent, the catalogue sync when branded so, and the question stays on.
    host->configs["branding/sync_catalog_with_tracklog"] = true;
    host->numbers["ShowMessageWithCheckbox"] = 4;
    host->checkBoxTicked = false;
    Run(ZEV_EVENT_ASK_UPLOAD_LOGS);
    // The order matters: consent is stored before the catalogue is synchronised, and the question
    // flag comes last. The unticked box stores 1.
    EXPECT_EQ(Tick(), (std::vector<std::string>{
                          "ShowMessageWithCheckbox(3, \"Info\", 6, \"Do not show this warning "
                          "again\", 4:\"Yes\" 2:\"No\" )",
                          "SetUploadConsent(true)", "SyncCatalogWithTracklog()", "SetAskUploadLogs(1)"}));
}

TEST_F(SideBarControl, BackupRecommendationGoesToTheWizardOnlyWithSpace)
{
    host->numbers["HasNoBackups"] = 1;
    host->numbers["ShowMessageWithCheckbox"] = 4;
    // Runs the same accepted question first without and then with enough space.
    for (int space = 0; space < 2; ++space)
    {
        // Armed again in each round, since handling the recommendation switches it off; otherwise
        // the second round would queue nothing.
        host->numbers["InitialBackup"] = 1;
        host->numbers["CheckBackupSpace"] = space;
        Run(ZEV_EVENT_BACKUP_RECOMMENDED);
        std::vector<std::string> lines = Tick();
        // What is left after the question is the stored check box and the outcome. Without space
        // that is a warning; with space the view is switched before the wizard opens.
        lines.erase(lines.begin()); // the question
        if (space == 0)
            EXPECT_EQ(lines,
                      (std::vector<std::string>{"SetBackupWarningSuppressed(false)",
                                                "ShowWarningMessage(\"Warning\", \"There is not enough "
                                                "space on the disk for the backup!\")"}));
        else
            EXPECT_EQ(lines,
                      (std::vector<std::string>{"SetBackupWarningSuppressed(false)",
                                                "SwitchToView(4, false, -1, false)", "ShowBackupWizard(0)"}));
    }
    // Quenlo devices get no recommendation.
    host->numbers["InitialBackup"] = 1;
    // The flag was armed again just above, so the device type is what keeps the recommendation
    // away.
    host->numbers["IsQuenlo"] = 1;
    Run(ZEV_EVENT_BACKUP_RECOMMENDED);
    EXPECT_TRUE(Tick().empty());
}

TEST_F(SideBarControl, ImportAsksForFilesAndABackupFirst)
{
    Run(ZEV_EVENT_IMPORT_REQUEST);
    EXPECT_TRUE(Tick().empty()); // the file dialog was cancelled

    view->chosen = {u"a.kml", u"b.kml"};
    // Each answer repeats the request from the start. 0 drops the import, 1 runs the backup wizard
    // and then imports, 2 imports at once. The same two files come back each time because chosen
    // is not used up.
    for (int answer : {0, 1, 2})
    {
        host->numbers["AskMakeBackup"] = answer;
        Run(ZEV_EVENT_IMPORT_REQUEST);
        const std::vector<std::string> lines = Tick();
        if (answer == 0)
            EXPECT_EQ(lines, std::vector<std::string>{"AskMakeBackup()"});
        else if (answer == 1)
            EXPECT_EQ(lines, (std::vector<std::string>{"AskMakeBackup()", "ShowBackupWizard(1)",
                                                       "ShowImport(0, false, \"\", \"a.kml\" \"b.kml\" )"}));
        else
            EXPECT_EQ(lines, (std::vector<std::string>{"AskMakeBackup()",
                                                       "ShowImport(0, false, \"\", \"a.kml\" \"b.kml\" )"}));
    }
}

TEST_F(SideBarControl, ConnectAndDisconnectSetButtonsAlertsAndDeviceText)
{
    struct CASE
    {
        bool reconnecting, quenlo, card;
        int kind;
    };
    // Stays set for all cases, so the device data below is taken as valid whatever the case
    // changes.
    host->numbers["GetDevice"] = 1;
    // The rows are reconnecting, quenlo, card, kind: a card device, a Quenlo device and a
    // reconnect of another connection kind.
    for (const CASE& c :
         std::vector<CASE>{{false, false, true, 2}, {false, true, false, 2}, {true, false, false, 0}})
    {
        host->calls.clear();
        view->ClearCalls();
        host->numbers["IsReconnectingDevice"] = c.reconnecting;
        host->numbers["IsQuenlo"] = c.quenlo;
        host->device.connectionKind = c.kind;
        host->device.storageCard = c.card;
        Run(ZEV_EVENT_DEVICE_CONNECTED);
        // A reconnect must stay quiet: no alert and no change of page. The buttons further down
        // are still set, as their list is the same for all three cases apart from the Quenlo
        // difference.
        EXPECT_EQ(view->CallsOf("ShowAlertPopup").size(), c.reconnecting ? 0u : 1u);
        EXPECT_EQ(host->CallsOf("SwitchToView").size(), c.reconnecting ? 0u : 1u);
        const std::vector<std::string> warnings = host->CallsOf("ShowWarningMessage");
        if (c.kind == 2)
        {
            // Kind 2 gives exactly one warning. Both kind 2 cases warn, and only the one with a
            // storage card mentions the card reader.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].find("SD card reader") != std::string::npos, c.card);
        }
        else
        {
            EXPECT_TRUE(warnings.empty());
        }
        // 1003 and 1006 go off together for a Quenlo device; the other three buttons are enabled
        // in each case.
        const std::string backupTransfer = c.quenlo ? "false" : "true";
        EXPECT_EQ(
            view->CallsOf("EnableItem"),
            (std::vector<std::string>{"EnableItem(1002, true)", "EnableItem(1001, true)",
                                      "EnableItem(1005, true)", "EnableItem(1003, " + backupTransfer + ")",
                                      "EnableItem(1006, " + backupTransfer + ")"}));
    }

    view->ClearCalls();
    // The last case left this at 1, which would make the disconnect count as part of a reconnect.
    host->numbers["IsReconnectingDevice"] = 0;
    Run(ZEV_EVENT_DEVICE_DISCONNECTED);
    EXPECT_EQ(view->CallsOf("SetItemText"),
              (std::vector<std::string>{"SetItemText(1256, \"\")", "SetItemText(1256, \"\")",
                                        "SetItemText(1002, \"{:Updates:}\")"}));
    EXPECT_EQ(host->CallsOf("FileExists"),
              std::vector<std::string>{"FileExists(\"skin\\u005Czevskin.json\")"});
}

// Global because the probe is a lambda without captures and can reach only static data; atomic so
// that it can be read from another thread.
std::atomic<bool> g_reconnecting{false};

TEST_F(SideBarControl, TheRestoresReconnectSwitchesNothingThoughItEndedBeforeTheDrain)
{
    CPageControl::SetReconnectProbe([] { return g_reconnecting.load(); });
    // With the host denying a reconnect at drain time, only what the probe said at firing can keep
    // the pair quiet.
    host->numbers["IsReconnectingDevice"] = 0; // over by the time the queue is drained
    // True for the disconnect alone. The connect is fired after it is over, yet it belongs to the
    // same reconnect and must stay quiet too.
    g_reconnecting = true;
    ZEVR_FireEvent(nullptr, ZEV_EVENT_DEVICE_DISCONNECTED, 0, nullptr);
    g_reconnecting = false;
    ZEVR_FireEvent(nullptr, ZEV_EVENT_DEVICE_CONNECTED, 0, nullptr);
    // Both events are handled here, after the flag went back to false; asking for the state only
    // now would give the wrong answer.
    control->ProcessEvents();
    EXPECT_TRUE(view->CallsOf("ShowAlertPopup").empty());
    EXPECT_TRUE(host->CallsOf("SwitchToView").empty());
    EXPECT_TRUE(host->CallsOf("SetDeviceConnected").empty());
    // The probe is set through a static call and would still be in place for the next test. The
    // checks above are EXPECT, so a failure does not skip this line.
    CPageControl::SetReconnectProbe(nullptr);
}

TEST_F(SideBarControl, DeviceTextPairsTheDrivesUpToTheShorterMap)
{
    host->numbers["GetConnectedDevice"] = 1;
    host->device.displayName = u"Car";
    // Entered out of name order. Sorted, this is Card, Extra, Flash against Card, Extra, so the
    // label has two drive lines.
    host->freeSpace = {{u"Card", 10}, {u"Flash", 20}, {u"Extra", 30}};
    host->totalSpace = {{u"Card", 100}, {u"Extra", 300}};
    Run(ZEV_EVENT_FREE_SPACE_CHANGED);
    // Both maps walk in name order: Card/Card, Extra/Extra; Flash has no partner left. Each drive's
    // figures are joined by no-break spaces (u00A0).
    EXPECT_EQ(view->CallsOf("SetItemText"),
              std::vector<std::string>{"SetItemText(1256, \"My Navigation device:\\u000ACar\\u000ACard: "
                                       "10\\u00A0B\\u00A0/\\u00A0100\\u00A0B"
                                       "\\u000AExtra: 30\\u00A0B\\u00A0/\\u00A0300\\u00A0B\\u000A\")"});
    // The device struct still holds "Car"; the false answer alone has to empty the label. A
    // finished install refreshes it just as a change of free space does.
    host->numbers["GetConnectedDevice"] = 0;
    view->ClearCalls();
    Run(ZEV_EVENT_INSTALL_DONE);
    EXPECT_EQ(view->CallsOf("SetItemText"), std::vector<std::string>{"SetItemText(1256, \"\")"});
}

// A device's name is shown as it is: its "^", "{:" and break marks steer none of the label's markup.
TEST_F(SideBarControl, DeviceTextShowsTheDevicesNameAsItIs)
{
    // Each row pairs a name with the text expected in the label. "^" turns into the similar
    // U+02C6, "{:" is split by the invisible U+2060, and the zero-width space is dropped. The last
    // row shows that a brace and colon already apart, and the percent signs, stay as they are.
    const struct
    {
        const char16_t* name;
        const char* shown;
    } kNames[] = {{u"Nav^Pro", "Nav\\u02C6Pro"},
                  {u"{:Updates:}", "{\\u2060:Updates:}"},
                  {u"A\u200BB", "AB"},
                  {u"{ : } ^^ 100% %s", "{ : } \\u02C6\\u02C6 100% %s"}};
    for (const auto& row : kNames)
    {
        SCOPED_TRACE(row.shown);
        host->numbers["GetConnectedDevice"] = 1;
        host->device.displayName = row.name;
        // Without drives the label is just the heading and the name, so the whole text can be
        // compared.
        host->freeSpace.clear();
        host->totalSpace.clear();
        view->ClearCalls();
        Run(ZEV_EVENT_FREE_SPACE_CHANGED);
        EXPECT_EQ(view->CallsOf("SetItemText"),
                  std::vector<std::string>{"SetItemText(1256, \"My Navigation device:\\u000A" +
                                           std::string(row.shown) + "\\u000A\")"});
    }
}

TEST_F(SideBarControl, PageButtonsSwitchAndReloadTheWebPageShown)
{
    // A switch has to succeed here for the controller to take the new page as its current one;
    // unset, the host would refuse it.
    host->numbers["SwitchToView"] = 1;
    view->Result("GetMode").number = 0;
    control->OnCommand(1000, 0); // Home from no page: switch only
    control->OnCommand(1000, 0); // Home again: reload
    view->Result("GetMode").number = 4;
    control->OnCommand(1006, 0); // Transfer
    EXPECT_EQ(host->CallsOf("SwitchToView"), (std::vector<std::string>{"SwitchToView(1, false, -1, true)",
                                                                       "SwitchToView(1, false, -1, true)",
                                                                       "SwitchToView(5, false, -1, false)"}));
    // Only the second click on Home reloads; the first one just brings the page up.
    EXPECT_EQ(sink.Count(ZEV_EVENT_SHOW_HOME_PAGE), 1u);
    EXPECT_EQ(control->GetCurrentPage(), 5);
    // One refresh for each of the three clicks, whether or not the page changed.
    EXPECT_EQ(view->CallsOf("RefreshView").size(), 3u);

    // A login reloads the web pages that are not in view.
    Run(ZEV_EVENT_LOGIN_DONE);
    // Transfer is the current page now, so both web pages are out of view and each gets one
    // reload: Home goes from 1 to 2, the catalogue from 0 to 1.
    EXPECT_EQ(sink.Count(ZEV_EVENT_SHOW_HOME_PAGE), 2u);
    EXPECT_EQ(sink.Count(ZEV_EVENT_SHOW_CATALOG_PAGE), 1u);
}

TEST_F(SideBarControl, UrlsOpenOutsideOrRouteToTheirPage)
{
    // Each event takes its own link from the front, so the outside event gets the first and the
    // second is left for the inside one.
    host->urlsToOpen = {u"https://example.org/", u"https://example.org/inside"};
    Run(ZEV_EVENT_OPEN_URL, 0, 0);
    EXPECT_EQ(host->CallsOf("OpenExternalUrl"),
              std::vector<std::string>{"OpenExternalUrl(\"https://example.org/\")"});
    // A link for the outside goes to the host directly and fires nothing on the hub.
    EXPECT_TRUE(sink.Fired().empty());

    Run(EVENT_SCRIPT()
            .Add(ZEV_EVENT_OPEN_URL, 2, 2)
            .Add(ZEV_EVENT_OPEN_URL, 3, 4)
            .Add(ZEV_EVENT_OPEN_URL, 5, 9));
    EXPECT_EQ(view->CallsOf("SetMode"), (std::vector<std::string>{"SetMode(0, 1)", "SetMode(0, 2)"}));
    EXPECT_EQ(sink.Fired(),
              (std::vector<std::pair<ZEVEventType, intptr_t>>{{ZEV_EVENT_SHOW_HOME_PAGE, 0},
                                                              {ZEV_EVENT_SHOW_PROFILE_PAGE, 0},
                                                              {ZEV_EVENT_OPEN_URL_INTERNAL, 0}}));

    EXPECT_EQ(sink.Links(), std::vector<std::u16string>{u"https://example.org/inside"});
    // Both links were used, each exactly once; the events with other kinds found none to take.
    EXPECT_TRUE(host->urlsToOpen.empty());

    Run(EVENT_SCRIPT().Add(ZEV_EVENT_RIGHTS_UPDATED, 7).Add(ZEV_EVENT_RIGHTS_UPDATED, 4));
    EXPECT_EQ(sink.Count(ZEV_EVENT_REFRESH_RIGHTS), 1u);
    // Only the last entry is read here and below, since the events above may already have switched
    // views and modes.
    EXPECT_EQ(host->CallsOf("SwitchToView").back(), "SwitchToView(3, false, -1, false)");
    EXPECT_EQ(view->CallsOf("SetMode").back(), "SetMode(0, 3)");
}

// Senders store a link in the shared store and fire at once, on the UI thread;
// the side bar hears the events only at its next drain.
TEST_F(SideBarControl, LinksSentWithinOneDrainEachOpenOnceInOrder)
{
    // Routes the host's TakeUrlToOpen to the pages' store, so the links pass through the real
    // hand-over instead of the test's own list.
    host->sharedStore = true;
    IPageHost* store = CPageControl::GetMainAppControl();
    std::u16string left;
    // Reached through a static call, the store may hold links from an earlier test; they are taken
    // out first so that they cannot be paired with this test's events.
    while (store->TakeUrlToOpen(left))
    {
    }
    // A page that hears the inside links after the side bar passed them on.
    HOME_PAGE home(nullptr);
    struct SENT
    {
        // 0 sends the link outside, 2 to a page inside.
        intptr_t kind;
        std::u16string url;
    };
    // The third set mixes both kinds, so it would show a link given to the wrong event: outside
    // has to get a and c, inside 1 and 2.
    const std::vector<std::vector<SENT>> cases = {
        {{0, u"https://a.example/"}, {0, u"https://b.example/"}},
        {{0, u"https://a.example/"}, {0, u"https://b.example/"}, {0, u"https://c.example/"}},
        {{0, u"https://a.example/"}, {2, u"https://in.example/1"}, {0, u"https://c.example/"},
         {2, u"https://in.example/2"}},
    };
    // Where the current set starts in the sink's links, which pile up over the sets. It stays 0
    // through the first two sets, which have no inside links, and becomes 2 after the third.
    size_t insideSeen = 0;
    for (const std::vector<SENT>& sent : cases)
    {
        SCOPED_TRACE(sent.size());
        host->calls.clear();
        home.opened.clear();
        std::vector<std::string> outside;
        std::vector<std::u16string> inside;
        for (const SENT& link : sent)
        {
            // Store and fire follow each other for each link without a drain between them, so a
            // later link must not overwrite one whose event is still waiting.
            store->SetUrlToOpen(link.url);
            ZEVR_FireEvent(nullptr, ZEV_EVENT_OPEN_URL, link.kind, nullptr);
            if (link.kind == 0)
                outside.push_back("OpenExternalUrl(\"" + std::string(link.url.begin(), link.url.end()) + "\")");
            else
                inside.push_back(link.url);
        }
        // The order is needed: the controller's drain fires the inside events, and the page can
        // hear them only in a drain that comes after.
        control->ProcessEvents();
        home.ProcessEvents();
        EXPECT_EQ(host->CallsOf("OpenExternalUrl"), outside);
        const std::vector<std::u16string> links = sink.Links();
        EXPECT_EQ(std::vector<std::u16string>(links.begin() + long(insideSeen), links.end()), inside);
        insideSeen = links.size();
        EXPECT_EQ(home.opened, inside);
        // Nothing may be left behind, or the next event without a link would open it.
        EXPECT_EQ(store->GetUrlToOpen(), u"");
    }

    // An event without a link of its own opens nothing, neither empty nor the last one.
    host->calls.clear();
    home.opened.clear();
    // Fired without storing a link first, once for each kind.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_OPEN_URL, 0, nullptr);
    ZEVR_FireEvent(nullptr, ZEV_EVENT_OPEN_URL, 2, nullptr);
    control->ProcessEvents();
    home.ProcessEvents();
    EXPECT_TRUE(host->CallsOf("OpenExternalUrl").empty());
    EXPECT_EQ(sink.Links().size(), insideSeen);
    EXPECT_TRUE(home.opened.empty());
}

TEST_F(SideBarControl, IncompatibleDeviceLinksOnlyAPlainWebAddress)
{
    host->numbers["GetDevice"] = 1;
    host->device.brandText = u"Acme";
    // All three links are offered the same way and each still gets its box; only the first may
    // become a link. The second has no web scheme, and the third holds a quote that would end the
    // href attribute early.
    for (const auto& [url, linked] :
         std::vector<std::pair<std::u16string, bool>>{{u"https://example.org/get", true},
                                                      {u"javascript:alert(1)", false},
                                                      {u"https://x/\"><b>", false}})
    {
        host->calls.clear();
        host->downloadUrl = url;
        Run(ZEV_EVENT_INCOMPATIBLE_DEVICE);
        // The link is looked up by the device's brand text, not by its display name.
        EXPECT_EQ(host->CallsOf("GetProductDownloadUrl"),
                  std::vector<std::string>{"GetProductDownloadUrl(\"Acme\")"});
        const std::vector<std::string> boxes = host->CallsOf("ShowInfoMessage");
        ASSERT_EQ(boxes.size(), 1u);
        // Looks only for the start of the anchor, so the wording around it can change without
        // touching this test.
        EXPECT_EQ(boxes[0].find("<a href=") != std::string::npos, linked) << boxes[0];
    }
}

// One that left before its event was handled is not told: no box, no alert.
TEST_F(SideBarControl, IncompatibleDeviceGoneBeforeItsEventTellsNothing)
{
    host->numbers["GetDevice"] = 0;
    // A valid link is there, so the missing box can be put down only to the device being gone.
    host->downloadUrl = u"https://example.org/get";
    Run(ZEV_EVENT_INCOMPATIBLE_DEVICE);
    EXPECT_TRUE(host->CallsOf("ShowInfoMessage").empty());
    EXPECT_TRUE(view->CallsOf("ShowAlertPopup").empty());
}

TEST_F(SideBarControl, UiThreadCallsRunOnlyWhenPostedHereAndThePurchaseAlertUsesOne)
{
    // A bare address on the bus is refused, never called.
    Run(ZEV_EVENT_RUN_ON_UI_THREAD, 0x1234);
    // The number was never handed out as a posted call; calling it would crash, so reaching this
    // line is part of the check.
    EXPECT_TRUE(view->Calls().empty());

    host->bought = {u"Maps A", u"Maps B"};
    // Fired on the test's own thread, without a script and its drain, to have a moment in which
    // the alert is posted but not yet run.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_PURCHASE_DONE, 0, nullptr);
    EXPECT_TRUE(view->CallsOf("ShowAlertPopup").empty()); // not on the hub's thread
    control->ProcessEvents();
    EXPECT_EQ(
        view->CallsOf("ShowAlertPopup"),
        std::vector<std::string>{"ShowAlertPopup(216, \"Thank you for buying:\\u000AMaps A, Maps B\")"});
    // The posted call has been used up by the drain; a count above 0 would mean one was left
    // waiting.
    EXPECT_EQ(GetPendingUiClosureCount(), 0u);
}

TEST_F(SideBarControl, ButtonStatesFollowBackupsLoginAndCaptions)
{
    host->configs["features/disableinstall_withoutlogin"] = true;
    // Together with HasRegions, and NotBuilt left unset, this gives a built model with regions,
    // hence the "Updates" caption at the end of the list.
    host->numbers["BuildItemModel"] = 1;
    host->numbers["HasRegions"] = 1;
    Run(EVENT_SCRIPT()
            .Add(ZEV_EVENT_BACKUP_STARTED)
            .Add(ZEV_EVENT_RESTORE_FINISHED, 1)
            .Add(ZEV_EVENT_USER_LOGGED_IN)
            .Add(ZEV_EVENT_USER_LOGGED_OUT)
            .Add(ZEV_EVENT_90001F, 1)
            .Add(ZEV_EVENT_ITEMS_READY));
    // The first six calls mirror each other: the backup's start disables 1006 and 1005 and marks
    // the caption of 1003, and the finished restore enables both and puts the plain caption back.
    // The login enables 1001 and 1002, and they are off again by the end.
    EXPECT_EQ(view->Calls(),
              (std::vector<std::string>{"EnableItem(1006, false)", "EnableItem(1005, false)",
                                        "SetItemText(1003, \"Backup^\\u000A(working)^\")",
                                        "EnableItem(1006, true)", "EnableItem(1005, true)",
                                        "SetItemText(1003, \"Backup\")", "EnableItem(1001, true)",
                                        "EnableItem(1002, true)", "EnableItem(1002, false)",
                                        "EnableItem(1001, false)", "SetItemText(1002, \"{:^Updates^:}\")"}));
}

// The Device caption follows the built model only: a ready event that finds
// the model still waiting for its collection leaves the caption alone (the
// model tells again once built), and so does a missing model.
TEST_F(SideBarControl, DeviceCaptionWaitsForTheBuiltModel)
{
    struct CASE
    {
        int model, notBuilt, regions;
        std::vector<std::string> captions;
    };
    // The first two rows differ only in regions and show that an unbuilt model's regions are
    // ignored. With a built model the regions choose between the two captions. In the last row the
    // call itself fails, so its built and regions answers must not be used.
    const CASE cases[] = {
        {1, 1, 0, {}},
        {1, 1, 1, {}},
        {1, 0, 1, {"SetItemText(1002, \"{:^Updates^:}\")"}},
        {1, 0, 0, {"SetItemText(1002, \"{:Device:}\")"}},
        {0, 0, 1, {}},
    };
    ASSERTION_CAPTURE failed;
    for (const CASE& c : cases)
    {
        host->numbers["BuildItemModel"] = c.model;
        host->numbers["NotBuilt"] = c.notBuilt;
        host->numbers["HasRegions"] = c.regions;
        // The view keeps its calls from row to row, so without this a row expecting no caption
        // would see the one before it.
        view->ClearCalls();
        Run(ZEV_EVENT_ITEMS_READY);
        // A failure prints the three numbers run together, such as 101 for the row that expects
        // "Updates".
        EXPECT_EQ(view->CallsOf("SetItemText"), c.captions) << c.model << c.notBuilt << c.regions;
    }
}
