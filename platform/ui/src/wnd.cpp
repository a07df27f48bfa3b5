#include "bridge.h"
#include "ui/app.h"
#include "ui/dialog.h"
#include "ui/gdi.h"
#include "ui/shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>
#include <QUrl>
#include <QWindow>

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

using namespace ui_detail;

const CWnd wndTop;
const CWnd wndBottom;
const CWnd wndTopMost;
const CWnd wndNoTopMost;

namespace
{
// Windows alive, by handle; PostMessage from other threads checks here under the lock.
std::mutex g_liveLock;
std::unordered_set<const CWnd*> g_live;
std::unordered_map<const QWidget*, CWnd*> g_byWidget;

std::atomic<bool> g_quitPending{false};
std::atomic<int> g_quitCode{0};
// The layer's running loops (the application's and the modal ones), innermost last.
std::vector<QEventLoop*> g_loops;

bool OnUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

UINT MouseFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m)
{
    UINT f = 0;
    if (b & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (b & Qt::RightButton)
        f |= MK_RBUTTON;
    if (m & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (m & Qt::ControlModifier)
        f |= MK_CONTROL;
    return f;
}

LPARAM PointParam(const QPointF& p)
{
    return MAKELPARAM(unsigned(int(p.x())) & 0xFFFF, unsigned(int(p.y())) & 0xFFFF);
}

// Qt keys as Win32 virtual-key codes: letters as their upper-case letter, whatever the shift state.
UINT VirtualKey(const QKeyEvent* e)
{
    int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return UINT('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return UINT('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return UINT(VK_F1 + (k - Qt::Key_F1));
    switch (k)
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return UINT(k & 0xFFFF);
    }
}

// Keyboard input goes through the pre-translation walk before it reaches a widget, as a message loop does.
class KeyRouter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || !obj->isWidgetType())
            return false;
        // A key event nobody took climbs the widget tree; route it once, at the first widget.
        auto* widget = static_cast<QWidget*>(obj);
        const bool climbing =
            e == m_last && e->type() == m_lastType && m_lastWidget && widget->isAncestorOf(m_lastWidget);
        m_last = e;
        m_lastType = e->type();
        m_lastWidget = widget;
        if (climbing)
            return false;
        CWnd* target = CWnd::FromWidget(static_cast<QWidget*>(obj));
        if (!target)
            return false;
        MSG msg;
        msg.hwnd = target->GetSafeHwnd();
        msg.message = e->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
        msg.wParam = VirtualKey(static_cast<QKeyEvent*>(e));
        msg.lParam = 1;
        for (CWnd* w = target; w;)
        {
            const HWND self = w->GetSafeHwnd();
            if (w->PreTranslateMessage(&msg))
                return true;
            if (!CWnd::IsWindowHandle(msg.hwnd))
                return true; // the handler destroyed the window
            // A window further up may have ended (or deleted) itself; the walk goes no further.
            CWnd* still = CWnd::FromHandle(self);
            w = still ? still->GetParent() : nullptr;
        }
        if (CWinApp* app = AfxGetApp())
            return app->PreTranslateMessage(&msg);
        return false;
    }

private:
    QEvent* m_last = nullptr;
    QEvent::Type m_lastType = QEvent::None;
    QPointer<QWidget> m_lastWidget;
};

// Runs f with the window of a handle on the UI thread and gives its result, or fail when the handle is
// dead. From another thread the call waits for the UI thread, and the window is looked up there, by
// handle: from that thread its object may be deleted at any moment, and its widget is the UI thread's.
template <class R, class F> R WithWindow(HWND h, R fail, F f)
{
    auto run = [&]() -> R
    {
        CWnd* w = CWnd::FromHandle(h);
        return w ? R(f(w)) : fail;
    };
    if (OnUiThread())
        return run();
    if (!CWnd::IsWindowHandle(h))
        return fail;
    R result = fail;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { result = run(); }, Qt::BlockingQueuedConnection);
    return result;
}

void EnsureKeyRouter()
{
    static bool installed = false;
    if (!installed && QCoreApplication::instance())
    {
        installed = true;
        QCoreApplication::instance()->installEventFilter(new KeyRouter(QCoreApplication::instance()));
    }
}
} // namespace

QPointer<QWidget>& ui_detail::MouseWidget()
{
    static QPointer<QWidget> w;
    return w;
}

QEvent::Type ui_detail::PostedMessageEventType()
{
    static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
    return t;
}

