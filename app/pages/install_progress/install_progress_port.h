// INSTALL_PROGRESS_PORT: what the install progress page and the retry popup
// ask of the shell, the install model and the back end, behind one interface
// so their tests script the answers and record the calls. The default port
// forwards to the program's objects.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "baselib/status/zevstatus.h"

class INSTALL_PROGRESS_PORT
{
public:
    virtual ~INSTALL_PROGRESS_PORT() = default;

    // The page's texts (the back-end controller's translation).
    virtual std::u16string TranslateText(const std::u16string& key);
    // The grid's and the upload results' texts (the forwarders' translation).
    virtual std::u16string TranslateGridText(const std::u16string& key);
    virtual void EnableMainWindow(bool enable);

    // The install model.
    virtual int64_t StartInstall();
    virtual void PauseInstall(bool pause);
    virtual void StopInstall();
    // packageKey: the handle a step report carries (the version's package key).
    virtual void MarkVersionFailed(uint32_t packageKey);
    // Marks the versions whose package keys were written completely as done.
    virtual void CommitInstalledVersions(const std::set<uint32_t>& packageKeys);
    // True while items remain for a later pass of the install.
    virtual bool HasPendingInstall(bool afterInstall);

    // The back end.
    virtual bool IsPackageKnown(uint32_t handle);
    virtual bool IsDeviceConnected();
    virtual int GetQuenloBehavior();
    virtual void NotifyRetry();
    virtual bool IsProxyActive();
    virtual void DeactivateProxy();
    virtual std::u16string GetErrorsPageUrl();
    virtual void FireEvent(uint32_t id, intptr_t first);

    // The shell.
    virtual int ShowPopupRetry();
    virtual bool UploadErrorReport(const ZEVSTATUS& status, const std::u16string& message);
    virtual void SetUrlToOpen(const std::u16string& url);

    static INSTALL_PROGRESS_PORT& Default();
};
