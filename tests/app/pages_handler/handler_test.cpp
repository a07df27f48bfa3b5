// The view part of every window: registration skins and places the controls,
// grids go where the template says, the title and its long-title font, the
// busy picture, the tooltip bubbles with their switch and the user's setting,
// a press in a grid hiding the bubbles, and the item operations on skinned
// controls. A page with registered controls is saved under build/screenshots/.
#include <QImage>

#include <string>
#include <vector>

#include "baselib/lumcore/autogcom.h"
#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_menu_button.h"
#include "controls/pellora_tooltip.h"
#include "controls/text_with_hyperlinks.h"
#include "handler_fixture.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"
#include "skin/pellora_text_renderer.h"
#include "ui_render.h"

using namespace handler_test;

namespace
{
using R = CDlgItemResizer;
// Passing this value as a colour asks for the skin's own colour. RegisterInfoText turns it into
// the skin's "text_info", while a plain value such as 0x010203 comes through as given.
constexpr COLORREF kMarker = CDlgControlHandler::kSkinColour;

// GetWindowRect answers in screen coordinates, so the rectangle is mapped into the parent's client
// area. Only then can it be compared with the rectangles given to Create. The child needs a window
// and a parent, as neither is checked here.
CRect ChildRect(CWnd& child)
{
    CRect r;
    child.GetWindowRect(&r);
    child.GetParent()->ScreenToClient(&r);
    return r;
}

// Reads the stored value itself, so the tests see what SetShowTooltips and the bubbles' bottom
// line really wrote.
DWORD StoredShowTooltips()
{
    AUTOGCOM<IREGISTRY> registry;
    // 7 is neither of the two values the tests compare with. Without a registry object it is
    // returned as it is, and checks for 0 and for 1 both fail.
    DWORD value = 7;
    if (registry)
        registry->GetDWORD(u"Software\\Quorvex\\Pellora", u"show_tooltips", &value);
    return value;
}

// Each row gives caption, width, lock flag, cell alignment and header alignment; the row with a
// null name ends the table. "Size" has different alignments for cells and header, so a mix-up of
// the two would show in the grid test.
const GridColumnInfo kColumns[] = {
    {u"Name", 200, 0, HDF_LEFT, HDF_LEFT},
    {u"Size", 80, 1, HDF_RIGHT, HDF_CENTER},
    {nullptr, 0, 0, 0, 0},
};
} // namespace

TEST(GridPlacement, LayoutsShareThePageByTheTemplate)
{
    struct Case
    {
        // Layout 1 is the left half, 2 the right half and 0 the full width; 3 is refused. In the
        // halves the margin counts towards the middle: 350 - 30 = 320 ends the left grid and 350 +
        // 30 = 380 starts the right one, each 10 pixels from the outer edge.
        int layout, margin;
        bool useTop, useBottom;
        // A bottom of -1 leaves as much space below as above: 500 - 60 - 60 = 380 high. With both
        // given, 500 - 40 - 100 = 360. When the two flags are off, the values 60 and 60 are
        // ignored and 500 - 5 - 5 = 490 results.
        int top, bottom;
        bool placed;
        CRect rect;
    } cases[] = {
        // The left half of a 700-pixel template with margin 30: x 10 and width 310.
        {1, 30, true, true, 60, -1, true, CRect(CPoint(10, 60), CSize(310, 380))},
        {2, 30, true, true, 60, -1, true, CRect(CPoint(380, 60), CSize(310, 380))},
        // Across, with the 5-pixel margins when top and bottom are not used.
        {0, 8, false, false, 60, 60, true, CRect(CPoint(8, 5), CSize(684, 490))},
        {0, 0, true, true, 40, 100, true, CRect(CPoint(0, 40), CSize(700, 360))},
        {3, 30, true, true, 60, 60, false, CRect()},
    };
    for (const Case& c : cases)
    {
        CRect r;
        EXPECT_EQ(c.placed, CDlgControlHandler::GridPlacement(CSize(700, 500), c.useTop, c.useBottom, c.top,
                                                              c.bottom, c.layout, c.margin, &r))
            << c.layout;
        // A refused layout promises nothing about the rectangle, so it is compared only when a
        // placement was made.
        if (c.placed)
        {
            EXPECT_EQ(c.rect, r) << c.layout << " " << c.margin;
        }
    }
}

