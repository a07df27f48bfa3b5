/*
 * Checks a two-row splitter by its pane rectangles, by rendered pixels and by mouse messages sent
 * straight to it. The fixture builds a 300 by 200 splitter with a coloured view in each row and
 * gives row 0 an ideal height of 80, so the tests share one starting layout. PaneRect turns a
 * pane's window rectangle into splitter coordinates, the same ones the mouse messages use. Where
 * row data is set directly, RecalcLayout has to follow before anything is measured.
 */
#include "../ui/ui_test_support.h"
#include "ui_render.h"

namespace
{
// A pane view that paints itself one colour, so the layout shows in pixels.
class ColourView : public CView
{
    DECLARE_DYNCREATE(ColourView)
public:
    void OnDraw(CDC* dc) override
    {
        CRect r;
        GetClientRect(&r);
        // The child ID tells the panes apart: row 0, column 0 has AFX_IDW_PANE_FIRST itself and
        // turns blue, another pane turns yellow.
        dc->FillSolidRect(&r,
                          GetDlgCtrlID() == int(AFX_IDW_PANE_FIRST) ? RGB(40, 90, 200) : RGB(220, 180, 40));
    }
};
IMPLEMENT_DYNCREATE(ColourView, CView)

// Not creatable by name: CreateView must refuse it.
class FixedView : public CView
{
    DECLARE_DYNAMIC(FixedView)
};
IMPLEMENT_DYNAMIC(FixedView, CView)

CRect PaneRect(CBCGPSplitterWnd& s, int row, int col)
{
    CRect r;
    CWnd* pane = s.GetPane(row, col);
    // GetPane gives null for a place outside the grid, so the pointer is checked before use.
    if (!pane)
        return r;
    pane->GetWindowRect(&r);
    s.ScreenToClient(&r);
    return r;
}

class Splitter : public UiTest
{
protected:
    void SetUp() override
    {
        top = MakeTopWindow(300, 200);
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // splitter without its panes.
        ASSERT_TRUE(splitter.CreateStatic(top.get(), 2, 1));
        ASSERT_TRUE(splitter.CreateView(0, 0, RUNTIME_CLASS(ColourView), CSize(0, 0), nullptr));
        ASSERT_TRUE(splitter.CreateView(1, 0, RUNTIME_CLASS(ColourView), CSize(0, 0), nullptr));
        splitter.MoveWindow(0, 0, 300, 200);
        // Ideal height 80, minimum 20. Row 1 needs no entry because the last row takes what is
        // left.
        splitter.SetRowInfo(0, 80, 20);
        splitter.RecalcLayout();
    }
    // Declared before the splitter and so destroyed after it: the parent outlives its child.
    std::unique_ptr<CWnd> top;
    CBCGPSplitterWnd splitter;
};
} // namespace

TEST_F(Splitter, RowsTakeTheirIdealSizeAndTheLastRowTheRest)
{
    EXPECT_EQ(CRect(0, 0, 300, 80), PaneRect(splitter, 0, 0));
    // The bar takes 4 pixels, so row 1 starts at 80 + 4 = 84 and keeps 200 - 84 = 116.
    EXPECT_EQ(CRect(0, 84, 300, 200), PaneRect(splitter, 1, 0));
    int cur = 0, min = 0;
    splitter.GetRowInfo(1, cur, min);
    EXPECT_EQ(116, cur);
    // Pane IDs step by 16 per row, so row 1, column 0 is the first ID plus 16.
    EXPECT_EQ(int(AFX_IDW_PANE_FIRST) + 16, splitter.GetPane(1, 0)->GetDlgCtrlID());

    QImage shot = ui_test::RenderWindow(splitter);
    EXPECT_EQ(QColor(40, 90, 200), shot.pixelColor(150, 40));
    EXPECT_EQ(QColor(220, 180, 40), shot.pixelColor(150, 150));
    EXPECT_FALSE(ui_test::RenderWindowToPng(splitter, "splitter_two_rows").empty());
}

