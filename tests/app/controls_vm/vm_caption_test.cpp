// The caption: title split, title placement, the skinned frame of a window and its caption buttons.
#include "ui_render.h"
#include "vm_fixture.h"

#include "ui/docview.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <vector>

using vm_test::Canvas;
using vm_test::VisualManagerTest;

TEST(CaptionText, SplitsTheWindowTextIntoTitleAndDocument)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* frameTitle;
        BOOL addToTitle, prefix;
        const char16_t* title;
        const char16_t* document;
    } cases[] = {
        // The separator stays with the title part.
        {u"Device - Manager", u"Manager", TRUE, TRUE, u" - Manager", u"Device"},
        {u"Manager - Device", u"Manager", TRUE, FALSE, u"Manager - ", u"Device"},
        // Without the frame style the whole text is the title.
        {u"Device - Manager", u"Manager", FALSE, TRUE, u"Device - Manager", u""},
        // An empty frame title makes the whole text the document.
        {u"Device", u"", TRUE, FALSE, u"", u"Device"},
        // The frame title missing from the text: the frame title alone.
        {u"Something else", u"Manager", TRUE, FALSE, u"Manager", u""},
        // A text too short for title and separator gives the title all of it, never reading past it.
        {u"Manager", u"Manager", TRUE, TRUE, u"Manager", u""},
        {u"Manager!", u"Manager", TRUE, FALSE, u"Manager!", u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        CString title, document;
        CVisualManager::SplitCaptionText(c.text, c.frameTitle, c.addToTitle, c.prefix, title, document);
        EXPECT_EQ(std::u16string(c.title), std::u16string(title.c_str()));
        EXPECT_EQ(std::u16string(c.document), std::u16string(document.c_str()));
    }
}

namespace
{
// The first column (from the left) holding a pixel other than the background, or -1.
int FirstInkColumn(const Canvas& canvas, int width, int height, COLORREF background)
{
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (canvas.At(x, y) != background)
                return x;
    return -1;
}
} // namespace

// A title alone starts 15 pixels into the text band; a two-part caption starts at its edge; a band too
// narrow for the text keeps the text inside it.
TEST_F(VisualManagerTest, CaptionTextPlacement)
{
    const COLORREF black = RGB(0, 0, 0);
    struct Case
    {
        const char16_t* title;
        const char16_t* document;
        int firstMin, firstMax;
    } cases[] = {
        {u"Manager", u"", 35, 38},
        {u" - Manager", u"Device", 20, 23},
    };
    for (const Case& c : cases)
    {
        Canvas canvas(300, 30, black);
        CFont* old = canvas.dc.SelectObject(&vm->m_fontCaption);
        vm->DrawNcText(&canvas.dc, CRect(20, 0, 280, 30), c.title, c.document, TRUE, TRUE, FALSE);
        canvas.dc.SelectObject(old);
        const int first = FirstInkColumn(canvas, 300, 30, black);
        EXPECT_GE(first, c.firstMin) << std::u16string(c.title).size();
        EXPECT_LE(first, c.firstMax);
    }
    Canvas narrow(300, 30, black);
    CFont* old = narrow.dc.SelectObject(&vm->m_fontCaption);
    vm->DrawNcText(&narrow.dc, CRect(20, 0, 60, 30), u" - Manager", u"A long device name", TRUE, TRUE, FALSE);
    narrow.dc.SelectObject(old);
    for (int y = 0; y < 30; ++y)
        for (int x = 60; x < 300; ++x)
            ASSERT_EQ(black, narrow.At(x, y)) << x << ", " << y;
}

