// CPopupLauncher (g_pPopupLauncher): the one place that creates and runs the
// application's popups and wizard pages, and the handle through which pages
// drive the main window (enable, bring to front, status line, view switch,
// document title, close). Each popup is a dialog with its controller: the
// launcher makes both, hands the controller its arguments, runs the dialog
// modally and returns its result. A popup this build does not have yet is the
// not-available popup: its name and a notice, ending with 0. UI thread only,
// except PostToUiThread.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "baselib/status/zevstatus.h"
#include "pages/framework/modal_dialog.h"

class IView;
struct BACKUP_RECORD;
struct TRANSFER_RUN;
struct ROOTSW_UPDATE_REQUEST; // the install model's request (backend/install_records.h)

// A file import the side bar's queue or a page hands over.
struct IMPORT_REQUEST
{
    int mode = 0;
    bool checkBackupSpace = false;
    std::u16string folder;
    std::list<std::u16string> files;
};

// The closure PostToUiThread carries: a block allocated as a byte array that
// begins with the function, followed by two 32-bit arguments. The function
// gets a cursor just past its own pointer; the receiver frees the block with
// array delete after the call.
using UI_THREAD_FUNCTION = void (*)(const unsigned char* arguments);
// A block for function with its two arguments (the receiver frees it).
unsigned char* MakeUiThreadClosure(UI_THREAD_FUNCTION function, uint32_t first, uint32_t second);
// Runs a block made by MakeUiThreadClosure and frees it.
void RunUiThreadClosure(unsigned char* closure);

// The stand-in popup: the name of the popup this build does not have, the
// not-available page's notice and a close button; it ends with 0.
class CNotAvailablePopup : public CMyModalDialog
{
    DECLARE_DYNAMIC(CNotAvailablePopup)
public:
    static constexpr UINT IDD = 30990;
    static constexpr int IDC_NAME = 1001;
    static constexpr int IDC_NOTICE = 1002;

    CNotAvailablePopup(std::u16string name, CWnd* parent);
    const std::u16string& GetPopupName() const { return m_name; }
    BOOL OnInitDialog() override;
    void OnCancel() override { EndDialog(0); }
    void OnOK() override { EndDialog(0); }

    // Called with each stand-in once its window is up (tests end it with a result of their choice).
    static void SetShownHook(std::function<void(CNotAvailablePopup&)> hook);

private:
    std::u16string m_name;
};

class CPopupLauncher
{
public:
    // --- window handles
    void SetModalRunning(int running);
    LRESULT CloseUI(bool synchronous);
    void EnableMainWindow(bool enable);
    void SetForeground();
    void ShowStatusBar(bool show);
    bool SwitchToView(int viewId, bool deviceConnected, int mode, bool force);
    int GetCurrentViewId();
    void SetDocumentTitle(const std::u16string& title);
    // Any thread: fires ZEV_EVENT_RUN_ON_UI_THREAD with the closure; the side
    // bar's controller runs and frees it.
    static void PostToUiThread(unsigned char* closure);

    // --- popups
    int ShowPopupBackupWizard(int mode);
    int ShowCleanRestore(const BACKUP_RECORD* record);
    int ShowPackageDetails(uint32_t contentItem, IView* caller);
    int StartInstall();
    int AskMakeBackup();
    int ShowInstallAdvanced();
    int ShowInstallWizard(int mode);
    int ShowSwUpdatePage();
    int ShowDownloadContacts();
    int ShowRetryDownload();
    int ShowAbout();
    // The report popups; the status belongs to the caller and outlives the popup.
    int ShowErrorReport(const std::u16string& message, const ZEVSTATUS* status);
    int ShowIssueReport(const ZEVSTATUS* status);
    int ShowPopupImport(const IMPORT_REQUEST& request);
    int ShowEula(int mode);
    int AskSelfUpdate(bool mandatory);
    int ShowChangeDirProgress(const std::u16string& target, int mode);
    int ShowChangeDir(int mode);
    int ShowHistory();
    int ShowSelfUpdate(intptr_t first, uintptr_t second);
    int ShowPartnerSync();
    int ShowCleanExpired(const std::list<uint32_t>& expired);
    // The transfer page's run (its selection, extra items and locations).
    int ShowTransferProgress(TRANSFER_RUN& run);
    int ShowImportProgress(const std::list<std::u16string>& files, const std::u16string& target);
    int ShowPopupFilter(std::u16string& grouping);
    int ShowRootSwUpdate(const ROOTSW_UPDATE_REQUEST& request);
    int ShowMessageBox(int severity, const std::u16string& title, const std::u16string& text, int buttonMask);

    // Whether the disk holds enough space for a backup of the connected
    // device; the backup side sets its own (without one: enough).
    static void SetBackupSpaceCheck(std::function<bool()> check);
    // The wait before a self-update's close (2,000 ms); tests shorten it.
    static void SetSelfUpdateCloseDelay(int milliseconds);
    // What StartInstall runs for the install progress page (the page itself
    // while null); tests put a stand-in there so no install starts.
    static void SetInstallProgressRunner(std::function<int(CPopupLauncher&)> runner);

    // Runs the stand-in for a popup this build does not have; its result.
    int RunNotAvailable(const std::u16string& name, CWnd* owner = nullptr);
};

extern CPopupLauncher* g_pPopupLauncher;
