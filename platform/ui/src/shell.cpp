/*
 * Puts Win32-style shell, clipboard, screen and window-dragging calls on top of Qt. A dropped file
 * list travels as a heap record whose address is the HDROP: DeliverDroppedFiles registers it in
 * g_drops and sends WM_DROPFILES, and the handler reads it through DragQueryFile until DragFinish
 * takes it out. Links must pass IsBrowsableUrl before they reach the replaceable g_opener.
 * Functions that need a clipboard or a screen test for a QGuiApplication first and fall back to an
 * empty or default result without one.
 */
#include "ui/shell.h"
#include "bridge.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include <mutex>
#include <unordered_set>

using namespace ui_detail;

namespace
{
struct DropRecord
{
    std::vector<std::u16string> files;
};
std::mutex g_dropsLock;
// Records not yet finished. A handle is looked up here by address and dereferenced only when
// found, so a finished or unknown HDROP yields 0 from DragQueryFile.
std::unordered_set<DropRecord*> g_drops;

bool DefaultOpener(const std::u16string& url)
{
    return QDesktopServices::openUrl(QUrl(ToQ(url)));
}
URL_OPENER g_opener = &DefaultOpener;

DropRecord* LiveDrop(HDROP drop)
{
    auto* d = reinterpret_cast<DropRecord*>(drop);
    std::lock_guard lock(g_dropsLock);
    // The lock ends with the lookup, so the pointer is good only until DragFinish runs for the
    // same handle.
    return g_drops.count(d) ? d : nullptr;
}
} // namespace

UINT DragQueryFile(HDROP drop, UINT index, LPTSTR buffer, UINT size)
{
    DropRecord* d = LiveDrop(drop);
    if (!d)
        return 0;
    // This index asks for the number of files. It has to come before the range test, which would
    // answer 0.
    if (index == 0xFFFFFFFF)
        return UINT(d->files.size());
    if (index >= d->files.size())
        return 0;
    const std::u16string& f = d->files[index];
    // The length excludes the terminator, so a caller sizing its buffer needs one unit more.
    if (!buffer || size == 0)
        return UINT(f.size());
    // A 10-unit path with size 5 copies 4 units, ends at buffer[4] and returns 4. Size 0 has left
    // above, where size - 1 would wrap round.
    UINT n = std::min<UINT>(UINT(f.size()), size - 1);
    std::copy_n(f.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

void DragFinish(HDROP drop)
{
    auto* d = reinterpret_cast<DropRecord*>(drop);
    {
        std::lock_guard lock(g_dropsLock);
        // The erase decides who deletes: a second call for the same handle finds nothing and
        // returns, so the record is freed once.
        if (!g_drops.erase(d))
            return;
    }
    delete d;
}

void DeliverDroppedFiles(CWnd* wnd, const std::vector<std::u16string>& paths)
{
    if (!wnd || !wnd->GetSafeHwnd())
        return;
    auto* d = new DropRecord{paths};
    {
        std::lock_guard lock(g_dropsLock);
        // Registered before the message goes out, since DragQueryFile knows only handles in the
        // set.
        g_drops.insert(d);
    }
    HDROP h = reinterpret_cast<HDROP>(d);
    wnd->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(h), 0);
    // A handler that did not finish the drop does not leak it.
    DragFinish(h);
}

BOOL SetClipboardText(const CString& text)
{
    if (!QGuiApplication::instance())
        return FALSE;
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb)
        return FALSE;
    cb->setText(ToQ(text));
    return TRUE;
}

CString GetClipboardText()
{
    if (!QGuiApplication::instance() || !QGuiApplication::clipboard())
        return CString();
    return ToCString(QGuiApplication::clipboard()->text());
}

void Beep(DWORD, DWORD)
{
    // No system sound on a headless Linux session; the beep is a courtesy only.
}

bool IsBrowsableUrl(LPCTSTR url)
{
    if (!url || !*url)
        return false;
    // Outer spaces are tolerated, but a web scheme and a host are both required: a mailto link or
    // a bare "http:" is refused.
    QUrl u(ToQ(url).trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == u"http" || scheme == u"https") && !u.host().isEmpty();
}

BOOL OpenUrlInBrowser(LPCTSTR url)
{
    if (!IsBrowsableUrl(url))
        return FALSE;
    // Trimmed again so that the opener gets the same text that was checked.
    return g_opener(FromQ(ToQ(url).trimmed())) ? TRUE : FALSE;
}

