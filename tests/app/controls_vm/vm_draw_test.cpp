// The kit's drawing through the manager: check boxes, grid checks, backgrounds from the window bases.
#include "vm_fixture.h"

#include "baselib/debugtools/assert.h"
#include "skin/pellora_text_renderer.h"
#include "ui/kit_toolbar.h"

#include <QImage>

#include <cstdlib>

using vm_test::Canvas;
using vm_test::VisualManagerTest;

namespace
{
bool SamePixels(const Canvas& a, const Canvas& b, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (a.At(x, y) != b.At(x, y))
                return false;
    return true;
}

// The first column from left holding a pixel other than the background, from column 'from' on.
int FirstInk(const Canvas& c, int from, int width, int height, COLORREF background)
{
    for (int x = from; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (c.At(x, y) != background)
                return x;
    return -1;
}
} // namespace

// The kit's check box is the frame of its state from the check-state strip, centred in its rectangle
// over what was there.
TEST_F(VisualManagerTest, KitCheckBoxIsCentredFromTheStateStrip)
{
    for (BOOL checked : {FALSE, TRUE})
    {
        Canvas drawn(40, 24, RGB(200, 100, 50)), expected(40, 24, RGB(200, 100, 50));
        vm->OnDrawCheckBox(&drawn.dc, CRect(0, 0, 40, 24), FALSE, checked, TRUE);
        vm->m_imgCheckStates.DrawEx(&expected.dc, CRect(12, 4, 28, 20), checked, 0, 0);
        EXPECT_TRUE(SamePixels(drawn, expected, 40, 24)) << checked;
    }
}

// A grid check of state 2 draws frame 2 of the check-state strip, or the half-checked box without that
// strip; either way at the right edge of its cell and centred vertically.
TEST_F(VisualManagerTest, GridCheckPicksItsImage)
{
    const CRect cell(0, 0, 60, 30);
    Canvas withStrip(60, 30), expected(60, 30);
    vm->OnDrawGridCheckBox(&withStrip.dc, cell, 2);
    vm->m_imgCheckStates.DrawEx(&expected.dc, CRect(44, 7, 60, 23), 2, 0, 0);
    EXPECT_TRUE(SamePixels(withStrip, expected, 60, 30));

    vm->m_imgCheckStates.Clear();
    Canvas withoutStrip(60, 30), half(60, 30);
    vm->OnDrawGridCheckBox(&withoutStrip.dc, cell, 2);
    vm->m_imgCheckHalf.DrawEx(&half.dc, CRect(44, 7, 60, 23), 0, 0, 0);
    EXPECT_TRUE(SamePixels(withoutStrip, half, 60, 30));
    EXPECT_FALSE(SamePixels(withoutStrip, Canvas(60, 30), 60, 30));
}

// A check box with a caption has its box at the left and the caption 15 pixels after it; without a
// caption the box is centred.
TEST_F(VisualManagerTest, SkinnedCheckBoxPlacesBoxAndCaption)
{
    CFont font;
    font.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, u"Tahoma");
    CPelloraTextRenderer renderer(&font, nullptr, 0x41, 0);
    const COLORREF background = RGB(255, 255, 255);
    auto paint = [&](Canvas& canvas, const char16_t* text)
    {
        BUTTON_PAINT_INFO info;
        info.dc = &canvas.dc;
        info.rect = CRect(0, 0, 160, 20);
        info.text = text;
        info.checkState = 1;
        info.textRenderer = &renderer;
        info.checkedStrip = &vm->m_imgCheckYes;
        info.uncheckedStrip = &vm->m_imgCheckNo;
        info.textColour = RGB(0, 0, 0);
        vm->PaintSkinnedCheckBox(info, FALSE);
    };
    Canvas captioned(160, 20, background), box(160, 20, background);
    paint(captioned, u"Remember my choice");
    vm->m_imgCheckYes.DrawEx(&box.dc, CRect(0, 2, 16, 18), 0, 0, 0);
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ(box.At(x, y), captioned.At(x, y)) << x << ", " << y;
    const int caption = FirstInk(captioned, 16, 160, 20, background);
    EXPECT_GE(caption, 16 + 15);
    EXPECT_LE(caption, 16 + 15 + 4);

    Canvas empty(160, 20, background), centred(160, 20, background);
    paint(empty, u"");
    vm->m_imgCheckYes.DrawEx(&centred.dc, CRect(72, 2, 88, 18), 0, 0, 0);
    EXPECT_TRUE(SamePixels(empty, centred, 160, 20));
}

