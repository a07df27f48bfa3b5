#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../../platform/ui/ui_test_support.h"
#include "backend/zevr_config.h"
#include "pages/framework/ext_splitter.h"
#include "pages/framework/page_control.h"
#include "pages/framework/page_factory.h"
#include "temp_dir.h"
#include "ui_render.h"

namespace
{

// Not creatable by name: the splitter's creation of it fails.
class FixedView : public CView
{
    // DECLARE_DYNAMIC gives the class a runtime class but, unlike DECLARE_DYNCREATE, no function
    // to create an object from it.
    DECLARE_DYNAMIC(FixedView)
};
IMPLEMENT_DYNAMIC(FixedView, CView)

CNotAvailableView* StandIn(CWnd* wnd)
{
    // Null stands both for a missing window and for a view of another class, so one check in the
    // caller covers both.
    return dynamic_cast<CNotAvailableView*>(wnd);
}

// The main window's panes: the side bar beside an inner splitter whose first
// row shows the pages; row 1 holds the settings page and view 3, then hides.
class MainPanes : public UiTest
{
protected:
    void SetUp() override
    {
        top = MakeTopWindow(640, 400);
        ASSERT_TRUE(outer.CreateStatic(top.get(), 1, 2));
        outer.MoveWindow(0, 0, 640, 400);
        ASSERT_TRUE(outer.ShowView(0, 0, PAGE_VIEW_SIDEBAR, GetPageViewClass(PAGE_VIEW_SIDEBAR), false));
        // The inner splitter takes the child id of the outer's cell (0, 1). A splitter finds its
        // panes by child id, so with another id the outer one would not lay it out.
        ASSERT_TRUE(inner.CreateStatic(&outer, 2, 1, WS_CHILD | WS_VISIBLE, UINT(outer.IdFromRowCol(0, 1))));
        ASSERT_TRUE(inner.ShowView(0, 0, PAGE_VIEW_HOME, GetPageViewClass(PAGE_VIEW_HOME), false));
        ASSERT_TRUE(inner.ShowView(1, 0, PAGE_VIEW_SETTINGS, GetPageViewClass(PAGE_VIEW_SETTINGS), false));
        ASSERT_TRUE(inner.ShowView(1, 0, PAGE_VIEW_UPDATES, GetPageViewClass(PAGE_VIEW_UPDATES), false));
        // Ideal width 190, minimum 50. The new sizes reach the windows with the RecalcLayout calls
        // below.
        outer.SetColumnInfo(0, 190, 50);
        inner.HideRow(1);
        outer.RecalcLayout();
        inner.RecalcLayout();
    }
    // Destroying the top window takes the child windows with it, while the splitter objects, as
    // members, still exist.
    void TearDown() override { top->DestroyWindow(); }

