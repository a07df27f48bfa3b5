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
#include "pages/framework/message_dialog.h"
#include "pages/framework/page_control.h"
#include "pages/framework/page_factory.h"
#include "shell/backup_hooks.h"
#include "shell/config_keys.h"
#include "shell/main_app_control.h"
#include "shell/main_doc.h"
#include "shell/popup_registry.h"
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

// Guards ShownHook and BackupSpaceCheck. All three are function-local statics, so a setter called
// during another file's static initialisation still finds them constructed.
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
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    DebugLog({"main", 3, __FILE__}, "%s", text);
}

// Runs a family's entry (a copy: an entry may be registered again while its
// popup runs), or the stand-in while no family has registered it.
template <class Entry, class... Args>
int RunEntry(CPopupLauncher& launcher, Entry entry, const char16_t* name, Args&&... args)
{
    if (entry)
        return entry(std::forward<Args>(args)...);
    return launcher.RunNotAvailable(name);
}
} // namespace

// --- the closure ---------------------------------------------------------------

unsigned char* MakeUiThreadClosure(UI_THREAD_FUNCTION function, uint32_t first, uint32_t second)
{
    // The fields are packed without padding: with 8-byte pointers the block is 16 bytes, the
    // function at 0, the first argument at 8 and the second at 12. Whoever reads the arguments
    // must copy them out in this order and with these sizes.
    auto* block = new unsigned char[sizeof(function) + 2 * sizeof(uint32_t)];
    std::memcpy(block, &function, sizeof(function));
    std::memcpy(block + sizeof(function), &first, sizeof(first));
    std::memcpy(block + sizeof(function) + sizeof(first), &second, sizeof(second));
    return block;
}

// Consumes the block: after this call the pointer is dead, and the called function must not keep
// its cursor. A null block is ignored, and a block with a null function is just freed.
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
    // The hook is copied under the lock and called after it is released. The mutex is not
    // recursive, so a hook that called SetShownHook would otherwise deadlock. It runs last, when
    // both texts are already set.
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

// Synchronous closing returns WM_CLOSE's own result once the message has been handled; otherwise
// the message is queued and 0 comes back at once. A missing main window also gives 0, so 0 does
// not prove that a close was started.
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
    // Enabling also raises the window to the top of the Z order. The two flags make the call
    // ignore the four zeros, so position and size stay as they are.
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
    // The document and its view manager may both be absent, for example early in start-up; the
    // switch then reports false and GetCurrentViewId answers VIEW_HOME.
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
    // Takes ownership of the block. Copying is deleted because two owners would free the same
    // array twice.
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
    // The shared pointer lets copies of the lambda refer to one block. The exchange empties the
    // owner before the block runs, since RunUiThreadClosure frees it itself; without that the
    // destructor would free it again. A second run would get null and do nothing.
    PostUiClosure([block] { RunUiThreadClosure(std::exchange(block->closure, nullptr)); });
}

// --- popups --------------------------------------------------------------------------

int CPopupLauncher::RunNotAvailable(const std::u16string& name, CWnd* owner)
{
    // The dialog lives on the stack and DoModal blocks until it ends, so the name and the popup
    // stay valid throughout. Both of its buttons end it with 0, which callers such as StartInstall
    // and ShowSelfUpdate read as cancelled or nothing done.
    CNotAvailablePopup popup(name, owner != nullptr ? owner : MainWindow());
    new CPageControl(popup.GetView()); // the view owns it
    return int(popup.DoModal());
}

int CPopupLauncher::ShowPopupBackupWizard(int mode)
{
    // The hook is taken as a local copy, so replacing the registered one while the popup runs does
    // not destroy the function being executed.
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
    return RunEntry(*this, GetPopupRegistry().packageDetails, u"Package details", handle, caller);
}

