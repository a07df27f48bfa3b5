/*
 * Keeps one hooks pointer and three popup callbacks in globals that setters fill and getters hand
 * out. The pointer is atomic and takes no lock, while one mutex guards the three callbacks.
 * Nothing here calls what it stores.
 */
#include "shell/backup_hooks.h"

#include <atomic>
#include <mutex>

namespace
{

std::atomic<IBackupHooks*> g_hooks{nullptr};
std::mutex g_popupLock;
std::function<int(int)> g_wizard;
std::function<int()> g_question;
std::function<int(const BACKUP_RECORD*)> g_cleanRestore;

} // namespace

void SetBackupHooks(IBackupHooks* hooks)
{
    g_hooks = hooks;
}

IBackupHooks* GetBackupHooks()
{
    return g_hooks;
}

void SetBackupWizardPopup(std::function<int(int mode)> popup)
{
    std::lock_guard<std::mutex> lock(g_popupLock);
    g_wizard = std::move(popup);
}

std::function<int(int mode)> GetBackupWizardPopup()
{
    // Hands back a copy made under the lock, so the caller runs the modal popup unlocked; before
    // the first set the copy is empty.
    std::lock_guard<std::mutex> lock(g_popupLock);
    return g_wizard;
}

void SetMakeBackupPopup(std::function<int()> popup)
{
    std::lock_guard<std::mutex> lock(g_popupLock);
    g_question = std::move(popup);
}

std::function<int()> GetMakeBackupPopup()
{
    std::lock_guard<std::mutex> lock(g_popupLock);
    return g_question;
}

void SetCleanRestorePopup(std::function<int(const BACKUP_RECORD*)> popup)
{
    std::lock_guard<std::mutex> lock(g_popupLock);
    g_cleanRestore = std::move(popup);
}

std::function<int(const BACKUP_RECORD*)> GetCleanRestorePopup()
{
    std::lock_guard<std::mutex> lock(g_popupLock);
    return g_cleanRestore;
}
