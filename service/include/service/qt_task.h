#pragma once
// A task for another thread, carried by Qt's event queue: a QtTaskEvent holds
// it and a QtTaskTarget living on that thread runs it. The queue waits inside
// Qt, a library built without ThreadSanitizer, so the hand-over is told to it:
// PostQtTask marks the event once complete, just before queueing it, and the
// target marks it before reading it (nothing in other builds). Qt Core only,
// so the service, the back end and the window layer can all share it.

#include <functional>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QT_TASK_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QT_TASK_TSAN 1
#endif

#ifdef QT_TASK_TSAN
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

class QtTaskEvent final : public QEvent
{
public:
    explicit QtTaskEvent(std::function<void()> task) : QEvent(Kind()), m_task(std::move(task)) {}
    static QEvent::Type Kind()
    {
        static const auto kind = QEvent::Type(QEvent::registerEventType());
        return kind;
    }
    void Run() { m_task(); }

private:
    std::function<void()> m_task;
};

// Runs the tasks posted to it on the thread it lives on.
class QtTaskTarget final : public QObject
{
public:
    bool event(QEvent* event) override
    {
#ifdef QT_TASK_TSAN
        __tsan_acquire(event); // before anything of the event is read
#endif
        if (event->type() != QtTaskEvent::Kind())
            return QObject::event(event);
        static_cast<QtTaskEvent*>(event)->Run();
        return true;
    }
};

// Queues the task for the target's thread.
inline void PostQtTask(QObject* target, std::function<void()> task)
{
    auto* event = new QtTaskEvent(std::move(task));
#ifdef QT_TASK_TSAN
    __tsan_release(event);
#endif
    QCoreApplication::postEvent(target, event);
}
