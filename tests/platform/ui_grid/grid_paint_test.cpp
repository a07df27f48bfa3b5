// Painting: custom cells, the colour theme, owner-drawn scroll bars, scrolling and truncated-cell tooltips.
#include "grid_fixture.h"

namespace
{
// Fills its whole rectangle and draws no text, so even the centre pixel has the exact colour.
class RedCell : public CBCGPGridItem
{
public:
    void OnDrawValue(CDC* dc, CRect rect) override { dc->FillSolidRect(&rect, RGB(220, 20, 20)); }
};

class ScrollBarGrid : public CBCGPGridCtrl
{
public:
    // Copies of the draw requests, kept for counting after painting. The pDC inside a copy belongs
    // to a finished paint and must not be drawn on.
    std::vector<BCGPSCROLLBAR_DRAW_INFO> parts;

protected:
    LRESULT OnDrawScrollBar(WPARAM, LPARAM l)
    {
        auto* info = reinterpret_cast<BCGPSCROLLBAR_DRAW_INFO*>(l);
        parts.push_back(*info);
        // Thumb blue, all other parts green, so a single pixel tells whether the thumb was painted
        // there.
        info->pDC->FillSolidRect(&info->rect, info->nPart == BCGPSCROLLBAR_DRAW_INFO::Thumb ? RGB(0, 0, 200)
                                                                                            : RGB(0, 200, 0));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ScrollBarGrid, CBCGPGridCtrl)
ON_REGISTERED_MESSAGE(BCGM_ON_DRAW_SCROLLBAR, OnDrawScrollBar)
END_MESSAGE_MAP()
} // namespace

TEST_F(GridTest, CustomCellsAndThemeColoursPaint)
{
    CBCGPGridCtrl grid;
    MakeGrid(grid, {u"Name", u"State", u"Size"});
    BCGP_GRID_COLOR_DATA theme;
    theme.m_clrBackground = RGB(214, 243, 252);
    theme.m_SelColors.m_clrBackground = RGB(195, 231, 242);
    theme.m_HeaderColors.m_clrBackground = RGB(119, 176, 191);
    theme.m_HeaderColors.m_clrText = RGB(255, 255, 255);
    theme.m_clrHorzLine = RGB(119, 176, 191);
    grid.SetColorTheme(theme);
    for (int i = 0; i < 4; ++i)
        AddTextRow(grid, {u"Europe", u"installed", u"1 GB"}, DWORD_PTR(i));
    // Rows 0, 1 and 2 each show one thing: plain background, custom cell, selection. Keeping them
    // apart stops one colour from hiding another.
    grid.GetRow(1)->ReplaceItem(1, new RedCell);
    grid.AdjustLayout();
    grid.SetCurSel(grid.GetRow(2));
    const QImage shot = Render(grid, "grid_theme");
    const CRect red = grid.GetRow(1)->GetItem(1)->GetRect();
    EXPECT_EQ(QColor(220, 20, 20), shot.pixelColor(red.CenterPoint().x, red.CenterPoint().y));
    EXPECT_EQ(QColor(119, 176, 191), shot.pixelColor(2, 2));
    const CRect selected = grid.GetRow(2)->GetItem(2)->GetRect();
    // Three pixels in from the top right corner stays clear of the left part of the cell, where
    // text would cover the background.
    EXPECT_EQ(QColor(195, 231, 242), shot.pixelColor(selected.right - 3, selected.top + 3));
    const CRect plain = grid.GetRow(0)->GetItem(2)->GetRect();
    EXPECT_EQ(QColor(214, 243, 252), shot.pixelColor(plain.right - 3, plain.top + 3));
    // A rectangle's bottom is exclusive, so bottom - 1 is the cell's last pixel row, where the
    // horizontal line runs.
    EXPECT_EQ(QColor(119, 176, 191), shot.pixelColor(plain.right - 3, plain.bottom - 1));
}

TEST_F(GridTest, OwnerDrawnScrollBarGetsEveryPartAndScrollingMovesTheRows)
{
    ScrollBarGrid grid;
    MakeGrid(grid, {u"Name"});
    for (int i = 0; i < 100; ++i)
        AddTextRow(grid, {u"row"}, DWORD_PTR(i));
    grid.AdjustLayout();
    Render(grid, "grid_scrollbar_plain");
    // With the default style the grid paints its bar without asking; the draw message starts with
    // the style set next.
    EXPECT_TRUE(grid.parts.empty());
    grid.SetScrollBarsStyle(3);
    ASSERT_TRUE(grid.IsVertScrollBarVisible());
    const QImage shot = Render(grid, "grid_scrollbar");
    // At least a track, two buttons and a thumb. Render draws the window more than once, so parts
    // may repeat and the counts below are only tested as above zero.
    ASSERT_GE(grid.parts.size(), 4u);
    int tracks = 0, firstButtons = 0, secondButtons = 0, thumbs = 0;
    for (const auto& p : grid.parts)
    {
        EXPECT_FALSE(p.bHorz);
        // Each comparison adds 1 when it holds and 0 otherwise.
        tracks += p.nPart == BCGPSCROLLBAR_DRAW_INFO::Track;
        firstButtons += p.nPart == BCGPSCROLLBAR_DRAW_INFO::Button && p.bFirst;
        secondButtons += p.nPart == BCGPSCROLLBAR_DRAW_INFO::Button && !p.bFirst;
        thumbs += p.nPart == BCGPSCROLLBAR_DRAW_INFO::Thumb;
    }
    EXPECT_GT(tracks, 0);
    EXPECT_GT(firstButtons, 0);
    EXPECT_GT(secondButtons, 0);
    EXPECT_GT(thumbs, 0);
    const CRect bar = grid.GetVertScrollBarRect();
    // At scroll position 0 the thumb sits at the upper end, just past the first button, so 20
    // pixels down must be blue.
    EXPECT_EQ(QColor(0, 0, 200), shot.pixelColor(bar.CenterPoint().x, bar.top + 20));

    // Two pixels under the header always lies in the first row shown, so the data found there
    // tells how far the grid has scrolled.
    const CPoint firstRowPoint(50, grid.GetHeaderHeight() + 2);
    EXPECT_EQ(0u, grid.HitTest(firstRowPoint)->GetData());
    // One wheel notch towards the user, -120, travels as the 16-bit value 0xFF88 in the high word.
    // It moves three rows, from row 0 to row 3.
    grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, unsigned(short(-120))), 0);
    EXPECT_EQ(3u, grid.HitTest(firstRowPoint)->GetData());
    // The second arrow button scrolls one row on.
    Click(grid, CPoint(bar.CenterPoint().x, bar.bottom - 5));
    EXPECT_EQ(4u, grid.HitTest(firstRowPoint)->GetData());
    // Scrolling stops at the end; the last row is then fully shown.
    grid.SetScrollPos(1 << 20);
    CRect client;
    grid.GetClientRect(&client);
    EXPECT_EQ(client.bottom, grid.GetRow(99)->GetRect().bottom);
    grid.EnsureVisible(grid.GetRow(0));
    EXPECT_EQ(0, grid.GetScrollPos());
}

TEST_F(GridTest, TruncatedCellsOfferTheirTextAsTooltip)
{
    CBCGPGridCtrl grid;
    MakeGrid(grid, {u"Name"});
    // Narrow enough to cut the long text while "ok" still fits.
    grid.SetColumnWidth(0, 40);
    AddTextRow(grid, {u"A name far too long for forty pixels"}, 1);
    AddTextRow(grid, {u"ok"}, 2);
    grid.AdjustLayout();
    Render(grid, "grid_tooltip");
    const CPoint longCell = grid.GetRow(0)->GetItem(0)->GetRect().CenterPoint();
    const CPoint shortCell = grid.GetRow(1)->GetItem(0)->GetRect().CenterPoint();
    EXPECT_EQ(0, grid.TrackToolTip(longCell).Compare(u"A name far too long for forty pixels"));
    EXPECT_TRUE(grid.TrackToolTip(shortCell).IsEmpty());
    // This point lies right of the 40-pixel column and below both rows, so there is no cell to
    // describe.
    EXPECT_TRUE(grid.TrackToolTip(CPoint(200, 250)).IsEmpty());
}
