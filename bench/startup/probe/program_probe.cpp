// The program exactly as main.cpp starts it, with one watcher more: it says
// on stdout when main() begins, when the application object is made, once
// the main frame was first painted, and "changed" after each burst of paints
// of any of its shown windows from then on (the frame and its popups), so the
// benchmark sees when the window stops changing. With QUORVEX_PROBE_TELL set
// it names on standard error what was painted.
#include <chrono>
#include <cstdio>
#include <typeinfo>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

#include "program/program_main.h"
#include "shell/main_frame.h"
#include "shell/vellicor_app.h"
#include "ui/qt_interop.h"

namespace
{

// "<what> <steady clock in ns>" on stdout: the clock is the system's monotonic
// one, so the benchmark that started this process reads the same time line.
void Say(const char* what)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("%s %lld\n", what, static_cast<long long>(std::chrono::nanoseconds(now).count()));
    std::fflush(stdout);
}

class FirstPaint final : public QObject
{
protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (mTell && object->isWidgetType() &&
            (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) &&
            static_cast<QWidget*>(object)->isWindow())
        {
            const CWnd* window = ui_qt::WindowOf(static_cast<QWidget*>(object));
            std::fprintf(
                stderr, "%s %s %lld\n", event->type() == QEvent::WindowActivate ? "activate" : "deactivate",
                window != nullptr ? typeid(*window).name() : "-",
                static_cast<long long>(
                    std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count()));
        }
        if (event->type() != QEvent::Paint || !object->isWidgetType() || !IsMainFrameReady() ||
            g_pMainFrame == nullptr || !g_pMainFrame->IsWindowVisible())
            return false;
        auto* widget = static_cast<QWidget*>(object);
        QWidget* frame = ui_qt::WidgetOf(g_pMainFrame);
        if (!mSeen && frame != nullptr && widget->window() == frame->window())
        {
            mSeen = true;
            // After the paint that is under way.
            QTimer::singleShot(0, [] { Say("painted"); });
        }
        if (!mSeen || !widget->window()->isVisible())
            return false;
        if (mTell)
        {
            const QRect area = static_cast<QPaintEvent*>(event)->rect();
            const QPoint at = widget->mapTo(widget->window(), area.topLeft());
            // The window object's own class names the popup: their widgets are all plain QWidgets.
            const CWnd* window = ui_qt::WindowOf(widget->window());
            std::fprintf(
                stderr, "paint %s at %d,%d %dx%d in %s [%s] %dx%d %lld\n", widget->metaObject()->className(),
                at.x(), at.y(), area.width(), area.height(), window != nullptr ? typeid(*window).name() : "-",
                widget->window()->windowTitle().toUtf8().constData(), widget->window()->width(),
                widget->window()->height(),
                static_cast<long long>(
                    std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count()));
        }
        if (!mChangePending)
        {
            mChangePending = true;
            // Once for the paints that run together.
            QTimer::singleShot(0, this,
                               [this]
                               {
                                   mChangePending = false;
                                   Say("changed");
                               });
        }
        return false;
    }

private:
    bool mSeen = false;
    bool mChangePending = false;
    const bool mTell = !qEnvironmentVariableIsEmpty("QUORVEX_PROBE_TELL");
};

// Runs as the program makes its application object.
void Watch()
{
    Say("app");
    // A blinking caret would change the window forever.
    QApplication::setCursorFlashTime(0);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(new FirstPaint);
}

} // namespace

int main(int argc, char** argv)
{
    Say("main");
    qAddPreRoutine(Watch);
    return RunProgram(argc, argv);
}
