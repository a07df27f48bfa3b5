// CSideBarShellHost: the side bar's host in the program. It forwards to the
// back end, the backup manager, the install model, the document controller's
// flags and message boxes, and the popup launcher. A popup the launcher of
// this build does not offer opens nothing and answers 0.
#pragma once

#include "pages/sidebar/sidebar_host.h"

// Implements the ISideBarHost interface, so the side bar's own code can ask for device data,
// backup state, settings and windows without naming the program's parts. The class declares no
// data of its own, so whatever a setter is given has to live in the parts behind it. Answers with
// more than one value come back through reference parameters, next to a bool or int result. The
// windows further down answer with an int, where 0 can also mean that none was opened.
class CSideBarShellHost final : public ISideBarHost
{
public:
    std::u16string Translate(const std::u16string& key) override;
    std::u16string FormatSize(int64_t bytes) override;
    bool GetConfigBool(const char* section, const char* key, bool def) override;

    // The bool and the record are separate answers: test the result first, since a false one gives
    // no promise about what out holds.
    bool GetConnectedDevice(SIDEBAR_DEVICE_INFO& out) override;
    bool GetDevice(SIDEBAR_DEVICE_INFO& out) override;
    // Both maps are filled by one call and there is no result to test, so a drive that could not
    // be read can show only in the maps themselves.
    void GetDriveSpace(SIDEBAR_DRIVE_MAP& free, SIDEBAR_DRIVE_MAP& total) override;
    bool IsWorkingDirWritable() override;
    bool IsQuenlo() override;
    void ReregisterDevice() override;
    void DetachDeviceVolume() override;
    std::u16string GetProductDownloadUrl(const std::u16string& brand) override;
    bool GetBoughtPackageNames(std::vector<std::u16string>& names) override;
    void SyncCatalogWithTracklog() override;
    bool DeviceOffersLogUpload() override;
    bool GetUploadConsent() override;
    void SetUploadConsent(bool on) override;
    uint32_t GetAskUploadLogs() override;
    void SetAskUploadLogs(uint32_t value) override;

    bool IsReconnectingDevice() override;
    bool HasNoBackups() override;
    bool CheckBackupSpace() override;
    // Gives three answers in one call: the result itself and the two flags, which the caller must
    // provide as variables even if it needs only one.
    bool BuildItemModel(bool& built, bool& hasRegions) override;

    bool GetDeviceConnected() override;
    void SetDeviceConnected(bool connected) override;
    void SetDeviceInfoReady() override;
    bool GetInitialBackup() override;
    void SetInitialBackup(bool armed) override;
    bool IsSdWarningSuppressed() override;
    void SetSdWarningSuppressed(bool on) override;
    bool IsBackupWarningSuppressed() override;
    void SetBackupWarningSuppressed(bool on) override;
    void CheckDirectoryMove(int kind, const std::u16string& folder) override;
    std::u16string GetRuntimeDir() override;
    std::u16string GetStartupSkinFile() override;
    bool FileExists(const std::u16string& path) override;
    void SwitchSkin(const std::u16string& file) override;
    bool TakeUrlToOpen(std::u16string& url) override;
    std::u16string GetPostInstallInstruction() override;

    int ShowInfoMessage(const std::u16string& title, const std::u16string& text, bool links,
                        bool closeOnDisconnect) override;
    int ShowWarningMessage(const std::u16string& title, const std::u16string& text) override;
    int ShowErrorMessage(const std::u16string& title, const std::u16string& text) override;
    // checked is a plain reference, so it can carry the box's first state in and the final one
    // out, separate from the int result.
    int ShowMessageWithCheckbox(int severity, const std::u16string& title, const std::u16string& text,
                                int buttons, bool closeOnDisconnect, const std::u16string& checkText,
                                bool& checked, const SIDEBAR_BUTTON_TEXTS& buttonTexts) override;

    bool SwitchToView(int viewId, bool deviceConnected, int mode, bool force) override;
    void CloseUI(bool synchronous) override;
    void Restart() override;
    void OpenExternalUrl(const std::u16string& url) override;
    int ShowChangeDir(int mode) override;
    int ShowChangeDirProgress(const std::u16string& folder, int mode) override;
    int ShowCleanExpired(const std::list<uint32_t>& expired) override;
    int ShowRootSwUpdate(const ROOTSW_UPDATE_REQUEST& request) override;
    // Takes a pointer where ShowRootSwUpdate takes a reference, so a call without a request can be
    // expressed as null.
    int ShowSelfUpdate(const SELF_UPDATE_REQUEST* request) override;
    int AskSelfUpdate(bool mandatory) override;
    int ShowHistory() override;
    int ShowAbout() override;
    int ShowEula(int mode) override;
    int ShowSwUpdatePage() override;
    int ShowInstallWizard(int mode) override;
    int ShowInstallAdvanced() override;
    int StartInstall() override;
    int AskMakeBackup() override;
    int ShowBackupWizard(int mode) override;
    int ShowImport(int mode, bool checkBackupSpace, const std::u16string& folder,
                   const std::list<std::u16string>& files) override;
    int ShowErrorReport(const ZEVSTATUS& status, const std::u16string& message) override;
    int ShowIssueReport(const ZEVSTATUS& status) override;
    SIDEBAR_VINDOP_SOURCE GetVinDopSource() override;
    // values is not const, so entries can come back in the caller's own object; keep a copy if the
    // former values are still needed.
    int RunVinDopPopup(VINDOP_VALUES& values) override;
    void RedrawMainWindow() override;
    bool IsClosePending() override;
    void SetForceExit() override;
    void FireVinDopAnswer(const std::u16string& vin, int64_t date) override;
};
