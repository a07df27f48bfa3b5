/*
 * Paints into off-screen bitmaps and live windows, then reads single pixels back to pin down where
 * drawing lands and in which colour. Most pixel checks go through MemoryDC, whose white start
 * tells untouched pixels from painted ones. Rectangles are probed at the last pixel inside and the
 * first one outside, so an error of one pixel shows. The window tests need a paint pass before
 * they can look: grab() renders the widget with its children and so runs the erase and paint
 * handlers.
 */
#include "ui_test_support.h"

namespace
{
constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255),
                   kBlack = RGB(0, 0, 0), kGreen = RGB(0, 255, 0);

// A memory DC with its own bitmap, cleared to white.
struct MemoryDC
{
    // The bitmap has to be selected before the fill, because drawing on a memory DC lands in the
    // bitmap it holds at that moment. Both sizes are in pixels, so valid coordinates run from 0 to
    // w - 1 and 0 to h - 1.
    MemoryDC(int w, int h)
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, kWhite);
    }
    // Members are destroyed in reverse order, bitmap before dc. Selecting the earlier object first
    // makes sure the bitmap is no longer in use by the DC when it goes.
    ~MemoryDC() { dc.SelectObject(old); }
    CDC dc;
    CBitmap bitmap;
    // Null for a new DC, since the first selection has nothing to hand back.
    CBitmap* old = nullptr;
};

// Adds nothing to UiTest and only gives these tests their suite name.
class Gdi : public UiTest
{
};
} // namespace

TEST_F(Gdi, SelectObjectReturnsWhatWasSelectedBefore)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap a, b;
    a.CreateCompatibleBitmap(&dc, 4, 4);
    b.CreateCompatibleBitmap(&dc, 4, 4);
    // Real GDI would report its 1 x 1 stock bitmap here; this layer reports null for a DC that
    // holds nothing yet.
    EXPECT_EQ(nullptr, dc.SelectObject(&a));
    EXPECT_EQ(&a, dc.SelectObject(&b));
    EXPECT_EQ(&b, dc.SelectObject(&a));
    CFont f1, f2;
    f1.CreateFont(14, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, u"Tahoma");
    // Fonts and bitmaps are tracked apart: a bitmap is selected by now, yet the first font still
    // gets null back.
    EXPECT_EQ(nullptr, dc.SelectObject(&f1));
    // f2 has had no CreateFont call, and selecting it must still return f1.
    EXPECT_EQ(&f1, dc.SelectObject(&f2));
    // A fresh compatible bitmap is opaque black, like a screen bitmap.
    EXPECT_EQ(kBlack, dc.GetPixel(2, 2));
}

TEST_F(Gdi, FillsCoverExactlyTheirRectangle)
{
    MemoryDC m(20, 20);
    // Covers x and y from 2 to 5, four pixels each way.
    m.dc.FillSolidRect(CRect(2, 2, 6, 6), kRed);
    EXPECT_EQ(kRed, m.dc.GetPixel(2, 2));
    EXPECT_EQ(kRed, m.dc.GetPixel(5, 5));
    EXPECT_EQ(kWhite, m.dc.GetPixel(6, 5)); // right edge exclusive
    EXPECT_EQ(kWhite, m.dc.GetPixel(5, 6)); // bottom edge exclusive

    CBrush blue(kBlue);
    // The frame is one pixel wide and lies inside the rectangle: its lines run along 10 and 14, so
    // (12,12) in the middle keeps the white background.
    m.dc.FrameRect(CRect(10, 10, 15, 15), &blue);
    EXPECT_EQ(kBlue, m.dc.GetPixel(10, 10));
    EXPECT_EQ(kBlue, m.dc.GetPixel(14, 14));
    EXPECT_EQ(kWhite, m.dc.GetPixel(12, 12));

    // The rectangle's last column is 7 and its last row is 17. The green top line therefore ends
    // at x = 6, and the bottom-left corner (0,17) is red like the top-right one.
    m.dc.Draw3dRect(CRect(0, 10, 8, 18), kGreen, kRed);
    EXPECT_EQ(kGreen, m.dc.GetPixel(0, 10));
    EXPECT_EQ(kGreen, m.dc.GetPixel(6, 10));
    EXPECT_EQ(kRed, m.dc.GetPixel(7, 10)); // the top-right corner belongs to the bottom-right colour
    EXPECT_EQ(kRed, m.dc.GetPixel(0, 17));

    // The focus frame inverts every other pixel; drawn twice it is gone.
    m.dc.DrawFocusRect(CRect(0, 0, 6, 1));
    // White inverts to black at x = 0, and x = 1 is skipped by the pattern. The second call
    // inverts the same pixels back.
    EXPECT_EQ(kBlack, m.dc.GetPixel(0, 0));
    EXPECT_EQ(kWhite, m.dc.GetPixel(1, 0));
    m.dc.DrawFocusRect(CRect(0, 0, 6, 1));
    EXPECT_EQ(kWhite, m.dc.GetPixel(0, 0));
    // x = 20 is one past the last column of a 20 pixel wide bitmap. Such a read gives the invalid
    // colour instead of a neighbour's value.
    EXPECT_EQ(COLORREF(0xFFFFFFFF), m.dc.GetPixel(20, 0));
}

