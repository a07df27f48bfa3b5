/*
 * Drives a toolbar with two buttons and a separator through layout, drawing, clicks and removal.
 * WideButton has a fixed size and flat colours, so item rectangles and pixels can be foretold
 * exactly. Clicks go to the bar as mouse messages, and the commands that result reach Owner, which
 * records their IDs in order for the tests to compare. The last test swaps in the kit's own
 * buttons and changes the sizes that all toolbars share.
 */
#include "../ui/ui_test_support.h"
#include "ui_render.h"

namespace
{
// A button of its own size and colour, as skinned bars make them.
class WideButton : public CBCGPToolbarButton
{
    DECLARE_DYNCREATE(WideButton)
public:
    WideButton() = default;
    WideButton(UINT id, LPCTSTR text) : CBCGPToolbarButton(id, -1, text) {}
    SIZE OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) override
    {
        // Only plain buttons get the fixed 50 by 30; one with the separator style keeps the kit's
        // size.
        if (m_nStyle & TBBS_SEPARATOR)
            return CBCGPToolbarButton::OnCalculateSize(dc, sizeDefault, horz);
        return CSize(50, 30);
    }
    void OnDraw(CDC* dc, const CRect& rect, CBCGPToolBarImages*, BOOL, BOOL, BOOL highlight, BOOL,
                BOOL) override
    {
        // Red while pressed, green otherwise, so a button stuck in the pressed state would show in
        // a picture.
        dc->FillSolidRect(&rect, (m_nStyle & TBBS_PRESSED) ? RGB(200, 0, 0) : RGB(0, 150, 0));
    }
};
IMPLEMENT_DYNCREATE(WideButton, CBCGPToolbarButton)

class Owner : public CWnd
{
public:
    std::vector<UINT> commands;

protected:
    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        // The low word of WPARAM is the command ID. Returning TRUE marks the command as handled.
        commands.push_back(LOWORD(w));
        return TRUE;
    }
};

class Toolbar : public UiTest
{
protected:
    void SetUp() override
    {
        owner.CreateEx(0, u"Owner", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 100), nullptr, 0);
        ASSERT_TRUE(bar.Create(&owner, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER, 100));
        // Without borders the first button starts at 0,0, which the rectangles and click points
        // below depend on.
        bar.SetBorders(0, 0, 0, 0);
        // The argument is a temporary that is gone after this statement, so the bar has to keep a
        // button of its own with the same class.
        bar.InsertButton(WideButton(501, u"Login"));
        bar.InsertSeparator();
        bar.InsertButton(WideButton(502, u"Help"));
        bar.MoveWindow(0, 0, 400, 30);
        bar.AdjustLayout();
    }
    // Presses at x and releases at upX; a negative upX means release where the press was.
    void Click(int x, int y, int upX = -1)
    {
        bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(upX < 0 ? x : upX, y));
    }
    // Declared before the bar, so the bar is destroyed first, while its owner still exists.
    Owner owner;
    CBCGPToolBar bar;
};
} // namespace

TEST_F(Toolbar, ButtonsKeepTheirClassAndAreLaidOutAtTheirOwnSizes)
{
    ASSERT_EQ(3, bar.GetCount());
    EXPECT_NE(nullptr, dynamic_cast<WideButton*>(bar.GetButton(0)));
    CRect r;
    bar.GetItemRect(0, &r);
    EXPECT_EQ(CRect(0, 0, 50, 30), r);
    bar.GetItemRect(1, &r);
    EXPECT_EQ(8, r.Width());
    bar.GetItemRect(2, &r);
    // The first button ends at 50 and the separator is 8 wide, so the third item covers 58 to 108.
    EXPECT_EQ(CRect(58, 0, 108, 30), r);
    EXPECT_EQ(2, bar.CommandToIndex(502));
    // The width is 50 + 8 + 50 = 108, while the height comes from the shared button size and not
    // from WideButton's 30.
    EXPECT_EQ(CSize(108, CBCGPToolBar::GetButtonSize().cy), bar.CalcFixedLayout(FALSE, TRUE));
    // The bar bits stay with the bar, not the window.
    EXPECT_EQ(DWORD(CBRS_TOP | CBRS_GRIPPER), bar.GetBarStyle() & (CBRS_TOP | CBRS_GRIPPER));
    // CBRS_TOP is one of the alignment bits, and Create received it mixed in with the window
    // styles.
    EXPECT_EQ(0u, bar.GetStyle() & CBRS_ALIGN_ANY);

    QImage shot = ui_test::RenderWindow(bar);
    EXPECT_EQ(QColor(0, 150, 0), shot.pixelColor(25, 15));
    EXPECT_EQ(QColor(0, 150, 0), shot.pixelColor(80, 15));
    EXPECT_FALSE(ui_test::RenderWindowToPng(bar, "toolbar_buttons").empty());
}

TEST_F(Toolbar, AClickSendsTheCommandToTheOwnerOnlyWhenItEndsOnTheSameEnabledButton)
{
    // x = 80 lies in the second button, 58 to 108, and this is the one click that may send a
    // command.
    Click(80, 10);
    Click(10, 10, 80); // pressed on one, released on another
    Click(54, 10);     // the separator
    Click(300, 10);    // empty bar
    bar.SetButtonStyle(0, TBBS_DISABLED);
    Click(10, 10);
    EXPECT_EQ(std::vector<UINT>({502}), owner.commands);
    // The release must also clear the pressed look of the button that was clicked.
    EXPECT_EQ(0u, bar.GetButtonStyle(2) & TBBS_PRESSED);
}

TEST_F(Toolbar, RemovingButtonsLeavesNothingToHit)
{
    // Index 7 is past the last of the three items, so nothing is removed.
    EXPECT_FALSE(bar.RemoveButton(7));
    EXPECT_TRUE(bar.RemoveButton(0));
    EXPECT_EQ(2, bar.GetCount());
    bar.RemoveAllButtons();
    bar.AdjustLayout();
    Click(10, 10);
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_EQ(nullptr, bar.GetButton(0));
}

TEST_F(Toolbar, TheKitsOwnButtonsShowTheirCaptionsOnTheBarBackground)
{
    // The sizes are static and shared by all toolbars, so they are saved here and put back before
    // the checks, or later tests would see 80 by 26.
    const CSize oldButton = CBCGPToolBar::GetButtonSize(), oldImage = CBCGPToolBar::GetImageSize();
    CBCGPToolBar::SetSizes(CSize(80, 26), CSize(16, 16));
    bar.RemoveAllButtons();
    bar.InsertButton(CBCGPToolbarButton(601, -1, u"Connect"));
    bar.InsertSeparator();
    bar.InsertButton(CBCGPToolbarButton(602, -1, u"About"));
    bar.AdjustLayout();
    bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(120, 10)); // hover the second button
    QImage shot = ui_test::RenderWindow(bar);
    CBCGPToolBar::SetSizes(oldButton, oldImage);

    int dark = 0;
    // Adds one for each dark pixel in the first button's 80 by 26 area. The mouse is over the
    // other button, so hover drawing does not add to the count.
    for (int x = 0; x < 80; ++x)
        for (int y = 0; y < 26; ++y)
            dark += shot.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 20) << "the caption is drawn";
    EXPECT_EQ(QColor(240, 240, 240), shot.pixelColor(300, 10)) << "the bar face";
    EXPECT_FALSE(ui_test::RenderWindowToPng(bar, "toolbar_kit_buttons").empty());
}