TEST_F(HandlerSuite, RegistrationSkinsTheControlsAndAddsThemToTheResizer)
{
    // The count is taken before the registrations and compared as a difference, so items the
    // page's own set-up added do not matter.
    const int before = Part().GetResizer().GetCount();
    CPelloraButton push, small;
    push.Create(u"Install", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(20, 420, 140, 448), page.get(),
                2001);
    small.Create(u"More", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(150, 420, 240, 448), page.get(), 2002);
    CPelloraMenuButton menu;
    menu.Create(u"Options", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(250, 420, 380, 448), page.get(),
                2003);
    Part().RegisterButton(&push, R::kLeft | R::kBottom, nullptr, 21);
    Part().RegisterSmallButton(&small, R::kLeft | R::kBottom);
    Part().RegisterMenuButton(&menu, R::kRight | R::kBottom);
    const COLORREF buttonText = SkinColor("button_text", 0x6D5F53);
    // The small button differs from the other two only in its main font. Second font, colour and
    // placement are the same for the three kinds, which is why the loop below can check them
    // together.
    EXPECT_EQ(g_SkinResources->buttonfont, push.GetTextRenderer()->GetFont());
    EXPECT_EQ(g_SkinResources->sidebtnfont, small.GetTextRenderer()->GetFont());
    EXPECT_EQ(g_SkinResources->buttonfont, menu.GetTextRenderer()->GetFont());
    for (CPelloraTextRenderer* r : {push.GetTextRenderer(), small.GetTextRenderer(), menu.GetTextRenderer()})
    {
        EXPECT_EQ(g_SkinResources->btnsubfont, r->GetSecondFont());
        EXPECT_EQ(buttonText, r->GetColour());
        EXPECT_EQ(0x44, r->GetPlacement());
    }

    // Information texts: the marker colour is the skin's, any other colour stays; anchors 0 adds nothing.
    CPelloraLabel skinColoured, ownColoured;
    skinColoured.Create(u"Free space", WS_CHILD | WS_VISIBLE, CRect(20, 60, 300, 80), page.get(), 2004);
    ownColoured.Create(u"Used space", WS_CHILD | WS_VISIBLE, CRect(20, 90, 300, 110), page.get(), 2005);
    Part().RegisterInfoText(&skinColoured, 0x11, 0, R::kLeft | R::kTop, kMarker, 1, nullptr, 21);
    // This call differs from the one above in anchors, colour and font. A null font ends up as the
    // skin's infofont, while a font that is passed in, here listfont, is kept.
    Part().RegisterInfoText(&ownColoured, 0x11, 0, 0, 0x010203, 1, g_SkinResources->listfont, 21);
    EXPECT_EQ(SkinColor("text_info", 0xFCF7E4), skinColoured.GetTextRenderer()->GetColour());
    EXPECT_EQ(COLORREF(0x010203), ownColoured.GetTextRenderer()->GetColour());
    EXPECT_EQ(g_SkinResources->infofont, skinColoured.GetTextRenderer()->GetFont());
    EXPECT_EQ(g_SkinResources->listfont, ownColoured.GetTextRenderer()->GetFont());
    // The label was created without SS_OWNERDRAW, so registration must have added it. Static types
    // are numbers in the low bits and not single flags, so the style is masked and compared as a
    // whole.
    EXPECT_EQ(DWORD(SS_OWNERDRAW), skinColoured.GetStyle() & SS_TYPEMASK);
    // With SS_NOPREFIX an ampersand in a text stays an ampersand and does not underline the next
    // letter.
    EXPECT_TRUE(skinColoured.GetStyle() & SS_NOPREFIX);
    // The caption was given to Create before registration, so the renderer has to take it over
    // from the window.
    EXPECT_EQ(u"Free space", skinColoured.GetTextRenderer()->GetSourceText());

    // A picture takes one frame's size.
    CPelloraImageStatic picture;
    picture.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(20, 120, 200, 200), page.get(), 2006);
    Part().RegisterEdit(&picture, 4, SkinImagePath("status_login").c_str(), R::kLeft | R::kTop, 21, false);
    // The control was created 180 x 80 and registered with a strip of 4 frames. It shrinks to one
    // frame, 24 x 24, and not to the width of the whole strip.
    EXPECT_EQ(CSize(24, 24), ChildRect(picture).Size());
    EXPECT_TRUE(picture.GetStyle() & SS_NOPREFIX);

    // Five of the six controls count: three buttons, the skin-coloured label and the picture. The
    // other label was registered with anchors 0 and is left out.
    EXPECT_EQ(before + 5, Part().GetResizer().GetCount());
}