namespace
{
// A frameless top-level window with the skinned caption and frame, as the main frame and the dialogs
// have them.
class SkinnedFrame : public CFrameWnd
{
public:
    SkinnedFrame() : m_impl(this) {}
    CBCGPFrameImpl m_impl;
    std::vector<WPARAM> m_commands;
    HICON m_icon = nullptr;

protected:
    void OnNcPaint() { GetVisualManager()->OnNcPaint(this, m_impl.GetCaptionButtons(), CRect()); }
    BOOL OnEraseBkgnd(CDC* dc)
    {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, g_Skin->GetColor("dialog_background", 0));
        return TRUE;
    }
    LRESULT OnAfterUpdateCaption(WPARAM, LPARAM lParam)
    {
        if (CVisualManager* vm = GetSkinVisualManager())
            vm->LayoutCaptionButtons(*reinterpret_cast<CRect*>(lParam), m_impl.GetCaptionButtons(), this);
        return 0;
    }
    LRESULT OnGetIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_icon); }
    LRESULT OnSysCommand(WPARAM wParam, LPARAM)
    {
        m_commands.push_back(wParam);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

const UINT s_afterUpdateCaption = GetAfterUpdateCaptionMessage();

BEGIN_MESSAGE_MAP(SkinnedFrame, CFrameWnd)
ON_WM_NCPAINT()
ON_WM_ERASEBKGND()
ON_REGISTERED_MESSAGE(s_afterUpdateCaption, OnAfterUpdateCaption)
ON_MESSAGE(WM_SYSCOMMAND, OnSysCommand)
ON_MESSAGE(WM_GETICON, OnGetIcon)
END_MESSAGE_MAP()

// A dialog whose non-client paint goes to the visual manager, as the popups' bases do.
class CaptionedDialog : public CDialog
{
protected:
    void OnNcPaint()
    {
        const CObList noButtons;
        GetVisualManager()->OnNcPaint(this, noButtons, CRect());
    }
    BOOL OnEraseBkgnd(CDC* dc)
    {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, g_Skin->GetColor("dialog_background", 0));
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CaptionedDialog, CDialog)
ON_WM_NCPAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

constexpr DWORD kFrameStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                              WS_MAXIMIZEBOX | FWS_ADDTOTITLE | FWS_PREFIXTITLE;

COLORREF Pixel(const QImage& img, int x, int y)
{
    const QColor c = img.pixelColor(x, y);
    return RGB(c.red(), c.green(), c.blue());
}

CBCGPCaptionButton* ButtonWithHit(const CObList& buttons, UINT hit)
{
    for (POSITION_T pos = buttons.GetHeadPosition(); pos;)
        if (auto* b = dynamic_cast<CBCGPCaptionButton*>(buttons.GetNext(pos)); b && b->GetHit() == hit)
            return b;
    return nullptr;
}
} // namespace

