// The accessibility interfaces the layer's sources share: the grid's lives in a file of its own.
#pragma once

#include <QAccessibleWidget>

class CBCGPGridCtrl;
class CWnd;

namespace ui_detail
{
// Drops what Qt made for the widget while it was built, before a window owned it: the next ask goes
// through the layer's factory, which then knows the window.
void ForgetAccessible(QWidget* widget);
// Rows and cells of a grid as assistive technology reads them.
QAccessibleInterface* MakeGridAccessible(QWidget* widget, CBCGPGridCtrl* grid);
// The text of the visible static before the window, its label; empty when another control comes first.
QString LabelBefore(const CWnd& wnd);
// A window-relative rectangle of the widget in screen coordinates.
QRect ScreenRect(const QWidget* widget, const QRect& local);
// A click at a point of the window, as the mouse gives one (drawn buttons have no widget to click).
void ClickAt(CWnd* wnd, const QPoint& local);
// The shown text, as one line: drawn texts mark second fonts with "^" and breaks with U+200B.
QString OneLine(const std::u16string& text);
} // namespace ui_detail
