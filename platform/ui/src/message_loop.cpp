// Message ids, the quit and the loops it ends, and the base library's pump.
#include "ui/menu.h"
#include "ui/qt_interop.h"
#include "wnd_internal.h"

#include <atomic>

using namespace ui_detail;

namespace
{
std::atomic<bool> g_quitPending{false};
std::atomic<int> g_quitCode{0};
// The layer's running loops (the application's and the modal ones), innermost last.
std::vector<QEventLoop*> g_loops;
} // namespace

UINT RegisterWindowMessage(LPCTSTR name)
{
    static std::mutex lock;
    static std::unordered_map<std::u16string, UINT> ids;
    if (!name || !*name)
        return 0;
    std::lock_guard guard(lock);
    auto [it, added] = ids.emplace(std::u16string(name), UINT(0xC000 + ids.size()));
    return it->second;
}

void PostQuitMessage(int exitCode)
{
    g_quitCode = exitCode;
    g_quitPending = true;
    // Ends the loops running when the quit comes to be handled; with none running it stays pending
    // for the next loop (QCoreApplication::exit would instead leave every later loop dead).
    ui_qt::PostToAppThread(
        [exitCode]
        {
            for (QEventLoop* loop : g_loops)
                loop->exit(exitCode);
            // A menu runs a loop of the toolkit's own, which the exits above do not reach.
            EndMenu();
        });
}

bool IsQuitPending()
{
    return g_quitPending;
}

namespace ui_detail
{
void ClearQuit()
{
    g_quitPending = false;
}
int QuitCode()
{
    return g_quitCode;
}

int RunLoop(QEventLoop& loop)
{
    // Messages posted before this loop began would otherwise wait until something new is posted (the
    // event dispatcher only delivers posted events after a fresh post); Win32 loops deliver them.
    static const QEvent::Type wake = QEvent::Type(QEvent::registerEventType());
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(wake));
    g_loops.push_back(&loop);
    int code = loop.exec(QEventLoop::AllEvents);
    g_loops.erase(std::find(g_loops.begin(), g_loops.end(), &loop));
    return code;
}
} // namespace ui_detail

bool PumpMessagesOnce()
{
    if (!OnUiThread())
        return !g_quitPending;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !g_quitPending;
}
