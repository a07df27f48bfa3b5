/*
 * Tests the page controller's event path from the hub to the handlers. A fired event is copied
 * into the queue of each subscribed controller, and ProcessEvents later turns it into handler
 * calls on the draining thread. Recording controllers write each call as a text line, which the
 * tests compare with tables or literal lists. Other tests cover payload copies, lifetime, threads,
 * wake-ups, item ids and the links waiting to be opened. The hub, the link store and the hooks are
 * global, so tests empty or reset them around their use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backend/zevr_config.h"
#include "event_script.h"
#include "pages/framework/page_control.h"
#include "pages/framework/urls_to_open.h"
#include "recording_view.h"
#include "temp_dir.h"

namespace
{

// Formats a handler's arguments for a record line; payload copies are shown by
// their content, so a test sees what the handler received.
std::string Show(intptr_t value)
{
    return std::to_string(value);
}
std::string Show(uintptr_t value)
{
    return std::to_string(value);
}
std::string Show(uint32_t value)
{
    return std::to_string(value);
}
// A pointer type without an overload of its own would convert to bool and be recorded as "true". A
// new payload type therefore needs its own Show, or its content goes unchecked.
std::string Show(bool value)
{
    return value ? "true" : "false";
}
std::string Show(const ZEVSTATUS& status)
{
    return "status " + std::to_string(status.code);
}
std::string Show(const WSTRING& text)
{
    return RecordText(std::u16string(text.c_str()));
}
std::string Show(const WSTRING* text)
{
    return text != nullptr ? Show(*text) : "null";
}
std::string Show(const std::u16string* text)
{
    return text != nullptr ? RecordText(*text) : "null";
}
std::string Show(const char16_t* text)
{
    return RecordText(text);
}
// A status passed by pointer is a payload copy, so its message is shown as well, and the word
// "copy" tells it apart from a status built from a plain word.
std::string Show(const ZEVSTATUS* status)
{
    return status != nullptr ? "copy " + Show(*status) + " " + RecordText(status->message.c_str()) : "null";
}
std::string Show(const DATA_PROGRESS* p)
{
    if (p == nullptr)
        return "null";
    // Value() joins the two halves of a 64-bit count, so sizes above 4 GB appear as one number.
    return "progress " + std::to_string(p->id) + " " + std::to_string(p->curr_completed.Value()) + "/" +
           std::to_string(p->itemTotal.Value()) + " " + RecordText(p->GetOperationText()) + " " +
           RecordText(p->GetFileName());
}
std::string Show(const INSTALL_ERROR_DATA* e)
{
    return e != nullptr ? "error " + std::to_string(e->handle) + " " + Show(e->status) + " " + Show(e->name)
                        : "null";
}
std::string Show(const COPY_PROGRESS_DATA* c)
{
    return c != nullptr ? "copy-progress " + std::to_string(c->words[0]) + " " + Show(c->status) : "null";
}
// One word and the status are enough to tell a copy from the sender's record, which the test
// changes after firing.
std::string Show(const CONTACTS_RESULT_DATA* c)
{
    return c != nullptr ? "contacts " + std::to_string(c->words[7]) + " " + Show(c->status) : "null";
}

// LineOf("OnX")(a, b) gives "OnX(a, b)".
auto LineOf(const char* name)
{
    return [name](const auto&... args)
    {
        std::string line = std::string(name) + "(";
        // The fold over the comma operator runs from left to right, and first suppresses the
        // separator before the first argument. With no arguments the fold is empty and the line is
        // just "OnX()".
        bool first = true;
        ((line += (first ? "" : ", ") + Show(args), first = false), ...);
        return line + ")";
    };
}

// The argument names of each handler shape, to record and to pass on.
#define NAMES_NONE
// Each list repeats the parameter names that PAGE_PARAMS_ declares for the same shape, in the same
// order. PAGE_HANDLER uses it twice, for the record and for the base call, so a new shape in
// page_handlers.def needs an entry here before it compiles.
#define NAMES_P1 p1
#define NAMES_P1P2 p1, p2
#define NAMES_P1_BOOL p1, flag
#define NAMES_BOOL flag
#define NAMES_STATUS status
#define NAMES_URL url
#define NAMES_DVD direction, count
#define NAMES_P1_PROGRESS p1, progress
#define NAMES_PROGRESS progress
#define NAMES_INSTALL_ERROR data
#define NAMES_COPY_PROGRESS data
#define NAMES_CONTACTS_RESULT data
#define NAMES_STATUS_COPY status
#define NAMES_WSTRING_COPY text
#define NAMES_WSTRING_PAIR first, second
#define NAMES_P1_TEXT p1, text
#define NAMES_TEXT_PAIR first, second
#define NAMES_WIDE_TEXT text

// Records every handler call, then lets the base handler run (which frees the
// payload copies, so the sanitizer build sees a leak or a double free).
class RECORDING_CONTROL : public CPageControl
{
public:
    // Without a sink the lines go to the controller's own list. With a shared one the calls of
    // several controllers stand in one list, in the order they were made.
    explicit RECORDING_CONTROL(IView* view, std::vector<std::string>* sink = nullptr)
        : CPageControl(view), mSink(sink != nullptr ? sink : &mOwn)
    {
    }
    const std::vector<std::string>& Handled() const { return *mSink; }
    void ClearHandled() { mSink->clear(); }
    void SetNoItemAssert(bool value) { mNoItemAssert = value; }
    // Calls OnEvent directly, past the hub, so an id the controller is not subscribed to can be
    // queued too.
    void QueueDirect(ZEVEventType id, intptr_t p1, uintptr_t p2) { OnEvent(id, p1, p2); }

// Generates an override for each handler in page_handlers.def. The line is recorded before the
// base handler runs, because that one frees the payload and the arguments could not be read
// afterwards.
#define PAGE_HANDLER(name, shape, base)                                                                      \
    void name PAGE_PARAMS_##shape override                                                                   \
    {                                                                                                        \
        mSink->push_back(LineOf(#name)(NAMES_##shape));                                                      \
        CPageControl::name(NAMES_##shape);                                                                   \
    }
#include "pages/framework/page_handlers.def"
#undef PAGE_HANDLER

private:
    std::vector<std::string> mOwn;
    std::vector<std::string>* mSink;
};

// One controller on a recording view, the view owning it.
struct PAGE
{
    // The view is declared first because the controller's initializer uses it. The destructor
    // deletes the view alone; the view deletes the controller, and deleting both would free it
    // twice.
    RECORDING_VIEW* view = new RECORDING_VIEW;
    RECORDING_CONTROL* control = new RECORDING_CONTROL(view);
    ~PAGE() { delete view; }
};

// An event that carries plain words, and the handler lines it must give with
// the words 17 and 34.
struct PLAIN_CASE
{
    ZEVEventType id;
    std::vector<std::string> lines;
};

// Expected lines for the words 17 and 34. A handler shows the words it takes: none, the first or
// both. Where it takes a status, 17 becomes its code, and where it takes a flag, 17 counts as
// true.
const std::vector<PLAIN_CASE>& PlainCases()
{
    // Two pairs of rows are special. 0x90006E and 0x90006F share OnPauseChanged, the id and not
    // the word giving true or false. 0x900072 and 0x9001AF each reach two handlers, in the order
    // listed.
    static const std::vector<PLAIN_CASE> cases = {
        {0x900000, {"OnDeviceConnected(17)"}},
        {0x900001, {"OnDeviceDisconnected()"}},
        {0x900004, {"OnIncompatibleDevice(17)"}},
        {0x90000A, {"OnInconsistentData()"}},
        {0x90000B, {"OnIrregularShutdown()"}},
        {0x90000D, {"OnEvent90000D()"}},
        {0x90000E, {"OnContentRevalidate()"}},
        {0x900010, {"OnUserLoggedIn(17)"}},
        {0x900011, {"OnUserLoggedOut()"}},
        {0x900016, {"OnDeviceInfoReady(status 17)"}},
        {0x900019, {"OnDeviceReady(true)"}},
        {0x90001A, {"OnDeviceContentChanged()"}},
        {0x90001C, {"OnEvent90001C()"}},
        {0x90001E, {"OnEvent90001E()"}},
        {0x90001F, {"OnEvent90001F(17)"}},
        {0x900046, {"OnExpiredContent(17)"}},
        {0x900048, {"OnError(17)"}},
        {0x900049, {"OnEvent900049(17)"}},
        {0x90004A, {"OnMissingStorageCard()"}},
        {0x90004B, {"OnReregDevice(17)"}},
        {0x90004C, {"OnShowErrorReport()"}},
        {0x900050, {"OnEvent900050()"}},
        {0x900055, {"OnEvent900055(17)"}},
        {0x900056, {"OnEvent900056()"}},
        {0x900058, {"OnEvent900058(17)"}},
        {0x900060, {"OnDownloadStarted(17)"}},
        {0x900061, {"OnDownloadFinished(17, 34)"}},
        {0x900062, {"OnEvent900062(17)"}},
        {0x900065, {"OnInstallFinishedStep(17, 34)"}},
        {0x900068, {"OnEvent900068()"}},
        {0x900069, {"OnPackageChanged(17)"}},
        {0x90006A, {"OnEvent90006A(17)"}},
        {0x90006B, {"OnSpaceCalculated(status 17)"}},
        {0x90006C, {"OnInstallDone(status 17)"}},
        {0x90006D, {"OnInstallStatus(status 17)"}},
        {0x90006E, {"OnPauseChanged(true)"}},
        {0x90006F, {"OnPauseChanged(false)"}},
        {0x900070, {"OnEvent900070(17)"}},
        {0x900072, {"OnTransferSpaceWarning()", "OnInstallStatus(status 17)"}},
        {0x900080, {"OnItemsReady()"}},
        {0x900081, {"OnEvent900081(17)"}},
        {0x900082, {"OnEvent900082(17)"}},
        {0x900087, {"OnEvent900087()"}},
        {0x900088, {"OnContentListChanging()"}},
        {0x900089, {"OnContentListChanged()"}},
        {0x900090, {"OnEvent900090(17)"}},
        {0x900091, {"OnSoftwareUpdated()"}},
        {0x900092, {"OnDeviceRegistered()"}},
        {0x900093, {"OnEvent900093(17, 34)"}},
        {0x900094, {"OnSubscriptionsExtended()"}},
        {0x900096, {"OnRootSwUpdate(17)"}},
        {0x900099, {"OnRootSwDone()"}},
        {0x900100, {"OnEvent900100()"}},
        {0x900101, {"OnRootSwPostinstall()"}},
        {0x900102, {"OnDetachVolume(17)"}},
        {0x90012D, {"OnBackupStarted()"}},
        {0x90012E, {"OnBackupFinished(17)"}},
        {0x90012F, {"OnRestoreStarted()"}},
        {0x900130, {"OnRestoreFinished(17)"}},
        {0x900133, {"OnEvent900133()"}},
        {0x900134, {"OnBackupProgress()"}},
        {0x900135, {"OnBackupConnectionLost()"}},
        {0x900136, {"OnRestoreConnectionLost()"}},
        {0x900137, {"OnSwitchView(17)"}},
        {0x90013B, {"OnEvent90013B(17)"}},
        {0x900140, {"OnEvent900140(17)"}},
        {0x900141, {"OnSelfUpdateAvailable(17)"}},
        {0x90014A, {"OnEvent90014A()"}},
        {0x90014B, {"OnFreeSpaceChanged()"}},
        {0x90014C, {"OnTransferRefresh()"}},
        {0x90014D, {"OnSettingChanged(17)"}},
        {0x900154, {"OnOpenUrl(17, 34)"}},
        {0x900155, {"OnRightsUpdated(17)"}},
        {0x900156, {"OnLoginDone()"}},
        {0x900168, {"OnRefresh(17)"}},
        {0x90016A, {"OnBackendStarted()"}},
        {0x90016B, {"OnServiceReady()"}},
        {0x90016C, {"OnTransferStarted()"}},
        {0x90016D, {"OnTransferEnded()"}},
        {0x90016E, {"OnAskUploadLogs()"}},
        {0x900172, {"OnWorkingDirChanged()"}},
        {0x900173, {"OnBackupDirChanged()"}},
        {0x900174, {"OnSelfUpdateQuestion(true)"}},
        {0x900175, {"OnShowHistory()"}},
        {0x900176, {"OnHistoryCommand()"}},
        {0x900177, {"OnShowAbout()"}},
        {0x900178, {"OnShowEula()"}},
        {0x900179, {"OnImportRequest()"}},
        {0x90017B, {"OnShowHomePage()"}},
        {0x90017C, {"OnShowCatalogPage()"}},
        {0x90017D, {"OnShowProfilePage()"}},
        {0x900187, {"OnWorkingDirNotWritable()"}},
        {0x900188, {"OnLanguageChanged()"}},
        {0x900189, {"OnRestartRequired()"}},
        {0x90018A, {"OnBackupRecommended()"}},
        {0x90018B, {"OnDirMoveTargetOk(17, 34)"}},
        {0x90018C, {"OnDirMoveCheckFailed(17, 34)"}},
        {0x90018D, {"OnSelectBackupFolder()"}},
        {0x90018E, {"OnEvent90018E(17)"}},
        {0x90018F, {"OnEvent90018F(17)"}},
        {0x900190, {"OnEvent900190(17)"}},
        {0x900191, {"OnEvent900191()"}},
        {0x900192, {"OnTransferRequest(17, 34)"}},
        {0x900193, {"OnEvent900193()"}},
        {0x900195, {"OnEvent900195()"}},
        {0x900196, {"OnContactsProgress(17)"}},
        {0x900197, {"OnContactsDone(status 17)"}},
        {0x900198, {"OnContactsFailed(17)"}},
        {0x90019A, {"OnEulaAnswer()"}},
        {0x90019C, {"OnEvent90019C()"}},
        {0x90019D, {"OnEvent90019D(17)"}},
        {0x90019E, {"OnImportDone(status 17)"}},
        {0x9001A0, {"OnEvent9001A0(17)"}},
        {0x9001A1, {"OnEvent9001A1(17)"}},
        {0x9001A2, {"OnDirMoveDone(status 17)"}},
        {0x9001A3, {"OnEvent9001A3(17, true)"}},
        {0x9001A5, {"OnExitProgram()"}},
        {0x9001A6, {"OnExitRequested()"}},
        {0x9001A7, {"OnShowSwUpdatePage()"}},
        {0x9001A8, {"OnShowInstallWizard(17)"}},
        {0x9001A9, {"OnShowAdvancedInstall()"}},
        {0x9001AA, {"OnStartInstall()"}},
        {0x9001AB, {"OnCloseRequested()"}},
        {0x9001AD, {"OnPostUpdateSteps()"}},
        {0x9001AF, {"OnItemsBusy(17)", "OnPackageChanged(17)"}},
        {0x9001B0, {"OnWizardClosed()"}},
        {0x9001B1, {"OnRefreshDeviceContents()"}},
        {0x9001FF, {"OnWebProgress(17, 34)"}},
        {0x900200, {"OnSkinChanged()"}},
        {0x900201, {"OnRunOnUIThread(17, 34)"}},
    };
    return cases;
}

// The ids with a payload copy, with the DVD count and the stored URL: covered
// by their own tests below.
const std::set<ZEVEventType> kPayloadIds = {
    0x900006, 0x90000C, 0x900031, 0x900032, 0x900045, 0x900047, 0x900059, 0x900063, 0x900084, 0x900095,
    0x900097, 0x900098, 0x900111, 0x900131, 0x900132, 0x900199, 0x90019B, 0x90019F, 0x90017A, 0x9001FE};
// Subscribed, but without a handler: their delivery ends in an assertion report, as a test below
// shows.
const std::set<ZEVEventType> kWithoutHandler = {0x9001AC, 0x9001AE};

TEST(PageControlSubscription, SubscribesThePageIdsAndNothingElse)
{
    size_t count = 0;
    const ZEVEventType* ids = CPageControl::GetSubscribedIds(count);
    std::set<ZEVEventType> subscribed(ids, ids + count);
    // The tables add up to this number: 130 plain ids, 20 with payload copies and the like, and 2
    // without a handler. A new subscription needs both a table entry and a new count.
    EXPECT_EQ(count, 152u);
    // These two have handlers but no subscription; they are reached through QueueDirect further
    // down.
    EXPECT_EQ(subscribed.count(0x900064), 0u);
    EXPECT_EQ(subscribed.count(0x900194), 0u);

    // Every subscribed id is covered by exactly one of the tables of this file.
    std::set<ZEVEventType> covered(kPayloadIds.begin(), kPayloadIds.end());
    covered.insert(kWithoutHandler.begin(), kWithoutHandler.end());
    // insert reports false for an id already present, so an id listed in two tables fails here by
    // its number. The comparison after the loop then finds ids missing on either side.
    for (const PLAIN_CASE& c : PlainCases())
        EXPECT_TRUE(covered.insert(c.id).second) << std::hex << c.id;
    EXPECT_EQ(covered, subscribed);
}

TEST(PageControlDispatch, EveryPlainIdReachesItsHandlersWithItsWords)
{
    ASSERTION_CAPTURE reports;
    PAGE page;
    for (const PLAIN_CASE& c : PlainCases())
    {
        page.control->ClearHandled();
        // Run fires the script and drains the controller, so the lines are complete on return. The
        // list was cleared before, which ties each comparison to a single id.
        EVENT_SCRIPT().Add(c.id, 17, 34).Run(*page.control);
        EXPECT_EQ(page.control->Handled(), c.lines) << std::hex << c.id;
    }
    EXPECT_EQ(reports.Count(), 0u);
}

TEST(PageControlDispatch, UnsubscribedIdsQueuedByHandStillReachTheirHandlers)
{
    PAGE page;
    page.control->QueueDirect(0x900064, 17, 34);
    page.control->QueueDirect(0x900194, 17, 34);
    page.control->ProcessEvents();
    EXPECT_EQ(page.control->Handled(), (std::vector<std::string>{"OnEvent900064(17)", "OnEvent900194()"}));
}

TEST(PageControlDispatch, BaseHandlersActOnTheViewOnlyForCloseLanguageAndSkin)
{
    PAGE page;
    EVENT_SCRIPT script;
    for (const PLAIN_CASE& c : PlainCases())
        script.Add(c.id, 17, 34);
    script.Run(*page.control);
    // Of the plain events three touch the view, and they come in table order: 0x900188
    // retranslates, 0x9001AB ends the view and 0x900200 reapplies the skin. The recording view
    // only notes EndView, so the controller lives on for the events after it.
    EXPECT_EQ(page.view->Calls(),
              (std::vector<std::string>{"RetranslateTexts()", "EndView(0)", "ReapplySkin()"}));

    // Without a view the same handlers do nothing.
    RECORDING_CONTROL alone(nullptr);
    EVENT_SCRIPT().Add(0x9001AB).Add(0x900188).Add(0x900200).Run(alone);
    EXPECT_EQ(alone.Handled().size(), 3u);
}

TEST(PageControlDispatch, IdWithoutHandlerGivesOneReportPerControllerAndNoCall)
{
    ASSERTION_CAPTURE reports;
    PAGE first, second;
    EVENT_SCRIPT().Add(0x9001AC, 17, 34).Add(0x9001AE).Fire();
    first.control->ProcessEvents();
    second.control->ProcessEvents();
    EXPECT_TRUE(first.control->Handled().empty());
    EXPECT_TRUE(second.control->Handled().empty());
    // Two ids times two controllers: each controller reports for itself when it drains.
    ASSERT_EQ(reports.Count(), 4u);
    EXPECT_NE(reports.Entries()[0].find("Condition: 0"), std::string::npos) << reports.Entries()[0];
}

TEST(PageControlDispatch, DvdDirectionComesFromTheCountSeenAtDelivery)
{
    PAGE page;
    DVD_CONTENT two{{u"maps", {}}, {u"poi", {}}};
    DVD_CONTENT one{{u"maps", {}}};
    EVENT_SCRIPT()
        .Add(ZEV_EVENT_DVD_CHANGED, intptr_t(&two))
        .Add(ZEV_EVENT_DVD_CHANGED, intptr_t(&two))
        .Add(ZEV_EVENT_DVD_CHANGED, intptr_t(&one))
        .Add(ZEV_EVENT_DVD_CHANGED, 0)
        .Fire();
    // The sender's collection is not read after delivery.
    two.clear();
    one.clear();
    page.control->ProcessEvents();
    // The direction compares each count with the one before, starting from none: 0 to 2 gives 1
    // for more, 2 to 2 gives 0 for no change, 2 to 1 and 1 to 0 give 2 for fewer. A null
    // collection counts as empty.
    EXPECT_EQ(page.control->Handled(),
              (std::vector<std::string>{"OnDvdChanged(1, 2)", "OnDvdChanged(0, 2)", "OnDvdChanged(2, 1)",
                                        "OnDvdChanged(2, 0)"}));
}

// Every page hears the inside-open event: each gets the link it carries, once,
// and none takes the links stored for the side bar's open events.
TEST(PageControlDispatch, OpenUrlInternalOpensTheLinkItCarriesOnEveryPage)
{
    IPageHost* store = CPageControl::GetMainAppControl();
    std::u16string left;
    // The store is shared by all controllers. Links left by an earlier test would be taken first
    // and spoil the check at the end.
    while (store->TakeUrlToOpen(left))
    {
    }
    PAGE first, second;
    store->SetUrlToOpen(u"https://example.org/outside");
    const std::u16string one = u"https://example.org/p", two = u"https://example.org/q";
    EVENT_SCRIPT()
        .Add(ZEV_EVENT_OPEN_URL_INTERNAL, 0, uintptr_t(one.c_str()))
        .Add(ZEV_EVENT_OPEN_URL_INTERNAL, 5) // no link: nothing opens
        .Add(ZEV_EVENT_OPEN_URL_INTERNAL, 0, uintptr_t(two.c_str()))
        .Fire();
    first.control->ProcessEvents();
    second.control->ProcessEvents();
    // Two lines for three events: the one without a link calls no handler. Both controllers get
    // the same two, since each holds its own copies and taking one does not use up the other's.
    const std::vector<std::string> expected = {"OnOpenUrlInternal(\"https://example.org/p\")",
                                               "OnOpenUrlInternal(\"https://example.org/q\")"};
    EXPECT_EQ(first.control->Handled(), expected);
    EXPECT_EQ(second.control->Handled(), expected);
    // The link stored for the side bar is still waiting, although both pages opened links in the
    // meantime.
    ASSERT_TRUE(store->TakeUrlToOpen(left));
    EXPECT_EQ(left, u"https://example.org/outside");
}

// Links queue in the order stored; an empty one is none; a pile nobody takes
// keeps only the newest ones.
TEST(PageControlUrls, StoredLinksAreTakenOnceOldestFirst)
{
    CUrlsToOpen urls;
    // The marker text shows that a Take which finds nothing leaves its output as it was.
    std::u16string url = u"untouched";
    EXPECT_FALSE(urls.Take(url));
    EXPECT_EQ(url, u"untouched");
    urls.Store(u"https://a/");
    urls.Store(u"");
    urls.Store(u"https://b/");
    // Newest looks at the last stored link without removing it; both links can still be taken
    // afterwards, the oldest first.
    EXPECT_EQ(urls.Newest(), u"https://b/");
    ASSERT_TRUE(urls.Take(url));
    EXPECT_EQ(url, u"https://a/");
    ASSERT_TRUE(urls.Take(url));
    EXPECT_EQ(url, u"https://b/");
    EXPECT_FALSE(urls.Take(url));
    EXPECT_EQ(urls.Newest(), u"");

    // Three more than fit, named by letters from 'a' on. The oldest three, a, b and c, are
    // dropped, so the first one taken ends in "d" and the last one stored is still there.
    for (size_t i = 0; i < CUrlsToOpen::kMaxPending + 3; ++i)
        urls.Store(u"https://x/" + std::u16string(1, char16_t(u'a' + i)));
    std::vector<std::u16string> taken;
    while (urls.Take(url))
        taken.push_back(url);
    ASSERT_EQ(taken.size(), CUrlsToOpen::kMaxPending);
    EXPECT_EQ(taken.front(), u"https://x/d");
    EXPECT_EQ(taken.back(), u"https://x/" + std::u16string(1, char16_t(u'a' + CUrlsToOpen::kMaxPending + 2)));
}

// A link stored while no opener listened (the licence popup of the first
// start comes before the side bar) is not opened by a later, unrelated event
// in place of that event's own link; one taken within the wait still opens.
TEST(PageControlUrls, ALinkNobodyTookInTimeIsNotOpenedByALaterEvent)
{
    constexpr uint32_t wait = CUrlsToOpen::kMaxWaitMs;
    // The age is the unsigned difference of the two ticks, so it survives the wrap: 0x100 minus
    // 0xFFFFFF00 is 0x200, or 512 ms, which is in time. The limit itself is already too late: wait
    // - 1 opens, wait does not.
    const struct
    {
        const char* what;
        uint32_t storedMs;
        uint32_t takenMs;
        bool opens;
    } cases[] = {
        {"taken at once", 1000, 1000, true},
        {"taken just in time", 1000, 1000 + wait - 1, true},
        {"waited the whole time", 1000, 1000 + wait, false},
        {"taken long after", 1000, 1000 + 60 * wait, false},
        {"in time across the tick's wrap", 0xFFFFFF00u, 0x100u, true},
        {"too late across the tick's wrap", 0xFFFFFF00u, 0xFFFFFF00u + wait, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CUrlsToOpen urls;
        urls.Store(u"https://licence.example/", c.storedMs);
        // Looking at the newest link applies the same age limit as taking one, so a stale link
        // reads as empty.
        EXPECT_EQ(urls.Newest(c.takenMs), c.opens ? u"https://licence.example/" : u"");
        // The event that finds the link: its sender stored its own just before.
        urls.Store(u"https://shop.example/link", c.takenMs);
        std::u16string url;
        ASSERT_TRUE(urls.Take(url, c.takenMs));
        EXPECT_EQ(url, c.opens ? u"https://licence.example/" : u"https://shop.example/link");
        // Nothing stale waits behind it for the event after.
        const bool more = urls.Take(url, c.takenMs);
        // A second link is there exactly when the first one was still fresh: then the licence link
        // was taken and the shop link is left. In the stale rows the shop link was already the
        // first one taken.
        EXPECT_EQ(more, c.opens);
        if (more)
        {
            EXPECT_EQ(url, u"https://shop.example/link");
        }
        EXPECT_FALSE(urls.Take(url, c.takenMs));
    }
}

// Records whether each device event came during the program's own reconnect.
class RECONNECT_CONTROL : public CPageControl
{
public:
    using CPageControl::CPageControl;
    std::vector<std::string> seen;
    // The device handlers are replaced without a call to the base. That leaks nothing, because
    // these events carry plain words and no copy to free.
    void OnDeviceConnected(intptr_t) override { Note("connected"); }
    void OnDeviceDisconnected() override { Note("disconnected"); }
    void OnIncompatibleDevice(intptr_t) override { Note("incompatible"); }

private:
    // IsReconnectEvent speaks of the event being handled, so it is asked inside the handler and
    // the answer is kept in the text.
    void Note(const std::string& what) { seen.push_back(what + (IsReconnectEvent() ? " (reconnect)" : "")); }
};

// Global because the probe is a lambda without captures, which could not reach a local of the
// test.
std::atomic<bool> g_reconnecting{false};

TEST(PageControlDispatch, AReconnectIsToldAsTheEventsCameNotAsTheDrainFindsIt)
{
    // The probe is installed for the class and not for one controller, so the test clears it again
    // at its end.
    CPageControl::SetReconnectProbe([] { return g_reconnecting.load(); });
    RECORDING_VIEW view;
    auto* control = new RECONNECT_CONTROL(&view); // the view owns it
    // The program reconnects the device: its flag is cleared at the connect,
    // before this controller hears of the connect.
    g_reconnecting = true;
    // The flag is set just while this disconnect is fired and is false again long before the
    // drain. The mark must therefore be taken when the event arrives; asked during the drain, the
    // probe would say no for each event.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_DEVICE_DISCONNECTED, 0, nullptr);
    g_reconnecting = false;
    ZEVR_FireEvent(nullptr, ZEV_EVENT_DEVICE_CONNECTED, 0, nullptr);
    // A user's unplugging and plugging in, and a device refused.
    EVENT_SCRIPT()
        .Add(ZEV_EVENT_DEVICE_DISCONNECTED)
        .Add(ZEV_EVENT_DEVICE_CONNECTED)
        .Add(ZEV_EVENT_INCOMPATIBLE_DEVICE)
        .Fire();
    // A reconnect's disconnect followed by a device that is refused.
    g_reconnecting = true;
    ZEVR_FireEvent(nullptr, ZEV_EVENT_DEVICE_DISCONNECTED, 0, nullptr);
    g_reconnecting = false;
    ZEVR_FireEvent(nullptr, ZEV_EVENT_INCOMPATIBLE_DEVICE, 0, nullptr);
    // The drain comes after every one of them.
    control->ProcessEvents();
    // A connect, or a refused device, takes over the mark of the disconnect before it, even though
    // its own probe said no. It holds for one such pair: the following disconnect, connect and
    // refusal carry no mark, and the last pair is marked again.
    EXPECT_EQ(control->seen,
              (std::vector<std::string>{"disconnected (reconnect)", "connected (reconnect)", "disconnected",
                                        "connected", "incompatible", "disconnected (reconnect)",
                                        "incompatible (reconnect)"}));
    CPageControl::SetReconnectProbe(nullptr);
}

// Payload events: the sender's records are changed right after the fire, so a
// handler that saw the sender's memory instead of a copy shows the change.
TEST(PageControlPayloads, HandlersReceiveCopiesOfThePayloads)
{
    PAGE page;
    DATA_PROGRESS progress;
    progress.id = 7;
    // Both sizes are above 4294967296, so the high and the low half must both be copied for the
    // expected text to appear.
    progress.curr_completed = UINT64_PAIR::From(5000000000ull);
    progress.itemTotal = UINT64_PAIR::From(6000000000ull);
    progress.SetOperationText(u"Installing");
    progress.SetFileName(u"maps.zip");
    INSTALL_ERROR_DATA error;
    error.handle = 9;
    // Each record has its own code, so a status copied from the wrong record shows. The lines have
    // them in decimal: 0x10003 is 65539, 0x20003 is 131075, 0x30003 is 196611 and 0x40003 is
    // 262147.
    error.status = ZEVSTATUS(0x10003);
    error.name = WSTRING(u"Europe");
    COPY_PROGRESS_DATA copy;
    copy.words[0] = 3;
    copy.status = ZEVSTATUS(0x20003);
    CONTACTS_RESULT_DATA contacts;
    contacts.words[7] = 8;
    contacts.status = ZEVSTATUS(0x30003);
    ZEVSTATUS failure(0x40003);
    failure.message = WSTRING(u"disk full");
    WSTRING vin(u"VIN1"), dop(u"2020-01-01"), message(u"copying");
    std::u16string drives = u"E:;F:", status = u"Ready", title = u"Down", body = u"Back soon";

    // Most pointer payload events are fired with a filled record. Some have 0 in its place and
    // must reach their handler as null: no copy is made up for them, and the base handler has to
    // cope with null.
    EVENT_SCRIPT script;
    script.Add(ZEV_EVENT_WRITE_PROTECTED_DRIVE, intptr_t(drives.c_str()))
        .Add(ZEV_EVENT_COPY_PROGRESS, intptr_t(&copy))
        .Add(ZEV_EVENT_COPY_MESSAGE, intptr_t(&message))
        .Add(ZEV_EVENT_STATUS_MESSAGE, 17, uintptr_t(status.c_str()))
        .Add(ZEV_EVENT_STATUS_MESSAGE_UI, 18, 0)
        .Add(ZEV_EVENT_SERVER_MAINTENANCE, intptr_t(title.c_str()), uintptr_t(body.c_str()))
        .Add(ZEV_EVENT_DOWNLOAD_PROGRESS, 1, uintptr_t(&progress))
        .Add(ZEV_EVENT_INSTALL_PROGRESS, 2, uintptr_t(&progress))
        .Add(ZEV_EVENT_DELETE_PROGRESS, 3, uintptr_t(&progress))
        .Add(ZEV_EVENT_ROOTSW_PROGRESS, 4, 0)
        .Add(ZEV_EVENT_90019B, intptr_t(&progress))
        .Add(ZEV_EVENT_IMPORT_PROGRESS, intptr_t(&progress))
        .Add(ZEV_EVENT_INSTALL_ERROR, intptr_t(&error))
        .Add(ZEV_EVENT_ROOTSW_ERROR, intptr_t(&failure))
        .Add(ZEV_EVENT_BACKUP_FAILED, intptr_t(&failure))
        .Add(ZEV_EVENT_RESTORE_FAILED, 0)
        .Add(ZEV_EVENT_CONTACTS_FINISHED, intptr_t(&contacts))
        .Add(ZEV_EVENT_VINDOP_REQUEST, intptr_t(&vin), uintptr_t(&dop))
        .Add(ZEV_EVENT_VINDOP_REQUEST, intptr_t(&vin), 0)
        .Fire();

    progress.id = 0;
    progress.SetOperationText(u"changed");
    error.name = WSTRING(u"changed");
    copy.words[0] = 0;
    contacts.words[7] = 0;
    failure.message = WSTRING(u"changed");
    vin = WSTRING(u"changed");
    message = WSTRING(u"changed");
    // assign reuses the string's buffer when the new text fits, so a handler that had kept the
    // fired address would read "changed".
    drives.assign(u"changed");
    status.assign(u"changed");
    title.assign(u"changed");
    body.assign(u"changed");

    page.control->ProcessEvents();
    const std::string p = "progress 7 5000000000/6000000000 \"Installing\" \"maps.zip\"";
    EXPECT_EQ(page.control->Handled(), (std::vector<std::string>{
                                           "OnWriteProtectedDrive(\"E:;F:\")",
                                           "OnCopyProgress(copy-progress 3 status 131075)",
                                           "OnCopyMessage(\"copying\")",
                                           "OnStatusMessage(17, \"Ready\")",
                                           "OnStatusMessage(18, null)",
                                           "OnServerMaintenance(\"Down\", \"Back soon\")",
                                           "OnDownloadProgress(1, " + p + ")",
                                           "OnInstallProgress(2, " + p + ")",
                                           "OnDeleteProgress(3, " + p + ")",
                                           "OnRootSwProgress(4, null)",
                                           "OnEvent90019B(" + p + ")",
                                           "OnImportProgress(" + p + ")",
                                           "OnInstallError(error 9 status 65539 \"Europe\")",
                                           "OnRootSwError(copy status 262147 \"disk full\")",
                                           "OnBackupFailed(copy status 262147 \"disk full\")",
                                           "OnRestoreFailed(null)",
                                           "OnContactsFinished(contacts 8 status 196611)",
                                           "OnVinDopRequest(\"VIN1\", \"2020-01-01\")",
                                           "OnVinDopRequest(\"VIN1\", null)",
                                       }));
}

TEST(PageControlPayloads, EachControllerGetsItsOwnCopy)
{
    std::vector<std::string> lines;
    // No view owns these two, so they live on the stack, and both write into the same list.
    RECORDING_CONTROL first(nullptr, &lines), second(nullptr, &lines);
    std::u16string text = u"E:";
    EVENT_SCRIPT().Add(ZEV_EVENT_WRITE_PROTECTED_DRIVE, intptr_t(text.c_str())).Fire();
    first.ProcessEvents();
    second.ProcessEvents();
    // Both base handlers free their copy: a shared copy would be freed twice.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"OnWriteProtectedDrive(\"E:\")", "OnWriteProtectedDrive(\"E:\")"}));
}

// A controller that takes over nothing: only the base handlers run.
class PLAIN_CONTROL : public CPageControl
{
public:
    using CPageControl::CPageControl;
    int refreshes = 0;
    // Does not call the base handler, which is harmless here as the event has no payload to free.
    void OnRefresh(intptr_t) override { ++refreshes; }
};

TEST(PageControlLifetime, DestroyingWithQueuedEventsDispatchesNoneAndFreesTheirCopies)
{
    // The queued events cover different kinds of copy: a record, a status with a message,
    // character strings and WSTRING values, two of the events with a pair. Each must be freed
    // according to its type when the queue is thrown away.
    DATA_PROGRESS progress;
    progress.SetFileName(u"a.bin");
    ZEVSTATUS failure(0x40003);
    std::u16string text = u"x";
    WSTRING vin(u"v");
    // Without a view nobody owns the controller, so the test can delete it itself while its queue
    // is full.
    auto* control = new PLAIN_CONTROL(nullptr);
    EVENT_SCRIPT()
        .Add(ZEV_EVENT_REFRESH, 1)
        .Add(ZEV_EVENT_INSTALL_PROGRESS, 0, uintptr_t(&progress))
        .Add(ZEV_EVENT_BACKUP_FAILED, intptr_t(&failure))
        .Add(ZEV_EVENT_SERVER_MAINTENANCE, intptr_t(text.c_str()), uintptr_t(text.c_str()))
        .Add(ZEV_EVENT_VINDOP_REQUEST, intptr_t(&vin), uintptr_t(&vin))
        .Add(ZEV_EVENT_WRITE_PROTECTED_DRIVE, intptr_t(text.c_str()))
        .Fire();
    EXPECT_EQ(control->refreshes, 0);
    delete control; // the sanitizer build reports any copy left behind
    // Events fired after the end reach nobody.
    EVENT_SCRIPT().Add(ZEV_EVENT_REFRESH, 2).Add(ZEV_EVENT_INSTALL_PROGRESS, 0, uintptr_t(&progress)).Fire();
}

// A view that is destroyed (with its controller) when asked to end.
class CLOSING_VIEW : public RECORDING_VIEW
{
public:
    // Takes the controller along, since the view owns it, so both are gone while the handler that
    // asked for the end is still running. It needs a view made with new, and nobody else may
    // delete it.
    void EndView(int reason) override { delete this; }
};

TEST(PageControlLifetime, AHandlerThatEndsTheViewStopsTheDrain)
{
    auto* view = new CLOSING_VIEW;
    // Not to be touched after the ProcessEvents call below, which returns with this object already
    // deleted. The test has no expectation of its own; a crash or a sanitizer report is what would
    // fail it.
    auto* control = new PLAIN_CONTROL(view);
    DATA_PROGRESS progress;
    EVENT_SCRIPT()
        .Add(ZEV_EVENT_CLOSE_REQUESTED)
        .Add(ZEV_EVENT_REFRESH, 1)
        .Add(ZEV_EVENT_INSTALL_PROGRESS, 0, uintptr_t(&progress))
        .Fire();
    // The close ends the view, which deletes the controller; what was queued
    // behind the close is dropped and freed, nothing touches the gone controller.
    control->ProcessEvents();
}

TEST(PageControlQueue, EventsFiredBeforeTheFirstDrainWaitAndArriveInOrder)
{
    PAGE page;
    EVENT_SCRIPT script;
    for (int i = 0; i < 50; ++i)
        script.Add(ZEV_EVENT_REFRESH, i);
    script.Fire();
    // Firing on the controller's own thread still just queues: no handler runs before
    // ProcessEvents.
    EXPECT_TRUE(page.control->Handled().empty());
    page.control->ProcessEvents();
    ASSERT_EQ(page.control->Handled().size(), 50u);
    EXPECT_EQ(page.control->Handled().front(), "OnRefresh(0)");
    EXPECT_EQ(page.control->Handled().back(), "OnRefresh(49)");
}

// Fires from its handler; the event comes back through the hub on this thread.
class REFIRING_CONTROL : public RECORDING_CONTROL
{
public:
    using RECORDING_CONTROL::RECORDING_CONTROL;
    void OnRefresh(intptr_t p1) override
    {
        RECORDING_CONTROL::OnRefresh(p1);
        // The chain ends by itself: 1 fires 2, 2 fires 3, and 3 fires nothing. The new event joins
        // the queue while the drain is running, and the same ProcessEvents call goes on to it.
        if (p1 < 3)
            ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH, p1 + 1, nullptr);
    }
};

TEST(PageControlQueue, AnEventFiredByAHandlerIsDispatchedInTheSameDrain)
{
    REFIRING_CONTROL control(nullptr);
    EVENT_SCRIPT().Add(ZEV_EVENT_REFRESH, 1).Run(control);
    EXPECT_EQ(control.Handled(), (std::vector<std::string>{"OnRefresh(1)", "OnRefresh(2)", "OnRefresh(3)"}));
}

// Runs a nested loop in its first handler, as a modal popup does: the drain
// timer calls ProcessEvents again inside it.
class NESTING_CONTROL : public RECORDING_CONTROL
{
public:
    using RECORDING_CONTROL::RECORDING_CONTROL;
    void OnRefresh(intptr_t p1) override
    {
        RECORDING_CONTROL::OnRefresh(p1);
        // Only the first event nests. It must have left the queue before its handler was called,
        // or the inner drain would dispatch it again without end.
        if (p1 == 1)
        {
            ProcessEvents();
            RECORDING_CONTROL::OnRefresh(-1); // the popup closed
        }
    }
};

TEST(PageControlQueue, ANestedDrainDispatchesWhatCameAfterTheRunningHandler)
{
    NESTING_CONTROL control(nullptr);
    EVENT_SCRIPT().Add(ZEV_EVENT_REFRESH, 1).Add(ZEV_EVENT_REFRESH, 2).Add(ZEV_EVENT_REFRESH, 3).Run(control);
    // The inner drain takes 2 and 3 while the handler of 1 is still running, so -1, recorded after
    // it, comes last. Back in the outer drain nothing is left to do.
    EXPECT_EQ(control.Handled(),
              (std::vector<std::string>{"OnRefresh(1)", "OnRefresh(2)", "OnRefresh(3)", "OnRefresh(-1)"}));
}

// Counts what it receives per producer; UI-thread handlers only.
class ORDER_CONTROL : public CPageControl
{
public:
    using CPageControl::CPageControl;
    // A word is producer times 100000 plus sequence number: 302999 is number 2999 of producer 3.
    // That needs fewer than 100000 events per thread and at most four threads, the number of lists
    // made here.
    std::vector<std::vector<int>> seen = std::vector<std::vector<int>>(4);
    // Taken when the object is made, so the controller has to be created on the thread that drains
    // it.
    std::thread::id uiThread = std::this_thread::get_id();
    bool offThread = false;
    void OnRefresh(intptr_t p1) override
    {
        offThread |= std::this_thread::get_id() != uiThread;
        seen[size_t(p1 / 100000)].push_back(int(p1 % 100000));
    }
    // Replaces the base handler without calling it, so it owns the copy and must delete it.
    void OnInstallProgress(intptr_t p1, DATA_PROGRESS* progress) override
    {
        offThread |= std::this_thread::get_id() != uiThread;
        seen[size_t(p1 / 100000)].push_back(int(p1 % 100000));
        delete progress;
    }
};

TEST(PageControlQueue, ProducerThreadsWhileTheUiThreadDrainsKeepEachProducersOrder)
{
    constexpr int kPerThread = 3000;
    ORDER_CONTROL control(nullptr);
    // One record serves all four producers. Nobody changes it while they run, so copying it from
    // several threads is no race, and it outlives them because they are joined below.
    DATA_PROGRESS progress;
    progress.SetOperationText(u"Installing");
    std::atomic<int> running{4};
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
    {
        producers.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                {
                    const intptr_t word = t * 100000 + i;
                    // Even numbers go out as plain events and odd ones with a payload, so the
                    // order is checked across both kinds and not within each alone.
                    if (i % 2 == 0)
                        ZEVR_FireEvent2(nullptr, ZEV_EVENT_REFRESH, word, 0);
                    else
                        ZEVR_FireEvent2(nullptr, ZEV_EVENT_INSTALL_PROGRESS, word, uintptr_t(&progress));
                }
                --running;
            });
    }
    while (running > 0)
        control.ProcessEvents();
    for (std::thread& producer : producers)
        producer.join();
    // Events can arrive between the loop's last drain and the moment the counter reaches zero.
    // With the producers joined nothing new can come, and this drain takes the rest.
    control.ProcessEvents();
    EXPECT_FALSE(control.offThread);
    for (const std::vector<int>& got : control.seen)
    {
        // Stops the test on a wrong size, as the loop below indexes up to kPerThread.
        ASSERT_EQ(got.size(), size_t(kPerThread));
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(got[size_t(i)], i);
    }
}

// A view whose window drains on the timer's message: its number is 77.
class WINDOW_VIEW : public RECORDING_VIEW
{
public:
    uintptr_t GetDrainWindow() override { return 77; }
};

// The wake-ups posted, by window; any thread.
std::mutex g_wakeLock;
std::vector<uintptr_t> g_wakes;
// Called on whichever thread fired the event, so the list is guarded by the lock.
void RecordWake(uintptr_t window)
{
    std::lock_guard<std::mutex> hold(g_wakeLock);
    g_wakes.push_back(window);
}
std::vector<uintptr_t> Wakes()
{
    std::lock_guard<std::mutex> hold(g_wakeLock);
    // Hands over the list and leaves it empty under the same lock, so each call returns just the
    // wake-ups since the previous one.
    return std::exchange(g_wakes, {});
}

TEST(PageControlQueue, AnEventWakesTheDrainOnceTheViewStartedItNotAtItsNextTick)
{
    CPageControl::SetDrainWake(&RecordWake);
    // Throws away what earlier code may have left in the global list.
    Wakes();
    auto* view = new WINDOW_VIEW; // owns the controller
    RECORDING_CONTROL& control = *new RECORDING_CONTROL(view);
    // Before the view started its drain no handler may run: the events wait.
    EVENT_SCRIPT().Add(ZEV_EVENT_REFRESH, 1).Add(ZEV_EVENT_REFRESH, 2).Fire();
    EXPECT_TRUE(Wakes().empty());
    // Its start wakes the drain for what waits, once, not at the first tick.
    control.OnDrainStarted();
    EXPECT_EQ(Wakes(), std::vector<uintptr_t>{77});
    EVENT_SCRIPT().Add(ZEV_EVENT_REFRESH, 3).Fire();
    // The wake-up from the start has not been answered by a drain yet, so a further event posts
    // none.
    EXPECT_TRUE(Wakes().empty());
    control.ProcessEvents();
    EXPECT_EQ(control.Handled().size(), 3u);

    // From a producer thread: one wake-up for the burst, to the view's window.
    std::thread(
        []
        {
            for (int i = 2; i < 6; ++i)
                ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH, i, nullptr);
        })
        .join();
    EXPECT_EQ(Wakes(), std::vector<uintptr_t>{77});
    control.ProcessEvents();
    // The three from before plus the four of the burst, 2 to 5.
    EXPECT_EQ(control.Handled().size(), 7u);
    // The drain took the burst: the next event wakes it again.
    EVENT_SCRIPT().Add(ZEV_EVENT_REFRESH, 6).Fire();
    EXPECT_EQ(Wakes(), std::vector<uintptr_t>{77});

    // A view that drains on its timer alone is never posted to, started or not.
    PAGE polled;
    EVENT_SCRIPT().Add(ZEV_EVENT_REFRESH, 8).Fire(); // the first view's wake-up is on its way already
    polled.control->OnDrainStarted();
    // Nothing from either view: the first still has the wake-up for event 6 pending, and the
    // second has no window to post to.
    EXPECT_TRUE(Wakes().empty());
    polled.control->ProcessEvents();
    // Both queues are empty now, so the next event would wake each view that can be woken. The
    // single 77 shows that the polled one is left out.
    control.ProcessEvents();
    EVENT_SCRIPT().Add(ZEV_EVENT_REFRESH, 7).Fire();
    EXPECT_EQ(Wakes(), std::vector<uintptr_t>{77});
    delete view;
    CPageControl::SetDrainWake(nullptr);
}

TEST(PageControlItems, PairsMapBothWaysAndMissesGiveMinusOne)
{
    ASSERTION_CAPTURE reports;
    PAGE page;
    page.control->AddItemIDPair(1051, 2);
    // The first argument is the item's id on the window, the second the controller's index.
    page.control->AddItemIDPair(1052, 2); // replaces the id of index 2
    EXPECT_EQ(page.control->GetUIItemID(2), 1052);
    EXPECT_EQ(page.control->GetCtrlItemID(1052), 2);
    EXPECT_EQ(reports.Count(), 0u);

    EXPECT_EQ(page.control->GetUIItemID(7), -1);
    EXPECT_EQ(page.control->GetCtrlItemID(999), -1);
    ASSERT_EQ(reports.Count(), 2u);
    // Each map is named after its key: looking up a window id by index searches mCtrlItemIDMap,
    // and the opposite direction searches mUIItemIDMap. The reports come in the order of the two
    // calls.
    EXPECT_NE(reports.Entries()[0].find("it != mCtrlItemIDMap.end()"), std::string::npos);
    EXPECT_NE(reports.Entries()[1].find("it != mUIItemIDMap.end()"), std::string::npos);

    // The flag silences the report but not the answer: a miss still gives -1, and the count stays
    // at two.
    page.control->SetNoItemAssert(true);
    EXPECT_EQ(page.control->GetUIItemID(7), -1);
    EXPECT_EQ(reports.Count(), 2u);
}

class PageControlOpenUrl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mTemp = std::make_unique<TempDir>("quorvex-pages");
        std::filesystem::create_directories(mTemp->Path() / "config");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete on disk before ZEVR_LoadConfig reads it.
        std::ofstream(mTemp->Path() / "config" / "backend.cfg")
            << "[urls]\nshop = \"https://shop.example.org/start\"\nlocal = \"file:///etc/passwd\"\n";
        // Copied into a string before setenv, because the pointer from getenv may no longer be
        // valid afterwards. An unset variable is kept as empty text, and TearDown unsets it in
        // that case.
        const char* old = std::getenv("QUORVEX_RUNTIME_DIR");
        mOldRuntime = old != nullptr ? old : "";
        ::setenv("QUORVEX_RUNTIME_DIR", mTemp->Path().c_str(), 1);
        // Must come after the variable is set, since the configuration is looked up in the
        // directory it names.
        ZEVR_LoadConfig();
        std::u16string left;
        while (CPageControl::GetMainAppControl()->TakeUrlToOpen(left))
        {
        }
    }
    void TearDown() override
    {
        if (mOldRuntime.empty())
            ::unsetenv("QUORVEX_RUNTIME_DIR");
        else
            ::setenv("QUORVEX_RUNTIME_DIR", mOldRuntime.c_str(), 1);
        // Loads the configuration again with the old directory, so the addresses of this fixture
        // do not reach later tests.
        ZEVR_LoadConfig();
    }
    std::unique_ptr<TempDir> mTemp;
    std::string mOldRuntime;
};

TEST_F(PageControlOpenUrl, AResolvedWebAddressIsStoredAndAnnounced)
{
    PAGE page;
    // The two calls differ in both flags. The third argument chooses the word of the event, true
    // giving 2 and false giving 0; the fourth asks for the view to end, which is why EndView
    // appears once.
    page.control->OpenUrl(0, u"shop", true, false);
    page.control->OpenUrl(0, u"shop", false, true);
    // Looking at the address does not remove it: both links can still be taken below, and a third
    // attempt finds nothing.
    EXPECT_EQ(CPageControl::GetMainAppControl()->GetUrlToOpen(), u"https://shop.example.org/start");
    // One link for each event.
    std::u16string url;
    EXPECT_TRUE(CPageControl::GetMainAppControl()->TakeUrlToOpen(url));
    EXPECT_TRUE(CPageControl::GetMainAppControl()->TakeUrlToOpen(url));
    EXPECT_FALSE(CPageControl::GetMainAppControl()->TakeUrlToOpen(url));
    page.control->ProcessEvents();
    EXPECT_EQ(page.control->Handled(), (std::vector<std::string>{"OnOpenUrl(2, 0)", "OnOpenUrl(0, 0)"}));
    EXPECT_EQ(page.view->Calls(), (std::vector<std::string>{"EndView(0)"}));
}

TEST_F(PageControlOpenUrl, NothingButAWebAddressIsOpened)
{
    PAGE page;
    // One name resolves to a file address and the other has no entry in the configuration. Neither
    // leaves a link in the store or fires an event.
    page.control->OpenUrl(0, u"local", true, true);
    page.control->OpenUrl(0, u"missing", false, true);
    page.control->ProcessEvents();
    EXPECT_TRUE(page.control->Handled().empty());
    EXPECT_EQ(CPageControl::GetMainAppControl()->GetUrlToOpen(), u"");
    // The view is still ended as asked.
    EXPECT_EQ(page.view->Calls(), (std::vector<std::string>{"EndView(0)"}));

    // Without a view nothing at all happens.
    RECORDING_CONTROL alone(nullptr);
    alone.OpenUrl(0, u"shop", true, true);
    alone.ProcessEvents();
    EXPECT_TRUE(alone.Handled().empty());
}

} // namespace
