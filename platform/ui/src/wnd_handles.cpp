// The handle forms of the window operations; they work from any thread, through the UI thread.
#include "baselib/thread/handover.h"
#include "wnd_internal.h"

#include <QCursor>
#include <QGuiApplication>

using namespace ui_detail;

// Offers the window operations as free functions on handles. A call normally goes through
// WithWindow, which finds the window on the UI thread, makes a caller on another thread wait, and
// gives a fixed failure value for a dead handle. PostMessage instead queues an event for the
// window's bridge and returns at once. SetFocus and SetWindowPos call themselves again on the UI
// thread, because they need more than the one window there.
LRESULT SendMessage(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return WithWindow(wnd, LRESULT(0), [&](CWnd* w) { return w->SendMessage(message, wParam, lParam); });
}

BOOL PostMessage(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(g_liveLock);
    auto* w = reinterpret_cast<const CWnd*>(wnd);
    // The handle is looked up in g_live before anything is read through it, so a stale one gives
    // FALSE without being dereferenced. The lock stays held until the event is queued.
    if (!wnd || !g_live.count(w) || !WndAccess::Of(w)->bridge)
        return FALSE;
    auto* event = new PostedMessageEvent(message, wParam, lParam);
    // This must come before postEvent: once queued, the event belongs to Qt and the UI thread may
    // already be handling and deleting it. The bridge's event() makes the matching Received call.
    handover::Sent(event);
    QCoreApplication::postEvent(WndAccess::Of(w)->bridge, event);
    return TRUE;
}

BOOL IsWindow(HWND wnd)
{
    return CWnd::IsWindowHandle(wnd);
}

BOOL IsWindowVisible(HWND wnd)
{
    return WithWindow(wnd, BOOL(FALSE), [](CWnd* w) { return w->IsWindowVisible(); });
}

BOOL IsWindowEnabled(HWND wnd)
{
    return WithWindow(wnd, BOOL(FALSE), [](CWnd* w) { return w->IsWindowEnabled(); });
}

BOOL EnableWindow(HWND wnd, BOOL enable)
{
    return WithWindow(wnd, BOOL(FALSE), [&](CWnd* w) { return w->EnableWindow(enable); });
}

BOOL ShowWindow(HWND wnd, int cmd)
{
    return WithWindow(wnd, BOOL(FALSE), [&](CWnd* w) { return w->ShowWindow(cmd); });
}

HWND GetParent(HWND wnd)
{
    return WithWindow(wnd, HWND(nullptr),
                      [](CWnd* w)
                      {
                          CWnd* p = w->GetParent();
                          return p ? p->GetSafeHwnd() : nullptr;
                      });
}

HWND GetFocus()
{
    CWnd* w = CWnd::GetFocus();
    return w ? w->GetSafeHwnd() : nullptr;
}

HWND SetFocus(HWND wnd)
{
    // The second call runs wholly on the UI thread, so reading the old focus and moving it happen
    // together. A dead handle gives null here, but on the UI thread it gives the current focus and
    // moves nothing.
    if (!OnUiThread())
        return WithWindow(wnd, HWND(nullptr), [&](CWnd*) { return SetFocus(wnd); });
    HWND old = GetFocus();
    if (CWnd* w = CWnd::FromHandle(wnd))
        w->SetFocus();
    return old;
}

BOOL GetWindowRect(HWND wnd, LPRECT rect)
{
    // A null rect fails before any switch of thread. The UI thread writes straight into the
    // caller's rect, which stays valid because the caller waits; a dead handle leaves it
    // untouched.
    return rect && WithWindow(wnd, false,
                              [&](CWnd* w)
                              {
                                  w->GetWindowRect(rect);
                                  return true;
                              });
}

BOOL GetClientRect(HWND wnd, LPRECT rect)
{
    return rect && WithWindow(wnd, false,
                              [&](CWnd* w)
                              {
                                  w->GetClientRect(rect);
                                  return true;
                              });
}

BOOL InvalidateRect(HWND wnd, LPCRECT rect, BOOL erase)
{
    return WithWindow(wnd, false,
                      [&](CWnd* w)
                      {
                          w->InvalidateRect(rect, erase);
                          return true;
                      });
}

BOOL UpdateWindow(HWND wnd)
{
    return WithWindow(wnd, false,
                      [](CWnd* w)
                      {
                          w->UpdateWindow();
                          return true;
                      });
}

UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse, void*)
{
    // The callback argument is ignored: ticks arrive as WM_TIMER messages with the id in wParam.
    return WithWindow(wnd, UINT_PTR(0), [&](CWnd* w) { return w->SetTimer(id, elapse, nullptr); });
}

BOOL KillTimer(HWND wnd, UINT_PTR id)
{
    return WithWindow(wnd, BOOL(FALSE), [&](CWnd* w) { return w->KillTimer(id); });
}

BOOL SetWindowPos(HWND wnd, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    if (!OnUiThread())
        return WithWindow(wnd, BOOL(FALSE),
                          [&](CWnd*) { return SetWindowPos(wnd, after, x, y, cx, cy, flags); });
    CWnd* w = CWnd::FromHandle(wnd);
    if (!w)
        return FALSE;
    // The special handle values become the marker objects that CWnd::SetWindowPos compares by
    // address; other values are looked up as windows.
    const CWnd* marker = after == HWND_TOP         ? &wndTop
                         : after == HWND_BOTTOM    ? &wndBottom
                         : after == HWND_TOPMOST   ? &wndTopMost
                         : after == HWND_NOTOPMOST ? &wndNoTopMost
                                                   : CWnd::FromHandle(after);
    // CWnd::SetWindowPos takes a null window as a request to raise, so an unknown handle must
    // switch off the z-order step to keep the stacking as it is.
    if (!marker)
        flags |= SWP_NOZORDER;
    return w->SetWindowPos(marker, x, y, cx, cy, flags);
}

BOOL ReleaseCapture()
{
    // Having no grabber is not a failure; the result is TRUE either way.
    if (QWidget* w = QWidget::mouseGrabber())
        w->releaseMouse();
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point)
{
    if (!point)
        return FALSE;
    const QPoint p = QCursor::pos();
    point->x = p.x(), point->y = p.y();
    return TRUE;
}

short GetKeyState(int virtualKey)
{
    // Only Shift, Control and Alt are answered, from the modifier state at the time of the call;
    // other keys read as up.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    bool down = false;
    switch (virtualKey)
    {
    case VK_SHIFT:
        down = m & Qt::ShiftModifier;
        break;
    case VK_CONTROL:
        down = m & Qt::ControlModifier;
        break;
    case VK_MENU:
        down = m & Qt::AltModifier;
        break;
    default:
        break;
    }
    // 0x8000 is the sign bit of a short, so a key held down gives -32768 and callers may test for
    // a negative value. The toggle bit is never set.
    return down ? short(0x8000) : short(0);
}
