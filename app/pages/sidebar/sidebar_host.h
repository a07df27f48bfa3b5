// ISideBarHost: everything the side bar's controller asks of the rest of the
// program, in one place: the back end's device and folder queries, the backup
// manager, the document controller's flags and message boxes, the popup
// launcher and the shell. The program's host (CSideBarShellHost) forwards to
// those; the controller's tests record the calls and script the answers.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "baselib/status/zevstatus.h"
#include "pages/popups/vindop_control.h"

struct ROOTSW_UPDATE_REQUEST;
struct SELF_UPDATE_REQUEST;

// What the side bar reads of the back end's device record.
struct SIDEBAR_DEVICE_INFO
{
    std::u16string displayName;
    std::u16string brandTag;
    std::u16string brandText; // the text after the brand tag
    bool storageCard = false; // the first storage-card flag
    int connectionKind = 0;   // 2: the slow synchronisation protocol (limited mode)
    std::vector<std::u16string> missingStorages;
};

// What the back end's connection data holds for the vehicle-number check.
struct SIDEBAR_VINDOP_SOURCE
{
    bool hasServerRecord = false; // the service registered the device
    std::u16string serverVin;
    int64_t purchaseDate = 0; // seconds since 1970; 0 unknown
    bool hasDeviceRecord = false;
    std::u16string deviceVin;
};

// Drive name to bytes, ordered by drive name.
using SIDEBAR_DRIVE_MAP = std::map<std::u16string, uint64_t>;

// A button of a message box: its result and caption.
using SIDEBAR_BUTTON_TEXTS = std::vector<std::pair<int, std::u16string>>;

class ISideBarHost
{
public:
    virtual ~ISideBarHost() = default;

    // --- texts and configuration
    virtual std::u16string Translate(const std::u16string& key) = 0;
    virtual std::u16string FormatSize(int64_t bytes) = 0;
    virtual bool GetConfigBool(const char* section, const char* key, bool def) = 0;

    // --- back end
    virtual bool GetConnectedDevice(SIDEBAR_DEVICE_INFO& out) = 0;
    virtual bool GetDevice(SIDEBAR_DEVICE_INFO& out) = 0;
    virtual void GetDriveSpace(SIDEBAR_DRIVE_MAP& free, SIDEBAR_DRIVE_MAP& total) = 0;
    virtual bool IsWorkingDirWritable() = 0;
    virtual bool IsQuenlo() = 0;
    virtual void ReregisterDevice() = 0;
    virtual void DetachDeviceVolume() = 0;
    virtual std::u16string GetProductDownloadUrl(const std::u16string& brand) = 0;
    // False when the back end has no package-state layer.
    virtual bool GetBoughtPackageNames(std::vector<std::u16string>& names) = 0;
    virtual void SyncCatalogWithTracklog() = 0;
    // The navigation software's configuration is loaded and offers log uploads.
    virtual bool DeviceOffersLogUpload() = 0;
    virtual bool GetUploadConsent() = 0;
    virtual void SetUploadConsent(bool on) = 0;
    // "ask_for_upload_logs" under the engine key; a missing value reads 1.
    virtual uint32_t GetAskUploadLogs() = 0;
    virtual void SetAskUploadLogs(uint32_t value) = 0;

    // --- backup manager
    virtual bool IsReconnectingDevice() = 0;
    virtual bool HasNoBackups() = 0;
    virtual bool CheckBackupSpace() = 0;

    // --- install model: false without one; built: false while the model
    // waits for its collection (it tells again once built); regions: whether
    // the built model offers any
    virtual bool BuildItemModel(bool& built, bool& hasRegions) = 0;

