#include "shell/backup_hooks.h"

#include <atomic>

namespace
{

std::atomic<IBackupHooks*> g_hooks{nullptr};

} // namespace

void SetBackupHooks(IBackupHooks* hooks)
{
    g_hooks = hooks;
}

IBackupHooks* GetBackupHooks()
{
    return g_hooks;
}
