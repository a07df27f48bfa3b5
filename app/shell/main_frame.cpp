/*
 * Runs the main window: its bars and child frame, its stored placement, its skinned caption, and
 * its close. RecalcLayout is the centre of the layout: whatever changes a bar, the banner or the
 * size calls it, and the child frame gets the space that is left. A close can pass through OnClose
 * several times, sent back by a timer until dialogs have ended, the user has agreed and running
 * jobs have stopped or the wait has run out. Commands mostly fire back-end events or call
 * CMainAppControl rather than act on pages.
 */
#include "shell/main_frame.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <algorithm>
#include <limits>

#include "backend/ipackage_state_manager.h"
#include "backend/zevr_account.h"
#include "backend/zevr_backup.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/autogcom.h"
#include "controls/skin_values.h"
#include "pages/framework/modal_counter.h"
#include "registry/iregistry.h"
#include "shell/config_keys.h"
#include "shell/main_app_control.h"
#include "skin/pellora_skin.h"
#include "skin/skin_resources.h"
#include "ui/kit_toolbar.h"
#include "ui/menu.h"
#include "ui/qt_interop.h"
#include "ui/shell.h"

// Windows gives the same number to every program that registers the same string, but the number is
// known only at run time. That is why the message map takes these through ON_REGISTERED_MESSAGE
// and not ON_MESSAGE.
const UINT PLM_CHECK_IF_ALIVE = RegisterWindowMessage(u"PLM_CHECK_IF_ALIVE");
const UINT PLM_REFRESH_WEBVIEW = RegisterWindowMessage(u"PLM_REFRESH_WEBVIEW");
const UINT PLM_LOCALIZATION_RESETED = RegisterWindowMessage(u"PLM_LOCALIZATION_RESETED");
const UINT WM_HSSELECTED = RegisterWindowMessage(u"WM_HSSELECTED");
const UINT WM_HSSELECTED2 = RegisterWindowMessage(u"WM_HSSELECTED2");
const UINT WM_HSSELECTED3 = RegisterWindowMessage(u"WM_HSSELECTED3");
const UINT WM_HSHOVERED = RegisterWindowMessage(u"WM_HSHOVERED");
const UINT PLM_UPDATESIZEINFO = RegisterWindowMessage(u"PLM_UPDATESIZEINFO");
const UINT REFRESH_PROGRESS_INFO = RegisterWindowMessage(u"REFRESH_PROGRESS_INFO");
const UINT PLM_SHOW_ERROR_MESSAGE_WITH_SETTING =
    RegisterWindowMessage(u"PLM_SHOW_ERROR_MESSAGE_WITH_SETTING");
const UINT PLM_SIDEBARVIEW_CHECKBACKUP = RegisterWindowMessage(u"PLM_SIDEBARVIEW_CHECKBACKUP");
const UINT PLM_CHANGEDIRECTORY = RegisterWindowMessage(u"PLM_CHANGEDIRECTORY");
const UINT PLM_TRANSFEROK = RegisterWindowMessage(u"PLM_TRANSFEROK");

// Set by the constructor and cleared by the destructor, so code that may run before or after the
// frame's life, such as the banner's, checks it for null.
CMainFrame* g_pMainFrame = nullptr;

namespace
{
const UINT s_afterUpdateCaption = GetAfterUpdateCaptionMessage();
// Both pointers are borrowed: they are set from outside and not deleted here. Without a backup
// activity the close asks no backup or restore question.
IBackupActivity* g_backup = nullptr;
IPackageStateManager* g_packages = nullptr;

constexpr UINT kBarId = 0xE805;

// The placement values are signed pixels kept in DWORD values.
bool ReadPlacement(const char16_t* name, DWORD& value)
{
    // False when the registry object or the value is missing, and callers then use their defaults.
    // A left edge of -8 is stored as 4294967288 and becomes -8 again through the LONG cast in
    // LoadWindowPlacement.
    AUTOGCOM<IREGISTRY> registry;
    return registry && registry->GetDWORD(CMainAppControl::GetSettingsKey().c_str(), name, &value);
}

void WritePlacement(const char16_t* name, LONG value)
{
    AUTOGCOM<IREGISTRY> registry;
    if (registry)
        registry->SetDWORD(CMainAppControl::GetSettingsKey().c_str(), name, DWORD(value));
}

std::u16string Translated(const char16_t* key)
{
    return CMainAppControl::TranslateText(key);
}

// A close question; only Yes lets the close go on.
bool AskQuit(const char16_t* text)
{
    return CMainAppControl::ShowQuestionMessage(Translated(u"Warning"), Translated(text)) == 4;
}

// The toolkit's own modal dialogs (the folder chooser, the plain message box) and the menus run loops that no
// popup counter sees and that no event ends: they are cancelled. True when one was open.
bool CancelToolkitDialogs()
{
    // An open menu's loop is the toolkit's too, and the window it belongs to must outlive it.
    bool any = EndMenu() != FALSE;
    // Only visible modal dialogs with no CWnd behind them are rejected here. Popups that do have
    // one are left alone; they are told to end by the close event that OnClose fires.
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (dialog != nullptr && dialog->isVisible() && dialog->isModal() &&
            ui_qt::WindowOf(dialog) == nullptr)
        {
            dialog->reject();
            any = true;
        }
    }
    return any;
}