TEST_F(HandlerSuite, GridIsCreatedWithTranslatedColumnsWhereTheTemplateSays)
{
    // The grid object has no window yet; RegisterGrid creates it on the page under the given id,
    // which the two checks after the call confirm.
    CPelloraGridCtrl grid;
    Part().RegisterGrid(page.get(), &grid, kColumns, 3001, true, true, 60, -1, true, 1, R::kLeft | R::kTop,
                        true, 20, 30);
    ASSERT_TRUE(grid.GetSafeHwnd());
    EXPECT_EQ(&grid, page->GetDlgItem(3001));

    SIZE size{0, 0};
    Part().GetResizer().GetTemplateSize(&size);
    CRect expected;
    int top = 60;
    // The top distance is scaled for the screen's DPI before the placement is worked out, so the
    // expected rectangle has to start from the scaled value too. Margin and bottom go in as they
    // were registered.
    CVisualManager::ScaleForDpi(top, true);
    // GridPlacement is checked with fixed numbers in its own test above, so it can serve here to
    // work out the expected rectangle from the real template size.
    ASSERT_TRUE(CDlgControlHandler::GridPlacement(CSize(size), true, true, top, -1, 1, 30, &expected));
    EXPECT_EQ(expected, ChildRect(grid));

    // The check-box column comes first; the records' columns follow it with their captions and locks.
    ASSERT_EQ(3, grid.GetColumnCount());
    // The check-box column takes index 0, so grid column 1 is kColumns[0] and column 2 is
    // kColumns[1]. The lock and alignment checks below use the same shift.
    EXPECT_EQ(CString(CMainAppControl::TranslateText(u"Name")), grid.GetColumnName(1));
    EXPECT_TRUE(grid.GetColumnLocked(2));
    EXPECT_FALSE(grid.GetColumnLocked(1));
    EXPECT_EQ(HDF_CENTER, grid.GetHeaderAlign(2));
    EXPECT_EQ(HDF_RIGHT, grid.GetColumnAlign(2));
    EXPECT_TRUE(grid.IsReadOnly());
    // The table gives no width for the check-box column, so that one is read back from the grid;
    // 200 and 80 must come through unchanged.
    EXPECT_EQ((std::vector<int>{grid.GetColumnWidth(0), 200, 80}), grid.GetColumnWidths());
    // Only the two named rows are recorded, neither the closing row nor the check-box column. Each
    // record holds the shifted grid index, so "Name" is column 1.
    ASSERT_EQ(2u, Part().GetGridColumns().size());
    EXPECT_EQ(1, Part().GetGridColumns()[0].column);
    EXPECT_EQ(u"Size", Part().GetGridColumns()[1].name);

    // A language change puts the translated captions back.
    grid.SetColumnName(1, u"stale");
    Part().RetranslateTexts();
    EXPECT_EQ(CString(CMainAppControl::TranslateText(u"Name")), grid.GetColumnName(1));

    // Placed again as the right half.
    Part().RegisterSplitterChildren(page.get(), &grid, kColumns, 3001, true, true, 60, -1, false, 2,
                                    R::kRight | R::kTop, 30);
    // The same grid is placed a second time, now with layout 2. Template size and scaled top still
    // hold from above, so only the layout changes in the expected rectangle.
    ASSERT_TRUE(CDlgControlHandler::GridPlacement(CSize(size), true, true, top, -1, 2, 30, &expected));
    EXPECT_EQ(expected, ChildRect(grid));
}

