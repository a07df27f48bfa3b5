// Internals shared by the layer's sources: Qt conversions and the per-window bridge object.
#pragma once

#include "ui/qt_interop.h"
#include "ui/wnd.h"

#include <QColor>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <map>

namespace ui_detail
{
// UTF-16 both ways without transcoding: char16_t and QChar share their layout.
inline QString ToQ(const char16_t* s)
{
    return s ? QString::fromUtf16(s) : QString();
}
inline QString ToQ(const std::u16string& s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}
inline QString ToQ(const CString& s)
{
    return QString::fromUtf16(s.c_str(), qsizetype(s.GetLength()));
}
inline std::u16string FromQ(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()));
}
inline CString ToCString(const QString& s)
{
    return CString(reinterpret_cast<const char16_t*>(s.utf16()), int(s.size()));
}
inline QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline COLORREF FromQColor(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}
inline QRect ToQRect(const RECT& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
inline CRect FromQRect(const QRect& r)
{
    return CRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
}
// What Win32 region calls answer for a region: NULLREGION, SIMPLEREGION or COMPLEXREGION.
inline int RegionKind(const QRegion& r)
{
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The event type carrying posted window messages.
QEvent::Type PostedMessageEventType();

class PostedMessageEvent : public QEvent
{
public:
    PostedMessageEvent(UINT m, WPARAM w, LPARAM l) : QEvent(PostedMessageEventType()), msg(m), wp(w), lp(l) {}
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

// The back buffer a window paints into; what was painted stays readable until the next paint.
QImage& BackBuffer(CWnd* wnd);
// Ends the DC painter drawing on an image, if any (before the image is replaced or goes).
void EndPaintingOn(const QImage* image);
// The widget the mouse is over, as the last mouse event told; SetCursor shapes it.
QPointer<QWidget>& MouseWidget();
// Runs a loop that a posted quit ends; returns its exit code.
int RunLoop(QEventLoop& loop);
void ClearQuit();
int QuitCode();
// Makes the Qt widget for a Win32 window class name and style ("Button", "Static", "Edit", ...).
QWidget* MakeControlWidget(const std::u16string& className, DWORD style, QWidget* parent);
} // namespace ui_detail

// Turns the widget's Qt events into the window's messages and owns its timers.
class CWndBridge : public QObject
{
public:
    explicit CWndBridge(CWnd* wnd, QWidget* widget);
    ~CWndBridge() override;
    void Forget() { m_wnd = nullptr; }
    CWnd* Wnd() const { return m_wnd; }

    void SetTimer(UINT_PTR id, UINT elapse);
    void SendSizeIfChanged();
    bool KillTimer(UINT_PTR id);

    QImage backBuffer;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* e) override;

private:
    bool Paint();
    QTimer* MakeTimer(UINT_PTR id);
    void Tick(UINT_PTR id, QTimer* fired);
    CWnd* m_wnd;
    QWidget* m_widget;
    std::map<UINT_PTR, QTimer*> m_timers;
    QSize m_lastSize;
    bool m_sizeSent = false;
};

struct CWnd::Impl
{
    QPointer<QWidget> widget;
    CWndBridge* bridge = nullptr;
    CString text;
    QRegion mask;
    bool hasMask = false;
};

namespace ui_detail
{
struct WndAccess
{
    static CWnd::Impl* Of(const CWnd* w) { return w->m_impl.get(); }
    // Gives the window its widget: a live handle, a bridge for its events, a place in the tables.
    static void Attach(CWnd* w, QWidget* widget);
    // Cuts the window from its widget: no more messages, handle dead, PostNcDestroy run.
    static void Detach(CWnd* w)
    {
        if (CWndBridge* b = w->m_impl->bridge)
            b->Forget();
        w->DetachWidget();
    }
};
} // namespace ui_detail