const DialogTemplateRegistrar s_bannerTemplate({CServerBannerDlg::IDD,
                                                208,
                                                27,
                                                WS_POPUP,
                                                WS_EX_TOOLWINDOW,
                                                u"TEST MODE",
                                                u"Microsoft Sans Serif",
                                                8,
                                                {}});
} // namespace

// --- the banner -------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CServerBannerDlg, CDialog)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CServerBannerDlg::CServerBannerDlg() : CDialog(IDD, nullptr) {}

// Paints the whole ground, and TRUE tells Windows that nothing is left to erase. OnPaint then
// draws just the text over it, with a transparent background.
BOOL CServerBannerDlg::OnEraseBkgnd(CDC* dc)
{
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, RGB(207, 34, 46)); // the palette's error red
    return TRUE;
}

void CServerBannerDlg::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    CFont font;
    font.CreateFont(14, 0, 0, 0, 700, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, u"Arial");
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.DrawText(m_text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_PATH_ELLIPSIS);
    // The old font goes back before the local CFont is destroyed: GDI does not delete a font that
    // is still selected into a device context.
    dc.SelectObject(old);
}

void CServerBannerDlg::OnLButtonDblClk(UINT, CPoint)
{
    // The base class is named on purpose: the banner's own OnCancel only minimises it, while a
    // double click is to end it.
    CDialog::OnCancel();
    GiveBackStrip();
}

void CServerBannerDlg::OnCancel()
{
    // A minimised banner counts as having no height in ServerBannerHeight, so the layout that
    // follows returns its strip to the pages.
    ShowWindow(SW_MINIMIZE);
    GiveBackStrip();
}

void CServerBannerDlg::GiveBackStrip()
{
    // The banner is a static object and can outlive the frame, hence the check of both the pointer
    // and its window.
    if (g_pMainFrame && g_pMainFrame->GetSafeHwnd())
        g_pMainFrame->RecalcLayout();
}

// --- the frame --------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_TIMER()
ON_WM_SETFOCUS()
ON_WM_GETMINMAXINFO()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_NCPAINT()
ON_WM_NCACTIVATE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_REGISTERED_MESSAGE(s_afterUpdateCaption, OnAfterUpdateCaption)
ON_REGISTERED_MESSAGE(PLM_CHECK_IF_ALIVE, OnCheckIfAlive)
ON_REGISTERED_MESSAGE(PLM_REFRESH_WEBVIEW, OnRefreshWebview)
ON_MESSAGE(WM_DWMCOMPOSITIONCHANGED, OnCompositionChanged)
ON_MESSAGE(kRequestCloseMessage, OnRequestClose)
ON_COMMAND(ID_STATUS_CONNECT, OnStatusConnect)
ON_COMMAND(ID_STATUS_LOGIN, OnStatusLogin)
ON_COMMAND(ID_STATUS_HELP, OnStatusHelp)
ON_COMMAND(ID_STATUS_HISTORY, OnStatusHistory)
ON_COMMAND(ID_STATUS_ABOUT, OnStatusAbout)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() : m_impl(this)
{
    // Done in the constructor, so the visual manager is chosen before CreateFrame makes a window
    // that is drawn with it.
    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
    g_pMainFrame = this;
    CMainAppControl::SetRedrawHook(&CMainFrame::RedrawAfterLanguageChange);
}

