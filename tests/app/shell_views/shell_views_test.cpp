// The child frame, the document and the view manager on real windows: the
// frame's panes and sizes, every main view switched through the launcher,
// the accelerators' events, the stored view state, the antivirus look-up,
// and a picture of the frame saved under build/screenshots/.
#include <QCoreApplication>

#include <string>

#include "baselib/debugtools/debug_logger.h"
#include "log_lines.h"
#include "pages/framework/page_control.h"
#include "ui_render.h"
#include "views_fixture.h"
#include "win32/registry_store.h"

using namespace views_test;

namespace
{
// Count is called on the class rather than on an instance, so the tallies outlive a single test. A
// test that wants its own share takes a count first and compares against that.
class LogLines : public LOG_LINES
{
public:
    LogLines() : LOG_LINES("shell_views") {}
};

CNotAvailableView* StandIn(CWnd* wnd)
{
    return dynamic_cast<CNotAvailableView*>(wnd);
}
} // namespace

TEST_F(ShellViews, FrameShowsSideBarBesideHomeWithTransferViewMadeAtStart)
{
    EXPECT_TRUE(Frame().IsInitialized());
    EXPECT_EQ(Frame().GetStyle() & WS_SYSMENU, 0u);
    EXPECT_EQ(Frame().GetShowCommand(), SW_SHOWMAXIMIZED);

    int width = 0, minimum = 0;
    // GetColumnInfo hands back both numbers through its reference parameters. The zeros set above
    // would fail the checks if it left them untouched.
    Frame().GetOuterSplitter().GetColumnInfo(0, width, minimum);
    EXPECT_EQ(width, C3WaySplitterFrame::kDefaultSidebarWidth);
    EXPECT_EQ(minimum, C3WaySplitterFrame::kMinPaneSize);
    CWnd* sideBar = Frame().GetOuterSplitter().GetViewById(VIEW_SIDEBAR);
    ASSERT_NE(StandIn(sideBar), nullptr);
    EXPECT_TRUE(sideBar->IsWindowVisible());

    // Row 1 (settings and view 3) is hidden: home fills the right-hand side.
    EXPECT_EQ(Inner().GetHiddenRows(), std::list<int>{1});
    // GetPaneView returns the window in the pane and writes that view's id to the last argument,
    // so the pane is checked by pointer and by id.
    int shown = 0;
    EXPECT_EQ(Inner().GetPaneView(0, 0, &shown), Views().FindViewById(VIEW_HOME));
    EXPECT_EQ(shown, int(VIEW_HOME));
    EXPECT_TRUE(Views().FindViewById(VIEW_HOME)->IsWindowVisible());

    // Every view made so far belongs to the document, the transfer view among them, hidden.
    for (int id : {1, 3, 5, 6, 8})
        ASSERT_NE(Views().FindViewById(id), nullptr) << id;
    EXPECT_FALSE(Views().FindViewById(VIEW_TRANSFER)->IsWindowVisible());
    // These views are made only when something first switches to them, so looking them up at the
    // start must give null and must not create them.
    for (int id : {2, 4, 7})
        EXPECT_EQ(Views().FindViewById(id), nullptr) << id;
    EXPECT_EQ(Views().GetCurrentView(), Views().FindViewById(VIEW_HOME));
    // FindView searches by runtime class among the document's views. The splitter frame that holds
    // the views is not one of them, so its class finds nothing.
    EXPECT_EQ(Views().FindView(RUNTIME_CLASS(CNotAvailableView)) != nullptr, true);
    EXPECT_EQ(Views().FindView(RUNTIME_CLASS(C3WaySplitterFrame)), nullptr);
}

