/*
 * Tests the desktop-facing side of the window classes, which sit on Qt widgets: opening links,
 * dropped files, clipboard, screen metrics, coordinates, cursor, stacking order, mouse capture,
 * and the messages for size, visibility and enabling. Small CWnd subclasses log what their message
 * handlers receive in public vectors, and the tests compare those logs after each step, so the
 * order of the calls matters. Where input should come from the window system, a Qt event is sent
 * straight to the widget behind the window, which needs no real mouse or drag.
 */
#include "ui_test_support.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace
{
// Filled by Record, which is installed as a plain function and so has no object to keep its
// results in. It lives as long as the process, so a test clears it before use.
std::vector<std::u16string> g_opened;
bool Record(const std::u16string& url)
{
    g_opened.push_back(url);
    return true;
}

class DropWnd : public CWnd
{
public:
    std::vector<std::u16string> files;

protected:
    void OnDropFiles(HDROP drop)
    {
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i)
        {
            // The size passed below includes the terminating zero, so at most 259 characters of a
            // name are kept.
            char16_t buf[260];
            DragQueryFile(drop, i, buf, 260);
            files.push_back(buf);
        }
        // Called last, after the names are copied out, because the handle isn't used once the base
        // class has had it.
        CWnd::OnDropFiles(drop);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DropWnd, CWnd)
ON_WM_DROPFILES()
END_MESSAGE_MAP()

class Shell : public UiTest
{
protected:
    // Runs even when an ASSERT ends a test early, so Record doesn't stay installed for the next
    // one.
    void TearDown() override { SetUrlOpener(nullptr); }
};
} // namespace

TEST_F(Shell, OnlyHttpAndHttpsUrlsReachTheBrowser)
{
    SetUrlOpener(&Record);
    g_opened.clear();
    const char16_t* refused[] = {u"",        u"file:///etc/passwd", u"javascript:alert(1)", u"ftp://host/x",
                                 u"http://", u"mailto:a@b.c",       u"C:\\setup.exe"};
    for (const char16_t* url : refused)
        EXPECT_FALSE(OpenUrlInBrowser(url));
    EXPECT_FALSE(OpenUrlInBrowser(nullptr));
    // Checks that the refused addresses never got as far as the opener, not merely that the result
    // was false.
    EXPECT_TRUE(g_opened.empty());
    EXPECT_TRUE(OpenUrlInBrowser(u"https://shop.example/catalog?a=1"));
    // The upper-case scheme shows that its letter case doesn't matter.
    EXPECT_TRUE(OpenUrlInBrowser(u"HTTP://example.org/"));
    ASSERT_EQ(2u, g_opened.size());
    EXPECT_EQ(u"https://shop.example/catalog?a=1", g_opened[0]);
}

TEST_F(Shell, DroppedFilesReachTheWindowAndLongNamesAreCut)
{
    DropWnd wnd;
    wnd.CreateEx(0, u"D", u"", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0);
    wnd.DragAcceptFiles(TRUE);
    EXPECT_TRUE(wnd.GetExStyle() & WS_EX_ACCEPTFILES);
    // 400 characters overflow the 260-element buffer in OnDropFiles, so 259 come through; the
    // short name beside it arrives whole.
    std::u16string longName(400, u'x');
    DeliverDroppedFiles(&wnd, {u"/media/card/a.kml", longName});
    ASSERT_EQ(2u, wnd.files.size());
    EXPECT_EQ(u"/media/card/a.kml", wnd.files[0]);
    EXPECT_EQ(259u, wnd.files[1].size());
    // A finished drop handle is dead.
    EXPECT_EQ(0u, DragQueryFile(nullptr, 0xFFFFFFFF, nullptr, 0));
}

