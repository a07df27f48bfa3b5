/*
 * Keeps one process-wide callback behind a mutex; the getter returns a copy, so its caller runs it
 * with the lock already released.
 */
#include "shell/transfer_hooks.h"

#include <mutex>

namespace
{
std::mutex g_lock;
std::function<int(TRANSFER_RUN&)> g_progress;
} // namespace

void SetTransferProgressPopup(std::function<int(TRANSFER_RUN&)> popup)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_progress = std::move(popup);
}

std::function<int(TRANSFER_RUN&)> GetTransferProgressPopup()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_progress;
}