// Returns 2 when there is nothing to ask: no connected device, the backup button switched off in
// the configuration, or ZEVR_IsQuenlo true. Otherwise the popup's result is passed on, and
// StartInstall takes 1 as "back up first" and 0 as "cancel".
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

// Decides whether the install goes ahead. Answer 2 goes straight to the progress popup. Answer 1
// runs the backup wizard in mode 1 first: a result of 0 from it stops here, any other result
// continues with the install. Answer 0 stops at once. Both ways of stopping fire
// ZEV_EVENT_WIZARD_CLOSED and return 0.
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
        // Called just when the question itself is cancelled; a backup wizard that ends with 0
        // skips it and fires the event alone.
        if (std::function<void()> cancelled = GetPopupRegistry().installCancelled)
            cancelled();
        ZEVR_FireEvent(nullptr, ZEV_EVENT_WIZARD_CLOSED, 0, nullptr);
        return 0;
    }
    // A runner that has been set takes precedence over the registered progress popup.
    if (g_installProgressRunner)
        return g_installProgressRunner(*this);
    return RunEntry(*this, GetPopupRegistry().installProgress, u"Install progress");
}

int CPopupLauncher::ShowInstallAdvanced()
{
    return RunEntry(*this, GetPopupRegistry().installAdvanced, u"Advanced install");
}

int CPopupLauncher::ShowInstallWizard(int mode)
{
    return RunEntry(*this, GetPopupRegistry().installWizard, u"Install wizard", MainWindow(), mode);
}

int CPopupLauncher::ShowSwUpdatePage()
{
    Log("InstallSWUpdate popup");
    return RunEntry(*this, GetPopupRegistry().swUpdatePage, u"System update", MainWindow());
}

int CPopupLauncher::ShowDownloadContacts()
{
    return RunEntry(*this, GetPopupRegistry().contacts, u"Download contacts");
}

int CPopupLauncher::ShowRetryDownload()
{
    Log("RetryDownload popup");
    return RunEntry(*this, GetPopupRegistry().retryDownload, u"Retry download", MainWindow());
}

int CPopupLauncher::ShowAbout()
{
    return RunEntry(*this, GetPopupRegistry().about, u"About", MainWindow());
}

int CPopupLauncher::ShowErrorReport(const std::u16string& message, const ZEVSTATUS* status)
{
    return RunEntry(*this, GetPopupRegistry().errorReport, u"Error report", MainWindow(), message, status);
}

int CPopupLauncher::ShowIssueReport(const ZEVSTATUS* status)
{
    return RunEntry(*this, GetPopupRegistry().issueReport, u"Issue report", MainWindow(), status);
}