CMainFrame::~CMainFrame()
{
    // Destroyed here, while the object is still a CMainFrame with all its members; in the base
    // destructor the handlers of this class would no longer be reached.
    if (GetSafeHwnd())
        DestroyWindow();
    // The bars' windows went with the frame's; their objects (and their controllers) go now.
    m_pStatusLine.reset();
    m_pTopToolbar.reset();
    // Only the frame that the global names clears it and the hook, so an older frame's end does
    // not cut off a newer one.
    if (g_pMainFrame == this)
    {
        g_pMainFrame = nullptr;
        CMainAppControl::SetRedrawHook(nullptr);
    }
}

void CMainFrame::SetBackupActivity(IBackupActivity* activity)
{
    g_backup = activity;
}

void CMainFrame::SetPackageStates(IPackageStateManager* packages)
{
    g_packages = packages;
}

IPackageStateManager* CMainFrame::GetPackageStates()
{
    // A manager set through SetPackageStates wins; otherwise the back end is asked each time. The
    // result can still be null, which is why the callers test it.
    IPackageStateManager* packages = g_packages;
    if (!packages)
        ZEVR_GetAbstractionLayer(packages);
    return packages;
}

BOOL CMainFrame::CreateFrame(LPCTSTR title)
{
    CRect rect(0, 0, kMinWidth, kMinHeight);
    if (CVisualManager* vm = GetSkinVisualManager())
        vm->GetWorkingSize(&rect);
    rect.OffsetRect(40, 40);
    // OnCreate runs inside this call and may already move the window to its stored place, so the
    // rectangle above only counts when no complete placement is stored.
    if (!CreateEx(0, u"CMainFrame", title, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, rect, nullptr, 0))
        return FALSE;
    SetTitle(title);
    // The window system keeps the minimum size the frame answers.
    MINMAXINFO info{};
    // The frame asks its own OnGetMinMaxInfo, so the limit is worked out in one place, and then
    // hands it to the Qt widget, which exists only after CreateEx.
    SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (QWidget* widget = ui_qt::WidgetOf(this))
        widget->setMinimumSize(info.ptMinTrackSize.x, info.ptMinTrackSize.y);
    m_impl.UpdateCaption();
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs)
{
    // Every -1 from this handler makes the window's creation fail, and CreateFrame then returns
    // FALSE.
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    if (CVisualManager* vm = GetSkinVisualManager())
        vm->LoadCaptionButtons();

    // The bars come with their controllers from the family that registered them.
    const FRAME_BARS& bars = GetFrameBars();
    if (bars.makeTopToolbar)
    {
        m_pTopToolbar = bars.makeTopToolbar(this, kBarId);
        if (!m_pTopToolbar)
            return -1;
    }

    // Two settings act here: the design value decides whether a status line is made at all, the
    // other only whether it starts visible. A hidden line exists and can be brought back by
    // ShowStatusLine; one that was not made cannot.
    m_bShowStatusLine = ConfigBool("design", "show_statusline");
    if (m_bShowStatusLine && bars.makeStatusLine)
    {
        m_pStatusLine = bars.makeStatusLine(this, kBarId);
        if (!m_pStatusLine)
            return -1;
        if (!CMainAppControl::GetShowStatusline())
            m_pStatusLine->ShowWindow(SW_HIDE);
    }
    RecalcLayout();
    // The result is not checked: with no stored placement the window simply keeps the rectangle it
    // was created with.
    LoadWindowPlacement();
    InvalidateAll();
    return 0;
}

// --- popups and the close from outside -------------------------------------------------------------------

void CMainFrame::SetModalRunning(bool running)
{
    CModalCounter::SetModalRunning(running);
}

bool CMainFrame::IsModalRunning()
{
    return CModalCounter::IsModalRunning();
}

int CMainFrame::IsCloseRequested()
{
    return m_closeRequested.load();
}

void CMainFrame::RequestClose(CloseKind kind)
{
    // The request may come from another thread; the counter lives on the UI thread, so the decision is
    // made there.
    m_closeRequested = 1;
    // Only ever raised here, so a later ordinary request does not make the close refusable again.
    if (kind == CloseKind::Unrefusable)
        m_closeUnrefusable = true;
    // Posted, not sent: the caller does not wait, and OnRequestClose turns the request into
    // WM_CLOSE on the thread that owns the window.
    PostMessage(kRequestCloseMessage);
}

