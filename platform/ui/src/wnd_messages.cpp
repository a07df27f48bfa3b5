// A window's messages: sending, posting, dispatch through the message map, default processing, timers.
#include "ui/dialog.h"
#include "ui/gdi.h"
#include "ui/kit_frame.h"
#include "ui/shell.h"
#include "wnd_internal.h"

#include <QAbstractButton>

using namespace ui_detail;

// Carries a message from its sender to a handler and brings back the result. SendMessage moves to
// the UI thread if needed, then WindowProc records the message and offers it to OnWndMsg, which
// searches the message map; what is not taken there falls to DefWindowProc. Posted messages and
// timer ticks come back through the bridge and enter by SendMessage too. Default() depends on the
// message WindowProc recorded, so it has an effect only while one is being handled.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd)
        return 0;
    if (!OnUiThread())
        return WithWindow(m_hWnd, LRESULT(0),
                          [&](CWnd* w) { return w->SendMessage(message, wParam, lParam); });
    return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // The message is replayed with the parameters it arrived with, even if the handler has changed
    // its own copies.
    const MSG* m = m_pCurrentMsg;
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
}

BOOL CWnd::PreTranslateMessage(MSG* msg)
{
    // FALSE lets the key router go on to the parent window; an override that returns TRUE ends the
    // walk, and the widget does not get the key.
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG current;
    current.hwnd = m_hWnd;
    current.message = message;
    current.wParam = wParam;
    current.lParam = lParam;
    // Messages nest: if a WM_SIZE handler sends WM_SETTEXT, the inner call must put WM_SIZE back
    // so that a later Default() in the outer handler replays the right one. It also keeps the
    // pointer from outliving the local it points to.
    const MSG* saved = m_pCurrentMsg;
    m_pCurrentMsg = &current;
    // Taken before the handler runs, since the member token cannot be read once the object is
    // gone.
    std::weak_ptr<int> alive = m_lifeToken;
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    // The handler may have deleted this window object.
    if (!alive.expired())
        m_pCurrentMsg = saved;
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND)
    {
        if (OnCommand(wParam, lParam))
        {
            *result = 0;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY)
    {
        // The handler is chosen by the code and id in the header, not by wParam; a null header
        // goes to default processing.
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        const AFX_MSGMAP_ENTRY* e = hdr ? FindMessageEntry(WM_NOTIFY, hdr->code, UINT(hdr->idFrom)) : nullptr;
        if (!e)
            return FALSE;
        *result = e->pfn(this, wParam, lParam);
        return TRUE;
    }
    if (const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message))
    {
        *result = e->pfn(this, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Without a control the command comes from a menu (code 0) or an
    // accelerator (code 1); both are plain commands to the handlers.
    if (lParam == 0)
        return OnCmdMsg(LOWORD(wParam), 0);
    // NotifyParent packs the id low and the code high: 0x030003E9 is id 1001 with code 0x300. With
    // lParam 0, an accelerator's 0x000103E9 becomes id 1001 with code 0.
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    QWidget* w = m_impl->widget;
    switch (message)
    {
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_ERASEBKGND:
        // wParam holds a CDC pointer here, as the bridge's Paint sends it, not a device context
        // handle.
        if (auto* dc = reinterpret_cast<CDC*>(wParam); dc && w)
        {
            CRect r;
            GetClientRect(&r);
            dc->FillSolidRect(&r, FromQColor(w->palette().color(w->backgroundRole())));
        }
        return 1;
    case WM_NCACTIVATE:
        return TRUE;
    // The low four bits are masked off before the command is compared, so 0xF062 counts as
    // SC_CLOSE, 0xF060.
    case WM_SYSCOMMAND:
        // The caption buttons of client-drawn frames send these.
        switch (wParam & 0xFFF0)
        {
        case SC_CLOSE:
            // Sent as a message rather than destroying directly, so that a WM_CLOSE handler can
            // still decide.
            SendMessage(WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(SW_SHOWMAXIMIZED);
            break;
        case SC_RESTORE:
            ShowWindow(SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    case WM_SETTEXT:
        SetWindowText(reinterpret_cast<LPCTSTR>(lParam));
        return TRUE;
    case WM_GETTEXT:
        return GetWindowText(reinterpret_cast<LPTSTR>(lParam), int(wParam));
    case WM_GETTEXTLENGTH:
        return GetWindowTextLength();
    case WM_SETREDRAW:
        SetRedraw(BOOL(wParam));
        return 0;
    case WM_SETFONT:
        SetFont(reinterpret_cast<CFont*>(wParam), BOOL(lParam));
        return 0;
    case BM_SETCHECK:
        // Only 1 checks the button; any other state, 2 included, unchecks it.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setChecked(wParam == 1);
        return 0;
    case BM_GETCHECK:
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->isChecked() ? 1 : 0;
        return 0;
    // Passing up stops at a top-level window, so a dialog does not scroll its owner.
    case WM_MOUSEWHEEL:
        // Unhandled wheel turns go to the parent, as Win32 passes them up.
        if (CWnd* p = GetParent(); p && w && !w->isWindow())
            return p->SendMessage(message, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep)
{
    QWidget* w = m_impl->widget;
    if (!w)
        return;
    // Handles are collected first and looked up again one by one, because a handler may destroy
    // windows that are still to come.
    std::vector<HWND> targets;
    for (QWidget* c : w->findChildren<QWidget*>(QString(), deep ? Qt::FindChildrenRecursively
                                                                : Qt::FindDirectChildrenOnly))
    {
        auto it = g_byWidget.find(c);
        if (it != g_byWidget.end() && ui_qt::WidgetOf(it->second) == c)
            targets.push_back(it->second->m_hWnd);
    }
    for (HWND h : targets)
        if (CWnd* t = FromHandle(h))
            t->SendMessage(message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*)
{
    // A window's timers belong to the UI thread: Qt starts none from another.
    if (!OnUiThread())
        return WithWindow(m_hWnd, UINT_PTR(0), [&](CWnd* w) { return w->SetTimer(id, elapse, nullptr); });
    if (!m_impl->bridge)
        return 0;
    // An id already in use keeps its timer and restarts it with the new period.
    m_impl->bridge->SetTimer(id, elapse);
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    if (!OnUiThread())
        return WithWindow(m_hWnd, BOOL(FALSE), [&](CWnd* w) { return w->KillTimer(id); });
    return m_impl->bridge && m_impl->bridge->KillTimer(id);
}

void CWnd::DragAcceptFiles(BOOL accept)
{
    // The first argument removes style bits and the second adds them. The bridge reads this bit on
    // each drag event, so a change works at once.
    ModifyStyleEx(accept ? 0u : DWORD(WS_EX_ACCEPTFILES), accept ? DWORD(WS_EX_ACCEPTFILES) : 0u);
}

void CWnd::OnDropFiles(HDROP drop)
{
    // This frees the drop, so an override that does not call it must call DragFinish itself.
    DragFinish(drop);
}

void CWnd::NotifyParent(UINT code)
{
    // The parent handles this before the call returns; without a parent the notification is
    // dropped.
    if (CWnd* p = GetParent())
        p->SendMessage(WM_COMMAND, MAKEWPARAM(m_nID, code), reinterpret_cast<LPARAM>(m_hWnd));
}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    // The exchange object carries the direction, so one DoDataExchange serves both loading and
    // saving.
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}