// The skinned frame of a window, active and inactive, with the pointer over its close button: the
// caption band with the title, the buttons from right to left, the borders; only the active window shows
// the button's hot background. Saved under the screenshots folder for a look.
TEST_F(VisualManagerTest, SkinnedFrameActiveAndInactive)
{
    constexpr int W = 480, H = 300;
    const COLORREF accent = RGB(0x1F, 0x6F, 0xEB), closeHot = RGB(0xCF, 0x22, 0x2E);
    const COLORREF border = RGB(0xD5, 0xDB, 0xE1);
    for (BOOL active : {TRUE, FALSE})
    {
        SCOPED_TRACE(active ? "active" : "inactive");
        SkinnedFrame frame;
        ASSERT_TRUE(frame.CreateEx(0, u"Frame", u"Demo Navigator 5 - Pellora", kFrameStyle, CRect(0, 0, W, H),
                                   nullptr, 0));
        frame.SetTitle(u"Pellora");
        frame.m_icon = LoadIconFromFile(g_Skin->GetImagePath("content_info", u""));
        ASSERT_NE(nullptr, frame.m_icon);
        frame.m_impl.UpdateCaption();
        const CObList& buttons = frame.m_impl.GetCaptionButtons();
        ASSERT_EQ(3, buttons.GetCount());
        CBCGPCaptionButton* close = ButtonWithHit(buttons, CBCGPCaptionButton::kHitClose);
        CBCGPCaptionButton* maximize = ButtonWithHit(buttons, CBCGPCaptionButton::kHitMaximize);
        CBCGPCaptionButton* minimize = ButtonWithHit(buttons, CBCGPCaptionButton::kHitMinimize);
        ASSERT_TRUE(close && maximize && minimize);
        // From right to left at the strips' sizes, each hit rectangle 8 pixels taller than its image.
        EXPECT_EQ(CRect(W - 46, 0, W, 26 + 8), close->GetRect());
        EXPECT_EQ(close->GetRect().left, maximize->GetRect().right);
        EXPECT_EQ(maximize->GetRect().left, minimize->GetRect().right);

        close->m_bFocused = TRUE;
        vm->OnNcActivate(&frame, active);
        EXPECT_EQ(active, vm->IsWindowActive(&frame));
        const QImage img = ui_test::RenderWindow(frame);
        ASSERT_EQ(QSize(W, H), img.size());
        ui_test::RenderWindowToPng(frame, active ? "skinned_frame_active" : "skinned_frame_inactive");

        EXPECT_EQ(accent, Pixel(img, W / 2, 1));
        EXPECT_EQ(active ? closeHot : accent, Pixel(img, W - 45, 3));
        EXPECT_EQ(accent, Pixel(img, maximize->GetRect().left + 3, 3));
        EXPECT_EQ(border, Pixel(img, 0, H / 2));
        EXPECT_EQ(border, Pixel(img, W - 1, H / 2));
        EXPECT_EQ(border, Pixel(img, W / 2, H - 1));
        EXPECT_EQ(g_Skin->GetColor("dialog_background", 0), Pixel(img, W / 2, H / 2));
        // The title is drawn in the caption colour (white) left of the buttons.
        int light = 0;
        for (int y = 4; y < 27; ++y)
            for (int x = 4; x < minimize->GetRect().left; ++x)
                light += qGray(img.pixel(x, y)) > 200;
        EXPECT_GT(light, 100);
        // The small icon sits 2 pixels into the text band, centred in the caption height.
        EXPECT_NE(accent, Pixel(img, 4 + 2 + 8, 4 + 3 + 11));
        frame.DestroyWindow();
        DestroyIcon(frame.m_icon);
    }
}

// A disabled window is remembered as inactive even when activated; a window that keeps its caption
// active stays active when deactivated; an unknown window counts as active.
TEST_F(VisualManagerTest, ActivationFlags)
{
    SkinnedFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, u"Frame", u"x", kFrameStyle, CRect(0, 0, 200, 120), nullptr, 0));
    EXPECT_TRUE(vm->IsWindowActive(&frame));
    frame.EnableWindow(FALSE);
    EXPECT_TRUE(vm->OnNcActivate(&frame, TRUE));
    EXPECT_FALSE(vm->IsWindowActive(&frame));
    frame.EnableWindow(TRUE);
    frame.m_nFlags |= WF_STAYACTIVE;
    vm->OnNcActivate(&frame, FALSE);
    EXPECT_TRUE(vm->IsWindowActive(&frame));
    frame.DestroyWindow();
    EXPECT_FALSE(vm->IsWindowActive(&frame));
}