LRESULT CMainFrame::OnRequestClose(WPARAM, LPARAM)
{
    SendMessage(WM_CLOSE);
    return 0;
}

// Asks about each kind of running work in turn and stops that work as soon as its question is
// agreed to. The first No ends the round with false, and OnClose then gives the close up.
bool CMainFrame::AskCloseQuestions()
{
    // The flag is read twice on purpose. Before the question it saves asking at all; after it, it
    // covers an unrefusable request that arrived while the question box was open, in which case a
    // No no longer counts.
    auto agreed = [this](const char16_t* text)
    { return m_closeUnrefusable || AskQuit(text) || m_closeUnrefusable; };
    IPackageStateManager* packages = GetPackageStates();
    if (packages && packages->IsInstallInProgress())
    {
        if (!agreed(u"Installation is in progress.\nIf you exit now you might corrupt your device "
                    u"data.\nAre you sure you want to quit?"))
            return false;
        packages->CancelInstall();
    }
    if (g_backup && g_backup->IsBackupRunning())
    {
        if (!agreed(u"Backup is in progress.\nIf you exit now your device data won't be backed up.\nAre "
                    u"you sure you want to quit?"))
            return false;
        g_backup->Stop(true);
    }
    if (g_backup && g_backup->IsRestoreRunning())
    {
        if (!agreed(u"Restore is in progress.\nIf you exit now you might corrupt your device data.\nAre "
                    u"you sure you want to quit?"))
            return false;
        g_backup->Stop(true);
    }
    // These operations are only asked about, not stopped here, and a forced exit skips the
    // question.
    if (g_pMainAppControl && g_pMainAppControl->HasPendingOperations() && !g_pMainAppControl->IsForceExit())
    {
        if (!agreed(u"There are some ongoing processes in the background.\nAre you sure you want to quit?"))
            return false;
    }
    return true;
}

// Wider than the questions: it also counts package operations other than an install and work still
// ending on the backup thread. OnClose and OnTimer both use it to decide whether the window may
// go.
bool CMainFrame::AreJobsRunning()
{
    IPackageStateManager* packages = GetPackageStates();
    if (packages && (packages->IsInstallInProgress() || packages->IsOperationInProgress()))
        return true;
    if (g_backup && (g_backup->IsBackupRunning() || g_backup->IsRestoreRunning()))
        return true;
    // A stopped backup or restore and a transfer's object end on the backup thread.
    return !ZEVR_IsBackupIdle();
}

void CMainFrame::OnClose()
{
    // Inside a popup's loop the frame stays: the popups end themselves, and the last one's end brings the
    // close back here.
    if (CModalCounter::DeferClose())
    {
        // The toolkit's dialogs and menus do not listen for the event, so they are cancelled
        // directly; the event is for the popups that the counter knows.
        CancelToolkitDialogs();
        ZEVR_FireEvent(nullptr, ZEV_EVENT_CLOSE_REQUESTED, 0, nullptr);
        return;
    }
    // Their loops end once this handler returned; the close then comes back.
    if (CancelToolkitDialogs())
    {
        // Nothing is agreed yet, so OnTimer sends WM_CLOSE again at its first tick, about 100 ms
        // later, when the cancelled loops have had time to return.
        SetTimer(kCloseWaitTimer, 100);
        return;
    }
    // The answer is remembered, because the timer brings the close back here and the questions
    // must not be asked a second time.
    if (!m_closeAgreed)
    {
        if (!AskCloseQuestions())
        {
            // Reached on a refusal as well as at the end of a completed close, so that the counter
            // is told in both cases that this close is over.
            CModalCounter::EndClose();
            return;
        }
        m_closeAgreed = true;
        // Counted once, from the moment of agreement, and on the steady clock, so a change of the
        // system time neither cuts the wait short nor stretches it.
        m_closeDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
    }
    // The stopped jobs reach a consistent state first; the window stays and answers meanwhile.
    if (AreJobsRunning() && std::chrono::steady_clock::now() < m_closeDeadline)
    {
        // Returning keeps the message loop running, so the window still paints and answers. After
        // the deadline the close goes on even if a job has not ended.
        SetTimer(kCloseWaitTimer, 100);
        return;
    }
    KillTimer(kCloseWaitTimer);
    // The placement is read from the live window, so it is saved before DestroyWindow;
    // m_beforeDestroy likewise runs while the window and its children still exist.
    SaveWindowPlacement();
    if (m_beforeDestroy)
        m_beforeDestroy();
    DestroyWindow();
    if (g_pMainAppControl)
        g_pMainAppControl->DeleteWorkspaceKey();
    CModalCounter::EndClose();
}

