// Cursors, icons and the standard system colours.
#include "bridge.h"
#include "ui/gdi.h"

#include <QApplication>
#include <QCursor>

using namespace ui_detail;

namespace
{
// An HCURSOR is the address of one of these static records, so cursors need no freeing. SetCursor
// reads through the handle, so it must come from LoadCursor.
struct CursorRecord
{
    Qt::CursorShape shape;
};
CursorRecord g_arrow{Qt::ArrowCursor}, g_wait{Qt::WaitCursor}, g_hand{Qt::PointingHandCursor};
HCURSOR g_current = reinterpret_cast<HCURSOR>(&g_arrow);
} // namespace

HCURSOR LoadCursor(void*, LPCTSTR id)
{
    // The id is a small number carried in a pointer, so it is compared as an integer and not read
    // as a string.
    switch (reinterpret_cast<std::uintptr_t>(id))
    {
    case IDC_HAND_ID:
        return reinterpret_cast<HCURSOR>(&g_hand);
    case IDC_WAIT_ID:
        return reinterpret_cast<HCURSOR>(&g_wait);
    case IDC_ARROW_ID:
        return reinterpret_cast<HCURSOR>(&g_arrow);
    default:
        return nullptr;
    }
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_current;
    g_current = cursor;
    // The shape goes to the window under the mouse, as the last mouse message found it.
    QWidget* w = MouseWidget();
    // Before any mouse event the widget is looked up by position, which needs a running
    // application object.
    if (!w && QCoreApplication::instance())
        w = QApplication::widgetAt(QCursor::pos());
    // A null cursor is recorded as current, but the widget keeps its shape.
    if (cursor && w)
        w->setCursor(reinterpret_cast<CursorRecord*>(cursor)->shape);
    return old;
}

HCURSOR GetCursor()
{
    return g_current;
}

HICON LoadIconFromFile(LPCTSTR path)
{
    QString p = ToQ(path).replace(u'\\', u'/');
    QImage img(p);
    if (img.isNull())
        return nullptr;
    // The icon is a heap image owned by the caller until DestroyIcon deletes it. A file that can't
    // be loaded gives null.
    return reinterpret_cast<HICON>(new QImage(img.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
}

BOOL DestroyIcon(HICON icon)
{
    // Deleting null does nothing, so a null icon just yields FALSE.
    delete reinterpret_cast<QImage*>(icon);
    return icon != nullptr;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, void*, UINT)
{
    CDC* target = CDC::FromHandle(dc);
    return target ? target->DrawIcon(x, y, icon, cx, cy) : FALSE;
}

COLORREF GetSysColor(int index)
{
    switch (index)
    {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    default:
        // Indexes not listed above come out black.
        return RGB(0, 0, 0);
    }
}
