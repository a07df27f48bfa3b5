// The yardstick: a Qt program that opens one window with a web view and
// nothing else. Says "painted" on stdout once the window was first painted.
#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWebEngineView>

namespace
{

class FirstPaint final : public QObject
{
public:
    explicit FirstPaint(QWidget* window) : mWindow(window) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!mSeen && event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == mWindow)
        {
            mSeen = true;
            // After the paint that is under way.
            QTimer::singleShot(0, [] { std::printf("painted\n"), std::fflush(stdout); });
        }
        return false;
    }

private:
    QWidget* mWindow;
    bool mSeen = false;
};

} // namespace

int main(int argc, char** argv)
{
    // As the program does: the browser's sandbox cannot start as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    FirstPaint watcher(&view);
    app.installEventFilter(&watcher);
    view.resize(1024, 700);
    view.setHtml("<html><body></body></html>");
    view.show();
    return app.exec();
}