namespace
{
// The regions a widget was asked to paint.
class PaintLog final : public QObject
{
public:
    explicit PaintLog(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};
} // namespace

// An activation change redraws the caption band and the borders, the only pixels that show it: a
// frame's pages under them are not painted again (a whole main frame's repaint at every popup).
TEST_F(VisualManagerTest, ActivationRedrawsTheCaptionBandAloneNotTheChildren)
{
    constexpr int W = 480, H = 300;
    SkinnedFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, u"Frame", u"x", kFrameStyle, CRect(0, 0, W, H), nullptr, 0));
    const CRect inner = vm->GetSkinnedClientRect(&frame);
    ASSERT_FALSE(inner.IsRectEmpty());
    CWnd page;
    ASSERT_TRUE(page.Create(nullptr, u"page", WS_CHILD | WS_VISIBLE, inner, &frame, 1));
    frame.ShowWindow(SW_SHOWNORMAL);
    QApplication::processEvents();
    PaintLog framePaints(ui_qt::WidgetOf(&frame)), pagePaints(ui_qt::WidgetOf(&page));
    for (BOOL active : {FALSE, TRUE})
    {
        SCOPED_TRACE(active ? "activated" : "deactivated");
        framePaints.regions.clear(), pagePaints.regions.clear();
        EXPECT_TRUE(vm->OnNcActivate(&frame, active));
        QApplication::processEvents();
        EXPECT_TRUE(pagePaints.regions.empty());
        ASSERT_EQ(1u, framePaints.regions.size());
        EXPECT_EQ(
            QRegion(0, 0, W, H).subtracted(QRegion(inner.left, inner.top, inner.Width(), inner.Height())),
            framePaints.regions.front());
    }
    frame.DestroyWindow();
}

// A press and release on a caption button sends its system command; a release away from it sends none;
// the caption moves and the edges resize the window.
TEST_F(VisualManagerTest, CaptionButtonsAndEdges)
{
    constexpr int W = 400, H = 240;
    SkinnedFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, u"Frame", u"x", kFrameStyle, CRect(0, 0, W, H), nullptr, 0));
    frame.m_impl.UpdateCaption();
    const CObList& buttons = frame.m_impl.GetCaptionButtons();
    const CRect close = ButtonWithHit(buttons, CBCGPCaptionButton::kHitClose)->GetRect();
    const CRect minimize = ButtonWithHit(buttons, CBCGPCaptionButton::kHitMinimize)->GetRect();

    EXPECT_TRUE(frame.m_impl.OnLButtonDown(close.CenterPoint()));
    EXPECT_TRUE(frame.m_impl.OnLButtonUp(close.CenterPoint()));
    EXPECT_TRUE(frame.m_impl.OnLButtonDown(minimize.CenterPoint()));
    EXPECT_TRUE(frame.m_impl.OnLButtonUp(CPoint(W / 2, H / 2)));
    EXPECT_TRUE(frame.m_impl.OnLButtonDown(CPoint(minimize.left + 2, 10)));
    EXPECT_TRUE(frame.m_impl.OnLButtonUp(CPoint(minimize.left + 2, 10)));
    EXPECT_EQ((std::vector<WPARAM>{SC_CLOSE, SC_MINIMIZE}), frame.m_commands);

    struct Case
    {
        CPoint point;
        BOOL hit;
        FrameEdge edge;
    } cases[] = {
        {CPoint(100, 12), TRUE, FrameEdge::Move},
        {CPoint(1, 100), TRUE, FrameEdge::Left},
        {CPoint(W - 1, 100), TRUE, FrameEdge::Right},
        {CPoint(100, 1), TRUE, FrameEdge::Top},
        {CPoint(100, H - 2), TRUE, FrameEdge::Bottom},
        {CPoint(2, 6), TRUE, FrameEdge::TopLeft},
        {CPoint(W - 6, H - 1), TRUE, FrameEdge::BottomRight},
        {CPoint(100, 100), FALSE, FrameEdge::Move},
    };
    for (const Case& c : cases)
    {
        FrameEdge edge = FrameEdge::Move;
        EXPECT_EQ(c.hit, frame.m_impl.HitTestFrame(c.point, edge)) << c.point.x << ", " << c.point.y;
        if (c.hit)
        {
            EXPECT_EQ(c.edge, edge) << c.point.x << ", " << c.point.y;
        }
    }
    // Below the caption band the buttons' rectangles no longer answer.
    EXPECT_EQ(nullptr, frame.m_impl.HitTestButton(CPoint(close.CenterPoint().x, 30)));
    frame.DestroyWindow();
}

namespace
{
class MainFrame : public SkinnedFrame, public ISkinnedWindow
{
public:
    Kind GetSkinnedKind() const override { return kMainFrame; }
};
} // namespace

