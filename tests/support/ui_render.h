// Test aid: renders a window (with its children) to a PNG file, headless.
#pragma once

#include "ui/qt_interop.h"
#include "ui/wnd.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace ui_test
{
#ifndef QUORVEX_TEST_RENDER_DIR
#error "quorvex_test() names the build folder's picture folder"
#endif

// Where rendered pictures go: $QUORVEX_UI_RENDER_DIR, else the build folder's
// screenshots/ (never the current folder: a test may run in the source tree).
inline QString RenderDir()
{
    const char* dir = std::getenv("QUORVEX_UI_RENDER_DIR");
    QString d = dir && *dir ? QString::fromUtf8(dir) : QStringLiteral(QUORVEX_TEST_RENDER_DIR);
    QDir().mkpath(d);
    return d;
}

// The window as it paints now; null image when it has no widget.
inline QImage RenderWindow(CWnd& wnd)
{
    QWidget* w = ui_qt::WidgetOf(&wnd);
    if (!w)
        return QImage();
    if (!w->testAttribute(Qt::WA_WState_Created))
        w->winId();
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Renders to <RenderDir>/<name>.png; returns the path, empty when nothing could be written.
inline std::string RenderWindowToPng(CWnd& wnd, const std::string& name)
{
    QImage img = RenderWindow(wnd);
    if (img.isNull())
        return std::string();
    QString path = RenderDir() + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png");
    return img.save(path, "PNG") ? path.toStdString() : std::string();
}
} // namespace ui_test