TEST_F(Shell, ClipboardMetricsAndComposition)
{
    ASSERT_TRUE(SetClipboardText(CString(u"copied \u00e9 text")));
    EXPECT_EQ(CString(u"copied \u00e9 text"), GetClipboardText());
    EXPECT_FALSE(DwmIsCompositionEnabled());
    EXPECT_EQ(16, GetSystemMetrics(SM_CXSMICON));
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    CRect work = GetLargestMonitorWorkArea();
    EXPECT_FALSE(work.IsRectEmpty());
    EXPECT_GT(GetScreenDpiX(), 0);
    int monitors = 0;
    CRect first;
    // It captures nothing, so that it converts to the plain callback pointer EnumDisplayMonitors
    // takes. Its results go through the LPARAM, which carries the address of the pair below. Only
    // the first monitor's rectangle is kept, and returning TRUE continues the enumeration.
    auto count = [](HMONITOR, HDC, LPRECT r, LPARAM data) -> BOOL
    {
        auto* p = reinterpret_cast<std::pair<int*, CRect*>*>(data);
        if ((*p->first)++ == 0)
            *p->second = *r;
        return TRUE;
    };
    // Holds pointers to the two locals, so it has to stay in scope until the enumeration returns.
    std::pair<int*, CRect*> out(&monitors, &first);
    EXPECT_TRUE(EnumDisplayMonitors(nullptr, nullptr, count, reinterpret_cast<LPARAM>(&out)));
    EXPECT_GE(monitors, 1);
    EXPECT_GT(first.Width(), 0);
}

TEST_F(Shell, TopLevelWindowsAreFramelessAndMapCoordinates)
{
    auto top = MakeTopWindow(200, 100);
    EXPECT_TRUE(ui_qt::WidgetOf(top.get())->windowFlags() & Qt::FramelessWindowHint);
    top->MoveWindow(30, 40, 200, 100);
    CWnd child;
    child.CreateEx(0, u"C", u"", WS_CHILD | WS_VISIBLE, CRect(10, 20, 60, 50), top.get(), 7);
    CRect r;
    child.GetWindowRect(&r);
    // The child's (10,20) is added to the parent's (30,40), giving (40,60), and its size of 50 x
    // 30 gives (90,90). With no frame, the parent's client area starts at its window corner, so no
    // caption height enters the sum.
    EXPECT_EQ(CRect(40, 60, 90, 90), r);
    top->ScreenToClient(&r);
    EXPECT_EQ(CRect(10, 20, 60, 50), r);
    CPoint p(1, 2);
    child.MapWindowPoints(top.get(), &p, 1);
    // The point (1,2) in the child moves by the child's offset (10,20) in its parent.
    EXPECT_EQ(CPoint(11, 22), p);
    CRect client;
    child.GetClientRect(&client);
    EXPECT_EQ(CRect(0, 0, 50, 30), client);
    EXPECT_EQ(7, child.GetDlgCtrlID());
    child.SetDlgCtrlID(0);
    // The lookup goes by the current id, so the old number finds nothing after the change.
    EXPECT_EQ(nullptr, top->GetDlgItem(7));
    child.ShowWindow(SW_HIDE);
    EXPECT_FALSE(child.IsWindowVisible());
    EXPECT_FALSE(child.GetStyle() & WS_VISIBLE);
    child.EnableWindow(FALSE);
    EXPECT_FALSE(child.IsWindowEnabled());
    EXPECT_TRUE(top->IsWindowEnabled());
}

