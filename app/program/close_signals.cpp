/*
 * Carries a signal from the handler to the Qt event loop through a non-blocking pipe.
 * InstallCloseSignals fills the shared globals before it installs the handlers, and AttachNotifier
 * watches the reading end once the application exists, so an earlier signal waits in the pipe.
 * Signals that arrive close together may end in a single callback.
 */
#include "program/close_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace
{

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
std::atomic<int> g_writeEnd{-1};
std::function<void()> g_onSignal;
QSocketNotifier* g_notifier = nullptr;

void OnSignal(int)
{
    // write may change errno, and the interrupted code may be about to read its own value.
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0)
    {
        const char byte = 1;
        // A full pipe already holds a wake-up: the byte may be dropped.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void Drain()
{
    char bytes[64];
    // Leftover bytes would wake the notifier again; the non-blocking read returns -1 once the pipe
    // is empty, which ends the loop.
    while (::read(g_pipe[0], bytes, sizeof(bytes)) > 0)
    {
    }
}

// Runs when the Qt application is made (or at once when it exists).
void AttachNotifier()
{
    if (g_notifier != nullptr || g_pipe[0] < 0)
        return;
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_notifier, &QSocketNotifier::activated,
                     []
                     {
                         Drain();
                         if (g_onSignal)
                             g_onSignal();
                     });
}

} // namespace

bool InstallCloseSignals(std::function<void()> onSignal)
{
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_onSignal = std::move(onSignal);
    g_writeEnd = g_pipe[1];
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    if (QCoreApplication::instance() != nullptr)
        AttachNotifier();
    else
        qAddPreRoutine(&AttachNotifier);
    return true;
}

void RemoveCloseSignals()
{
    for (int signal : kSignals)
        ::signal(signal, SIG_DFL);
    // The pipe and the notifier stay; a handler still running finds -1 and writes nothing.
    g_writeEnd = -1;
}
