/*
 * Checks scroll bar geometry and owner drawing, then tooltips and the manager that creates them.
 * In owner-draw style, rendering the bar sends its parent one request per part, and Owner both
 * paints the part and stores the request, so a test can compare the rectangles with the pixels.
 * The stored requests pile up over renders and must be cleared before a new count. Tooltip tests
 * feed hand-made mouse messages to RelayEvent and read back the text shown.
 */
#include "../ui/ui_test_support.h"
#include "ui_render.h"

#include <QToolTip>

namespace
{
// Paints each part in its own colour and records what it was asked.
class Owner : public CWnd
{
public:
    std::vector<BCGPSCROLLBAR_DRAW_INFO> asked;
    LRESULT OnDrawScrollBar(WPARAM, LPARAM l)
    {
        auto* info = reinterpret_cast<BCGPSCROLLBAR_DRAW_INFO*>(l);
        // Stored as a copy, because the pointer refers to the sender's record and is good for the
        // duration of the message.
        asked.push_back(*info);
        // The part number is the index, so the colours must stay in the order track, button,
        // thumb.
        const COLORREF colours[] = {RGB(230, 230, 230), RGB(90, 90, 160), RGB(200, 60, 60)};
        info->pDC->FillSolidRect(&info->rect, colours[info->nPart]);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Owner, CWnd)
ON_REGISTERED_MESSAGE(BCGM_ON_DRAW_SCROLLBAR, OnDrawScrollBar)
END_MESSAGE_MAP()

class ScrollBar : public UiTest
{
protected:
    void SetUp() override
    {
        owner.CreateEx(0, u"Owner", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0);
        // The bar is 18 wide and 200 tall. Its buttons are squares of that width, which leaves 200
        // - 2 * 18 = 164 for the track.
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(180, 0, 198, 200), &owner, 22));
        bar.SetScrollRange(0, 90); // with the default page of 10: the thumb is a tenth of the track
        bar.SetScrollPos(45);
        bar.SetVisualStyle(BCGP_SBSTYLE_OWNER_DRAW);
    }
    Owner owner;
    CBCGPScrollBar bar;
};
} // namespace

TEST_F(ScrollBar, AnOwnerDrawnBarAsksItsOwnerForEveryPart)
{
    QImage shot = ui_test::RenderWindow(bar);
    // The requests come in a fixed order: track, first button, last button, thumb.
    ASSERT_EQ(4u, owner.asked.size());
    EXPECT_EQ(int(BCGPSCROLLBAR_DRAW_INFO::Track), owner.asked[0].nPart);
    EXPECT_EQ(int(BCGPSCROLLBAR_DRAW_INFO::Button), owner.asked[1].nPart);
    EXPECT_TRUE(owner.asked[1].bFirst);
    EXPECT_EQ(CRect(0, 0, 18, 18), owner.asked[1].rect);
    EXPECT_FALSE(owner.asked[2].bFirst);
    EXPECT_EQ(CRect(0, 182, 18, 200), owner.asked[2].rect);
    // The thumb gets 164 * 10 / 100 = 16 pixels, which leaves 148 to travel. Position 45 of 90 is
    // half of that, 74, so it starts at 18 + 74 = 92 and ends at 108.
    EXPECT_EQ(int(BCGPSCROLLBAR_DRAW_INFO::Thumb), owner.asked[3].nPart);
    EXPECT_FALSE(owner.asked[3].bHorz);
    // Track 164 long, thumb 16 of it, half-way along.
    EXPECT_EQ(CRect(0, 92, 18, 108), owner.asked[3].rect);
    // The three probes sit at y 100 inside the thumb, y 5 inside the first button, and y 50 on the
    // bare track between them.
    EXPECT_EQ(QColor(200, 60, 60), shot.pixelColor(9, 100));
    EXPECT_EQ(QColor(90, 90, 160), shot.pixelColor(9, 5));
    EXPECT_EQ(QColor(230, 230, 230), shot.pixelColor(9, 50));
    EXPECT_FALSE(ui_test::RenderWindowToPng(bar, "scrollbar_owner_drawn").empty());

    owner.asked.clear();
    bar.EnableWindow(FALSE);
    ui_test::RenderWindow(bar);
    ASSERT_FALSE(owner.asked.empty());
    EXPECT_TRUE(owner.asked[0].bDisabled);
}

TEST_F(ScrollBar, AnEmptyRangeHasNoThumbAndTheDefaultStyleAsksNothing)
{
    // With nothing to scroll the thumb is left out, so the owner is asked for the track and the
    // two buttons: three requests instead of four.
    bar.SetScrollRange(0, 0);
    EXPECT_TRUE(bar.GetThumbRect().IsRectEmpty());
    ui_test::RenderWindow(bar);
    EXPECT_EQ(3u, owner.asked.size());

    owner.asked.clear();
    bar.SetVisualStyle(BCGP_SBSTYLE_DEFAULT);
    ui_test::RenderWindow(bar);
    EXPECT_TRUE(owner.asked.empty());
}