QImage& ui_detail::BackBuffer(CWnd* wnd)
{
    static QImage none;
    if (!wnd || !wnd->m_hWnd)
        return none;
    CWndBridge* bridge = WndAccess::Of(wnd)->bridge;
    if (!bridge)
        return none;
    QSize size = bridge->parent() ? static_cast<QWidget*>(bridge->parent())->size() : QSize();
    if (bridge->backBuffer.size() != size)
    {
        QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(255, 255, 255));
        QPainter p(&img);
        p.drawImage(0, 0, bridge->backBuffer);
        p.end();
        // A window DC still drawing on the old picture begins again on the new one.
        EndPaintingOn(&bridge->backBuffer);
        bridge->backBuffer = img;
    }
    return bridge->backBuffer;
}

// ---------------------------------------------------------------- bridge

CWndBridge::CWndBridge(CWnd* wnd, QWidget* widget) : QObject(widget), m_wnd(wnd), m_widget(widget)
{
    widget->installEventFilter(this);
}

CWndBridge::~CWndBridge()
{
    EndPaintingOn(&backBuffer);
    if (CWnd* w = m_wnd)
    {
        m_wnd = nullptr;
        w->DetachWidget();
    }
}

void CWndBridge::SetTimer(UINT_PTR id, UINT elapse)
{
    QTimer*& t = m_timers[id];
    if (!t)
        t = MakeTimer(id);
    // Win32 raises periods below 10 ms to 10 ms.
    t->start(int(std::max<UINT>(elapse, 10)));
}

QTimer* CWndBridge::MakeTimer(UINT_PTR id)
{
    auto* t = new QTimer(this);
    connect(t, &QTimer::timeout, this, [this, id, t] { Tick(id, t); });
    return t;
}

void CWndBridge::Tick(UINT_PTR id, QTimer* fired)
{
    auto it = m_timers.find(id);
    if (!m_wnd || it == m_timers.end() || it->second != fired)
        return;
    // Qt holds back a timer while its own tick is being handled; Win32 does not, and a handler that runs
    // a nested loop (a modal dialog) relies on its timer ticking inside it. The id moves to a fresh timer.
    QTimer* next = MakeTimer(id);
    next->start(fired->interval());
    fired->stop();
    fired->deleteLater();
    it->second = next;
    m_wnd->SendMessage(WM_TIMER, id, 0);
}

bool CWndBridge::KillTimer(UINT_PTR id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    it->second->stop();
    it->second->deleteLater();
    m_timers.erase(it);
    return true;
}

void CWndBridge::SendSizeIfChanged()
{
    // Win32 tells a size change at once; Qt tells a hidden widget only when it shows. Each size is told once.
    const QSize size = m_widget->size();
    if (!m_wnd || (m_sizeSent && size == m_lastSize))
        return;
    m_sizeSent = true;
    m_lastSize = size;
    const UINT type = m_widget->isMaximized() ? 2 : (m_widget->isMinimized() ? 1 : 0);
    m_wnd->SendMessage(WM_SIZE, type, MAKELPARAM(unsigned(size.width()), unsigned(size.height())));
}

bool CWndBridge::event(QEvent* e)
{
    if (e->type() == PostedMessageEventType())
    {
        auto* pm = static_cast<PostedMessageEvent*>(e);
        if (m_wnd)
            m_wnd->SendMessage(pm->msg, pm->wp, pm->lp);
        return true;
    }
    return QObject::event(e);
}

bool CWndBridge::Paint()
{
    CWnd* wnd = m_wnd;
    QImage& bb = BackBuffer(wnd);
    {
        CDC dc;
        dc.AttachImage(&bb);
        dc.m_pWnd = wnd;
        wnd->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
    }
    if (!m_wnd)
        return true;
    wnd->SendMessage(WM_PAINT, 0, 0);
    if (!m_wnd)
        return true;
    // Top-level windows have no frame of their own: a window that draws its caption and frame in
    // WM_NCPAINT does so over the painted client picture, through its window DC.
    if (m_widget->isWindow() && wnd->FindMessageEntry(WM_NCPAINT))
        wnd->SendMessage(WM_NCPAINT, 1, 0);
    if (!m_wnd)
        return true;
    QPainter p(m_widget);
    p.drawImage(0, 0, BackBuffer(wnd));
    return true;
}

