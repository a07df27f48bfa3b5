// Window objects: creation and destruction, handles, the window tree and ids.
#include "ui/app.h"
#include "ui/dialog.h"
#include "wnd_internal.h"
#include "accessible_internal.h"

#include <QWindow>

using namespace ui_detail;

const CWnd wndTop;
const CWnd wndBottom;
const CWnd wndTopMost;
const CWnd wndNoTopMost;

std::mutex ui_detail::g_liveLock;
// Handles are the addresses of CWnd objects, and this set says which of them still have a window.
// g_liveLock guards it because other threads may look up handles.
std::unordered_set<const CWnd*> ui_detail::g_live;
// Used here without a lock, so it must stay on the thread that owns the widgets.
std::unordered_map<const QWidget*, CWnd*> ui_detail::g_byWidget;

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

CWnd::CWnd() : m_impl(std::make_unique<Impl>()) {}

namespace
{
// Ends the windows of a widget's descendants at once and lets Qt delete the widgets later: a window may be
// destroyed from inside one of its own handlers, where deleting the widget would pull it out from under Qt.
void ReleaseWidget(QWidget* w, CWnd* owner)
{
    // Handles are kept rather than pointers because detaching one window may delete other objects
    // in the list; FromHandle filters those out below.
    std::vector<HWND> kids;
    for (QWidget* c : w->findChildren<QWidget*>())
    {
        auto it = g_byWidget.find(c);
        // An entry counts only if its window still names this very widget.
        if (it != g_byWidget.end() && ui_qt::WidgetOf(it->second) == c)
            kids.push_back(it->second->GetSafeHwnd());
    }
    for (HWND h : kids)
        if (CWnd* k = CWnd::FromHandle(h))
            WndAccess::Detach(k);
    // The widget lives on until Qt handles the deferred delete, so it must vanish from the screen
    // now.
    w->hide();
    if (owner)
        WndAccess::Detach(owner); // may delete the owner (PostNcDestroy)
    w->deleteLater();
}
} // namespace

CWnd::~CWnd()
{
    // This path sends no WM_DESTROY, and virtual calls made from here no longer reach a derived
    // class. A class that relies on either must have DestroyWindow called before the object dies.
    if (QWidget* w = m_impl->widget)
        ReleaseWidget(w, this);
}

CWnd* CWnd::FromHandle(HWND h)
{
    auto* w = reinterpret_cast<CWnd*>(h);
    std::lock_guard lock(g_liveLock);
    // The address is only compared, never dereferenced, so the handle of a dead window gives null.
    return g_live.count(w) ? w : nullptr;
}

BOOL CWnd::IsWindowHandle(HWND h)
{
    return FromHandle(h) != nullptr;
}

void WndAccess::Attach(CWnd* wnd, QWidget* widget)
{
    EnsureKeyRouter();
    wnd->m_impl->widget = widget;
    wnd->m_impl->bridge = new CWndBridge(wnd, widget);
    // Without tracking, Qt reports mouse moves only while a button is down.
    widget->setMouseTracking(true);
    wnd->m_hWnd = reinterpret_cast<HWND>(wnd);
    g_byWidget[widget] = wnd;
    ui_detail::ForgetAccessible(widget);
    std::lock_guard lock(g_liveLock);
    // Entered last, so another thread can find the window only once its widget, bridge and handle
    // are set.
    g_live.insert(wnd);
}