TEST_F(HandlerSuite, PlaceAndOffsetMoveWithoutResizing)
{
    CPelloraLabel label;
    label.Create(u"x", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(10, 10, 110, 40), page.get(), 2010);
    Part().AddToResizer(&label, R::kLeft | R::kTop, 21);
    // The target is only 5 x 2 pixels, much smaller than the 100 x 30 label. PlaceItem takes just
    // its left and top, which gives 200 to 300 across and 150 to 180 down.
    const RECT target{200, 150, 205, 152};
    Part().PlaceItem(&label, &target, R::kRight | R::kTop);
    EXPECT_EQ(CRect(200, 150, 300, 180), ChildRect(label));
    // The offset works across only: the left edge goes from 200 to 150, while top and size stay.
    Part().OffsetItem(&label, -50);
    EXPECT_EQ(CRect(150, 150, 250, 180), ChildRect(label));
}

TEST_F(HandlerSuite, TitleSpansTheTemplateAndLongTitlesTakeTheSmallerFont)
{
    // This handler never gets an owner, so it has no window to put a title label on. SetTitle then
    // makes no label and does not keep the text either.
    CDlgControlHandler ownerless(kTemplate);
    ownerless.SetTitle(u"Not shown");
    EXPECT_EQ(nullptr, ownerless.GetTitleLabel());
    EXPECT_TRUE(ownerless.GetTitle().empty());

    // These lengths lie on both sides of the limit: 42 characters still take the title font, 43
    // take the smaller infofont.
    const std::u16string shortTitle(42, u'a'), longTitle(43, u'a');
    Part().SetTitle(shortTitle);
    CPelloraLabel* title = Part().GetTitleLabel();
    ASSERT_NE(nullptr, title);
    SIZE size{0, 0};
    Part().GetResizer().GetTemplateSize(&size);
    EXPECT_EQ(CRect(0, 15, size.cx, 45), ChildRect(*title));
    EXPECT_EQ(g_SkinResources->titlefont, title->GetTextRenderer()->GetFont());
    EXPECT_EQ(SkinColor("titletext", 0x977D65), title->GetTextRenderer()->GetColour());

    Part().SetTitle(longTitle);
    // The label made by the first SetTitle is used again; only its font and text change. A pointer
    // to it stays good across title changes.
    EXPECT_EQ(title, Part().GetTitleLabel());
    EXPECT_EQ(g_SkinResources->infofont, title->GetTextRenderer()->GetFont());
    CString text;
    title->GetWindowText(text);
    EXPECT_EQ(CString(longTitle.c_str()), text);

    // A skin change restores the title font.
    Part().ReapplySkin();
    // The title still has 43 characters here, so the font after ReapplySkin does not depend on the
    // length, unlike in SetTitle.
    EXPECT_EQ(g_SkinResources->titlefont, title->GetTextRenderer()->GetFont());
}

// A page wider than its template (a view in a wide window) gets its first title across its width.
TEST_F(HandlerSuite, TitleMadeOnAWiderPageSpansThePage)
{
    SIZE size{0, 0};
    Part().GetResizer().GetTemplateSize(&size);
    // The page has to be widened before the first SetTitle, because that call creates the label
    // and fixes its width.
    page->MoveWindow(CRect(0, 0, size.cx + 200, size.cy), TRUE);
    Part().SetTitle(u"Create a backup");
    CPelloraLabel* title = Part().GetTitleLabel();
    ASSERT_NE(nullptr, title);
    CRect client;
    page->GetClientRect(&client);
    EXPECT_EQ(CRect(0, 15, client.right, 45), ChildRect(*title));
}

TEST_F(HandlerSuite, BusyIndicatorRunsFromTheStartAndStopsOnHide)
{
    CPelloraImageStatic& busy = Part().GetBusyIndicator();
    // MFC hands back the attached object for a window that has one. Equal pointers therefore show
    // that the indicator was bound to the template's own item and did not create a second window.
    ASSERT_EQ(static_cast<CWnd*>(&busy), page->GetDlgItem(kBusy));
    EXPECT_TRUE(busy.IsWindowVisible());
    EXPECT_EQ(SkinImageFrames("waiting", 8), busy.GetFrameCount());
    // Which frame is reached depends on timing, so any frame other than the first counts as
    // running.
    EXPECT_TRUE(RunUntil([&] { return busy.GetFrameIndex() != 0; }));
    Part().HideBusyIndicator();
    EXPECT_FALSE(busy.IsWindowVisible());
    // Hiding also goes back to the first frame, so the stop can be seen in the index and not only
    // in the visibility.
    EXPECT_EQ(0, busy.GetFrameIndex());
    Part().ShowBusyIndicator();
    EXPECT_TRUE(busy.IsWindowVisible());
}