    std::unique_ptr<CWnd> top;
    CExtSplitter outer;
    CExtSplitter inner;
};

TEST_F(MainPanes, EveryPageIsCreatedOnceWithItsControllerAndRowOneHidden)
{
    EXPECT_EQ(outer.GetColumnCount(), 2);
    // The row count covers the shown rows, 2 - 1 = 1, whereas the two lists below keep the
    // original row numbers.
    EXPECT_EQ(inner.GetRowCount(), 1);
    EXPECT_EQ(inner.GetShownRows(), std::list<int>{0});
    EXPECT_EQ(inner.GetHiddenRows(), std::list<int>{1});

    for (int id : {PAGE_VIEW_HOME, PAGE_VIEW_SETTINGS, PAGE_VIEW_UPDATES})
    {
        CNotAvailableView* view = StandIn(inner.GetViewById(id));
        ASSERT_NE(view, nullptr) << id;
        EXPECT_EQ(view->GetPageId(), id);
        EXPECT_NE(dynamic_cast<CPageControl*>(view->GetControl()), nullptr) << id;
    }
    ASSERT_NE(StandIn(outer.GetViewById(PAGE_VIEW_SIDEBAR)), nullptr);
    EXPECT_EQ(StandIn(outer.GetViewById(PAGE_VIEW_SIDEBAR))->GetPageName(), u"Side bar");

    // View 3 replaced the settings page in (1, 0): the settings page is hidden
    // with child id 0.
    int shown = 0;
    // A hidden row can still be asked for its view, by its original number.
    EXPECT_EQ(inner.GetPaneView(1, 0, &shown), inner.GetViewById(PAGE_VIEW_UPDATES));
    EXPECT_EQ(shown, PAGE_VIEW_UPDATES);
    // Id 0 belongs to no cell, so the splitter cannot mistake the replaced view for a pane, though
    // it stays reachable by its page id.
    EXPECT_EQ(inner.GetViewById(PAGE_VIEW_SETTINGS)->GetDlgCtrlID(), 0);
    EXPECT_FALSE(inner.GetViewById(PAGE_VIEW_SETTINGS)->IsWindowVisible());
    // The hidden row's view is off the screen too.
    EXPECT_FALSE(inner.GetViewById(PAGE_VIEW_UPDATES)->IsWindowVisible());

    EXPECT_FALSE(ui_test::RenderWindowToPng(*top, "pages_not_available").empty());
}

TEST_F(MainPanes, ShowingAViewTwiceCreatesItOnceAndSwapsThePane)
{
    ASSERT_TRUE(inner.ShowView(0, 0, PAGE_VIEW_CATALOGUE, GetPageViewClass(PAGE_VIEW_CATALOGUE), true));
    CWnd* catalogue = inner.GetViewById(PAGE_VIEW_CATALOGUE);
    CWnd* home = inner.GetViewById(PAGE_VIEW_HOME);
    EXPECT_EQ(home->GetDlgCtrlID(), 0);
    EXPECT_FALSE(home->IsWindowVisible());
    EXPECT_EQ(catalogue->GetDlgCtrlID(), inner.IdFromRowCol(0, 0));

    // No class is needed here: Home exists already and is only put back into its cell.
    ASSERT_TRUE(inner.ShowView(0, 0, PAGE_VIEW_HOME, nullptr, true));
    ASSERT_TRUE(inner.ShowView(0, 0, PAGE_VIEW_CATALOGUE, GetPageViewClass(PAGE_VIEW_CATALOGUE), true));
    // The same pointer as before, so the second showing reused the window instead of creating
    // another.
    EXPECT_EQ(inner.GetViewById(PAGE_VIEW_CATALOGUE), catalogue);
    int shown = 0;
    EXPECT_EQ(inner.GetPaneView(0, 0, &shown), catalogue);
    EXPECT_EQ(shown, PAGE_VIEW_CATALOGUE);

    // A view of row 1 may be shown in row 0; it then leaves its old pane.
    ASSERT_TRUE(inner.CreatePaneView(0, 0, PAGE_VIEW_UPDATES, nullptr, 100, 2));
    EXPECT_EQ(inner.GetPaneView(0, 0, &shown), inner.GetViewById(PAGE_VIEW_UPDATES));
    // The cell the view came from stays empty; the settings page, which it had replaced there,
    // does not come back by itself.
    EXPECT_EQ(inner.GetPaneView(1, 0, nullptr), nullptr);
    // Row 1 is still hidden, so the view can be seen only because it moved to row 0.
    EXPECT_TRUE(inner.GetViewById(PAGE_VIEW_UPDATES)->IsWindowVisible());
    EXPECT_FALSE(inner.CreatePaneView(2, 0, PAGE_VIEW_BACKUP, nullptr, 100, 2));
}

TEST_F(MainPanes, AViewThatCannotBeCreatedLeavesThePreviousOneShown)
{
    // FixedView has a runtime class but cannot be created from it. The checks below show that Home
    // has lost neither its cell, its child id nor its visibility by the failed attempt.
    EXPECT_FALSE(inner.ShowView(0, 0, PAGE_VIEW_BACKUP, RUNTIME_CLASS(FixedView), true));
    EXPECT_EQ(inner.GetViewById(PAGE_VIEW_BACKUP), nullptr);
    CWnd* home = inner.GetViewById(PAGE_VIEW_HOME);
    EXPECT_EQ(inner.GetPaneView(0, 0, nullptr), home);
    EXPECT_EQ(home->GetDlgCtrlID(), inner.IdFromRowCol(0, 0));
    EXPECT_TRUE(home->IsWindowVisible());
}

TEST_F(MainPanes, ALockedSplitterIgnoresDragsAndPanesNeverScroll)
{
    CRect before;
    outer.GetViewById(PAGE_VIEW_SIDEBAR)->GetWindowRect(&before);
    outer.SetLocked(true);
    // The first column is 190 wide, so x = 191 falls on the bar beside it; a drag to 300 would
    // move the bar by 109.
    outer.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(191, 100));
    outer.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 100));
    outer.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(300, 100));
    CRect after;
    outer.GetViewById(PAGE_VIEW_SIDEBAR)->GetWindowRect(&after);
    EXPECT_EQ(after.Width(), before.Width());

    // The same three messages now widen the column, which proves that the locked drag did hit the
    // bar and was ignored because of the lock.
    outer.SetLocked(false);
    outer.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(191, 100));
    outer.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 100));
    outer.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(300, 100));
    outer.GetViewById(PAGE_VIEW_SIDEBAR)->GetWindowRect(&after);
    EXPECT_GT(after.Width(), before.Width());

    EXPECT_FALSE(inner.DoScrollBy(nullptr, CSize(0, 10), TRUE));
}

