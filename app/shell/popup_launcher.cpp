#include "shell/popup_launcher.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "backend/device_info.h"
#include "backend/install_records.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "backend/zevr_install.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "install_model/install_data.h"
#include "pages/extras/contacts_popup.h"
#include "pages/extras/partner_popup.h"
#include "pages/framework/message_dialog.h"
#include "pages/framework/page_control.h"
#include "pages/framework/page_factory.h"
#include "pages/import/popup_import_view.h"
#include "pages/install/install_advanced_control.h"
#include "pages/install/install_advanced_view.h"
#include "pages/install/install_details_view.h"
#include "pages/install/install_more_control.h"
#include "pages/install/install_more_view.h"
#include "pages/install/install_sw_update_control.h"
#include "pages/install/install_sw_update_view.h"
#include "pages/install_progress/install_progress_control.h"
#include "pages/install_progress/install_progress_view.h"
#include "pages/install_progress/popup_retry.h"
#include "pages/install_progress/popup_retry_control.h"
#include "pages/install_progress/rootsw_progress_view.h"
#include "pages/popups/popup_views.h"
#include "pages/settings/change_dir_popups.h"
#include "pages/transfer/transfer_filter_popup.h"
#include "shell/backup_hooks.h"
#include "shell/config_keys.h"
#include "shell/main_app_control.h"
#include "shell/main_doc.h"
#include "shell/transfer_hooks.h"
#include "shell/ui_closures.h"
#include "shell/ui_port.h"
#include "shell/view_manager.h"

CPopupLauncher* g_pPopupLauncher = nullptr;

IMPLEMENT_DYNAMIC(CNotAvailablePopup, CMyModalDialog)

namespace
{
const DialogTemplateRegistrar s_template(
    {CNotAvailablePopup::IDD,
     240,
     110,
     WS_POPUP,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CNotAvailablePopup::IDC_NAME, u"Static", u"", 10, 18, 220, 14, WS_CHILD | WS_VISIBLE | SS_CENTER},
         {CNotAvailablePopup::IDC_NOTICE, u"Static", u"", 10, 40, 220, 24, WS_CHILD | WS_VISIBLE | SS_CENTER},
         {IDOK, u"Button", u"Close", 80, 78, 80, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
     }});

std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}
std::function<void(CNotAvailablePopup&)>& ShownHook()
{
    static std::function<void(CNotAvailablePopup&)> hook;
    return hook;
}
std::function<bool()>& BackupSpaceCheck()
{
    static std::function<bool()> check;
    return check;
}
std::atomic<int> g_selfUpdateCloseDelayMs{2000};
std::function<int(CPopupLauncher&)> g_installProgressRunner; // UI thread

CWnd* MainWindow()
{
    return AfxGetMainWnd();
}

void Log(const char* text)
{
    DebugLog({"main", 3, __FILE__}, "%s", text);
}
} // namespace

// --- the closure ---------------------------------------------------------------

unsigned char* MakeUiThreadClosure(UI_THREAD_FUNCTION function, uint32_t first, uint32_t second)
{
    auto* block = new unsigned char[sizeof(function) + 2 * sizeof(uint32_t)];
    std::memcpy(block, &function, sizeof(function));
    std::memcpy(block + sizeof(function), &first, sizeof(first));
    std::memcpy(block + sizeof(function) + sizeof(first), &second, sizeof(second));
    return block;
}

void RunUiThreadClosure(unsigned char* closure)
{
    if (closure == nullptr)
        return;
    UI_THREAD_FUNCTION function = nullptr;
    std::memcpy(&function, closure, sizeof(function));
    if (function != nullptr)
        function(closure + sizeof(function));
    delete[] closure;
}

// --- the stand-in popup ----------------------------------------------------------

CNotAvailablePopup::CNotAvailablePopup(std::u16string name, CWnd* parent)
    : CMyModalDialog(IDD, parent), m_name(std::move(name))
{
}

BOOL CNotAvailablePopup::OnInitDialog()
{
    const BOOL result = CMyModalDialog::OnInitDialog();
    GetViewPart().SetOwner(this);
    StartControl();
    if (CWnd* name = GetDlgItem(IDC_NAME))
        name->SetWindowText(m_name.c_str());
    if (CWnd* notice = GetDlgItem(IDC_NOTICE))
        notice->SetWindowText(CNotAvailableView::GetNotice().c_str());
    std::function<void(CNotAvailablePopup&)> hook;
    {
        std::lock_guard guard(HookLock());
        hook = ShownHook();
    }
    if (hook)
        hook(*this);
    return result;
}

void CNotAvailablePopup::SetShownHook(std::function<void(CNotAvailablePopup&)> hook)
{
    std::lock_guard guard(HookLock());
    ShownHook() = std::move(hook);
}

// --- window handles ----------------------------------------------------------------

void CPopupLauncher::SetModalRunning(int running)
{
    GetUiPort().SetModalRunning(running != 0);
}