TEST_F(Gdi, GradientRunsFromFirstToLastColour)
{
    MemoryDC m(10, 50);
    m.dc.GradientFill(CRect(0, 0, 10, 50), RGB(0, 0, 0), RGB(200, 100, 50), TRUE);
    EXPECT_EQ(RGB(0, 0, 0), m.dc.GetPixel(3, 0));
    EXPECT_EQ(RGB(200, 100, 50), m.dc.GetPixel(3, 49));
    // Row 25 of 0 to 49 gives 200 * 25 / 49, about 102 for red. The tolerance of 3 leaves room for
    // different rounding of the steps.
    COLORREF mid = m.dc.GetPixel(3, 25);
    EXPECT_NEAR(GetRValue(mid), 102, 3);

    // The draw manager paints on the same DC but takes TRUE the other way round from GradientFill
    // above: there the first colour was in row 0, here it ends up in row 49.
    CBCGPDrawManager dm(m.dc);
    // Horizontal bands: the start colour at the bottom, the finish colour at the top.
    dm.FillGradient(CRect(0, 0, 10, 50), kRed, kBlue, TRUE);
    EXPECT_EQ(kBlue, m.dc.GetPixel(0, 0));
    EXPECT_EQ(kRed, m.dc.GetPixel(0, 49));
    // With FALSE the colours run from left to right, first colour in column 0 and second in column
    // 9.
    dm.FillGradient(CRect(0, 0, 10, 50), kRed, kBlue, FALSE);
    EXPECT_EQ(kRed, m.dc.GetPixel(0, 10));
    EXPECT_EQ(kBlue, m.dc.GetPixel(9, 10));
}

