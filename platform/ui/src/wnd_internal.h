// Internals the window sources share: the table of live windows and running work on the UI thread.
#pragma once

#include "ui/qt_interop.h"
#include "bridge.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace ui_detail
{
// Windows alive, by handle; PostMessage from other threads checks here under the lock.
extern std::mutex g_liveLock;
extern std::unordered_set<const CWnd*> g_live;
// The window of each widget that has one (UI thread only).
extern std::unordered_map<const QWidget*, CWnd*> g_byWidget;

inline bool OnUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs f with the window of a handle on the UI thread and gives its result, or fail when the handle is
// dead. From another thread the call waits for the UI thread, and the window is looked up there, by
// handle: from that thread its object may be deleted at any moment, and its widget is the UI thread's.
template <class R, class F> R WithWindow(HWND h, R fail, F f)
{
    auto run = [&]() -> R
    {
        CWnd* w = CWnd::FromHandle(h);
        return w ? R(f(w)) : fail;
    };
    if (OnUiThread())
        return run();
    if (!CWnd::IsWindowHandle(h))
        return fail;
    R result = fail;
    ui_qt::RunOnAppThread([&] { result = run(); });
    return result;
}

// Sends keyboard input through the pre-translation walk; installed once, with the first window.
void EnsureKeyRouter();

// Destroys every window still alive, top-level ones with their children (the application's end).
void DestroyLiveWindows();
} // namespace ui_detail