// A focused check box carries the look's focus ring: two unbroken pixels of the skin's focus colour
// round its rectangle (7 inside it over a skinned background), where the kit drew dots.
TEST_F(VisualManagerTest, FocusedCheckBoxShowsTheFocusRing)
{
    const COLORREF background = RGB(255, 255, 255);
    const COLORREF ring = g_Skin->GetColor("button_focus", 0);
    for (const bool skinned : {false, true})
    {
        SCOPED_TRACE(skinned ? "skinned background" : "no background");
        Canvas canvas(160, 30, background);
        BUTTON_PAINT_INFO info;
        info.dc = &canvas.dc;
        info.rect = CRect(0, 0, 160, 30);
        info.checkState = 1;
        info.focused = TRUE;
        info.skinnedBackground = skinned;
        info.checkedStrip = &vm->m_imgCheckYes;
        info.uncheckedStrip = &vm->m_imgCheckNo;
        vm->PaintSkinnedCheckBox(info, FALSE);
        const int in = skinned ? 7 : 0;
        for (int x = in + 20; x < 160 - in; ++x) // right of the box
        {
            ASSERT_EQ(ring, canvas.At(x, in)) << x;
            ASSERT_EQ(ring, canvas.At(x, in + 1)) << x;
            ASSERT_EQ(ring, canvas.At(x, 29 - in)) << x;
        }
        for (int y = in; y < 30 - in; ++y)
            ASSERT_EQ(ring, canvas.At(159 - in - 1, y)) << y;
    }
}

namespace
{
// A window base with a cached background: a canvas whose pixel (x, x) holds the colour RGB(x, 0, 0).
class CachedWindow : public CWnd, public ISkinnedWindow
{
public:
    explicit CachedWindow(Kind kind) : m_kind(kind), m_cache(200, 200)
    {
        for (int x = 0; x < 200; ++x)
            m_cache.dc.SetPixel(x, x, RGB(x, 0, 0));
    }
    Kind GetSkinnedKind() const override { return m_kind; }
    CDC* GetBackgroundDC(BOOL force, CDC*, CRect area) override
    {
        m_forced = m_forced || force;
        m_area = area;
        return &m_cache.dc;
    }
    void ReleaseBackgroundCaches(BOOL page, BOOL sideBar) override { m_released = page && sideBar; }
    Kind m_kind;
    Canvas m_cache;
    bool m_forced = false;
    bool m_released = false;
    CRect m_area;
};
} // namespace

// Dialog fills by window kind: page bases paint themselves, the cached kinds copy the block at (0, 0) of
// their cache (a page view rebuilt and its caches freed afterwards), any other window gets the skin's
// dialog background.
TEST_F(VisualManagerTest, DialogFillByWindowKind)
{
    const COLORREF untouched = RGB(1, 2, 3);
    const COLORREF dialog = g_Skin->GetColor("dialog_background", 0);
    struct Case
    {
        ISkinnedWindow::Kind kind;
        bool copies, forced, released;
    } cases[] = {
        {ISkinnedWindow::kPageBase, false, false, false},
        {ISkinnedWindow::kModalDialog, true, false, false},
        {ISkinnedWindow::kPropertyPage, true, false, false},
        {ISkinnedWindow::kPageView, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.kind));
        CachedWindow wnd(c.kind);
        Canvas target(100, 100, untouched);
        EXPECT_TRUE(vm->OnFillDialog(&target.dc, &wnd, CRect(10, 10, 60, 60)));
        EXPECT_EQ(c.copies ? RGB(0, 0, 0) : untouched, target.At(10, 10));
        EXPECT_EQ(c.copies ? RGB(20, 0, 0) : untouched, target.At(30, 30));
        EXPECT_EQ(untouched, target.At(70, 70));
        EXPECT_EQ(c.forced, wnd.m_forced);
        EXPECT_EQ(c.released, wnd.m_released);
    }
    CWnd plain;
    Canvas target(100, 100, untouched);
    EXPECT_TRUE(vm->OnFillDialog(&target.dc, &plain, CRect(10, 10, 60, 60)));
    EXPECT_EQ(dialog, target.At(30, 30));
    EXPECT_EQ(untouched, target.At(70, 70));
}