TEST_F(HandlerSuite, BubbleCornersPutThePointerOnTheAnchor)
{
    // Sizes and pointer offsets are read from the skin, so the expected corners follow it. With
    // 250 x 150 and a pointer at 16, 18, corner 0 puts the bubble at 384, 282 and corner 3 at 400
    // - 234 = 166 and 300 - 132 = 168.
    const int w = SkinPosition("tooltip_width", 250), h = SkinPosition("tooltip_height", 150);
    const int px = SkinPosition("tooltip_pointer_x", 16), py = SkinPosition("tooltip_pointer_y", 18);
    struct Case
    {
        // Corners 1 and 3 have the pointer at the bottom, 2 and 3 at the right. Each measures its
        // offset from that edge.
        int corner;
        CPoint topLeft;
    } cases[] = {
        {0, CPoint(400 - px, 300 - py)},
        {1, CPoint(400 - px, 300 - (h - py))},
        {2, CPoint(400 - (w - px), 300 - py)},
        {3, CPoint(400 - (w - px), 300 - (h - py))},
    };
    for (const Case& c : cases)
    {
        // Anchor and size are both written by the call: the anchor comes back as the bubble's top
        // left corner and -1, -1 as the skin's size. They are declared inside the loop so that
        // each case starts fresh.
        POINT anchor{400, 300};
        SIZE size{-1, -1};
        CPelloraTooltip* bubble =
            Part().ShowTooltipBubble(&anchor, u"Tip", c.corner, nullptr, R::kLeft, &size);
        ASSERT_NE(nullptr, bubble);
        EXPECT_EQ(c.topLeft, CPoint(anchor)) << c.corner;
        EXPECT_EQ(CSize(w, h), CSize(size));
        EXPECT_EQ(c.topLeft, ChildRect(*bubble).TopLeft()) << c.corner;
        // Creating a bubble does not show it; that is left to ShowTooltips.
        EXPECT_FALSE(bubble->IsWindowVisible());
    }
    // A further call adds a bubble and does not replace the one before.
    EXPECT_EQ(4u, Part().GetTooltips().size());

    CDlgControlHandler ownerless(kTemplate);
    POINT anchor{0, 0};
    EXPECT_EQ(nullptr, ownerless.ShowTooltipBubble(&anchor, u"Tip", 0, nullptr, 0, nullptr));
}