TEST_F(Splitter, DraggingTheBarResizesTheRowAboveItNoSmallerThanItsMinimum)
{
    // y = 81 lies on the bar, which covers 80 to 83. Moving to 121 is 40 pixels down, so row 0
    // grows from 80 to 120.
    splitter.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 81));
    splitter.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 121));
    splitter.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(150, 121));
    EXPECT_EQ(CRect(0, 0, 300, 120), PaneRect(splitter, 0, 0));

    // The bar now starts at 120, so the press at 121 hits it again. Going up 120 pixels would
    // leave a height of 0, and the minimum of 20 stops it.
    splitter.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 121));
    splitter.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 1));
    splitter.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(150, 1));
    EXPECT_EQ(20, PaneRect(splitter, 0, 0).Height());

    // A move without a press on a bar drags nothing.
    splitter.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(150, 150));
    EXPECT_EQ(20, PaneRect(splitter, 0, 0).Height());
}

TEST_F(Splitter, FewerRowsInUseGiveTheRemainingRowTheWholeHeight)
{
    // How a caller hides the second row: one row in use, then a new layout.
    splitter.m_nRows = 1;
    splitter.RecalcLayout();
    // The only row in use is also the last one, so it fills all 200 pixels in spite of its ideal
    // 80.
    EXPECT_EQ(CRect(0, 0, 300, 200), PaneRect(splitter, 0, 0));
    splitter.m_nRows = 2;
    splitter.RecalcLayout();
    // The ideal height outlives the hidden state: row 0 is back at 80 without another SetRowInfo.
    EXPECT_EQ(CRect(0, 0, 300, 80), PaneRect(splitter, 0, 0));
}

TEST_F(Splitter, PanesOutOfRangeOrNotCreatableAreRefused)
{
    // The grid has 2 rows and 1 column, so row 2 and column 1 are each one past the end.
    EXPECT_FALSE(splitter.CreateView(2, 0, RUNTIME_CLASS(ColourView), CSize(0, 0), nullptr));
    EXPECT_FALSE(splitter.CreateView(0, 1, RUNTIME_CLASS(ColourView), CSize(0, 0), nullptr));
    EXPECT_FALSE(splitter.CreateView(0, 0, RUNTIME_CLASS(FixedView), CSize(0, 0), nullptr));
    EXPECT_EQ(nullptr, splitter.GetPane(5, 0));
    CBCGPSplitterWnd tooMany;
    EXPECT_FALSE(tooMany.CreateStatic(top.get(), 0, 1));
    EXPECT_FALSE(tooMany.CreateStatic(nullptr, 1, 1));
}

TEST_F(Splitter, TheActivePaneFollowsSetActivePane)
{
    int row = -1, col = -1;
    // Row 0, column 0 counts as active before SetActivePane has been called.
    EXPECT_EQ(splitter.GetPane(0, 0), splitter.GetActivePane(&row, &col));
    EXPECT_EQ(0, row);
    splitter.SetActivePane(1, 0);
    EXPECT_EQ(splitter.GetPane(1, 0), splitter.GetActivePane(&row, &col));
    EXPECT_EQ(1, row);
    EXPECT_EQ(0, col);
    // With no view to scroll, the call reports failure.
    EXPECT_FALSE(splitter.DoScrollBy(nullptr, CSize(0, 10)));
}

TEST_F(Splitter, OnlyMouseMovesOverABarShowTheSizingCursor)
{
    QWidget* w = ui_qt::WidgetOf(&splitter);
    // y = 82 is on the bar, and y = 30 below is inside row 0.
    splitter.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(150, 82));
    EXPECT_EQ(Qt::SizeVerCursor, w->cursor().shape());
    // The cursor message alone changes nothing, so a splitter that swallows moves keeps the arrow.
    splitter.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(150, 30));
    EXPECT_EQ(Qt::ArrowCursor, w->cursor().shape());
    // The low word 1 is HTCLIENT, the hit-test code, and the high word is the mouse message that
    // caused it.
    splitter.SendMessage(WM_SETCURSOR, WPARAM(splitter.GetSafeHwnd()), MAKELPARAM(1, WM_MOUSEMOVE));
    EXPECT_EQ(Qt::ArrowCursor, w->cursor().shape());
}