bool CWndBridge::eventFilter(QObject* watched, QEvent* e)
{
    CWnd* wnd = m_wnd;
    if (!wnd || watched != m_widget)
        return false;
    const bool ownPaint = wnd->PaintsThroughMessages();
    const bool plain = m_widget->metaObject() == &QWidget::staticMetaObject;
    switch (e->type())
    {
    case QEvent::Paint:
        return ownPaint ? Paint() : false;
    case QEvent::Resize:
        SendSizeIfChanged();
        return false;
    case QEvent::Move:
        wnd->SendMessage(WM_MOVE, 0,
                         MAKELPARAM(unsigned(m_widget->x()) & 0xFFFF, unsigned(m_widget->y()) & 0xFFFF));
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    {
        auto* me = static_cast<QMouseEvent*>(e);
        UINT msg = WM_MOUSEMOVE;
        if (e->type() == QEvent::MouseButtonPress)
            msg = me->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
        else if (e->type() == QEvent::MouseButtonRelease)
            msg = me->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP;
        else if (e->type() == QEvent::MouseButtonDblClick)
            msg = me->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDBLCLK;
        MouseWidget() = m_widget;
        if (msg == WM_MOUSEMOVE)
            wnd->SendMessage(WM_SETCURSOR, WPARAM(wnd->m_hWnd), MAKELPARAM(1, WM_MOUSEMOVE));
        if (!CWnd::IsWindowHandle(reinterpret_cast<HWND>(wnd)))
            return true;
        wnd->SendMessage(msg, MouseFlags(me->buttons(), me->modifiers()), PointParam(me->position()));
        // Plain windows keep their mouse input as Win32 windows do; native controls (owner-drawn ones too)
        // go on to their own handling.
        return plain || !m_wnd;
    }
    case QEvent::Wheel:
    {
        auto* we = static_cast<QWheelEvent*>(e);
        if (!wnd->FindMessageEntry(WM_MOUSEWHEEL))
            return false;
        QPointF g = we->globalPosition();
        LRESULT r = wnd->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, unsigned(short(we->angleDelta().y()))),
                                     PointParam(g));
        return r != 0 || plain;
    }
    case QEvent::Leave:
        wnd->SendMessage(WM_MOUSELEAVE, 0, 0);
        return false;
    case QEvent::FocusIn:
        wnd->SendMessage(WM_SETFOCUS, 0, 0);
        return false;
    case QEvent::FocusOut:
        wnd->SendMessage(WM_KILLFOCUS, 0, 0);
        return false;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        wnd->SendMessage(WM_NCACTIVATE, e->type() == QEvent::WindowActivate ? TRUE : FALSE, 0);
        return false;
    case QEvent::Close:
        // The window's WM_CLOSE decides; its default processing destroys the window.
        e->ignore();
        wnd->SendMessage(WM_CLOSE, 0, 0);
        return true;
    case QEvent::KeyPress:
        if (wnd->FindMessageEntry(WM_KEYDOWN))
        {
            wnd->SendMessage(WM_KEYDOWN, VirtualKey(static_cast<QKeyEvent*>(e)), 1);
            return true;
        }
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    {
        auto* de = static_cast<QDropEvent*>(e);
        if ((wnd->GetExStyle() & WS_EX_ACCEPTFILES) && de->mimeData()->hasUrls())
        {
            de->acceptProposedAction();
            return true;
        }
        return false;
    }
    case QEvent::Drop:
    {
        auto* de = static_cast<QDropEvent*>(e);
        if (!(wnd->GetExStyle() & WS_EX_ACCEPTFILES) || !de->mimeData()->hasUrls())
            return false;
        std::vector<std::u16string> files;
        for (const QUrl& u : de->mimeData()->urls())
            if (u.isLocalFile())
                files.push_back(FromQ(u.toLocalFile()));
        de->acceptProposedAction();
        if (!files.empty())
            DeliverDroppedFiles(wnd, files);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- CWnd

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

CWnd::CWnd() : m_impl(std::make_unique<Impl>()) {}

namespace
{
// Ends the windows of a widget's descendants at once and lets Qt delete the widgets later: a window may be
// destroyed from inside one of its own handlers, where deleting the widget would pull it out from under Qt.
void ReleaseWidget(QWidget* w, CWnd* owner)
{
    std::vector<HWND> kids;
    for (QWidget* c : w->findChildren<QWidget*>())
    {
        auto it = g_byWidget.find(c);
        if (it != g_byWidget.end() && it->second->GetWidget() == c)
            kids.push_back(it->second->GetSafeHwnd());
    }
    for (HWND h : kids)
        if (CWnd* k = CWnd::FromHandle(h))
            WndAccess::Detach(k);
    w->hide();
    if (owner)
        WndAccess::Detach(owner); // may delete the owner (PostNcDestroy)
    w->deleteLater();
}
} // namespace

CWnd::~CWnd()
{
    if (QWidget* w = m_impl->widget)
        ReleaseWidget(w, this);
}

QWidget* CWnd::GetWidget() const
{
    return m_impl->widget;
}

CWnd* CWnd::FromHandle(HWND h)
{
    auto* w = reinterpret_cast<CWnd*>(h);
    std::lock_guard lock(g_liveLock);
    return g_live.count(w) ? w : nullptr;
}

BOOL CWnd::IsWindowHandle(HWND h)
{
    return FromHandle(h) != nullptr;
}

CWnd* CWnd::FromWidget(const QWidget* w)
{
    for (; w; w = w->parentWidget())
    {
        auto it = g_byWidget.find(w);
        if (it != g_byWidget.end())
            return it->second;
    }
    return nullptr;
}

void CWnd::AttachWidget(QWidget* widget)
{
    EnsureKeyRouter();
    m_impl->widget = widget;
    m_impl->bridge = new CWndBridge(this, widget);
    widget->setMouseTracking(true);
    m_hWnd = reinterpret_cast<HWND>(this);
    g_byWidget[widget] = this;
    std::lock_guard lock(g_liveLock);
    g_live.insert(this);
}

void CWnd::DetachWidget()
{
    if (!m_hWnd)
        return;
    {
        std::lock_guard lock(g_liveLock);
        g_live.erase(this);
    }
    if (QWidget* w = m_impl->widget)
    {
        auto it = g_byWidget.find(w);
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
    PostNcDestroy();
}

QWidget* CWnd::CreateWidget(const std::u16string& className, DWORD style, QWidget* parent)
{
    return MakeControlWidget(className, style, parent);
}

bool CWnd::PaintsThroughMessages() const
{
    QWidget* w = m_impl->widget;
    if (!w)
        return false;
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
    if (m_hWnd || !QCoreApplication::instance())
        return FALSE;
    const bool child = (style & WS_CHILD) && parent && parent->GetWidget();
    QWidget* parentWidget = parent ? parent->GetWidget() : nullptr;
    QWidget* widget = CreateWidget(className ? std::u16string(className) : std::u16string(), style,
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
            widget->winId();
            if (widget->windowHandle())
                widget->windowHandle()->setTransientParent(parentWidget->window()->windowHandle());
        }
    }
    m_dwStyle = style;
    m_dwExStyle = exStyle;
    m_nID = child ? id : 0;
    AttachWidget(widget);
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
    if (!m_impl->widget)
        return TRUE;
    for (QWidget* c : w->findChildren<QWidget*>())
    {
        auto it = g_byWidget.find(c);
        if (it != g_byWidget.end() && it->second->GetWidget() == c)
            it->second->SendMessage(WM_DESTROY, 0, 0);
    }
    w = m_impl->widget;
    if (!w)
        return TRUE;
    ReleaseWidget(w, this); // may delete this
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    CWnd* item = parent ? parent->GetDlgItem(int(id)) : nullptr;
    if (!item || item == this || m_hWnd)
        return FALSE;
    // The template made a placeholder window; this object takes over its widget.
    QWidget* w = item->GetWidget();
    {
        // Out of the live table first: a post from another thread must not reach the bridge being deleted.
        std::lock_guard lock(g_liveLock);
        g_live.erase(item);
    }
    item->m_impl->bridge->Forget();
    w->removeEventFilter(item->m_impl->bridge);
    delete item->m_impl->bridge;
    g_byWidget.erase(w);
    m_dwStyle = item->m_dwStyle;
    m_dwExStyle = item->m_dwExStyle;
    m_nID = item->m_nID;
    m_impl->text = item->m_impl->text;
    m_pFont = item->m_pFont;
    item->m_impl->widget = nullptr;
    item->m_impl->bridge = nullptr;
    item->m_hWnd = nullptr;
    AttachWidget(w);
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
    return FromWidget(w->parentWidget());
}

CWnd* CWnd::GetTopLevelParent() const
{
    CWnd* w = const_cast<CWnd*>(this);
    while (w->GetWidget() && !w->GetWidget()->isWindow() && w->GetParent())
        w = w->GetParent();
    return w;
}

CWnd* CWnd::SetParent(CWnd* parent)
{
    CWnd* old = GetParent();
    QWidget* w = m_impl->widget;
    if (w && parent && parent->GetWidget())
    {
        bool visible = w->isVisible();
        w->setParent(parent->GetWidget());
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
    for (QObject* o : w->children())
    {
        if (!o->isWidgetType())
            continue;
        auto it = g_byWidget.find(static_cast<QWidget*>(o));
        if (it != g_byWidget.end() && it->second->GetWidget() == o && int(it->second->m_nID) == id)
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
                    if (it != g_byWidget.end() && it->second->GetWidget() == o)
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
    if (!wnd || !wnd->GetWidget() || !m_impl->widget)
        return FALSE;
    return m_impl->widget->isAncestorOf(wnd->GetWidget()) && wnd != this;
}

BOOL CWnd::ShowWindow(int cmd)
{
    QWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    const BOOL was = !w->isHidden();
    // WM_SHOWWINDOW comes before the change, and only for a change of the window's own state (a parent
    // being shown or hidden tells its children nothing, as in Win32).
    const bool show = cmd != SW_HIDE;
    if (bool(was) != show)
    {
        std::weak_ptr<int> alive = m_lifeToken;
        SendMessage(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (alive.expired() || !m_impl->widget)
            return was;
    }
    switch (cmd)
    {
    case SW_HIDE:
        w->hide();
        m_dwStyle &= ~WS_VISIBLE;
        break;
    case SW_SHOWMAXIMIZED:
        w->showMaximized();
        m_dwStyle |= WS_VISIBLE | WS_MAXIMIZE;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        w->showMinimized();
        m_dwStyle |= WS_VISIBLE | WS_MINIMIZE;
        break;
    case SW_RESTORE:
        w->showNormal();
        m_dwStyle = (m_dwStyle | WS_VISIBLE) & ~(WS_MAXIMIZE | WS_MINIMIZE);
        break;
    default:
        w->show();
        m_dwStyle |= WS_VISIBLE;
        break;
    }
    return was;
}

BOOL CWnd::IsWindowVisible() const
{
    QWidget* w = m_impl->widget;
    return w && w->isVisible();
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    QWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    const BOOL wasDisabled = !IsWindowEnabled();
    w->setEnabled(enable != FALSE);
    if (enable)
        m_dwStyle &= ~WS_DISABLED;
    else
        m_dwStyle |= WS_DISABLED;
    // Only the window whose own state changed hears WM_ENABLE, after the change.
    if (bool(wasDisabled) == bool(enable))
        SendMessage(WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    // The window's own state, as Win32 keeps it: a child of a disabled parent still says enabled.
    QWidget* w = m_impl->widget;
    return w && !w->testAttribute(Qt::WA_ForceDisabled);
}

void CWnd::SetWindowText(LPCTSTR text)
{
    m_impl->text = CString(text);
    QWidget* w = m_impl->widget;
    if (!w)
        return;
    QString q = ToQ(text);
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(q);
    else if (auto* l = qobject_cast<QLabel*>(w))
    {
        // Statics show "&&" as "&" and drop a single "&" unless they have SS_NOPREFIX.
        if (!(m_dwStyle & SS_NOPREFIX))
        {
            const QChar keep(0xFFFF);
            q.replace(QStringLiteral("&&"), QString(keep)).remove(u'&').replace(keep, u'&');
        }
        l->setText(q);
    }
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(q);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        pe->setPlainText(q);
    else if (w->isWindow())
        w->setWindowTitle(q);
    if (PaintsThroughMessages())
        w->update();
}

void CWnd::GetWindowText(CString& text) const
{
    QWidget* w = m_impl->widget;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        text = ToCString(e->text());
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        text = ToCString(pe->toPlainText());
    else if (auto* c = qobject_cast<QComboBox*>(w))
        text = ToCString(c->currentText());
    else
        text = m_impl->text;
}

int CWnd::GetWindowText(LPTSTR buffer, int maxCount) const
{
    if (!buffer || maxCount <= 0)
        return 0;
    CString t;
    GetWindowText(t);
    int n = std::min(t.GetLength(), maxCount - 1);
    std::copy_n(t.GetString(), n, buffer);
    buffer[n] = 0;
    return n;
}

int CWnd::GetWindowTextLength() const
{
    CString t;
    GetWindowText(t);
    return t.GetLength();
}

void CWnd::SetDlgItemText(int id, LPCTSTR text)
{
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

BOOL CWnd::IsIconic() const
{
    QWidget* w = m_impl->widget;
    return w && w->isMinimized();
}

BOOL CWnd::IsZoomed() const
{
    QWidget* w = m_impl->widget;
    return w && w->isMaximized();
}

void CWnd::GetWindowRect(LPRECT rect) const
{
    QWidget* w = m_impl->widget;
    if (!rect)
        return;
    if (!w)
    {
        *rect = RECT{};
        return;
    }
    QPoint g = w->isWindow() ? w->pos() : w->mapToGlobal(QPoint(0, 0));
    *rect = CRect(g.x(), g.y(), g.x() + w->width(), g.y() + w->height());
}

void CWnd::GetClientRect(LPRECT rect) const
{
    QWidget* w = m_impl->widget;
    if (rect)
        *rect = w ? CRect(0, 0, w->width(), w->height()) : CRect();
}

void CWnd::ClientToScreen(LPPOINT p) const
{
    QWidget* w = m_impl->widget;
    if (!w || !p)
        return;
    QPoint g = w->isWindow() ? w->pos() + QPoint(p->x, p->y) : w->mapToGlobal(QPoint(p->x, p->y));
    p->x = g.x(), p->y = g.y();
}

void CWnd::ClientToScreen(LPRECT r) const
{
    POINT a{r->left, r->top}, b{r->right, r->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *r = CRect(a.x, a.y, b.x, b.y);
}

void CWnd::ScreenToClient(LPPOINT p) const
{
    POINT origin{0, 0};
    ClientToScreen(&origin);
    p->x -= origin.x, p->y -= origin.y;
}

void CWnd::ScreenToClient(LPRECT r) const
{
    POINT origin{0, 0};
    ClientToScreen(&origin);
    r->left -= origin.x, r->right -= origin.x, r->top -= origin.y, r->bottom -= origin.y;
}

void CWnd::MapWindowPoints(CWnd* to, LPRECT r) const
{
    ClientToScreen(r);
    if (to)
        to->ScreenToClient(r);
}

void CWnd::MapWindowPoints(CWnd* to, LPPOINT p, UINT count) const
{
    for (UINT i = 0; i < count; ++i)
    {
        ClientToScreen(&p[i]);
        if (to)
            to->ScreenToClient(&p[i]);
    }
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    if (QWidget* w = m_impl->widget)
    {
        w->setGeometry(x, y, std::max(0, width), std::max(0, height));
        if (m_impl->bridge)
            m_impl->bridge->SendSizeIfChanged();
    }
}

void CWnd::MoveWindow(LPCRECT r, BOOL repaint)
{
    MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags)
{
    QWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    if (!(flags & SWP_NOMOVE))
        w->move(x, y);
    if (!(flags & SWP_NOSIZE))
    {
        w->resize(std::max(0, cx), std::max(0, cy));
        if (m_impl->bridge)
            m_impl->bridge->SendSizeIfChanged();
    }
    if (!(flags & SWP_NOZORDER))
    {
        if ((after == &wndTopMost || after == &wndNoTopMost) && w->isWindow())
        {
            // Changing a top-level window's flags hides it; it comes back as it was.
            const bool topmost = after == &wndTopMost;
            if (bool(w->windowFlags() & Qt::WindowStaysOnTopHint) != topmost)
            {
                const bool visible = w->isVisible();
                w->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
                if (visible)
                    w->show();
            }
            m_dwExStyle = topmost ? (m_dwExStyle | WS_EX_TOPMOST) : (m_dwExStyle & ~DWORD(WS_EX_TOPMOST));
        }
        if (after == &wndBottom)
            w->lower();
        else if (after == &wndTopMost || after == &wndTop || after == nullptr)
            w->raise();
        else if (after != &wndNoTopMost && after->GetWidget())
            w->stackUnder(const_cast<CWnd*>(after)->GetWidget());
    }
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CWnd::BringWindowToTop()
{
    if (QWidget* w = m_impl->widget)
        w->raise();
    return m_hWnd != nullptr;
}

int CWnd::SetWindowRgn(CRgn* region, BOOL redraw)
{
    QWidget* w = m_impl->widget;
    if (!w)
        return 0;
    if (region)
    {
        m_impl->mask = region->GetQRegion();
        m_impl->hasMask = true;
        w->setMask(m_impl->mask);
        // The window owns the region from here on.
        region->DeleteObject();
    }
    else
    {
        m_impl->hasMask = false;
        w->clearMask();
    }
    if (redraw)
        w->update();
    return 1;
}

DWORD CWnd::GetStyle() const
{
    QWidget* w = m_impl->widget;
    if (!w)
        return m_dwStyle;
    DWORD style = m_dwStyle & ~DWORD(WS_VISIBLE | WS_DISABLED | WS_MAXIMIZE | WS_MINIMIZE);
    if (!w->isHidden())
        style |= WS_VISIBLE;
    if (w->testAttribute(Qt::WA_ForceDisabled))
        style |= WS_DISABLED;
    if (w->isWindow() && w->isMaximized())
        style |= WS_MAXIMIZE;
    if (w->isWindow() && w->isMinimized())
        style |= WS_MINIMIZE;
    return style;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    const DWORD old = GetStyle();
    const DWORD now = (old & ~remove) | add;
    m_dwStyle = now;
    if ((old ^ now) & WS_VISIBLE)
        ShowWindow(now & WS_VISIBLE ? SW_SHOW : SW_HIDE);
    if ((old ^ now) & WS_DISABLED)
        EnableWindow(!(now & WS_DISABLED));
    return old != now;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags)
{
    DWORD old = m_dwExStyle;
    m_dwExStyle = (m_dwExStyle & ~remove) | add;
    if (QWidget* w = m_impl->widget)
        w->setAcceptDrops(m_dwExStyle & WS_EX_ACCEPTFILES);
    return old != m_dwExStyle;
}

CWnd* CWnd::SetFocus()
{
    CWnd* old = GetFocus();
    if (QWidget* w = m_impl->widget)
    {
        if (w->focusPolicy() == Qt::NoFocus)
            w->setFocusPolicy(Qt::StrongFocus);
        w->setFocus(Qt::OtherFocusReason);
    }
    return old;
}

CWnd* CWnd::GetFocus()
{
    return FromWidget(QApplication::focusWidget());
}

CWnd* CWnd::SetCapture()
{
    CWnd* old = GetCapture();
    if (QWidget* w = m_impl->widget)
        w->grabMouse();
    return old;
}

CWnd* CWnd::GetCapture()
{
    return FromWidget(QWidget::mouseGrabber());
}

CWnd* CWnd::GetActiveWindow()
{
    return FromWidget(QApplication::activeWindow());
}

BOOL CWnd::SetForegroundWindow()
{
    QWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    w->window()->raise();
    w->window()->activateWindow();
    return TRUE;
}

CWnd* CWnd::SetActiveWindow()
{
    CWnd* old = GetActiveWindow();
    if (QWidget* w = m_impl->widget)
        w->window()->activateWindow();
    return old;
}

void CWnd::Invalidate(BOOL erase)
{
    if (QWidget* w = m_impl->widget)
        w->update();
}

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase)
{
    if (QWidget* w = m_impl->widget)
    {
        if (rect)
            w->update(ToQRect(*rect));
        else
            w->update();
    }
}

void CWnd::UpdateWindow()
{
    QWidget* w = m_impl->widget;
    if (w && w->isVisible() && w->updatesEnabled())
        w->repaint();
}

BOOL CWnd::RedrawWindow(LPCRECT rect, CRgn* region, UINT flags)
{
    QWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    if (flags & (RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE))
    {
        if (region)
            w->update(region->GetQRegion());
        else if (rect)
            w->update(ToQRect(*rect));
        else
            w->update();
    }
    if ((flags & RDW_UPDATENOW) && w->isVisible() && w->updatesEnabled())
        w->repaint();
    return TRUE;
}

void CWnd::SetRedraw(BOOL redraw)
{
    if (QWidget* w = m_impl->widget)
        w->setUpdatesEnabled(redraw != FALSE);
}

CDC* CWnd::GetDC()
{
    if (!m_hWnd)
        return nullptr;
    return new CClientDC(this);
}

int CWnd::ReleaseDC(CDC* dc)
{
    delete dc;
    return 1;
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    m_pFont = font;
    QWidget* w = m_impl->widget;
    if (w && font && !font->IsNull())
        w->setFont(font->GetQFont());
    if (w && redraw)
        w->update();
}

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
    const MSG* m = m_pCurrentMsg;
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
}

BOOL CWnd::PreTranslateMessage(MSG* msg)
{
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG current;
    current.hwnd = m_hWnd;
    current.message = message;
    current.wParam = wParam;
    current.lParam = lParam;
    const MSG* saved = m_pCurrentMsg;
    m_pCurrentMsg = &current;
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
    if (const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message))
    {
        *result = e->pfn(this, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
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
        if (auto* dc = reinterpret_cast<CDC*>(wParam); dc && w)
        {
            CRect r;
            GetClientRect(&r);
            dc->FillSolidRect(&r, FromQColor(w->palette().color(w->backgroundRole())));
        }
        return 1;
    case WM_NCACTIVATE:
        return TRUE;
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
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setChecked(wParam == 1);
        return 0;
    case BM_GETCHECK:
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->isChecked() ? 1 : 0;
        return 0;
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
    std::vector<HWND> targets;
    for (QWidget* c : w->findChildren<QWidget*>(QString(), deep ? Qt::FindChildrenRecursively
                                                                : Qt::FindDirectChildrenOnly))
    {
        auto it = g_byWidget.find(c);
        if (it != g_byWidget.end() && it->second->GetWidget() == c)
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
    ModifyStyleEx(accept ? 0u : DWORD(WS_EX_ACCEPTFILES), accept ? DWORD(WS_EX_ACCEPTFILES) : 0u);
}

void CWnd::OnDropFiles(HDROP drop)
{
    DragFinish(drop);
}

void CWnd::NotifyParent(UINT code)
{
    if (CWnd* p = GetParent())
        p->SendMessage(WM_COMMAND, MAKEWPARAM(m_nID, code), reinterpret_cast<LPARAM>(m_hWnd));
}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

// ---------------------------------------------------------------- free functions

UINT RegisterWindowMessage(LPCTSTR name)
{
    static std::mutex lock;
    static std::unordered_map<std::u16string, UINT> ids;
    if (!name || !*name)
        return 0;
    std::lock_guard guard(lock);
    auto [it, added] = ids.emplace(std::u16string(name), UINT(0xC000 + ids.size()));
    return it->second;
}

void PostQuitMessage(int exitCode)
{
    g_quitCode = exitCode;
    g_quitPending = true;
    // Ends the loops running when the quit comes to be handled; with none running it stays pending
    // for the next loop (QCoreApplication::exit would instead leave every later loop dead).
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [exitCode]
            {
                for (QEventLoop* loop : g_loops)
                    loop->exit(exitCode);
            },
            Qt::QueuedConnection);
}

bool IsQuitPending()
{
    return g_quitPending;
}

namespace ui_detail
{
void ClearQuit()
{
    g_quitPending = false;
}
int QuitCode()
{
    return g_quitCode;
}

int RunLoop(QEventLoop& loop)
{
    // Messages posted before this loop began would otherwise wait until something new is posted (the
    // event dispatcher only delivers posted events after a fresh post); Win32 loops deliver them.
    static const QEvent::Type wake = QEvent::Type(QEvent::registerEventType());
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(wake));
    g_loops.push_back(&loop);
    int code = loop.exec(QEventLoop::AllEvents);
    g_loops.erase(std::find(g_loops.begin(), g_loops.end(), &loop));
    return code;
}
} // namespace ui_detail

LRESULT SendMessage(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return WithWindow(wnd, LRESULT(0), [&](CWnd* w) { return w->SendMessage(message, wParam, lParam); });
}

BOOL PostMessage(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(g_liveLock);
    auto* w = reinterpret_cast<const CWnd*>(wnd);
    if (!wnd || !g_live.count(w) || !WndAccess::Of(w)->bridge)
        return FALSE;
    QCoreApplication::postEvent(WndAccess::Of(w)->bridge, new PostedMessageEvent(message, wParam, lParam));
    return TRUE;
}

bool PumpMessagesOnce()
{
    if (!OnUiThread())
        return !g_quitPending;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !g_quitPending;
}

BOOL IsWindow(HWND wnd)
{
    return CWnd::IsWindowHandle(wnd);
}

// The handle forms work from any thread, through the UI thread.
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
    if (!OnUiThread())
        return WithWindow(wnd, HWND(nullptr), [&](CWnd*) { return SetFocus(wnd); });
    HWND old = GetFocus();
    if (CWnd* w = CWnd::FromHandle(wnd))
        w->SetFocus();
    return old;
}

BOOL GetWindowRect(HWND wnd, LPRECT rect)
{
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
    const CWnd* marker = after == HWND_TOP         ? &wndTop
                         : after == HWND_BOTTOM    ? &wndBottom
                         : after == HWND_TOPMOST   ? &wndTopMost
                         : after == HWND_NOTOPMOST ? &wndNoTopMost
                                                   : CWnd::FromHandle(after);
    if (!marker)
        flags |= SWP_NOZORDER;
    return w->SetWindowPos(marker, x, y, cx, cy, flags);
}

BOOL ReleaseCapture()
{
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
    return down ? short(0x8000) : short(0);
}
