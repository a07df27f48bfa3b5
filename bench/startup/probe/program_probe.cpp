// The program exactly as main.cpp starts it, with one watcher more: it says
// "painted" on stdout once the main frame was first painted.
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
            QTimer::singleShot(0, [] { std::printf("painted\n"), std::fflush(stdout); });
        }
        return false;
    }

private:
    bool mSeen = false;
};

// Runs as the program makes its application object.
void Watch()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(new FirstPaint);
}

} // namespace

int main(int argc, char** argv)
{
    qAddPreRoutine(Watch);
    return RunProgram(argc, argv);
}