TEST_F(ShellViews, PagesKeepTheirUrlInTheDocumentControllerWhileTheDocumentLives)
{
    CPageControl::GetMainAppControl()->SetUrlToOpen(u"https://example.org/page");
    EXPECT_EQ(g_pMainAppControl->GetUrlToOpen(), u"https://example.org/page");
    CMainDoc::CloseDocument();
    EXPECT_EQ(g_pMainDoc, nullptr);
    CPageControl::GetMainAppControl()->SetUrlToOpen(u"https://example.org/other");
    // The address set after the close did not reach g_pMainAppControl, which outlives the document
    // and still holds the first address.
    EXPECT_EQ(g_pMainAppControl->GetUrlToOpen(), u"https://example.org/page");
    std::u16string url;
    // Taking the address also clears it: the first call returns true and fills url, the second
    // finds nothing and returns false. A page is thus opened once per request.
    EXPECT_TRUE(g_pMainAppControl->TakeUrlToOpen(url));
    EXPECT_EQ(url, u"https://example.org/page");
    EXPECT_FALSE(g_pMainAppControl->TakeUrlToOpen(url));
}

TEST_F(ShellViews, EveryMainViewSwitchesInWithItsWidgetVisibleAndOnlyTransferLocks)
{
    ASSERT_NE(g_pMainAppControl, nullptr);
    // Home is already current when the document opens, so it comes last, where switching to it is
    // a real change. The transfer view is followed by others, so a switch away from a locked pane
    // must succeed and release the lock.
    for (int id : {2, 3, 4, 5, 6, 7, 1})
    {
        SCOPED_TRACE(id);
        EXPECT_TRUE(launcher.SwitchToView(id, false, -1, false));
        EXPECT_EQ(launcher.GetCurrentViewId(), id);
        CWnd* view = Views().FindViewById(id);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(StandIn(view)->GetPageId(), id);
        int shown = 0;
        EXPECT_EQ(Inner().GetPaneView(0, 0, &shown), view);
        EXPECT_TRUE(view->IsWindowVisible());
        EXPECT_EQ(Frame().GetActiveView(), view);
        // Only one main view is visible at a time.
        for (int other = 1; other <= 7; ++other)
        {
            // Views later in the list may not be made yet and are skipped. The side bar's id lies
            // outside the loop because it keeps its own pane and stays visible.
            if (other != id && Views().FindViewById(other) != nullptr)
            {
                EXPECT_FALSE(Views().FindViewById(other)->IsWindowVisible()) << other;
            }
        }
        EXPECT_EQ(Inner().IsLocked(), id == VIEW_TRANSFER);
        // Each view is swapped into pane 0,0, so even the views that start in row 1 are shown
        // without revealing that row.
        EXPECT_EQ(Inner().GetHiddenRows(), std::list<int>{1});
    }
}

TEST_F(ShellViews, SwitchWithNothingNewDoesNothingUnlessForcedOrTheDeviceStateChanged)
{
    ASSERT_TRUE(launcher.SwitchToView(VIEW_BACKUP, false, 7, false));
    EXPECT_FALSE(launcher.SwitchToView(VIEW_BACKUP, false, 7, false));
    // The two keep values stand for the current view and mode, here VIEW_BACKUP and 7, so nothing
    // differs and the switch is refused. The last argument forces it in the next call.
    EXPECT_FALSE(launcher.SwitchToView(VIEW_KEEP_CURRENT, false, VIEWMODE_KEEP, false));
    EXPECT_TRUE(launcher.SwitchToView(VIEW_KEEP_CURRENT, false, VIEWMODE_KEEP, true));
    // The forced switch kept the real mode 7 and did not store the placeholder VIEWMODE_KEEP. A
    // different mode, 8 below, is then enough for a switch without force.
    EXPECT_EQ(Views().GetCurrentMode(), 7);
    EXPECT_TRUE(launcher.SwitchToView(VIEW_BACKUP, false, 8, false));

    // The same view with another device state switches and sets the controller's flag.
    EXPECT_TRUE(launcher.SwitchToView(VIEW_BACKUP, true, 8, false));
    EXPECT_TRUE(g_pMainAppControl->GetDeviceConnected());
    EXPECT_EQ(launcher.GetCurrentViewId(), int(VIEW_BACKUP));
    EXPECT_TRUE(launcher.SwitchToView(VIEW_HOME, false, -1, false));
    EXPECT_FALSE(g_pMainAppControl->GetDeviceConnected());
}