TEST_F(HandlerSuite, BubblesFollowTheSettingTheSwitchAndTheTurnOffLine)
{
    // Without bubbles, hiding changes nothing and there is no switch picture.
    Part().HideTooltips(false);
    // The switch picture gets its window only with the first bubble, as the check after that call
    // shows.
    EXPECT_FALSE(Part().GetTooltipSwitch().GetSafeHwnd());

    POINT a{100, 200}, b{400, 200};
    SIZE size{-1, -1};
    CPelloraTooltip* first = Part().ShowTooltipBubble(&a, u"First", 0, nullptr, R::kLeft | R::kTop, &size);
    CWnd* switchWnd = Part().GetTooltipSwitch().GetSafeHwnd() ? &Part().GetTooltipSwitch() : nullptr;
    ASSERT_NE(nullptr, switchWnd);
    CPelloraTooltip* second = Part().ShowTooltipBubble(&b, u"Second", 0, nullptr, R::kLeft | R::kTop, &size);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(switchWnd, &Part().GetTooltipSwitch()); // one switch for the page
    CRect client;
    page->GetClientRect(&client);
    // The switch sits at the top right, one frame of its picture in size.
    EXPECT_EQ(CPoint(client.right - 42, 15), ChildRect(*switchWnd).TopLeft());

    // The setting off: the start leaves the bubbles hidden and offers the switch.
    CMainAppControl::SetShowTooltips(false);
    Part().ShowTooltips(-1, false);
    EXPECT_FALSE(first->IsWindowVisible());
    EXPECT_TRUE(switchWnd->IsWindowVisible());

    // A click on the switch shows them without touching the setting.
    EXPECT_FALSE(Part().HandleTooltipSwitchClick(5, 5));
    EXPECT_TRUE(Part().HandleTooltipSwitchClick(client.right - 20, 30));
    EXPECT_TRUE(first->IsWindowVisible() && second->IsWindowVisible());
    EXPECT_FALSE(switchWnd->IsWindowVisible());
    EXPECT_EQ(0u, StoredShowTooltips());

    // The setting on: the start shows them.
    CMainAppControl::SetShowTooltips(true);
    // The click above left the bubbles visible, so they are hidden first. Otherwise the check
    // below would pass even if ShowTooltips did nothing.
    Part().HideTooltips(false);
    Part().ShowTooltips(-1, false);
    EXPECT_TRUE(first->IsWindowVisible());
    EXPECT_EQ(1u, StoredShowTooltips());

    // A release on a bubble's text hides them all and keeps the setting; on the bottom line it turns them
    // off.
    first->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 30));
    EXPECT_FALSE(first->IsWindowVisible() || second->IsWindowVisible());
    EXPECT_TRUE(switchWnd->IsWindowVisible());
    EXPECT_EQ(1u, StoredShowTooltips());
    Part().ShowTooltips(-1, false);
    const CRect check = second->GetCheckRect();
    // The release goes to the second bubble, while the text release went to the first: whichever
    // bubble gets it, both are hidden.
    second->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(check.left + 3, check.top + 3));
    EXPECT_FALSE(first->IsWindowVisible() || second->IsWindowVisible());
    EXPECT_EQ(0u, StoredShowTooltips());
}

TEST_F(HandlerSuite, PressInAGridHidesTheBubblesAndKeepsTheSetting)
{
    // The setting must be on before ShowTooltips(-1, false), which follows it and would otherwise
    // leave the bubble hidden.
    CMainAppControl::SetShowTooltips(true);
    CPelloraGridCtrl grid;
    Part().RegisterGrid(page.get(), &grid, kColumns, 3002, true, true, 60, -1, false, 0, R::kLeft, false, 0,
                        10);
    POINT a{300, 300};
    CPelloraTooltip* bubble = Part().ShowTooltipBubble(&a, u"Tip", 0, nullptr, R::kLeft, nullptr);
    ASSERT_NE(nullptr, bubble);
    Part().ShowTooltips(-1, false);
    // This has to stop the test when it fails, as the later check for a hidden bubble would prove
    // nothing if it had never been visible.
    ASSERT_TRUE(bubble->IsWindowVisible());
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_FALSE(bubble->IsWindowVisible());
    EXPECT_EQ(1u, StoredShowTooltips());
}

TEST_F(HandlerSuite, ItemOperationsReachTheSkinnedControls)
{
    // None of the controls in this test is registered with the view part. The item operations find
    // them by id among the page's children.
    CPelloraButton box;
    box.Create(u"Keep", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(20, 300, 200, 320), page.get(), 2020);
    Part().SetItemCheck(2020, true);
    EXPECT_TRUE(Part().IsItemChecked(2020));
    Part().SetItemCheck(2020, false);
    EXPECT_FALSE(Part().IsItemChecked(2020));

    // Link markup is parsed by the hyperlink text, not shown.
    CMytextWithHyperlinks links;
    links.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(20, 330, 400, 370), page.get(), 2021);
    Part().SetItemText(2021, u"See <a href=help>the help</a>.");
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(1u, links.GetLinkTargets().size());
    EXPECT_EQ(u"help", links.GetLinkTargets()[0]);

    CPelloraLabel label;
    label.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(20, 380, 300, 400), page.get(), 2022);
    Part().SetItemTextColor(2022, RGB(200, 10, 10));
    EXPECT_EQ(RGB(200, 10, 10), label.GetTextRenderer()->GetColour());
    // Another kind of item keeps its text as window text.
    Part().SetItemText(2022, u"plain");
    std::u16string out;
    Part().GetItemText(2022, &out);
    EXPECT_EQ(u"plain", out);

    CPelloraImageStatic picture;
    picture.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(420, 300, 452, 332), page.get(), 2023);
    picture.SetImage(8, SkinImagePath("waiting"), false);
    Part().StartItemAnimation(2023, 0);
    EXPECT_TRUE(RunUntil([&] { return picture.GetFrameIndex() != 0; }));

    // Ids without a window or -1 change nothing.
    Part().SetItemText(-1, u"x");
    Part().SetItemTextColor(4242, 0);
    // An id without a window reads as not checked, so callers get a plain answer and need not test
    // for the control first.
    EXPECT_FALSE(Part().IsItemChecked(4242));
}

