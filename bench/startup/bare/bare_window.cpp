// The yardstick: a Qt program that opens one window with a web view and
// nothing else. Says on stdout when main() begins, when the application
// object is made, once the window was first painted and once the web view
// showed its first page (loaded, and its content painted).
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWebEngineView>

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
public:
    explicit FirstPaint(QWidget* window) : mWindow(window) {}

    // The page has loaded: it counts as shown once its content was painted.
    void Loaded()
    {
        mLoaded = true;
        SayPageOnce();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!mSeen && event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == mWindow)
        {
            mSeen = true;
            // After the paint that is under way.
            QTimer::singleShot(0, [] { Say("painted"); });
        }
        // The page's content is drawn by a child of the view, not by the view itself.
        if (event->type() == QEvent::Paint && object != mWindow && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == mWindow)
        {
            mContentPainted = true;
            if (mLoaded)
                QTimer::singleShot(0, this, [this] { SayPageOnce(); });
        }
        return false;
    }

private:
    void SayPageOnce()
    {
        if (mLoaded && mContentPainted && !mPageSaid)
        {
            mPageSaid = true;
            Say("page");
        }
    }

    QWidget* mWindow;
    bool mSeen = false;
    bool mLoaded = false;
    bool mContentPainted = false;
    bool mPageSaid = false;
};

} // namespace

int main(int argc, char** argv)
{
    Say("main");
    // As the program does: the browser's sandbox cannot start as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Say("app");
    QWebEngineView view;
    FirstPaint watcher(&view);
    app.installEventFilter(&watcher);
    QObject::connect(&view, &QWebEngineView::loadFinished, &watcher, [&watcher](bool) { watcher.Loaded(); });
    view.resize(1024, 700);
    view.setHtml("<html><body></body></html>");
    view.show();
    return app.exec();
}