TEST_F(Gdi, BitBltCopiesAndReadsBack)
{
    MemoryDC src(10, 10), dst(20, 20);
    // The two squares lie on one diagonal, so a copy that is shifted or mirrored puts a wrong
    // colour at the probed corners.
    src.dc.FillSolidRect(CRect(0, 0, 5, 5), kRed);
    src.dc.FillSolidRect(CRect(5, 5, 10, 10), kBlue);
    ASSERT_TRUE(dst.dc.BitBlt(10, 10, 10, 10, &src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(kRed, dst.dc.GetPixel(10, 10));
    // Target (19,19) comes from source (9,9), the last blue pixel. (9,9) in the target lies just
    // outside the copied area and stays white.
    EXPECT_EQ(kBlue, dst.dc.GetPixel(19, 19));
    EXPECT_EQ(kWhite, dst.dc.GetPixel(9, 9));
    // Reading the target back into memory.
    MemoryDC back(5, 5);
    // Target (15,15) was filled from source (5,5), the first blue pixel, so blue is expected at
    // the origin of the new bitmap.
    back.dc.BitBlt(0, 0, 5, 5, &dst.dc, 15, 15, SRCCOPY);
    EXPECT_EQ(kBlue, back.dc.GetPixel(0, 0));
    // Overlapping copy within one DC.
    dst.dc.BitBlt(12, 12, 8, 8, &dst.dc, 10, 10, SRCCOPY);
    EXPECT_EQ(kRed, dst.dc.GetPixel(12, 12));

    // Stretching: nearest pixel keeps hard edges, halftone blends them.
    MemoryDC big(40, 2);
    CDC* s = &src.dc;
    // Ten source pixels spread over forty, four each. The source row is red up to x = 4, so the
    // hard edge falls between 19 and 20.
    big.dc.StretchBlt(0, 0, 40, 2, s, 0, 0, 10, 1, SRCCOPY);
    EXPECT_EQ(kRed, big.dc.GetPixel(19, 0));
    EXPECT_EQ(kWhite, big.dc.GetPixel(20, 0));
    // The mode is state of the DC and applies to the stretches that follow. Only a mixture is
    // required at the edge, not an exact colour, because that depends on the filter.
    big.dc.SetStretchBltMode(HALFTONE);
    big.dc.StretchBlt(0, 0, 40, 2, s, 0, 0, 10, 1, SRCCOPY);
    COLORREF edge = big.dc.GetPixel(20, 0);
    EXPECT_NE(kWhite, edge);
    EXPECT_NE(kRed, edge);
}

TEST_F(Gdi, ClippingLimitsDrawing)
{
    MemoryDC m(20, 20);
    // Leaves only x and y from 5 to 9 open to drawing, although the fill asks for the whole
    // bitmap.
    m.dc.IntersectClipRect(5, 5, 10, 10);
    m.dc.FillSolidRect(CRect(0, 0, 20, 20), kRed);
    EXPECT_EQ(kRed, m.dc.GetPixel(5, 5));
    EXPECT_EQ(COLORREF(0xFFFFFFFF), m.dc.GetPixel(4, 4)); // outside the clip reads as invalid
    // A null region lifts the clip. It has to go before pixels outside it can be read, as GetPixel
    // obeys the clip too.
    m.dc.SelectClipRgn(nullptr);
    EXPECT_EQ(kWhite, m.dc.GetPixel(4, 4));

    // Shuts out columns 0 to 9 over the full height. The blue fill reaches only x >= 10, and (7,7)
    // keeps the red of the earlier fill.
    m.dc.ExcludeClipRect(0, 0, 10, 20);
    m.dc.FillSolidRect(CRect(0, 0, 20, 20), kBlue);
    m.dc.SelectClipRgn(nullptr);
    EXPECT_EQ(kRed, m.dc.GetPixel(7, 7));
    EXPECT_EQ(kBlue, m.dc.GetPixel(15, 15));

    CRgn a, b;
    a.CreateRectRgn(0, 0, 2, 2);
    b.CreateRectRgn(18, 18, 20, 20);
    m.dc.SelectClipRgn(&a);
    // The first selection replaces the clip and RGN_OR adds to it, so the fill reaches two
    // separate corner squares and nothing between them.
    m.dc.SelectClipRgn(&b, RGN_OR);
    m.dc.FillSolidRect(CRect(0, 0, 20, 20), kGreen);
    m.dc.SelectClipRgn(nullptr);
    EXPECT_EQ(kGreen, m.dc.GetPixel(1, 1));
    EXPECT_EQ(kGreen, m.dc.GetPixel(19, 19));
    EXPECT_EQ(kBlue, m.dc.GetPixel(15, 15));
    CRect box;
    // The clip was lifted just before, so the intersection is this rectangle itself and the clip
    // box must match it exactly.
    m.dc.IntersectClipRect(3, 4, 8, 9);
    m.dc.GetClipBox(&box);
    EXPECT_EQ(CRect(3, 4, 8, 9), box);
}

TEST_F(Gdi, RegionsFromRectanglesRoundRectanglesAndBitmaps)
{
    CRgn round;
    round.CreateRoundRectRgn(0, 0, 101, 51, 12, 12);
    CRect box;
    round.GetRgnBox(&box);
    EXPECT_EQ(CRect(0, 0, 100, 50), box); // one pixel short of right and bottom
    EXPECT_FALSE(round.PtInRegion(0, 0));
    // The corner ellipse is 12 wide, so its arc meets the top edge about 6 pixels in: (6,0) is
    // inside while (0,0) is cut away.
    EXPECT_TRUE(round.PtInRegion(6, 0));
    EXPECT_TRUE(round.PtInRegion(50, 25));

    MemoryDC m(8, 4);
    m.dc.FillSolidRect(CRect(0, 0, 8, 4), kBlack);
    m.dc.FillSolidRect(CRect(2, 1, 5, 3), RGB(1, 0, 0)); // nearly black still counts
    m.dc.SetPixel(7, 0, kWhite);
    CRgn shape;
    // The bitmap is read while it is still selected into m.dc, so the drawing above must already
    // be visible in it.
    ASSERT_TRUE(shape.CreateFromNonBlackPixels(m.bitmap));
    EXPECT_TRUE(shape.PtInRegion(2, 1));
    // The rectangle (2,1)-(5,3) covers x 2 to 4 and y 1 to 2. This is its last pixel, and (5,1) is
    // the first one to its right.
    EXPECT_TRUE(shape.PtInRegion(4, 2));
    EXPECT_TRUE(shape.PtInRegion(7, 0));
    EXPECT_FALSE(shape.PtInRegion(5, 1));
    EXPECT_FALSE(shape.PtInRegion(0, 0));

    CRgn both;
    // CombineRgn writes into an existing region, so the target is created first, as an empty one.
    both.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(COMPLEXREGION, both.CombineRgn(&shape, &round, RGN_OR));
    // RGN_AND needs two sources; a null second one gives an error result, not an empty region.
    EXPECT_EQ(RGN_ERROR, both.CombineRgn(&shape, nullptr, RGN_AND));
}

TEST_F(Gdi, WindowRegionBecomesTheWidgetMask)
{
    auto wnd = MakeTopWindow(100, 50);
    CRgn rgn;
    rgn.CreateRoundRectRgn(0, 0, 101, 51, 12, 12);
    EXPECT_TRUE(wnd->SetWindowRgn(&rgn, TRUE));
    EXPECT_TRUE(rgn.IsNull()); // the window owns it now
    EXPECT_FALSE(ui_qt::WidgetOf(wnd.get())->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(ui_qt::WidgetOf(wnd.get())->mask().contains(QPoint(50, 25)));
    // Taking the region away must clear the mask. In Qt an empty mask means the widget is not
    // shaped at all.
    wnd->SetWindowRgn(nullptr, TRUE);
    EXPECT_TRUE(ui_qt::WidgetOf(wnd.get())->mask().isEmpty());
}

TEST_F(Gdi, FontsResolveToInstalledFacesAndCellHeights)
{
    EXPECT_EQ(std::u16string(u"Liberation Sans"), CFont::SubstituteFace(u"Tahoma"));
    EXPECT_EQ(std::u16string(u"Liberation Sans"), CFont::SubstituteFace(u"Microsoft Sans Serif"));
    EXPECT_EQ(std::u16string(u"Liberation Sans"), CFont::SubstituteFace(u"Arial"));
    CFont font;
    font.CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, u"Tahoma");
    MemoryDC m(10, 10);
    // font is declared before m and so outlives the DC it is selected into.
    m.dc.SelectObject(&font);
    TEXTMETRIC tm;
    ASSERT_TRUE(m.dc.GetTextMetrics(&tm));
    EXPECT_NEAR(tm.tmHeight, 16, 1); // a positive height is the cell height
    EXPECT_GT(m.dc.GetTextExtent(CString(u"Wide text")).cx, m.dc.GetTextExtent(CString(u"W")).cx);
}

namespace
{
class PaintedParent : public CWnd
{
protected:
    // Returning TRUE says the background is done. The red square covers x and y from 20 to 39 in
    // client coordinates, which lies inside the area the child will cover.
    BOOL OnEraseBkgnd(CDC* dc)
    {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, RGB(0, 0, 255));
        dc->FillSolidRect(CRect(20, 20, 40, 40), RGB(255, 0, 0));
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(PaintedParent, CWnd)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

// A "transparent" child: composes its picture from the parent's pixels under it.
class SeeThroughChild : public CWnd
{
public:
    // Starts as black, which differs from both parent colours, so the blue expected later can only
    // come from a paint that really read the parent.
    COLORREF seenAtOrigin = 0;

protected:
    // Turns its window rectangle into the parent's client coordinates and copies that part of the
    // parent into itself. For a child at (10,10) sized 40 x 40, mine becomes (10,10)-(50,50). This
    // depends on the parent having painted before its child.
    void OnPaint()
    {
        CPaintDC dc(this);
        CWnd* parent = GetParent();
        CRect mine;
        GetWindowRect(&mine);
        parent->ScreenToClient(&mine);
        CDC* parentDC = parent->GetDC();
        dc.BitBlt(0, 0, mine.Width(), mine.Height(), parentDC, mine.left, mine.top, SRCCOPY);
        seenAtOrigin = parentDC->GetPixel(mine.left, mine.top);
        parent->ReleaseDC(parentDC);
    }
    // Claims the background without drawing.
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SeeThroughChild, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()
} // namespace

TEST_F(Gdi, ChildComposesFromItsParentsPaintedPixels)
{
    PaintedParent parent;
    parent.CreateEx(0, u"P", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 80, 80), nullptr, 0);
    SeeThroughChild child;
    child.CreateEx(0, u"C", u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 50), &parent, 1);
    QImage shot = ui_qt::WidgetOf(&parent)->grab().toImage();
    // The child's origin is (10,10) in the parent, which is blue because the red square starts at
    // 20.
    EXPECT_EQ(RGB(0, 0, 255), child.seenAtOrigin);
    EXPECT_EQ(QColor(0, 0, 255), shot.pixelColor(12, 12));
    EXPECT_EQ(QColor(255, 0, 0), shot.pixelColor(25, 25)); // the parent's red square, seen through the child
}

TEST_F(Gdi, SeveralDcsDrawOnOneWindowOrBitmap)
{
    // Two DCs of one window at once, and one held while the window grows.
    auto wnd = MakeTopWindow(100, 100);
    CDC* held = wnd->GetDC();
    held->FillSolidRect(0, 0, 10, 10, kRed);
    {
        CClientDC other(wnd.get());
        other.FillSolidRect(20, 20, 10, 10, kGreen);
        EXPECT_EQ(kGreen, other.GetPixel(25, 25));
    }
    // The window grows while held is still open. Were that DC tied to the old 100 x 100 surface,
    // its square at (170,170) would be lost.
    wnd->MoveWindow(0, 0, 200, 200);
    {
        CClientDC grown(wnd.get());
        grown.FillSolidRect(150, 150, 10, 10, kGreen);
    }
    held->FillSolidRect(40, 40, 10, 10, kBlue);
    held->FillSolidRect(170, 170, 10, 10, kBlue);
    wnd->ReleaseDC(held);
    CClientDC check(wnd.get());
    EXPECT_EQ(kRed, check.GetPixel(5, 5));
    EXPECT_EQ(kGreen, check.GetPixel(25, 25));
    EXPECT_EQ(kGreen, check.GetPixel(155, 155));
    EXPECT_EQ(kBlue, check.GetPixel(45, 45));
    EXPECT_EQ(kBlue, check.GetPixel(175, 175));

    // One bitmap in two memory DCs.
    MemoryDC a(20, 20);
    CDC b;
    b.CreateCompatibleDC(nullptr);
    // GDI lets a bitmap be in only one DC at a time; this layer allows two. The fills below take
    // turns between both DCs, and each result is read through the other one, so separate copies
    // would show.
    CBitmap* old = b.SelectObject(&a.bitmap);
    a.dc.FillSolidRect(0, 0, 5, 5, kRed);
    b.FillSolidRect(10, 10, 5, 5, kBlue);
    a.dc.FillSolidRect(5, 5, 5, 5, kGreen);
    EXPECT_EQ(kRed, b.GetPixel(2, 2));
    EXPECT_EQ(kBlue, a.dc.GetPixel(12, 12));
    EXPECT_EQ(kGreen, b.GetPixel(7, 7));
    // Lets go of the shared bitmap while its owner a still exists.
    b.SelectObject(old);
}
