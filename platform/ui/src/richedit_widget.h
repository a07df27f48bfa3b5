// The rich edit's widget, for the window code that creates controls and sets their text.
#pragma once

#include "ui/types.h"

#include <QString>

class QWidget;

namespace ui_detail
{
QWidget* MakeRichEditWidget(DWORD style, QWidget* parent);
// Shows text in a rich edit (RTF formatted); false when the widget is no rich edit.
bool SetRichEditText(QWidget* widget, const QString& text);
// The text a rich edit shows; false when the widget is no rich edit.
bool GetRichEditText(const QWidget* widget, QString& text);
} // namespace ui_detail