LRESULT CPopupLauncher::CloseUI(bool synchronous)
{
    Log("CloseUI - exit");
    CWnd* main = MainWindow();
    if (!ASSERT_AS(main != nullptr, "AfxGetMainWnd() != 0"))
        return 0;
    if (synchronous)
        return main->SendMessage(WM_CLOSE);
    main->PostMessage(WM_CLOSE);
    return 0;
}

void CPopupLauncher::EnableMainWindow(bool enable)
{
    CWnd* main = MainWindow();
    if (main == nullptr)
        return;
    main->EnableWindow(enable ? TRUE : FALSE);
    if (enable)
        main->SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CPopupLauncher::SetForeground()
{
    if (CWnd* main = MainWindow())
        main->SetForegroundWindow();
}

void CPopupLauncher::ShowStatusBar(bool show)
{
    GetUiPort().ShowStatusBar(show);
}

bool CPopupLauncher::SwitchToView(int viewId, bool deviceConnected, int mode, bool force)
{
    if (g_pMainDoc == nullptr || g_pMainDoc->GetViewManager() == nullptr)
        return false;
    return g_pMainDoc->GetViewManager()->SwitchToView(viewId, deviceConnected, mode, force) != 0;
}

int CPopupLauncher::GetCurrentViewId()
{
    if (g_pMainDoc == nullptr || g_pMainDoc->GetViewManager() == nullptr)
        return VIEW_HOME;
    return g_pMainDoc->GetViewManager()->GetCurrentViewId();
}

void CPopupLauncher::SetDocumentTitle(const std::u16string& title)
{
    if (g_pMainDoc != nullptr)
        g_pMainDoc->SetTitle(title.c_str());
}

namespace
{
// Owns a closure block until it runs; one that never runs is freed with its registered call.
struct UI_CLOSURE_BLOCK
{
    explicit UI_CLOSURE_BLOCK(unsigned char* block) : closure(block) {}
    ~UI_CLOSURE_BLOCK() { delete[] closure; }
    UI_CLOSURE_BLOCK(const UI_CLOSURE_BLOCK&) = delete;
    UI_CLOSURE_BLOCK& operator=(const UI_CLOSURE_BLOCK&) = delete;
    unsigned char* closure;
};
} // namespace

void CPopupLauncher::PostToUiThread(unsigned char* closure)
{
    if (closure == nullptr)
        return;
    // The event carries the number of a registered call, never the block's address: the side bar refuses
    // any word it did not register, since anybody may fire the event on the shared hub.
    auto block = std::make_shared<UI_CLOSURE_BLOCK>(closure);
    PostUiClosure([block] { RunUiThreadClosure(std::exchange(block->closure, nullptr)); });
}

// --- popups --------------------------------------------------------------------------

int CPopupLauncher::RunNotAvailable(const std::u16string& name, CWnd* owner)
{
    CNotAvailablePopup popup(name, owner != nullptr ? owner : MainWindow());
    new CPageControl(popup.GetView()); // the view owns it
    return int(popup.DoModal());
}

int CPopupLauncher::ShowPopupBackupWizard(int mode)
{
    if (std::function<int(int)> popup = GetBackupWizardPopup())
        return popup(mode);
    return RunNotAvailable(u"Backup wizard");
}

int CPopupLauncher::ShowCleanRestore(const BACKUP_RECORD* record)
{
    if (std::function<int(const BACKUP_RECORD*)> popup = GetCleanRestorePopup())
        return popup(record);
    return RunNotAvailable(u"Clean restore");
}

int CPopupLauncher::ShowPackageDetails(uint32_t handle, IView* caller)
{
    // Owned by the caller's dialog when it is one.
    return CAdvancedDetailsView::Show(handle, caller);
}

int CPopupLauncher::AskMakeBackup()
{
    DEVICE_INFO device;
    if (!ZEVR_GetConnectedDevice(device).Succeeded())
        return 2;
    if (!ConfigBool("modules", "show_backup_button") || ZEVR_IsQuenlo())
        return 2;
    Log("MakeBackup popup");
    if (std::function<int()> popup = GetMakeBackupPopup())
        return popup();
    return RunNotAvailable(u"Make a backup");
}

int CPopupLauncher::StartInstall()
{
    const int backup = AskMakeBackup();
    if (backup == 1)
    {
        if (ShowPopupBackupWizard(1) == 0)
        {
            ZEVR_FireEvent(nullptr, ZEV_EVENT_WIZARD_CLOSED, 0, nullptr);
            return 0;
        }
    }
    else if (backup == 0)
    {
        if (g_InstallData != nullptr)
            g_InstallData->CheckQuenloBehaviorOnce();
        ZEVR_FireEvent(nullptr, ZEV_EVENT_WIZARD_CLOSED, 0, nullptr);
        return 0;
    }
    if (g_installProgressRunner)
        return g_installProgressRunner(*this);
    CInstallProgressView page(nullptr);
    new InstallProgressControl(page.GetView()); // the view owns it
    return int(page.DoModal());
}

int CPopupLauncher::ShowInstallAdvanced()
{
    CInstallAdvancedView page;
    new InstallAdvancedControl(page.GetView()); // the view owns it
    return int(page.DoModal());
}

int CPopupLauncher::ShowInstallWizard(int mode)
{
    CInstallMoreView page(MainWindow());
    new InstallMoreControl(page.GetView(), mode); // the view owns it
    return int(page.DoModal());
}

int CPopupLauncher::ShowSwUpdatePage()
{
    Log("InstallSWUpdate popup");
    CInstallSWUpdateView page(MainWindow());
    new InstallSWUpdateControl(page.GetView()); // the view owns it
    return int(page.DoModal());
}

int CPopupLauncher::ShowDownloadContacts()
{
    return RunContactsPopup();
}

int CPopupLauncher::ShowRetryDownload()
{
    Log("RetryDownload popup");
    CPopupRetry popup(MainWindow());
    new PopupRetryControl(popup.GetView()); // the view owns it
    return int(popup.DoModal());
}

int CPopupLauncher::ShowAbout()
{
    return RunAboutPopup(MainWindow());
}

int CPopupLauncher::ShowErrorReport(const std::u16string& message, const ZEVSTATUS* status)
{
    return RunErrorReportPopup(MainWindow(), message, status);
}

int CPopupLauncher::ShowIssueReport(const ZEVSTATUS* status)
{
    return RunIssueReportPopup(MainWindow(), status);
}

int CPopupLauncher::ShowPopupImport(const IMPORT_REQUEST& request)
{
    const bool connected = g_pMainAppControl != nullptr && g_pMainAppControl->GetDeviceConnected();
    if (!connected)
        return 0;
    if (request.checkBackupSpace)
    {
        std::function<bool()> check;
        {
            std::lock_guard guard(HookLock());
            check = BackupSpaceCheck();
        }
        if (check && !check())
        {
            CMainAppControl::ShowWarningMessage(
                CMainAppControl::TranslateText(u"Warning"),
                CMainAppControl::TranslateText(u"There is not enough space on the disk for the backup!"));
            return 0;
        }
    }
    // The import popup gets the mode, the first page (0 after the space check, else 2) and the files.
    return RunImportPopup(MainWindow(), request, request.checkBackupSpace ? 0 : 2);
}

int CPopupLauncher::ShowEula(int mode)
{
    return RunEulaPopup(MainWindow(), mode);
}

int CPopupLauncher::AskSelfUpdate(bool mandatory)
{
    DebugLog({"main", 3, __FILE__}, "SelfupdateQuestion (mandatory=%s)", mandatory ? "true" : "false");
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SelfUpdateQuestion(mandatory);
    return 0;
}

int CPopupLauncher::ShowChangeDirProgress(const std::u16string& target, int mode)
{
    return RunChangeDirProgress(target, mode);
}

int CPopupLauncher::ShowChangeDir(int mode)
{
    return RunChangeDirPopup(mode);
}

int CPopupLauncher::ShowHistory()
{
    return RunHistoryPopup(MainWindow());
}

int CPopupLauncher::ShowSelfUpdate(intptr_t, uintptr_t)
{
    const int result = RunSelfUpdatePopup(MainWindow());
    if (result == 0)
        return 0;
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SetForceExit();
    if (result == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(g_selfUpdateCloseDelayMs.load()));
    CloseUI(false);
    return result;
}

int CPopupLauncher::ShowPartnerSync()
{
    return RunPartnerPopup();
}

int CPopupLauncher::ShowCleanExpired(const std::list<uint32_t>& expired)
{
    return RunCleanExpiredPopup(MainWindow(), expired);
}

int CPopupLauncher::ShowTransferProgress(TRANSFER_RUN& run)
{
    if (std::function<int(TRANSFER_RUN&)> popup = GetTransferProgressPopup())
        return popup(run);
    return RunNotAvailable(u"Transfer progress");
}

int CPopupLauncher::ShowImportProgress(const std::list<std::u16string>& files, const std::u16string& target)
{
    return RunImportProgress(files, target);
}

int CPopupLauncher::ShowPopupFilter(std::u16string& grouping)
{
    return RunFilterPopup(MainWindow(), grouping);
}

int CPopupLauncher::ShowRootSwUpdate(const ROOTSW_UPDATE_REQUEST& request)
{
    return RunRootSwUpdatePage(MainWindow(), request);
}

int CPopupLauncher::ShowMessageBox(int severity, const std::u16string& title, const std::u16string& text,
                                   int buttonMask)
{
    CMessageDialog dialog(MainWindow());
    new CPageControl(dialog.GetView()); // the view owns it
    dialog.SetTitle(CString(title.c_str()));
    dialog.SetText(CString(text.c_str()));
    dialog.SetButtons(buttonMask);
    dialog.SetSeverity(severity);
    dialog.SetOpenLinksExternal(false);
    return int(dialog.DoModal());
}

void CPopupLauncher::SetBackupSpaceCheck(std::function<bool()> check)
{
    std::lock_guard guard(HookLock());
    BackupSpaceCheck() = std::move(check);
}

void CPopupLauncher::SetInstallProgressRunner(std::function<int(CPopupLauncher&)> runner)
{
    g_installProgressRunner = std::move(runner);
}

void CPopupLauncher::SetSelfUpdateCloseDelay(int milliseconds)
{
    g_selfUpdateCloseDelayMs = milliseconds;
}
