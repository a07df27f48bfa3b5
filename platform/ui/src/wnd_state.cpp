// Window state: visibility, enabling, text, styles, focus, capture and activation.
#include "richedit_widget.h"
#include "wnd_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace ui_detail;

BOOL CWnd::ShowWindow(int cmd)
{
    QWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    // isHidden() is the window's own flag, so a shown child of a hidden parent counts as shown
    // here, while IsWindowVisible() says no.
    const BOOL was = !w->isHidden();
    // WM_SHOWWINDOW comes before the change, and only for a change of the window's own state (a parent
    // being shown or hidden tells its children nothing, as in Win32).
    const bool show = cmd != SW_HIDE;
    if (bool(was) != show)
    {
        // The handler may destroy this object or its widget. The token is a local copy and is
        // tested first, so m_impl is not touched once the object is gone.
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
        // Restoring also shows the window, and it clears both size bits whichever of them was set.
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
    // Read before setEnabled() overwrites it. The state changed exactly when this equals enable: a
    // disabled window (TRUE) being enabled (TRUE) sends WM_ENABLE, an enabled one (FALSE) being
    // enabled again does not.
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
    // Kept before the widget check, so text set while there is no widget is not lost. It is also
    // the unstripped text, which GetWindowText returns for a label whose "&" marks were removed
    // for display.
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
            // U+FFFF stands in for each "&&" while the single "&" are removed: "R&&D &Go" has its
            // pair replaced, loses the "&" before "Go", and ends as "R&D Go".
            const QChar keep(0xFFFF);
            q.replace(QStringLiteral("&&"), QString(keep)).remove(u'&').replace(keep, u'&');
        }
        l->setText(q);
    }
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(q);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        pe->setPlainText(q);
    else if (SetRichEditText(w, q))
    {
    }
    else if (w->isWindow())
        w->setWindowTitle(q);
    if (PaintsThroughMessages())
        w->update();
}

void CWnd::GetWindowText(CString& text) const
{
    QWidget* w = m_impl->widget;
    // Widgets the user can edit or choose in are asked for their present content, since
    // m_impl->text holds only what SetWindowText last stored.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        text = ToCString(e->text());
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        text = ToCString(pe->toPlainText());
    else if (QString rich; GetRichEditText(w, rich))
        text = ToCString(rich);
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
    // One place is kept for the terminator: with maxCount 5, "Status" gives "Stat", the 0 goes to
    // buffer[4] and 4 is returned.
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

DWORD CWnd::GetStyle() const
{
    QWidget* w = m_impl->widget;
    if (!w)
        return m_dwStyle;
    // These four bits are taken from the widget when there is one, because it can be shown,
    // disabled or resized without going through m_dwStyle. The other bits exist only in m_dwStyle.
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
    // Removal comes first, so a bit named in both remove and add ends up set.
    const DWORD now = (old & ~remove) | add;
    m_dwStyle = now;
    // Storing the new style above does not hide the change from ShowWindow and EnableWindow, as
    // they compare with the widget's state and still send their messages. Changes to bits other
    // than these two are only recorded.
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
    // Follows the resulting style, so the drop setting is applied again even when this call
    // changed other bits.
    if (QWidget* w = m_impl->widget)
        w->setAcceptDrops(m_dwExStyle & WS_EX_ACCEPTFILES);
    return old != m_dwExStyle;
}

CWnd* CWnd::SetFocus()
{
    CWnd* old = GetFocus();
    if (QWidget* w = m_impl->widget)
    {
        // The new policy outlasts this call: from now on the widget also takes focus by Tab and by
        // click.
        if (w->focusPolicy() == Qt::NoFocus)
            w->setFocusPolicy(Qt::StrongFocus);
        w->setFocus(Qt::OtherFocusReason);
    }
    return old;
}

CWnd* CWnd::GetFocus()
{
    return ui_qt::WindowOf(QApplication::focusWidget());
}

CWnd* CWnd::SetCapture()
{
    // Must be read before grabMouse(), which replaces the grabber that GetCapture() reports.
    CWnd* old = GetCapture();
    if (QWidget* w = m_impl->widget)
        w->grabMouse();
    return old;
}

CWnd* CWnd::GetCapture()
{
    return ui_qt::WindowOf(QWidget::mouseGrabber());
}

CWnd* CWnd::GetActiveWindow()
{
    return ui_qt::WindowOf(QApplication::activeWindow());
}

BOOL CWnd::SetForegroundWindow()
{
    QWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    // window() is the top-level ancestor, so calling this on a child brings its whole frame
    // forward. SetActiveWindow activates the same frame but does not raise it.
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