void CWnd::DetachWidget()
{
    // A repeated call ends here, so PostNcDestroy runs once per attachment.
    if (!m_hWnd)
        return;
    {
        // The lock is scoped to the erase: PostNcDestroy below may run code that calls FromHandle,
        // which takes the same non-recursive mutex.
        std::lock_guard lock(g_liveLock);
        g_live.erase(this);
    }
    if (QWidget* w = m_impl->widget)
    {
        auto it = g_byWidget.find(w);
        // The entry is left alone if the widget has since been given to another window.
        if (it != g_byWidget.end() && it->second == this)
            g_byWidget.erase(it);
    }
    m_impl->widget = nullptr;
    m_impl->bridge = nullptr;
    m_hWnd = nullptr;
    // The end of the main window ends the application's loop.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
    {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    // Must stay last, as an override may delete this object.
    PostNcDestroy();
}

void ui_detail::DestroyLiveWindows()
{
    // Collected first because destroying a window changes g_byWidget, which would break a loop
    // over it.
    std::vector<HWND> tops;
    for (const auto& [widget, wnd] : g_byWidget)
        if (widget->isWindow())
            tops.push_back(wnd->GetSafeHwnd());
    // A window's end may end others (its children, a self-deleting owner): each handle is checked again.
    for (HWND h : tops)
        if (CWnd* w = CWnd::FromHandle(h))
            w->DestroyWindow();
}

bool CWnd::PaintsThroughMessages() const
{
    QWidget* w = m_impl->widget;
    if (!w)
        return false;
    // True for a plain QWidget, which has no drawing of its own, and for a class with a WM_PAINT
    // entry. The metaobject is compared exactly, so Qt's control classes do not match the first
    // test.
    return w->metaObject() == &QWidget::staticMetaObject || FindMessageEntry(WM_PAINT) != nullptr;
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context)
{
    return CreateEx(0, className, windowName, style, rect, parent, id, context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, CCreateContext* context)
{
    // One object holds one window at a time; a second creation fails and leaves the first
    // untouched.
    if (m_hWnd || !QCoreApplication::instance())
        return FALSE;
    // WS_CHILD alone is not enough: without a parent that has a widget, the window becomes a
    // top-level one, the id is ignored and the parent serves merely as owner.
    const bool child = (style & WS_CHILD) && parent && ui_qt::WidgetOf(parent);
    QWidget* parentWidget = parent ? ui_qt::WidgetOf(parent) : nullptr;
    QWidget* widget = MakeControlWidget(className ? std::u16string(className) : std::u16string(), style,
                                        child ? parentWidget : nullptr);
    if (!widget)
        return FALSE;
    if (!child)
    {
        // Top-level windows draw their own caption and frame; an owner keeps them above it.
        Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
        if (exStyle & WS_EX_TOOLWINDOW)
            flags |= Qt::Tool;
        if (exStyle & WS_EX_TOPMOST)
            flags |= Qt::WindowStaysOnTopHint;
        // Owned windows stay Qt top-levels: disabling an owner must not disable what it owns.
        widget->setParent(nullptr, flags);
        m_pOwner = parent;
        if (parentWidget && parentWidget->window()->windowHandle())
        {
            // Forces the native window into being, since windowHandle would otherwise still be
            // null and no transient parent could be set.
            widget->winId();
            if (widget->windowHandle())
                widget->windowHandle()->setTransientParent(parentWidget->window()->windowHandle());
        }
    }
    m_dwStyle = style;
    m_dwExStyle = exStyle;
    m_nID = child ? id : 0;
    // Attached before the title is set and WM_CREATE is sent, because handlers expect a valid
    // handle and widget.
    WndAccess::Attach(this, widget);
    // Reversed edges give an empty window: left 30 and right 10 make a width of 0, not -20.
    widget->setGeometry(rect.left, rect.top, std::max(0, int(rect.right - rect.left)),
                        std::max(0, int(rect.bottom - rect.top)));
    if (windowName)
        SetWindowText(windowName);
    if (exStyle & WS_EX_ACCEPTFILES)
        widget->setAcceptDrops(true);
    if (style & WS_DISABLED)
        widget->setEnabled(false);
    CREATESTRUCT cs{style,  exStyle, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                    parent, id};
    // A handler refuses creation by returning -1. DestroyWindow may then delete this object, so
    // nothing but the constant result may follow.
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)
    {
        DestroyWindow();
        return FALSE;
    }
    // WM_SIZE follows WM_CREATE, as window creation sends it.
    if (m_impl->bridge)
        m_impl->bridge->SendSizeIfChanged();
    // Hidden explicitly: Qt would otherwise show a child along with its parent.
    if (m_hWnd && (style & WS_VISIBLE))
        SendMessage(WM_SHOWWINDOW, TRUE, 0);
    // Handlers of the messages above may have destroyed the window, which clears m_hWnd; hence the
    // repeated tests and the final result.
    if (m_hWnd)
        widget->setVisible(style & WS_VISIBLE);
    return m_hWnd != nullptr;
}

BOOL CWnd::DestroyWindow()
{
    QWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    // Children hear WM_DESTROY after their parent, before any widget goes.
    SendMessage(WM_DESTROY, 0, 0);
    // The handler may have called DestroyWindow itself. The nested call has then done all the
    // work.
    if (!m_impl->widget)
        return TRUE;
    for (QWidget* c : w->findChildren<QWidget*>())
    {
        // Looked up afresh for each child, because an earlier handler may have ended some of these
        // windows. Those ended through ReleaseWidget leave their widgets to a deferred delete.
        auto it = g_byWidget.find(c);
        if (it != g_byWidget.end() && ui_qt::WidgetOf(it->second) == c)
            it->second->SendMessage(WM_DESTROY, 0, 0);
    }
    // Child handlers can end this window too, so the widget is read again.
    w = m_impl->widget;
    if (!w)
        return TRUE;
    ReleaseWidget(w, this); // may delete this
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    CWnd* item = parent ? parent->GetDlgItem(int(id)) : nullptr;
    // This object must not own a window yet, or its present widget would be lost in the takeover.
    if (!item || item == this || m_hWnd)
        return FALSE;
    // The template made a placeholder window; this object takes over its widget.
    QWidget* w = ui_qt::WidgetOf(item);
    {
        // Out of the live table first: a post from another thread must not reach the bridge being deleted.
        std::lock_guard lock(g_liveLock);
        g_live.erase(item);
    }
    item->m_impl->bridge->Forget();
    // The filter comes off before the bridge is deleted, and both happen before Attach gives the
    // widget a new one.
    w->removeEventFilter(item->m_impl->bridge);
    delete item->m_impl->bridge;
    g_byWidget.erase(w);
    // Style, id, text and font move over so that the control looks the same and GetDlgItem finds
    // it under the same id.
    m_dwStyle = item->m_dwStyle;
    m_dwExStyle = item->m_dwExStyle;
    m_nID = item->m_nID;
    m_impl->text = item->m_impl->text;
    m_pFont = item->m_pFont;
    // Cleared by hand instead of through DetachWidget: the placeholder gets no PostNcDestroy, and
    // its destructor finds no widget to release from under the new window.
    item->m_impl->widget = nullptr;
    item->m_impl->bridge = nullptr;
    item->m_hWnd = nullptr;
    WndAccess::Attach(this, w);
    if (auto* dlg = dynamic_cast<CDialog*>(parent))
        dlg->ForgetTemplateItem(item);
    return TRUE;
}

CWnd* CWnd::GetParent() const
{
    QWidget* w = m_impl->widget;
    if (!w)
        return nullptr;
    if (w->isWindow())
        return FromHandle(reinterpret_cast<HWND>(m_pOwner)); // the owner may be gone, object and all
    return ui_qt::WindowOf(w->parentWidget());
}

CWnd* CWnd::GetTopLevelParent() const
{
    CWnd* w = const_cast<CWnd*>(this);
    // Stops at the first top-level window and does not go on to its owner. A window that is itself
    // top-level gets its own address back.
    while (ui_qt::WidgetOf(w) && !ui_qt::WidgetOf(w)->isWindow() && w->GetParent())
        w = w->GetParent();
    return w;
}

CWnd* CWnd::SetParent(CWnd* parent)
{
    // Read before the move, which changes the answer.
    CWnd* old = GetParent();
    QWidget* w = m_impl->widget;
    if (w && parent && ui_qt::WidgetOf(parent))
    {
        // Qt hides a widget when its parent changes, so a visible one has to be shown again.
        bool visible = w->isVisible();
        w->setParent(ui_qt::WidgetOf(parent));
        if (visible)
            w->show();
    }
    return old;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    QWidget* w = m_impl->widget;
    if (!w)
        return nullptr;
    // Direct children only; a control nested deeper is not found. If ids repeat, the first child
    // in Qt's order wins.
    for (QObject* o : w->children())
    {
        if (!o->isWidgetType())
            continue;
        auto it = g_byWidget.find(static_cast<QWidget*>(o));
        if (it != g_byWidget.end() && ui_qt::WidgetOf(it->second) == o && int(it->second->m_nID) == id)
            return it->second;
    }
    return nullptr;
}

int CWnd::SetDlgCtrlID(int id)
{
    int old = int(m_nID);
    m_nID = UINT(id);
    return old;
}

CWnd* CWnd::GetWindow(UINT cmd) const
{
    QWidget* w = m_impl->widget;
    if (!w)
        return nullptr;
    auto windowsOf = [](QWidget* parent)
    {
        std::vector<CWnd*> out;
        if (parent)
            for (QObject* o : parent->children())
                if (o->isWidgetType())
                {
                    auto it = g_byWidget.find(static_cast<QWidget*>(o));
                    if (it != g_byWidget.end() && ui_qt::WidgetOf(it->second) == o)
                        out.push_back(it->second);
                }
        return out;
    };
    if (cmd == GW_CHILD)
    {
        auto kids = windowsOf(w);
        return kids.empty() ? nullptr : kids.front();
    }
    if (cmd == GW_OWNER)
        return FromHandle(reinterpret_cast<HWND>(m_pOwner));
    // A top-level window gets an empty list, so every sibling command returns null for it, even if
    // other top-levels exist.
    auto sibs = windowsOf(w->isWindow() ? nullptr : w->parentWidget());
    auto it = std::find(sibs.begin(), sibs.end(), this);
    if (it == sibs.end())
        return nullptr;
    switch (cmd)
    {
    case GW_HWNDFIRST:
        return sibs.front();
    case GW_HWNDLAST:
        return sibs.back();
    case GW_HWNDNEXT:
        // The ends do not wrap: among A, B and C, the next after C is null, as is the one before
        // A.
        return std::next(it) == sibs.end() ? nullptr : *std::next(it);
    case GW_HWNDPREV:
        return it == sibs.begin() ? nullptr : *std::prev(it);
    default:
        return nullptr;
    }
}

CWnd* CWnd::GetNextWindow(UINT flag) const
{
    return GetWindow(flag);
}

BOOL CWnd::IsChild(const CWnd* wnd) const
{
    if (!wnd || !ui_qt::WidgetOf(wnd) || !m_impl->widget)
        return FALSE;
    // Finds descendants at any depth, but not owned top-level windows, which have no Qt parent.
    return m_impl->widget->isAncestorOf(ui_qt::WidgetOf(wnd)) && wnd != this;
}
