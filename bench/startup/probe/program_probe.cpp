// The program exactly as main.cpp starts it, with one watcher more: it says
// on stdout when main() begins, when the application object is made and
// once the main frame was first painted.
#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QEvent>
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
        if (mSeen || event->type() != QEvent::Paint || !object->isWidgetType() || !IsMainFrameReady() ||
            g_pMainFrame == nullptr || !g_pMainFrame->IsWindowVisible())
            return false;
        QWidget* frame = ui_qt::WidgetOf(g_pMainFrame);
        if (frame != nullptr && static_cast<QWidget*>(object)->window() == frame->window())
        {
            mSeen = true;
            // After the paint that is under way.
            QTimer::singleShot(0, [] { Say("painted"); });
        }
        return false;
    }

private:
    bool mSeen = false;
};

// Runs as the program makes its application object.
void Watch()
{
    Say("app");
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