// Returns 0 without opening the import popup when no device is connected or the space check fails.
// With checkBackupSpace set and enough room the popup starts on page 0; without the flag the check
// is skipped and it starts on page 2.
int CPopupLauncher::ShowPopupImport(const IMPORT_REQUEST& request)
{
    const bool connected = g_pMainAppControl != nullptr && g_pMainAppControl->GetDeviceConnected();
    if (!connected)
        return 0;
    if (request.checkBackupSpace)
    {
        // Copied under the lock and run outside it, so a slow check does not hold up a setter, and
        // the check may itself call SetBackupSpaceCheck. No registered check counts as enough
        // space.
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
    return RunEntry(*this, GetPopupRegistry().import, u"Import", MainWindow(), request,
                    request.checkBackupSpace ? 0 : 2);
}

int CPopupLauncher::ShowEula(int mode)
{
    return RunEntry(*this, GetPopupRegistry().eula, u"Licence", MainWindow(), mode);
}

// The result is 0 in every case, so callers cannot learn the user's answer from it; the question
// is left to SelfUpdateQuestion.
int CPopupLauncher::AskSelfUpdate(bool mandatory)
{
    DebugLog({"main", 3, __FILE__}, "SelfupdateQuestion (mandatory=%s)", mandatory ? "true" : "false");
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SelfUpdateQuestion(mandatory);
    return 0;
}

int CPopupLauncher::ShowChangeDirProgress(const std::u16string& target, int mode)
{
    return RunEntry(*this, GetPopupRegistry().changeDirProgress, u"Folder move", target, mode);
}

int CPopupLauncher::ShowChangeDir(int mode)
{
    return RunEntry(*this, GetPopupRegistry().changeDir, u"Change folder", mode);
}

int CPopupLauncher::ShowHistory()
{
    return RunEntry(*this, GetPopupRegistry().history, u"History", MainWindow());
}

// Both arguments are ignored. Result 0 leaves the program running; any other result ends it, and
// result 1 waits first, 2,000 ms unless the delay was changed. The wait blocks the calling thread,
// so the window does not react meanwhile.
int CPopupLauncher::ShowSelfUpdate(intptr_t, uintptr_t)
{
    const int result = RunEntry(*this, GetPopupRegistry().selfUpdate, u"Program update", MainWindow());
    if (result == 0)
        return 0;
    // Set before the close is posted, so the flag is already in place when WM_CLOSE is handled.
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SetForceExit();
    if (result == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(g_selfUpdateCloseDelayMs.load()));
    // Posted rather than sent, so this method can still return its result to the caller before the
    // main window handles the close.
    CloseUI(false);
    return result;
}

int CPopupLauncher::ShowPartnerSync()
{
    return RunEntry(*this, GetPopupRegistry().partner, u"Partner service");
}

int CPopupLauncher::ShowCleanExpired(const std::list<uint32_t>& expired)
{
    return RunEntry(*this, GetPopupRegistry().cleanExpired, u"Expired content", MainWindow(), expired);
}

int CPopupLauncher::ShowTransferProgress(TRANSFER_RUN& run)
{
    if (std::function<int(TRANSFER_RUN&)> popup = GetTransferProgressPopup())
        return popup(run);
    return RunNotAvailable(u"Transfer progress");
}

int CPopupLauncher::ShowImportProgress(const std::list<std::u16string>& files, const std::u16string& target)
{
    return RunEntry(*this, GetPopupRegistry().importProgress, u"Import progress", files, target);
}

int CPopupLauncher::ShowPopupFilter(std::u16string& grouping)
{
    return RunEntry(*this, GetPopupRegistry().transferFilter, u"Transfer filter", MainWindow(), grouping);
}

int CPopupLauncher::ShowRootSwUpdate(const ROOTSW_UPDATE_REQUEST& request)
{
    return RunEntry(*this, GetPopupRegistry().rootSwUpdate, u"System files update", MainWindow(), request);
}

int CPopupLauncher::ShowMessageBox(int severity, const std::u16string& title, const std::u16string& text,
                                   int buttonMask)
{
    // Everything is set before DoModal, because that call does not return until the dialog has
    // ended. Its result is passed on unchanged.
    CMessageDialog dialog(MainWindow());
    new CPageControl(dialog.GetView()); // the view owns it
    dialog.SetTitle(CString(title.c_str()));
    dialog.SetText(CString(text.c_str()));
    dialog.SetButtons(buttonMask);
    dialog.SetSeverity(severity);
    dialog.SetOpenLinksExternal(false);
    return int(dialog.DoModal());
}

// An empty function removes the check, after which imports go ahead as if there were enough space.
void CPopupLauncher::SetBackupSpaceCheck(std::function<bool()> check)
{
    std::lock_guard guard(HookLock());
    BackupSpaceCheck() = std::move(check);
}

void CPopupLauncher::SetInstallProgressRunner(std::function<int(CPopupLauncher&)> runner)
{
    // Takes no lock, unlike the space check, so it must be called on the UI thread, where
    // StartInstall reads it.
    g_installProgressRunner = std::move(runner);
}

void CPopupLauncher::SetSelfUpdateCloseDelay(int milliseconds)
{
    g_selfUpdateCloseDelayMs = milliseconds;
}
