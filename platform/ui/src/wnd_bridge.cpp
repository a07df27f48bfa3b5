// The Qt event bridge: a window's widget events as its messages, its timers and its back buffer.
#include "baselib/thread/handover.h"
#include "ui/app.h"
#include "ui/gdi.h"
#include "ui/shell.h"
#include "wnd_internal.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <array>

using namespace ui_detail;

namespace
{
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
        // It sees events posted from other threads before their receiver does.
        handover::Received(e);
        if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || !obj->isWidgetType())
            return false;
        // A key event nobody took climbs the widget tree; route it once, at the first widget. Qt builds
        // each new key event in the same storage, so a new one is told apart by its key and by going to
        // no parent of the last widget: a held Shift and the letters after it each count.
        auto* widget = static_cast<QWidget*>(obj);
        const int keyCode = static_cast<QKeyEvent*>(e)->key();
        const bool climbing = e == m_last && e->type() == m_lastType && keyCode == m_lastKey && m_lastWidget &&
                              widget != m_lastWidget && widget->isAncestorOf(m_lastWidget);
        m_last = e;
        m_lastType = e->type();
        m_lastKey = keyCode;
        m_lastWidget = widget;
        if (climbing)
            return false;
        // An embedded browser hands the keys its page did not take back to its parent, later and as
        // copies: a key of the time stamp of one routed already is not routed again.
        const auto* key = static_cast<QKeyEvent*>(e);
        const SIGNATURE signature{e->type(), key->key(), key->modifiers(), key->timestamp()};
        if (signature.timestamp != 0 &&
            std::find(m_routed.begin(), m_routed.end(), signature) != m_routed.end())
            return false;
        m_routed[m_nextRouted++ % m_routed.size()] = signature;
        CWnd* target = ui_qt::WindowOf(static_cast<QWidget*>(obj));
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
    int m_lastKey = 0;
    struct SIGNATURE
    {
        QEvent::Type type = QEvent::None;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
        bool operator==(const SIGNATURE&) const = default;
    };
    std::array<SIGNATURE, 256> m_routed{}; // the keys of the last seconds of typing
    size_t m_nextRouted = 0;
    QPointer<QWidget> m_lastWidget;
};
} // namespace

void ui_detail::EnsureKeyRouter()
{
    static bool installed = false;
    if (!installed && QCoreApplication::instance())
    {
        installed = true;
        QCoreApplication::instance()->installEventFilter(new KeyRouter(QCoreApplication::instance()));
    }
}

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
    // Before anything of the event is read; no cost outside ThreadSanitizer.
    handover::Received(e);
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
        ui_qt::AttachImage(dc, &bb);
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