    // --- document controller
    virtual bool GetDeviceConnected() = 0;
    virtual void SetDeviceConnected(bool connected) = 0;
    virtual void SetDeviceInfoReady() = 0;
    virtual bool GetInitialBackup() = 0;
    virtual void SetInitialBackup(bool armed) = 0;
    virtual bool IsSdWarningSuppressed() = 0;
    virtual void SetSdWarningSuppressed(bool on) = 0;
    virtual bool IsBackupWarningSuppressed() = 0;
    virtual void SetBackupWarningSuppressed(bool on) = 0;
    virtual void CheckDirectoryMove(int kind, const std::u16string& folder) = 0;
    virtual std::u16string GetRuntimeDir() = 0;
    virtual std::u16string GetStartupSkinFile() = 0;
    virtual bool FileExists(const std::u16string& path) = 0;
    virtual void SwitchSkin(const std::u16string& file) = 0;
    // The oldest link a sender stored for an open event, removed; false when none.
    virtual bool TakeUrlToOpen(std::u16string& url) = 0;
    virtual std::u16string GetPostInstallInstruction() = 0;

    // --- message boxes (modal; their results)
    virtual int ShowInfoMessage(const std::u16string& title, const std::u16string& text, bool links,
                                bool closeOnDisconnect) = 0;
    virtual int ShowWarningMessage(const std::u16string& title, const std::u16string& text) = 0;
    virtual int ShowErrorMessage(const std::u16string& title, const std::u16string& text) = 0;
    virtual int ShowMessageWithCheckbox(int severity, const std::u16string& title, const std::u16string& text,
                                        int buttons, bool closeOnDisconnect, const std::u16string& checkText,
                                        bool& checked, const SIDEBAR_BUTTON_TEXTS& buttonTexts) = 0;

    // --- launcher and shell
    virtual bool SwitchToView(int viewId, bool deviceConnected, int mode, bool force) = 0;
    virtual void CloseUI(bool synchronous) = 0;
    virtual void Restart() = 0;
    // Only http and https addresses reach the system browser.
    virtual void OpenExternalUrl(const std::u16string& url) = 0;
    virtual int ShowChangeDir(int mode) = 0;
    virtual int ShowChangeDirProgress(const std::u16string& folder, int mode) = 0;
    virtual int ShowCleanExpired(const std::list<uint32_t>& expired) = 0;
    virtual int ShowRootSwUpdate(const ROOTSW_UPDATE_REQUEST& request) = 0;
    virtual int ShowSelfUpdate(const SELF_UPDATE_REQUEST* request) = 0;
    virtual int AskSelfUpdate(bool mandatory) = 0;
    virtual int ShowHistory() = 0;
    virtual int ShowAbout() = 0;
    virtual int ShowEula(int mode) = 0;
    virtual int ShowSwUpdatePage() = 0;
    virtual int ShowInstallWizard(int mode) = 0;
    virtual int ShowInstallAdvanced() = 0;
    virtual int StartInstall() = 0;
    virtual int AskMakeBackup() = 0;
    virtual int ShowBackupWizard(int mode) = 0;
    virtual int ShowImport(int mode, bool checkBackupSpace, const std::u16string& folder,
                           const std::list<std::u16string>& files) = 0;
    virtual int ShowErrorReport(const ZEVSTATUS& status, const std::u16string& message) = 0;
    virtual int ShowIssueReport(const ZEVSTATUS& status) = 0;

    // --- the vehicle-number check
    virtual SIDEBAR_VINDOP_SOURCE GetVinDopSource() = 0;
    // Runs the check popup on the values, modally; they come back as the user left them.
    virtual int RunVinDopPopup(VINDOP_VALUES& values) = 0;
    // Repaints the main window at once, so no trace of a closed popup stays.
    virtual void RedrawMainWindow() = 0;
    // The main window waits to close until the popups have ended, or the program quits.
    virtual bool IsClosePending() = 0;
    // The main window then closes without its question about running work.
    virtual void SetForceExit() = 0;
    // ZEV_EVENT_VINDOP_ANSWER with a heap copy of the number and the date in seconds since 1970.
    virtual void FireVinDopAnswer(const std::u16string& vin, int64_t date) = 0;
};