TEST_F(ScrollBar, TheKitsOwnFaceShowsWithoutAnOwnerThatPaints)
{
    CWnd plain;
    // This parent has no handler for the draw message, so the bar has to paint itself although its
    // style is owner-draw.
    plain.CreateEx(0, u"Plain", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 40), nullptr, 0);
    CBCGPScrollBar horz;
    ASSERT_TRUE(horz.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(0, 0, 200, 18), &plain, 23));
    horz.SetScrollRange(0, 30);
    horz.SetVisualStyle(BCGP_SBSTYLE_OWNER_DRAW);
    EXPECT_TRUE(horz.IsHorizontal());
    // FALSE asks for the second button: 200 - 18 = 182 is its left edge.
    EXPECT_EQ(CRect(182, 0, 200, 18), horz.GetButtonRect(FALSE));
    QImage shot = ui_test::RenderWindow(horz);
    EXPECT_EQ(0, shot.pixelColor(9, 9).lightness()) << "the left arrow";
    EXPECT_FALSE(ui_test::RenderWindowToPng(horz, "scrollbar_kit_face").empty());
}

class ToolTip : public UiTest
{
protected:
    // Builds the message without moving the real pointer. The coordinates are relative to the
    // window's client area.
    static MSG Move(CWnd& w, int x, int y)
    {
        MSG m;
        m.hwnd = w.GetSafeHwnd();
        m.message = WM_MOUSEMOVE;
        m.lParam = MAKELPARAM(x, y);
        return m;
    }
};

TEST_F(ToolTip, MovesOverAToolShowItsTextAndAPressOrAnotherPlaceHidesIt)
{
    auto top = MakeTopWindow(200, 100);
    CBCGPToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(top.get()));
    CRect left(0, 0, 100, 100);
    // The tool covers the left 100 of 200 pixels, so x 20 is on it and x 150 is off it.
    tip.AddTool(top.get(), u"Left half", &left, 1);
    EXPECT_EQ(1, tip.GetToolCount());

    MSG m = Move(*top, 20, 20);
    tip.RelayEvent(&m);
    EXPECT_EQ(CString(u"Left half"), tip.GetShownText());
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QStringLiteral("Left half"), QToolTip::text());

    // The tip is showing at this moment, and the new text replaces the shown one without another
    // mouse move.
    tip.UpdateTipText(u"Still left", top.get(), 1);
    EXPECT_EQ(CString(u"Still left"), tip.GetShownText());

    m = Move(*top, 150, 20);
    tip.RelayEvent(&m);
    EXPECT_TRUE(tip.GetShownText().IsEmpty());

    // The tip is brought back first, so that the press has something to hide.
    m = Move(*top, 20, 20);
    tip.RelayEvent(&m);
    m.message = WM_LBUTTONDOWN;
    tip.RelayEvent(&m);
    EXPECT_TRUE(tip.GetShownText().IsEmpty());

    // While inactive, the control ignores a move that showed the tip before.
    tip.Activate(FALSE);
    m = Move(*top, 20, 20);
    tip.RelayEvent(&m);
    EXPECT_TRUE(tip.GetShownText().IsEmpty());
}

TEST_F(ToolTip, AToolWhoseWindowEndedIsIgnored)
{
    CBCGPToolTipCtrl tip;
    auto top = MakeTopWindow(100, 100);
    tip.Create(top.get());
    MSG m;
    {
        auto gone = MakeTopWindow(100, 100);
        tip.AddTool(gone.get(), u"Gone");
        // The message keeps the handle of a window that ends with this block. Relaying it
        // afterwards must not show the tool's text.
        m = Move(*gone, 5, 5);
    }
    tip.RelayEvent(&m);
    EXPECT_TRUE(tip.GetShownText().IsEmpty());
}

TEST(TooltipManager, HandsOutTheKitsTooltipWithTheParametersSet)
{
    ASSERT_TRUE(InitTooltipManager());
    CBCGPToolTipParams params;
    params.m_bVislManagerTheme = TRUE;
    GetTooltipManager()->SetTooltipParams(BCGP_TOOLTIP_TYPE_ALL, RUNTIME_CLASS(CBCGPToolTipCtrl), &params);
    // CreateToolTip hands over ownership, so the result goes into a unique_ptr. The button type
    // picks up what was set for all types.
    std::unique_ptr<CBCGPToolTipCtrl> tip(GetTooltipManager()->CreateToolTip(BCGP_TOOLTIP_TYPE_BUTTON));
    ASSERT_NE(nullptr, tip);
    EXPECT_TRUE(tip->GetParams().m_bVislManagerTheme);
    // A class that is not a tooltip falls back to the kit's.
    GetTooltipManager()->SetTooltipParams(BCGP_TOOLTIP_TYPE_TOOLBAR, RUNTIME_CLASS(CWnd), nullptr);
    std::unique_ptr<CBCGPToolTipCtrl> plain(GetTooltipManager()->CreateToolTip(BCGP_TOOLTIP_TYPE_TOOLBAR));
    ASSERT_NE(nullptr, plain);
    EXPECT_FALSE(plain->GetParams().m_bVislManagerTheme);
}