TEST_F(ShellViews, AcceleratorsFireTheirEventsEvenForViewsNotMadeYet)
{
    EventRecorder events({ZEV_EVENT_SWITCH_VIEW, ZEV_EVENT_SHOW_ABOUT});
    // For a view switch, first is the id of the view to show. The table's order is also the order
    // in which the events are expected.
    const struct
    {
        UINT command;
        ZEVEventType event;
        intptr_t first;
    } keys[] = {
        {ID_VIEW_HOME, ZEV_EVENT_SWITCH_VIEW, 1},     {ID_VIEW_CATALOGUE, ZEV_EVENT_SWITCH_VIEW, 2},
        {ID_VIEW_DEVICE, ZEV_EVENT_SWITCH_VIEW, 3},   {ID_VIEW_BACKUP, ZEV_EVENT_SWITCH_VIEW, 4},
        {ID_VIEW_SETTINGS, ZEV_EVENT_SWITCH_VIEW, 6}, {ID_VIEW_EXTRAS, ZEV_EVENT_SWITCH_VIEW, 7},
        {ID_SHOW_ABOUT, ZEV_EVENT_SHOW_ABOUT, 1},
    };
    // The commands reach the document through the child frame, as the accelerators send them.
    for (const auto& key : keys)
        Frame().SendMessage(WM_COMMAND, MAKEWPARAM(key.command, 1), 0);
    const std::vector<FIRED> fired = events.Fired();
    // The count is asserted before the loop because fired[i] and keys[i] are paired by index. A
    // missing event would otherwise read past the end.
    ASSERT_EQ(fired.size(), std::size(keys));
    for (size_t i = 0; i < fired.size(); ++i)
    {
        EXPECT_EQ(fired[i].id, keys[i].event) << i;
        EXPECT_EQ(fired[i].first, keys[i].first) << i;
    }
    // Ctrl+O's event left the catalogue unmade: the side bar's switch makes it.
    EXPECT_EQ(Views().FindViewById(VIEW_CATALOG), nullptr);
    EXPECT_NE(LoadAccelerators(nullptr, IDR_DOCUMENT_ACCELERATORS), nullptr);
}

TEST_F(ShellViews, EndStoresPositionsAndViewStateWhileTheSideBarWidthComesFromConfiguration)
{
    // Both values differ from what the end must write, so the reads after the close prove they
    // were overwritten: 1 becomes 0, and 300 becomes the default width.
    WriteSetting(u"SplitContentView", 1);
    WriteSetting(u"SplitterPos0", 300);
    CMainDoc::CloseDocument();
    doc = nullptr;
    EXPECT_EQ(ReadSetting(u"SplitterPos0", 0), DWORD(C3WaySplitterFrame::kDefaultSidebarWidth));
    // The fallback 0 would fail this check, so it passes only if a row height was really stored.
    EXPECT_GT(ReadSetting(u"SplitterPos1", 0), 0u);
    EXPECT_EQ(ReadSetting(u"MapFilterSet", 0), 1u);
    // A stored split view never survives a start: the end writes 0.
    EXPECT_EQ(ReadSetting(u"SplitContentView", 9), 0u);

    // A stored side-bar width is not read back; a stored row height is, within reason.
    WriteSetting(u"SplitterPos0", 300);
    WriteSetting(u"SplitterPos1", 120);
    doc = CMainDoc::OpenNew(&windows_test::Main());
    ASSERT_NE(doc, nullptr);
    int width = 0, minimum = 0;
    Frame().GetOuterSplitter().GetColumnInfo(0, width, minimum);
    EXPECT_EQ(width, C3WaySplitterFrame::kDefaultSidebarWidth);
    CMainDoc::CloseDocument();

    // A height far beyond any window, which is -1 when read as a signed 32-bit number. The frame
    // must still come up initialized.
    WriteSetting(u"SplitterPos1", 0xFFFFFFFFu);
    doc = CMainDoc::OpenNew(&windows_test::Main());
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(Frame().IsInitialized());
    DeleteSetting(u"SplitterPos1");
}