// --- placement --------------------------------------------------------------------------------------------

BOOL CMainFrame::SaveWindowPlacement()
{
    // A minimised window has no useful rectangle, so the placement stored earlier is left as it
    // is.
    const DWORD style = GetStyle();
    if (style & WS_MINIMIZE)
        return TRUE;
    CRect r;
    GetWindowRect(&r);
    WritePlacement(u"MainFrameLeft", r.left);
    WritePlacement(u"MainFrameTop", r.top);
    WritePlacement(u"MainFrameWidth", r.Width());
    WritePlacement(u"MainFrameHeight", r.Height());
    WritePlacement(u"MainFrameMaximized", 0);
    if (style & WS_MAXIMIZE)
        WritePlacement(u"MainFrameMaximized", 1);
    return TRUE;
}

BOOL CMainFrame::LoadWindowPlacement()
{
    // The maximised state is only noted here, not applied. It is read before the rectangle, so it
    // is kept even when a missing coordinate makes the function return FALSE.
    m_maximizedAtStart = 0;
    DWORD maximized = 0;
    if (ReadPlacement(u"MainFrameMaximized", maximized))
        m_maximizedAtStart = maximized;
    DWORD left = 0, top = 0, height = 0, width = 0;
    if (!ReadPlacement(u"MainFrameLeft", left) || !ReadPlacement(u"MainFrameTop", top) ||
        !ReadPlacement(u"MainFrameHeight", height) || !ReadPlacement(u"MainFrameWidth", width))
        return FALSE;
    const CRect placed = FitToScreen(LONG(left), LONG(top), LONG(width), LONG(height));
    SetWindowPos(nullptr, placed.left, placed.top, placed.Width(), placed.Height(), SWP_NOZORDER);
    return TRUE;
}

// With a work area of 1920 by 1040 at the origin, a stored window at (2500, 100) of 1200 by 800
// keeps its size. Its left edge is clamped to 1920 - 1200 = 720 and its top stays 100, so it ends
// at the screen's right border.
CRect CMainFrame::FitToScreen(LONG left, LONG top, LONG width, LONG height)
{
    // The stored values may come from a larger or a second screen that is gone, or be damaged: the
    // window stays where it was only as far as a screen shows it, never larger than that screen's
    // work area (a damaged size alone would ask for gigabytes of window picture) and never out of
    // reach.
    const long long w = std::max<long long>(width, 0), h = std::max<long long>(height, 0);
    RECT wanted;
    wanted.left = left;
    wanted.top = top;
    wanted.right = LONG(std::min<long long>((long long)left + w, std::numeric_limits<LONG>::max()));
    wanted.bottom = LONG(std::min<long long>((long long)top + h, std::numeric_limits<LONG>::max()));
    const CRect work = GetNearestMonitorWorkArea(wanted);
    // Without a work area there is nothing to fit into, so the wanted rectangle is returned, its
    // negative sizes already removed.
    if (work.IsRectEmpty())
        return CRect(wanted);
    const LONG fitWidth = LONG(std::min<long long>(w, work.Width()));
    const LONG fitHeight = LONG(std::min<long long>(h, work.Height()));
    // The size was cut to the work area first, so the upper limit is not below the lower one, as
    // std::clamp requires. Swapping the steps would break that for a window wider than the screen.
    const LONG x = std::clamp<LONG>(left, work.left, work.right - fitWidth);
    const LONG y = std::clamp<LONG>(top, work.top, work.bottom - fitHeight);
    return CRect(x, y, x + fitWidth, y + fitHeight);
}

// --- size and layout --------------------------------------------------------------------------------------

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* info)
{
    // The constants serve when there is no skin manager; with one, its working size replaces them.
    info->ptMinTrackSize = {kMinWidth, kMinHeight};
    if (CVisualManager* vm = GetSkinVisualManager())
    {
        CRect working;
        vm->GetWorkingSize(&working);
        info->ptMinTrackSize = {working.Width(), working.Height()};
    }
}