TEST_F(UiTest, CreatePaneViewKeepsTheKeyboardOnThePaneItReplaces)
{
    // The active view is kept by a frame window, so this test needs a CFrameWnd in place of the
    // plain top window of the fixtures.
    CFrameWnd frame;
    ASSERT_TRUE(
        frame.CreateEx(0, u"Frame", u"frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    CExtSplitter splitter;
    ASSERT_TRUE(splitter.CreateStatic(&frame, 1, 2));
    ASSERT_TRUE(splitter.ShowView(0, 0, PAGE_VIEW_SIDEBAR, GetPageViewClass(PAGE_VIEW_SIDEBAR), true));
    ASSERT_TRUE(splitter.ShowView(0, 1, PAGE_VIEW_HOME, GetPageViewClass(PAGE_VIEW_HOME), true));

    // The active view is the pane's: the new view takes it over.
    frame.SetActiveView(dynamic_cast<CView*>(splitter.GetViewById(PAGE_VIEW_HOME)));
    ASSERT_TRUE(
        splitter.CreatePaneView(0, 1, PAGE_VIEW_CATALOGUE, GetPageViewClass(PAGE_VIEW_CATALOGUE), 100, 2));
    EXPECT_EQ(frame.GetActiveView(), splitter.GetViewById(PAGE_VIEW_CATALOGUE));
    // The splitter's single row is expected to fill the whole client height, with a minimum of 30
    // whatever the last two arguments of the call above.
    int ideal = splitter.m_pRowInfo[0].nIdealSize, min = splitter.m_pRowInfo[0].nMinSize;
    CRect client;
    splitter.GetClientRect(&client);
    EXPECT_EQ(ideal, client.Height());
    EXPECT_EQ(min, 30);

    // Another pane's view keeps the keyboard.
    frame.SetActiveView(dynamic_cast<CView*>(splitter.GetViewById(PAGE_VIEW_SIDEBAR)));
    // The side bar in (0, 0) is active while (0, 1) gets a new view, so the replacement must not
    // take the activation over.
    ASSERT_TRUE(splitter.CreatePaneView(0, 1, PAGE_VIEW_BACKUP, GetPageViewClass(PAGE_VIEW_BACKUP), 100, 2));
    EXPECT_EQ(frame.GetActiveView(), splitter.GetViewById(PAGE_VIEW_SIDEBAR));
    frame.DestroyWindow();
}

class SplitterRows : public UiTest
{
protected:
    void SetUp() override
    {
        top = MakeTopWindow(300, 300);
        ASSERT_TRUE(splitter.CreateStatic(top.get(), 3, 1));
        for (int r = 0; r < 3; ++r)
            ASSERT_TRUE(splitter.ShowView(r, 0, 10 + r, RUNTIME_CLASS(CNotAvailableView), false));
        // Row r gets the ideal size 10 * (r + 1) and the minimum r: 10/0, 20/1 and 30/2. No two
        // records are alike, so a size tells which row it came from.
        for (int r = 0; r < 3; ++r)
            splitter.SetRowInfo(r, 10 * (r + 1), r);
    }
    void TearDown() override { top->DestroyWindow(); }
    // Reads the records of the shown rows in their present order; GetRowCount shrinks with each
    // hidden row, so the hidden ones are left out.
    std::vector<int> Ideals() const
    {
        std::vector<int> out;
        for (int r = 0; r < splitter.GetRowCount(); ++r)
            out.push_back(splitter.m_pRowInfo[r].nIdealSize);
        return out;
    }
    std::unique_ptr<CWnd> top;
    CExtSplitter splitter;
};

TEST_F(SplitterRows, HideAndShowMoveTheSizeRecordsAndKeepTheLists)
{
    ASSERTION_CAPTURE reports;
    EXPECT_EQ(splitter.GetRowCount(), 3);
    splitter.HideRow(1);
    EXPECT_EQ(splitter.GetRowCount(), 2);
    EXPECT_EQ(splitter.GetShownRows(), (std::list<int>{0, 2}));
    EXPECT_EQ(splitter.GetHiddenRows(), std::list<int>{1});
    // Row 2's record has moved down from index 1 + 1 to index 1, closing the gap that row 1 left.
    EXPECT_EQ(Ideals(), (std::vector<int>{10, 30}));

    // A repeated call changes nothing and, as the report count below shows, is not treated as an
    // error either.
    splitter.HideRow(1); // already hidden
    EXPECT_EQ(splitter.GetRowCount(), 2);
    splitter.HideRow(0);
    EXPECT_EQ(Ideals(), std::vector<int>{30});
    EXPECT_EQ(splitter.GetShownRows(), std::list<int>{2});
    EXPECT_EQ(reports.Count(), 0u);

    // Row 0 is still hidden, so row 1 has to go in front of row 2 by its original number. Its kept
    // size returns with it, giving 20, 30 and not 30, 20.
    splitter.ShowRow(1);
    EXPECT_EQ(splitter.GetShownRows(), (std::list<int>{1, 2}));
    EXPECT_EQ(Ideals(), (std::vector<int>{20, 30}));
    splitter.ShowRow(1); // already shown
    splitter.ShowRow(0);
    EXPECT_EQ(splitter.GetShownRows(), (std::list<int>{0, 1, 2}));
    EXPECT_TRUE(splitter.GetHiddenRows().empty());
    EXPECT_EQ(Ideals(), (std::vector<int>{10, 20, 30}));
    // The minimum travels with the ideal size: row 1 has its 1 from SetUp again.
    EXPECT_EQ(splitter.m_pRowInfo[1].nMinSize, 1);
    splitter.ShowRow(2); // nothing hidden
    EXPECT_EQ(splitter.GetRowCount(), 3);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(SplitterRows, TheLastShownRowAndRowsOutOfRangeStay)
{
    ASSERTION_CAPTURE reports;
    splitter.HideRow(0);
    splitter.HideRow(1);
    // Row 2 is the last one left, so this call is refused with a report; the two before it pass
    // without one.
    splitter.HideRow(2);
    // ASSERT and not EXPECT, since the next line reads entry 0.
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_NE(reports.Entries()[0].find("m_nRows > 1"), std::string::npos);
    EXPECT_EQ(splitter.GetShownRows(), std::list<int>{2});
    EXPECT_EQ(splitter.GetRowCount(), 1);

    // Valid rows are 0 to 2, so 3 is the first number out of range. The range is reported even
    // though only one row is shown.
    splitter.HideRow(3);
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_NE(reports.Entries()[1].find("rowHide < m_nMaxRows"), std::string::npos);
    EXPECT_EQ(splitter.GetRowCount(), 1);
}

TEST_F(SplitterRows, HidingTheActiveRowMovesTheActivePaneOn)
{
    splitter.SetActivePane(1, 0);
    splitter.HideRow(1);
    int row = -1;
    splitter.GetActivePane(&row, nullptr);
    // Row 2 by its original number; its position among the shown rows 0 and 2 would be 1.
    EXPECT_EQ(row, 2);
}

class PageFactory : public UiTest
{
protected:
    void SetUp() override
    {
        top = MakeTopWindow(200, 200);
        mTemp = std::make_unique<TempDir>("quorvex-factory");
        std::filesystem::create_directories(mTemp->Path() / "config");
        // The value is copied into a string before setenv, which may invalidate the pointer that
        // getenv returned. An unset variable is kept as an empty string, and TearDown takes empty
        // to mean unset.
        const char* old = std::getenv("QUORVEX_RUNTIME_DIR");
        mOldRuntime = old != nullptr ? old : "";
        ::setenv("QUORVEX_RUNTIME_DIR", mTemp->Path().c_str(), 1);
    }
    void TearDown() override
    {
        if (mOldRuntime.empty())
            ::unsetenv("QUORVEX_RUNTIME_DIR");
        else
            ::setenv("QUORVEX_RUNTIME_DIR", mOldRuntime.c_str(), 1);
        // The loaded configuration outlives the test, so it is read again once the variable is
        // back; otherwise later tests would run with this one's settings.
        ZEVR_LoadConfig();
        top->DestroyWindow();
    }
    void SetShowPackages(bool value)
    {
        // The stream is a temporary that closes at the end of the statement, so the file is fully
        // written before it is loaded.
        std::ofstream(mTemp->Path() / "config" / "backend.cfg")
            << "[design]\ninstaller1_showpackages = " << (value ? 1 : 0) << "\n";
        ZEVR_LoadConfig();
    }
    // A stand-in view as the splitter would make it, then the factory.
    CNotAvailableView* Build(int viewId)
    {
        // Not deleted by the tests: the view ends with its window, which goes when TearDown
        // destroys the top window.
        auto* view = new CNotAvailableView;
        view->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 100, 100), top.get(), 0);
        CExtSplitter::CreatePageControl(viewId, view);
        return view;
    }
    std::unique_ptr<CWnd> top;
    std::unique_ptr<TempDir> mTemp;
    std::string mOldRuntime;
};

TEST_F(PageFactory, EachViewIdGetsItsPageAndController)
{
    // Fixes the name expected for view 3 below; with false it would be "Device contents".
    SetShowPackages(true);
    const std::pair<int, std::u16string> pages[] = {
        {PAGE_VIEW_HOME, u"Home"},     {PAGE_VIEW_CATALOGUE, u"Catalogue"}, {PAGE_VIEW_UPDATES, u"Updates"},
        {PAGE_VIEW_BACKUP, u"Backup"}, {PAGE_VIEW_TRANSFER, u"Transfer"},   {PAGE_VIEW_SETTINGS, u"Settings"},
        {PAGE_VIEW_EXTRAS, u"Extras"}, {PAGE_VIEW_SIDEBAR, u"Side bar"},
    };
    for (const auto& [id, name] : pages)
    {
        EXPECT_EQ(GetPageViewClass(id), RUNTIME_CLASS(CNotAvailableView)) << id;
        CNotAvailableView* view = Build(id);
        EXPECT_EQ(view->GetPageName(), name) << id;
        EXPECT_NE(dynamic_cast<CPageControl*>(view->GetControl()), nullptr) << id;
    }
    // For an id without a page there is no class, and a view built for it anyway is left without a
    // controller.
    for (int id : {0, 9, 42})
    {
        EXPECT_EQ(GetPageViewClass(id), nullptr) << id;
        EXPECT_EQ(Build(id)->GetControl(), nullptr) << id;
    }
}

TEST_F(PageFactory, ViewThreeFollowsTheConfigurationAtCreation)
{
    // Two builds in one process give different pages, so the choice is made anew at each creation
    // and not remembered from the first.
    SetShowPackages(false);
    EXPECT_EQ(Build(PAGE_VIEW_UPDATES)->GetPageName(), u"Device contents");
    SetShowPackages(true);
    EXPECT_EQ(Build(PAGE_VIEW_UPDATES)->GetPageName(), u"Updates");
}

TEST_F(PageFactory, TheStandInHasNoItems)
{
    CNotAvailableView* view = Build(PAGE_VIEW_HOME);
    // Starts after Build, so the counts below cover just the calls made on the finished view.
    ASSERTION_CAPTURE reports;
    // With no items even index 0 is out of range: the answer is -1, along with one report.
    EXPECT_EQ(view->GetControlId(0), -1);
    EXPECT_EQ(reports.Count(), 1u);
    // Its drain tick runs with an empty queue and with one waiting.
    view->SendMessage(WM_TIMER, CNotAvailableView::kDrainTimer);
    // The count adds up over the capture's life, so 1 still means that the tick reported nothing.
    EXPECT_EQ(reports.Count(), 1u);
}

} // namespace