// Only the main frame gets the rounded region, and loses it when maximized.
TEST_F(VisualManagerTest, WindowRegionOnlyForTheMainFrame)
{
    MainFrame main;
    ASSERT_TRUE(main.CreateEx(0, u"Main", u"main", kFrameStyle, CRect(0, 0, 300, 200), nullptr, 0));
    EXPECT_TRUE(vm->OnSetWindowRegion(&main, CSize(300, 200)));
    const QRegion mask = ui_qt::WidgetOf(&main)->mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(299, 199)));
    EXPECT_TRUE(mask.contains(QPoint(6, 0)));
    EXPECT_TRUE(mask.contains(QPoint(150, 100)));

    SkinnedFrame dialog;
    ASSERT_TRUE(dialog.CreateEx(0, u"Dialog", u"dialog", kFrameStyle, CRect(0, 0, 300, 200), nullptr, 0));
    EXPECT_FALSE(vm->OnSetWindowRegion(&dialog, CSize(300, 200)));
    EXPECT_TRUE(ui_qt::WidgetOf(&dialog)->mask().isEmpty());
    dialog.DestroyWindow();
    main.DestroyWindow();
}

// A maximized window: the caption band 4 pixels shorter, no borders, the buttons moved down by the
// border height.
TEST_F(VisualManagerTest, MaximizedFrameHasAShorterCaptionAndNoBorders)
{
    SkinnedFrame frame;
    ASSERT_TRUE(
        frame.CreateEx(0, u"Frame", u"Pellora", kFrameStyle | WS_VISIBLE, CRect(0, 0, 400, 240), nullptr, 0));
    frame.ShowWindow(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(frame.GetStyle() & WS_MAXIMIZE);
    frame.m_impl.UpdateCaption();
    const QImage img = ui_test::RenderWindow(frame);
    const int W = img.width(), H = img.height();
    const COLORREF accent = RGB(0x1F, 0x6F, 0xEB), background = g_Skin->GetColor("dialog_background", 0);
    EXPECT_EQ(accent, Pixel(img, W / 2, 21));
    EXPECT_EQ(background, Pixel(img, W / 2, 24));
    EXPECT_EQ(background, Pixel(img, 0, H / 2));
    EXPECT_EQ(background, Pixel(img, W - 1, H / 2));
    EXPECT_EQ(CRect(0, 23, W, H), vm->GetSkinnedClientRect(&frame));
    frame.DestroyWindow();
}

// A modal dialog with a caption keeps its whole window too: its items start at the window's top, so a
// caption band would be painted over its title.
TEST_F(VisualManagerTest, CaptionedDialogKeepsItsWholeWindow)
{
    CaptionedDialog dialog;
    ASSERT_TRUE(dialog.CreateEx(0, u"Dialog", u"dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                CRect(0, 0, 300, 200), nullptr, 0));
    EXPECT_EQ(CRect(0, 0, 300, 200), vm->GetSkinnedClientRect(&dialog));
    dialog.SendMessage(WM_NCPAINT, 0, 0);
    const QImage img = ui_test::RenderWindow(dialog);
    EXPECT_EQ(g_Skin->GetColor("dialog_background", 0), Pixel(img, 150, 10));
    dialog.DestroyWindow();
}

// A popup without a caption gets no caption band: its client area is the whole window.
TEST_F(VisualManagerTest, CaptionlessPopupKeepsItsWholeWindow)
{
    SkinnedFrame popup;
    ASSERT_TRUE(
        popup.CreateEx(0, u"Popup", u"popup", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    EXPECT_EQ(CRect(0, 0, 300, 200), vm->GetSkinnedClientRect(&popup));
    const QImage img = ui_test::RenderWindow(popup);
    EXPECT_EQ(g_Skin->GetColor("dialog_background", 0), Pixel(img, 150, 10));
    popup.DestroyWindow();
}