void SetUrlOpener(URL_OPENER opener)
{
    // Null brings back the default, so g_opener can be called without a test.
    g_opener = opener ? opener : &DefaultOpener;
}

int GetSystemMetrics(int index)
{
    // Only the two screen sizes depend on this; the other metrics are fixed pixel counts and need
    // no application.
    QScreen* s = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    switch (index)
    {
    case SM_CXSCREEN:
        return s ? s->geometry().width() : 0;
    case SM_CYSCREEN:
        return s ? s->geometry().height() : 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}

BOOL EnumDisplayMonitors(HDC dc, LPCRECT, MONITORENUMPROC callback, LPARAM data)
{
    if (!callback || !QGuiApplication::instance())
        return FALSE;
    for (QScreen* s : QGuiApplication::screens())
    {
        CRect r = FromQRect(s->geometry());
        // The callback can stop the walk, yet the result stays TRUE. The rectangle is a local
        // copy, valid only during the call.
        if (!callback(reinterpret_cast<HMONITOR>(s), dc, &r, data))
            break;
    }
    return TRUE;
}

CRect GetLargestMonitorWorkArea()
{
    if (!QGuiApplication::instance())
        return CRect();
    QScreen* best = QGuiApplication::primaryScreen();
    // Starting at -1 lets the first listed screen win if there is no primary one. On equal areas
    // the primary stays, as only a larger area replaces it.
    long long bestArea = best ? (long long)best->geometry().width() * best->geometry().height() : -1;
    for (QScreen* s : QGuiApplication::screens())
    {
        long long area = (long long)s->geometry().width() * s->geometry().height();
        if (area > bestArea)
            best = s, bestArea = area;
    }
    return best ? FromQRect(best->availableGeometry()) : CRect();
}

CRect GetNearestMonitorWorkArea(const RECT& rect)
{
    if (!QGuiApplication::instance())
        return CRect();
    QScreen* best = QGuiApplication::primaryScreen();
    long long bestOverlap = 0;
    // A QRect built from two corners includes both, while RECT excludes right and bottom: 0 to 100
    // becomes 0 to 99, again 100 wide.
    const QRect wanted =
        QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1)).normalized();
    for (QScreen* s : QGuiApplication::screens())
    {
        const QRect overlap = s->geometry().intersected(wanted);
        const long long area = overlap.isEmpty() ? 0 : (long long)overlap.width() * overlap.height();
        // A rectangle that touches no screen never beats the initial 0, so the primary screen is
        // used.
        if (area > bestOverlap)
            best = s, bestOverlap = area;
    }
    return best ? FromQRect(best->availableGeometry()) : CRect();
}

int GetScreenDpiX()
{
    QScreen* s = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return s ? int(std::lround(s->logicalDotsPerInchX())) : 96;
}

int GetScreenDpiY()
{
    QScreen* s = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return s ? int(std::lround(s->logicalDotsPerInchY())) : 96;
}

BOOL DwmIsCompositionEnabled()
{
    return FALSE;
}

HRESULT DwmExtendFrameIntoClientArea(HWND, const MARGINS*)
{
    return HRESULT(0x80004005u);
}

BOOL StartSystemMoveOrResize(CWnd* topLevel, FrameEdge edge)
{
    QWidget* w = topLevel ? ui_qt::WidgetOf(topLevel) : nullptr;
    // Any widget inside the frame will do, as its top-level is looked up. The handle is null until
    // the native window exists.
    QWindow* win = w ? w->window()->windowHandle() : nullptr;
    if (!win)
        return FALSE;
    if (edge == FrameEdge::Move)
        return win->startSystemMove();
    Qt::Edges e;
    switch (edge)
    {
    case FrameEdge::Left:
        e = Qt::LeftEdge;
        break;
    case FrameEdge::Right:
        e = Qt::RightEdge;
        break;
    case FrameEdge::Top:
        e = Qt::TopEdge;
        break;
    case FrameEdge::Bottom:
        e = Qt::BottomEdge;
        break;
    case FrameEdge::TopLeft:
        e = Qt::TopEdge | Qt::LeftEdge;
        break;
    case FrameEdge::TopRight:
        e = Qt::TopEdge | Qt::RightEdge;
        break;
    case FrameEdge::BottomLeft:
        e = Qt::BottomEdge | Qt::LeftEdge;
        break;
    default:
        // Covers the bottom right corner and any value not listed above.
        e = Qt::BottomEdge | Qt::RightEdge;
        break;
    }
    return win->startSystemResize(e);
}