namespace
{
class LinkWnd : public CWnd
{
protected:
    BOOL OnSetCursor(CWnd*, UINT, UINT)
    {
        ::SetCursor(LoadCursor(nullptr, IDC_HAND));
        // TRUE marks the message as handled, so default processing doesn't replace the hand.
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(LinkWnd, CWnd)
ON_WM_SETCURSOR()
END_MESSAGE_MAP()
} // namespace

// A mouse move makes the window receive its cursor message, whose handler calls ::SetCursor. The
// shape has to show both on the widget and through GetCursor. The arrow is set again at the end
// because the current cursor is shared by the whole process.
TEST_F(Shell, SetCursorShapesTheWindowUnderTheMouse)
{
    LinkWnd wnd;
    wnd.CreateEx(0, u"L", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(ui_qt::WidgetOf(&wnd), &move);
    EXPECT_EQ(Qt::PointingHandCursor, ui_qt::WidgetOf(&wnd)->cursor().shape());
    EXPECT_EQ(LoadCursor(nullptr, IDC_HAND), GetCursor());
    EXPECT_EQ(nullptr, LoadCursor(nullptr, reinterpret_cast<LPCTSTR>(std::uintptr_t(1))));
    ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(Shell, FilesDroppedThroughTheWindowSystemArriveAsDropFiles)
{
    DropWnd wnd;
    wnd.CreateEx(0, u"D", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0);
    // One local file and one web address, so the single name received later proves that the second
    // was filtered out. The events only point to this object, so it must outlive them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/media/card/one.kml")),
                  QUrl(QStringLiteral("https://x.example/"))});
    QDropEvent refused(QPointF(5, 5), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ui_qt::WidgetOf(&wnd), &refused);
    EXPECT_TRUE(wnd.files.empty()); // not accepting files yet
    wnd.DragAcceptFiles(TRUE);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ui_qt::WidgetOf(&wnd), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ui_qt::WidgetOf(&wnd), &drop);
    ASSERT_EQ(1u, wnd.files.size()); // only local files
    EXPECT_EQ(u"/media/card/one.kml", wnd.files[0]);
}

// Qt keeps sibling widgets in its children list from bottom to top, so comparing two positions
// there tells which window is above. The children share one rectangle, and only their order
// changes.
TEST_F(Shell, ZOrderAndTopmostThroughSetWindowPos)
{
    auto top = MakeTopWindow(100, 100);
    CWnd a, b;
    a.CreateEx(0, u"A", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), top.get(), 1);
    b.CreateEx(0, u"B", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), top.get(), 2);
    QWidget* parent = ui_qt::WidgetOf(top.get());
    auto order = [&] {
        return parent->children().indexOf(ui_qt::WidgetOf(&a)) <
               parent->children().indexOf(ui_qt::WidgetOf(&b));
    };
    EXPECT_TRUE(order()); // b above a
    // With SWP_NOMOVE and SWP_NOSIZE the four zeros are ignored, so the window is only restacked.
    a.SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(order()); // a above b now
    EXPECT_TRUE(::SetWindowPos(a.GetSafeHwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(order());
    EXPECT_TRUE(::SetWindowPos(top->GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(ui_qt::WidgetOf(top.get())->windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt hides a widget when its window flags change, so it has to be shown again after becoming
    // topmost.
    EXPECT_TRUE(top->IsWindowVisible());
    EXPECT_TRUE(top->GetExStyle() & WS_EX_TOPMOST);
    top->SetWindowPos(&wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(ui_qt::WidgetOf(top.get())->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(::SetWindowPos(nullptr, HWND_TOP, 0, 0, 1, 1, 0));
}

TEST_F(Shell, MouseCaptureIsHeldUntilReleased)
{
    auto top = MakeTopWindow(60, 60);
    CWnd child;
    child.CreateEx(0, u"C", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), top.get(), 3);
    EXPECT_EQ(nullptr, CWnd::GetCapture());
    child.SetCapture();
    // The result is the very same CWnd object, not a temporary wrapper around its handle.
    EXPECT_EQ(&child, CWnd::GetCapture());
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(nullptr, CWnd::GetCapture());
    // The high bit is set while a key is held down.
    EXPECT_EQ(0, GetKeyState(VK_SHIFT) & 0x8000);
    POINT p;
    EXPECT_TRUE(GetCursorPos(&p));
}

namespace
{
class SizeWnd : public CWnd
{
public:
    std::vector<std::pair<int, int>> sizes;

protected:
    void OnSize(UINT, int cx, int cy) { sizes.emplace_back(cx, cy); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SizeWnd, CWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()
} // namespace

// Qt holds back a hidden widget's resize event until the widget is shown. The message must
// therefore be sent directly when the size changes, and Qt's late event must not repeat it.
TEST_F(Shell, SizeChangesAreToldAtOnceAndOnceEach)
{
    SizeWnd wnd;
    wnd.CreateEx(0, u"S", u"", WS_POPUP, CRect(0, 0, 40, 30), nullptr, 0); // hidden
    ASSERT_EQ(1u, wnd.sizes.size());                                       // after WM_CREATE
    EXPECT_EQ(std::make_pair(40, 30), wnd.sizes[0]);
    wnd.MoveWindow(0, 0, 70, 50);
    ASSERT_EQ(2u, wnd.sizes.size()); // at once, though hidden
    EXPECT_EQ(std::make_pair(70, 50), wnd.sizes[1]);
    wnd.ShowWindow(SW_SHOW);
    // Lets any resize event that Qt had waiting arrive before the count is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(2u, wnd.sizes.size()); // showing tells no size again
    // SWP_NOZORDER makes the null first argument irrelevant, and SWP_NOMOVE the two zeros after
    // it.
    wnd.SetWindowPos(nullptr, 0, 0, 80, 60, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_EQ(3u, wnd.sizes.size());
    EXPECT_EQ(std::make_pair(80, 60), wnd.sizes[2]);
}

namespace
{
class ShowWnd : public CWnd
{
public:
    std::vector<BOOL> shows;

protected:
    void OnShowWindow(BOOL show, UINT) { shows.push_back(show); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ShowWnd, CWnd)
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()
} // namespace

// The parent is hidden first, so the child is created with the visible style but isn't on screen.
// It still gets one message for its creation, and showing the parent later adds none.
TEST_F(Shell, ShowWindowTellsOwnChangesOnly)
{
    auto top = MakeTopWindow(50, 50);
    top->ShowWindow(SW_HIDE);
    ShowWnd child;
    child.CreateEx(0, u"C", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), top.get(), 1);
    ASSERT_EQ(1u, child.shows.size()); // created visible
    child.ShowWindow(SW_SHOW);
    EXPECT_EQ(1u, child.shows.size()); // no change
    top->ShowWindow(SW_SHOW);
    QCoreApplication::processEvents();
    EXPECT_EQ(1u, child.shows.size()); // the parent's show is not the child's
    child.ShowWindow(SW_HIDE);
    ASSERT_EQ(2u, child.shows.size());
    // Entry 0 came from creation, so entry 1 is the hide.
    EXPECT_FALSE(child.shows[1]);
    EXPECT_FALSE(child.IsWindowVisible());
    EXPECT_FALSE(child.GetStyle() & WS_VISIBLE);
    top->ShowWindow(SW_SHOWMAXIMIZED);
    EXPECT_TRUE(top->GetStyle() & WS_MAXIMIZE);
    EXPECT_TRUE(top->IsZoomed());
    top->ShowWindow(SW_RESTORE);
    EXPECT_FALSE(top->GetStyle() & WS_MAXIMIZE);
}

namespace
{
class EnableWnd : public CWnd
{
public:
    std::vector<BOOL> enables;

protected:
    void OnEnable(BOOL enable) { enables.push_back(enable); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(EnableWnd, CWnd)
ON_WM_ENABLE()
END_MESSAGE_MAP()
} // namespace

// Qt treats the children of a disabled widget as disabled too, whereas here a child keeps its own
// state and gets no message when its parent changes.
TEST_F(Shell, EnablingIsTheWindowsOwnState)
{
    EnableWnd top;
    top.CreateEx(0, u"T", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0);
    EnableWnd child;
    child.CreateEx(0, u"C", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &top, 1);
    // The result tells whether the window was disabled before the call, hence FALSE here and TRUE
    // for the repeated call below.
    EXPECT_FALSE(top.EnableWindow(FALSE));
    ASSERT_EQ(1u, top.enables.size());
    EXPECT_FALSE(top.enables[0]);
    EXPECT_FALSE(top.IsWindowEnabled());
    EXPECT_TRUE(child.IsWindowEnabled()); // its own state is unchanged
    EXPECT_TRUE(child.enables.empty());
    EXPECT_TRUE(top.GetStyle() & WS_DISABLED);
    EXPECT_FALSE(child.GetStyle() & WS_DISABLED);
    EXPECT_TRUE(top.EnableWindow(FALSE)); // was disabled already; nothing told
    EXPECT_EQ(1u, top.enables.size());
    top.EnableWindow(TRUE);
    EXPECT_EQ(2u, top.enables.size());
    EXPECT_TRUE(top.IsWindowEnabled());
}