// A skinned control shows the part of its parent's cached background under it; a parent without a
// cache gives nothing and leaves the target alone.
TEST_F(VisualManagerTest, ParentBackgroundUnderAControl)
{
    CachedWindow parent(ISkinnedWindow::kModalDialog);
    ASSERT_TRUE(parent.CreateEx(0, u"Parent", u"", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0));
    CWnd control;
    ASSERT_TRUE(control.Create(u"Control", u"", WS_CHILD | WS_VISIBLE, CRect(30, 40, 90, 70), &parent, 5));
    Canvas target(60, 30, RGB(9, 9, 9));
    EXPECT_TRUE(vm->DrawParentBackground(&control, &target.dc));
    EXPECT_EQ(RGB(40, 0, 0), target.At(10, 0)); // the parent's (40, 40)
    EXPECT_EQ(RGB(55, 0, 0), target.At(25, 15));
    EXPECT_EQ(RGB(255, 255, 255), target.At(0, 0));
    // The parent's whole client area is asked for, also by a control reaching past it: a cache built as
    // small as the control would leave the rest of the control black.
    EXPECT_EQ(parent.m_area, CRect(0, 0, 200, 200));
    CWnd wide;
    ASSERT_TRUE(wide.Create(u"Control", u"", WS_CHILD | WS_VISIBLE, CRect(150, 20, 450, 40), &parent, 6));
    Canvas under(300, 20, RGB(9, 9, 9));
    EXPECT_TRUE(vm->DrawParentBackground(&wide, &under.dc));
    EXPECT_EQ(parent.m_area, CRect(0, 0, 200, 200));
    wide.DestroyWindow();

    CachedWindow frame(ISkinnedWindow::kMainFrame);
    ASSERT_TRUE(frame.CreateEx(0, u"Frame", u"", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0));
    CWnd other;
    ASSERT_TRUE(other.Create(u"Control", u"", WS_CHILD | WS_VISIBLE, CRect(30, 40, 90, 70), &frame, 5));
    Canvas untouched(60, 30, RGB(9, 9, 9));
    EXPECT_FALSE(vm->DrawParentBackground(&other, &untouched.dc));
    EXPECT_EQ(RGB(9, 9, 9), untouched.At(10, 0));
    CWnd orphan;
    EXPECT_FALSE(vm->DrawParentBackground(&orphan, &untouched.dc));
    other.DestroyWindow();
    frame.DestroyWindow();
    control.DestroyWindow();
    parent.DestroyWindow();
}

namespace
{
class SkinnedBar : public CBCGPBaseControlBar, public ISkinnedWindow
{
public:
    explicit SkinnedBar(Kind kind) : m_kind(kind) {}
    Kind GetSkinnedKind() const override { return m_kind; }
    Kind m_kind;
};

bool Near(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= 2 && std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 2;
}
} // namespace

// The top toolbar is its left end, middle and right end over the texture; the status line is the
// side-bar gradient (index 1 at the bottom), or nothing over a texture; any other bar is refused with
// an assertion and left unpainted.
TEST_F(VisualManagerTest, BarBackgroundsByKind)
{
    const COLORREF untouched = RGB(1, 2, 3);
    const CRect client(10, 5, 210, 49);

    SkinnedBar toolbar(ISkinnedWindow::kTopToolbar);
    Canvas drawn(220, 60, untouched), expected(220, 60, untouched);
    vm->OnFillBarBackground(&drawn.dc, &toolbar, client, client, FALSE);
    vm->m_imgToolbarBack[1].DrawEx(&expected.dc, CRect(10, 5, 18, 49), 0, 0, 3);
    vm->m_imgToolbarBack[0].DrawEx(&expected.dc, CRect(18, 5, 202, 49), 0, 3, 3);
    vm->m_imgToolbarBack[2].DrawEx(&expected.dc, CRect(202, 5, 210, 49), 0, 0, 3);
    for (int x : {10, 15, 100, 205})
        for (int y : {5, 30, 48})
            EXPECT_EQ(expected.At(x, y), drawn.At(x, y)) << x << ", " << y;
    EXPECT_EQ(untouched, drawn.At(9, 30));
    EXPECT_EQ(untouched, drawn.At(210, 30));

    SkinnedBar status(ISkinnedWindow::kStatusLine);
    Canvas overTexture(220, 60, untouched);
    ASSERT_TRUE(vm->HasBackgroundTexture());
    vm->OnFillBarBackground(&overTexture.dc, &status, client, client, FALSE);
    EXPECT_EQ(untouched, overTexture.At(100, 30));
    vm->m_imgBackgroundTexture.Clear();
    Canvas plain(220, 60, untouched);
    vm->OnFillBarBackground(&plain.dc, &status, client, client, FALSE);
    EXPECT_TRUE(Near(g_Skin->GetColor("sidebarback", 0, 1), plain.At(100, 48)));
    EXPECT_TRUE(Near(g_Skin->GetColor("sidebarback", 0, 0), plain.At(100, 5)));

    ASSERTION_CAPTURE capture;
    SkinnedBar other(ISkinnedWindow::kPageView);
    Canvas refused(220, 60, untouched);
    vm->OnFillBarBackground(&refused.dc, &other, client, client, FALSE);
    EXPECT_EQ(1u, capture.Count());
    EXPECT_EQ(untouched, refused.At(100, 30));
}