void CMainFrame::OnSize(UINT, int, int)
{
    m_impl.UpdateCaption();
    RecalcLayout();
}

int CMainFrame::GetTopToolbarHeight()
{
    return SkinPosition("menubar_height", 44);
}

int CMainFrame::GetStatusLineHeight()
{
    return GetFrameBars().statusLineHeight;
}

CWnd* CMainFrame::GetTopToolbar()
{
    return m_pTopToolbar.get();
}

CWnd* CMainFrame::GetStatusLine()
{
    return m_pStatusLine.get();
}

// Takes the visible bars and the banner off the skinned client area. A client 700 pixels high with
// a 44-pixel toolbar, a 30-pixel status line and a 27-pixel banner leaves 44 to 643. In a very low
// window the bottom is held at the top, so the height is 0 and not negative.
CRect CMainFrame::GetChildFrameRect() const
{
    CRect r;
    if (CVisualManager* vm = GetSkinVisualManager())
        r = vm->GetSkinnedClientRect(const_cast<CMainFrame*>(this));
    else
        GetClientRect(&r);
    if (m_pTopToolbar && m_pTopToolbar->IsWindowVisible())
        r.top += GetTopToolbarHeight();
    if (m_pStatusLine && m_pStatusLine->IsWindowVisible())
        r.bottom -= GetStatusLineHeight();
    r.bottom -= ServerBannerHeight();
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

int CMainFrame::ServerBannerHeight() const
{
    // A banner that is not made, hidden or minimised takes no room. PlaceServerBanner relies on
    // the 0 to leave such a banner alone, and with it a null pointer.
    if (!m_pServerBanner || !m_pServerBanner->GetSafeHwnd() || !m_pServerBanner->IsWindowVisible() ||
        m_pServerBanner->IsIconic())
        return 0;
    CRect own;
    m_pServerBanner->GetWindowRect(&own);
    return own.Height();
}

void CMainFrame::PlaceServerBanner()
{
    if (ServerBannerHeight() == 0)
        return;
    // At the right end of its strip, just above the status line.
    const CRect strip = GetChildFrameRect();
    // GetChildFrameRect has already given up the strip, so the strip's lower edge is its bottom
    // plus the banner's height. The banner is a popup placed in screen coordinates, hence the
    // conversion.
    CPoint corner(strip.right, strip.bottom + ServerBannerHeight());
    ClientToScreen(&corner);
    CRect own;
    m_pServerBanner->GetWindowRect(&own);
    m_pServerBanner->SetWindowPos(nullptr, corner.x - own.Width(), corner.y - own.Height(), 0, 0,
                                  SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainFrame::RecalcLayout(BOOL)
{
    // Can be called before the window exists or after it has gone, and then does nothing.
    if (!GetSafeHwnd())
        return;
    CRect client;
    if (CVisualManager* vm = GetSkinVisualManager())
        client = vm->GetSkinnedClientRect(this);
    else
        GetClientRect(&client);
    // Hidden bars are moved too, so they are in place when shown again; only GetChildFrameRect
    // looks at their visibility.
    if (m_pTopToolbar)
        m_pTopToolbar->MoveWindow(client.left, client.top, client.Width(), GetTopToolbarHeight());
    if (m_pStatusLine)
        m_pStatusLine->MoveWindow(client.left, client.bottom - GetStatusLineHeight(), client.Width(),
                                  GetStatusLineHeight());
    if (m_pChildFrame && m_pChildFrame->GetSafeHwnd())
        m_pChildFrame->MoveWindow(GetChildFrameRect());
    PlaceServerBanner();
}

void CMainFrame::SetChildFrame(CWnd* child)
{
    // Borrowed: the frame lays the child out and redraws it but does not delete it in its
    // destructor.
    m_pChildFrame = child;
    RecalcLayout();
}

void CMainFrame::ShowStatusLine(bool show)
{
    if (!m_pStatusLine)
        return;
    // Shown without activation, so the keyboard focus stays where it is. The layout must follow,
    // as the child frame's height depends on the line's visibility.
    m_pStatusLine->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
    RecalcLayout();
}

void CMainFrame::InvalidateAll()
{
    if (m_pChildFrame && m_pChildFrame->GetSafeHwnd())
        m_pChildFrame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    if (m_pTopToolbar)
        m_pTopToolbar->Invalidate();
    if (m_pStatusLine)
        m_pStatusLine->Invalidate();
}

void CMainFrame::EnableChildWindows(bool enable)
{
    // The frame's own window is left enabled; bars that were not made and a child without a window
    // are passed over.
    for (CWnd* child : {GetTopToolbar(), GetStatusLine(), m_pChildFrame})
        if (child && child->GetSafeHwnd())
            child->EnableWindow(enable);
}

void CMainFrame::OnSetFocus(CWnd* old)
{
    InvalidateAll();
    CFrameWnd::OnSetFocus(old);
}

// --- caption, frame and background -------------------------------------------------------------------------

BOOL CMainFrame::OnEraseBkgnd(CDC* dc)
{
    CRect r;
    GetClientRect(&r);
    // The skin's texture is used when it has one. Otherwise the ground is a flat colour from the
    // skin, or white when no skin is loaded.
    if (CVisualManager* vm = GetSkinVisualManager(); vm && vm->HasBackgroundTexture())
    {
        vm->DrawBackgroundTexture(dc, this, r);
        return TRUE;
    }
    dc->FillSolidRect(&r, g_Skin ? g_Skin->GetColor("dialog_background", RGB(255, 255, 255))
                                 : RGB(255, 255, 255));
    return TRUE;
}

void CMainFrame::OnNcPaint()
{
    if (CBCGPVisualManager* vm = GetVisualManager())
        vm->OnNcPaint(this, m_impl.GetCaptionButtons(), CRect());
}

BOOL CMainFrame::OnNcActivate(BOOL active)
{
    // The manager redraws the caption band and the borders in the new state; the pages under them
    // keep their pixels.
    CBCGPVisualManager* vm = GetVisualManager();
    // Only when no manager took the change is the whole frame redrawn the slow way.
    if (vm == nullptr || !vm->OnNcActivate(this, active))
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    // TRUE lets Windows go on with the change; FALSE would stop a deactivation.
    return TRUE;
}

LRESULT CMainFrame::OnAfterUpdateCaption(WPARAM, LPARAM lParam)
{
    // lParam is the address of a rectangle that belongs to the sender, so the message must be sent
    // and not posted; a null one is ignored.
    if (CVisualManager* vm = GetSkinVisualManager(); vm && lParam)
        vm->LayoutCaptionButtons(*reinterpret_cast<CRect*>(lParam), m_impl.GetCaptionButtons(), this);
    return 0;
}

void CMainFrame::OnLButtonDown(UINT, CPoint point)
{
    m_impl.OnLButtonDown(point);
}

void CMainFrame::OnLButtonUp(UINT, CPoint point)
{
    m_impl.OnLButtonUp(point);
}

void CMainFrame::OnLButtonDblClk(UINT, CPoint point)
{
    m_impl.OnLButtonDblClk(point);
}

void CMainFrame::OnMouseMove(UINT, CPoint point)
{
    m_impl.OnMouseMove(point);
}

LRESULT CMainFrame::OnCheckIfAlive(WPARAM, LPARAM)
{
    // The answer comes from the window's own thread, so a sender that gets the 1 knows that the
    // message loop is running.
    return 1;
}

LRESULT CMainFrame::OnRefreshWebview(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CMainFrame::OnCompositionChanged(WPARAM, LPARAM)
{
    RecalcLayout();
    // The bars' inner layout comes after RecalcLayout, because it has to work with the sizes just
    // given to them.
    if (const auto& layout = GetFrameBars().layout)
    {
        if (m_pTopToolbar)
            layout(*m_pTopToolbar);
        if (m_pStatusLine)
            layout(*m_pStatusLine);
    }
    InvalidateAll();
    return Default();
}

// --- skin -------------------------------------------------------------------------------------------------

void CMainFrame::SwitchSkin(const std::u16string& skinFile)
{
    // The skin file is loaded before the fonts and caption buttons are fetched again, and the
    // event follows when all of them are new, so listeners find the new skin in place. The full
    // repaint waits for the timer.
    if (g_Skin)
        g_Skin->Load(skinFile.c_str());
    if (g_SkinResources)
        g_SkinResources->LoadFonts();
    if (CVisualManager* vm = GetSkinVisualManager())
    {
        vm->ReleaseSkin();
        vm->LoadCaptionButtons();
    }
    ZEVR_FireEvent(nullptr, ZEV_EVENT_SKIN_CHANGED, 0, nullptr);
    SetTimer(kSkinSwitchTimer, 200);
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    if (id == kCloseWaitTimer)
    {
        // Before agreement the timer only waits for cancelled dialogs, so one tick is enough.
        // After it, the close is sent once the jobs have stopped or the deadline has passed; until
        // then the timer keeps ticking.
        if (!m_closeAgreed || !AreJobsRunning() || std::chrono::steady_clock::now() >= m_closeDeadline)
        {
            // Stopped before the message is sent, since OnClose may start the same timer again and
            // that new wait must not be killed.
            KillTimer(kCloseWaitTimer);
            SendMessage(WM_CLOSE);
        }
        return;
    }
    if (id == kSkinSwitchTimer)
    {
        // Windows timers repeat until they are killed; the skin change needs this one only once.
        KillTimer(kSkinSwitchTimer);
        // Growing by a pixel makes every child lay itself out and paint again with the new skin.
        CRect r;
        GetWindowRect(&r);
        SetWindowPos(nullptr, 0, 0, r.Width() + 1, r.Height() + 1,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RecalcLayout();
        // Sent to the frame itself so that OnNcActivate has the caption band drawn again with the
        // new buttons; the redraw below then covers the frame and all its children at once.
        SendMessage(WM_NCACTIVATE, TRUE);
        RedrawWindow(nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    }
    Default();
}

// --- banner and help --------------------------------------------------------------------------------------

void CMainFrame::ShowServerBanner(const std::u16string& url)
{
    static bool first = true;
    // std::exchange returns the old value, so only the first call in the process gets past this
    // line; later calls are ignored, even with another URL.
    if (!std::exchange(first, false))
        return;
    // Static, so the banner stays valid after this function returns; m_pServerBanner only points
    // to it.
    static CServerBannerDlg banner;
    banner.SetText(CString(u"Server: ") + CString(url.c_str()));
    if (!banner.GetSafeHwnd() && !banner.Create(CServerBannerDlg::IDD, this))
        return;
    m_pServerBanner = &banner;
    banner.ShowWindow(SW_SHOW);
    // The pages give up the banner's strip; it sits there, over no control.
    RecalcLayout();
    // Showing the banner may have taken the focus, so the frame takes it back.
    SetFocus();
}

void CMainFrame::ShowHelp()
{
    WSTRING address;
    ZEVR_GetHelpUrl(address);
    std::u16string url(address.c_str());
    if (url.empty())
    {
        DebugLog({"main", 3, __FILE__}, "Can't open the help because of empty url");
        return;
    }
    const bool external = ConfigBool("features", "show_help_external");
    // The address is only changed for help shown inside the program, and the parameter is not
    // added twice.
    if (!external && url.find(u"live.mode.pellora=true") == std::u16string::npos)
        url += u"&live.mode.pellora=true";
    // Stored before the event is fired: the event carries only a number, and its listener has to
    // find the address in the controller.
    if (g_pMainAppControl)
        g_pMainAppControl->SetUrlToOpen(url);
    ZEVR_FireEvent(nullptr, ZEV_EVENT_OPEN_URL, external ? 0 : 2, nullptr);
}

// --- commands ---------------------------------------------------------------------------------------------

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode)
{
    return CFrameWnd::OnCmdMsg(nID, nCode);
}

void CMainFrame::OnStatusLogin()
{
    CMainAppControl::CheckLogin();
}

void CMainFrame::OnStatusHistory()
{
    ZEVR_FireEvent(nullptr, ZEV_EVENT_SHOW_HISTORY, 0, nullptr);
}

void CMainFrame::OnStatusAbout()
{
    ZEVR_FireEvent(nullptr, ZEV_EVENT_SHOW_ABOUT, 1, nullptr);
}

BOOL CMainFrame::PreTranslateMessage(MSG* msg)
{
    // Every key press is shown to OnTypedKey on its way. For WM_KEYDOWN the value is a virtual-key
    // code, not a typed character, so letters arrive as capitals whatever the Shift key does.
    if (msg->message == WM_KEYDOWN)
        OnTypedKey(char16_t(msg->wParam & 0xFFFF));
    // FALSE means not handled, so the key still reaches its window and the normal translation;
    // OnTypedKey only watches.
    return FALSE;
}