TEST_F(ShellViews, SplitContentViewSharesTheRightSideWithTheCatalogue)
{
    Views().ApplySplitContentView(); // no catalogue yet: nothing happens
    EXPECT_EQ(Inner().GetHiddenRows(), std::list<int>{1});
    ASSERT_TRUE(launcher.SwitchToView(VIEW_CATALOG, false, -1, false));
    Views().ToggleSplitContentView();
    // The toggle writes the setting at once, without waiting for the document to close. The
    // fallback 9 tells a missing value from a stored one.
    EXPECT_EQ(ReadSetting(u"SplitContentView", 9), 1u);
    EXPECT_TRUE(Inner().GetHiddenRows().empty());
    int shown = 0;
    EXPECT_EQ(Inner().GetPaneView(1, 0, &shown), Views().FindViewById(VIEW_DEVICE_CONTENTS));
    EXPECT_EQ(Inner().GetPaneView(0, 0, &shown), Views().FindViewById(VIEW_CATALOG));
    // Switching the split off hides row 1 again and leaves the catalogue, not the device contents,
    // in the pane that remains.
    Views().ToggleSplitContentView();
    EXPECT_EQ(Inner().GetHiddenRows(), std::list<int>{1});
    EXPECT_EQ(Inner().GetPaneView(0, 0, &shown), Views().FindViewById(VIEW_CATALOG));
}

TEST_F(ShellViews, AntivirusEntriesAreLoggedWhateverTheirCase)
{
    // The static initializer runs once per process, so running this test again does not add a
    // second sink.
    static bool sink = []
    {
        DEBUG_LOGGER::GetInstance()->AddSink(new LogLines);
        return true;
    }();
    (void)sink;
    const char* seed = std::getenv("QUORVEX_REGISTRY_MACHINE_FILE");
    ASSERT_NE(seed, nullptr);
    // Two of the four entries must match: "G DATA" and "g-data" differ in case and separator.
    // "Data Viewer" lacks the G, and the last DisplayName is a number, not text. The stream is a
    // temporary, so the file is flushed and closed at the end of this statement, before the store
    // is reopened.
    std::ofstream(seed, std::ios::trunc)
        << "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{one}]\n"
           "\"DisplayName\"=sz:\"G DATA Total Security\"\n"
           "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\two]\n"
           "\"DisplayName\"=sz:\"Some g-data helper\"\n"
           "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\three]\n"
           "\"DisplayName\"=sz:\"Data Viewer\"\n"
           "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\four]\n"
           "\"DisplayName\"=dword:1\n";
    win32::RegistryStoreReopen();
    // This is the common start of both expected lines, so counting it gives the total of 2, and
    // adding a display name narrows the count to one entry.
    const std::string line = "Antivirus software of \"G Data\" has been detected! Display Name = ";
    const int before = LogLines::Count(line);
    doc->CheckAntivirus();
    EXPECT_EQ(LogLines::Count(line), before + 2);
    EXPECT_EQ(LogLines::Count(line + "G DATA Total Security"), 1);
    EXPECT_EQ(LogLines::Count(line + "Some g-data helper"), 1);
    // The file is emptied before the store is reopened, so later tests do not find these entries.
    std::ofstream(seed, std::ios::trunc) << "";
    win32::RegistryStoreReopen();
}

TEST_F(ShellViews, FramePicture)
{
    // Pending messages are handled first so that outstanding layout and painting are done before
    // the picture is taken.
    windows_test::Drain();
    const std::string path = ui_test::RenderWindowToPng(windows_test::Main(), "shell_splitter_frame");
    EXPECT_FALSE(path.empty());
}