TEST_F(HandlerSuite, PageWithRegisteredControlsIsSavedForALook)
{
    Part().SetTitle(u"Manage the device's content");
    CPelloraLabel info;
    info.Create(u"Choose what to install on the device. Sizes include the maps and their updates.",
                WS_CHILD | WS_VISIBLE, CRect(20, 50, 520, 90), page.get(), 2030);
    Part().RegisterInfoText(&info, CPelloraTextRenderer::kLeft | CPelloraTextRenderer::kTop, 0x10,
                            R::kLeft | R::kTop, kMarker, 1, nullptr, 21);
    // The text is longer than one line of its 500-pixel box, so it gets a word-breaking format.
    // This comes after RegisterInfoText so that the registration cannot set the format again.
    info.GetTextRenderer()->SetStyle(nullptr, nullptr, nullptr, 0, DT_LEFT | DT_WORDBREAK, 0,
                                     CPelloraTextRenderer::kSetFormat);
    CPelloraGridCtrl grid;
    // Layout 0 uses the full width. Top 100 clears the text, which ends at 90; bottom 70 ends the
    // grid at 488 - 70 = 418 on the unscaled template, above the buttons at 430.
    Part().RegisterGrid(page.get(), &grid, kColumns, 3003, true, true, 100, 70, false, 0, R::kLeft | R::kTop,
                        true, 20, 20);
    for (const char16_t* name : {u"Western Europe", u"North America", u"Voices"})
    {
        CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
        // Cell 0 belongs to the check-box column, so the values start at cell 1.
        row->GetItem(1)->SetValue(name);
        row->GetItem(2)->SetValue(u"1.2 GB");
        grid.AddRow(row, FALSE);
    }
    // The rows were added with FALSE to save a redraw for each, so the layout is brought up to
    // date once here.
    grid.AdjustLayout();
    CPelloraButton install(SkinImageFrames("button_primary", 4),
                           CString(SkinImagePath("button_primary").c_str()), 0, 0, u"", 0, 0, 0, 0, u"");
    install.Create(u"Install", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(560, 430, 680, 458), page.get(),
                   2031);
    install.Setup(SkinImageFrames("button_primary", 4), CString(SkinImagePath("button_primary").c_str()), 0,
                  0, u"", 0, 0, 0, 0, u"");
    Part().RegisterButton(&install, R::kRight | R::kBottom, nullptr, 21);
    CPelloraMenuButton more;
    more.Create(u"More", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(430, 430, 550, 458), page.get(), 2032);
    Part().RegisterMenuButton(&more, R::kRight | R::kBottom);
    // The anchor lies on the top edge of the Install button. Corner 3 has its pointer at the
    // bottom right, so most of the bubble extends up and to the left of it.
    POINT anchor{600, 430};
    SIZE size{-1, -1};
    CPelloraTooltip* bubble =
        Part().ShowTooltipBubble(&anchor, u"Start installing the chosen content on the device.", 3, nullptr,
                                 R::kRight | R::kBottom, &size);
    ASSERT_NE(nullptr, bubble);
    // The test does not set the stored setting; it passes true here, where the tests that follow
    // the setting pass false.
    Part().ShowTooltips(-1, true);
    Drain();

    const std::string png = ui_test::RenderWindowToPng(*page, "pages_handler_dialog");
    EXPECT_FALSE(png.empty());
    EXPECT_TRUE(bubble->IsWindowVisible());
}
