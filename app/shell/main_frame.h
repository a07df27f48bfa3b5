// CMainFrame: the program's one top-level window. A frameless window with the
// skinned caption and frame of the visual manager; it carries the top toolbar,
// the optional status line (when design/show_statusline is set), both made by
// the makers of shell/frame_bars.h, and the child frame between them. It
// restores and saves its placement under the settings key (never while
// minimised), keeps a minimum size, asks the close questions, counts the open
// popups so that a close requested from outside waits for them, switches
// skins, shows the test-server banner, routes the bars' commands, feeds key
// strokes to the typed commands and answers the shell's registered messages.
// UI thread, except RequestClose and the counter's readers (any thread).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "controls/visual_manager.h"
#include "shell/frame_bars.h"
#include "ui/afx.h"
#include "ui/kit_frame.h"

// Registered window messages of the system; each is registered once by name.
extern const UINT PLM_CHECK_IF_ALIVE;
extern const UINT PLM_REFRESH_WEBVIEW;
extern const UINT PLM_LOCALIZATION_RESETED;
extern const UINT WM_HSSELECTED;
extern const UINT WM_HSSELECTED2;
extern const UINT WM_HSSELECTED3;
extern const UINT WM_HSHOVERED;
extern const UINT PLM_UPDATESIZEINFO;
extern const UINT REFRESH_PROGRESS_INFO;
extern const UINT PLM_SHOW_ERROR_MESSAGE_WITH_SETTING;
extern const UINT PLM_SIDEBARVIEW_CHECKBACKUP;
extern const UINT PLM_CHANGEDIRECTORY;
extern const UINT PLM_TRANSFEROK;

// The commands the bars send the frame (WM_COMMAND ids): ID_STATUS_CONNECT,
// ID_STATUS_LOGIN, ID_STATUS_HELP, ID_STATUS_HISTORY and ID_STATUS_ABOUT are
// in shell/frame_bars.h; this one nothing sends.
enum : UINT
{
    ID_VIEW_CUSTOMIZE = 32770,
};

class IPackageStateManager;

// What the close asks of the backup side: whether a backup or a restore runs, and the stop. The backup
// manager sets its own; without one nothing runs.
class IBackupActivity
{
public:
    virtual ~IBackupActivity() = default;
    virtual bool IsBackupRunning() = 0;
    virtual bool IsRestoreRunning() = 0;
    virtual void Stop(bool wait) = 0;
};

// The test-server banner: a red tool window with "Server: <url>" in white. The frame keeps a strip for
// it above the status line, so it never covers a control.
class CServerBannerDlg : public CDialog
{
public:
    enum
    {
        IDD = 258
    };
    CServerBannerDlg();
    void SetText(const CString& text) { m_text = text; }
    const CString& GetText() const { return m_text; }

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    void OnLButtonDblClk(UINT flags, CPoint point);
    // Escape and the caption's close button minimise the banner.
    void OnCancel() override;
    // The frame's pages take the banner's strip again.
    static void GiveBackStrip();

private:
    CString m_text;
    DECLARE_MESSAGE_MAP()
};

class CMainFrame : public CFrameWnd, public ISkinnedWindow
{
    DECLARE_DYNAMIC(CMainFrame)
public:
    // Timer of the relayout after a skin switch.
    static constexpr UINT_PTR kSkinSwitchTimer = 12345;
    // The minimum tracking size without a skinned visual manager.
    static constexpr int kMinWidth = 1020;
    static constexpr int kMinHeight = 720;
    // The bars' heights: the skin's "menubar_height" (44 without it) and the status line's 42.
    static int GetTopToolbarHeight();
    static int GetStatusLineHeight();

    CMainFrame();
    ~CMainFrame() override;

    // Creates the frameless window (hidden) with its bars; false when a bar cannot be made.
    BOOL CreateFrame(LPCTSTR title);

    // --- popups and the close
    // Every way to end the program is a WM_CLOSE of the frame (OnClose): the caption's close button,
    // the window system's close (Alt+F4), a quit, a close from outside (RequestClose) and a signal of the
    // session. Inside a popup's nested loop nothing is destroyed: the close fires ZEV_EVENT_CLOSE_REQUESTED
    // so the popups end themselves, and the last one's end posts WM_CLOSE again. Then the close questions
    // (a No keeps the program), the running jobs are stopped, and the frame goes once they have reached
    // a consistent state (at most kCloseWaitMs later).
    // The count is the application's modal counter (CModalCounter), which every popup's loop raises.
    void SetModalRunning(bool running);
    bool IsModalRunning();
    int IsCloseRequested();
    // How a close was asked for: the close questions decide, or (a signal of the session) nothing can
    // refuse it, though the running jobs still end in order.
    enum class CloseKind
    {
        Ask,
        Unrefusable,
    };
    // Any thread: marks the close as requested and hands it to the UI thread's close path.
    void RequestClose(CloseKind kind = CloseKind::Ask);
    bool IsCloseUnrefusable() const { return m_closeUnrefusable.load(); }
    // The frame's own message that carries a close request over to the UI thread.
    static constexpr UINT kRequestCloseMessage = 0x8000 + 0x2A;
    // The close's look at the stopped jobs, and the longest it waits for them.
    static constexpr UINT_PTR kCloseWaitTimer = 12346;
    static constexpr int kCloseWaitMs = 30000;
    // Whether an install, backup, restore, transfer, folder move, import or contacts download still runs.
    static bool AreJobsRunning();

    // --- skin, banner, help, bars
    void SwitchSkin(const std::u16string& skinFile);
    void ShowServerBanner(const std::u16string& url);
    void ShowStatusLine(bool show);
    void ShowHelp();
    void InvalidateAll();
    void EnableChildWindows(bool enable);

    // --- placement (settings key values "MainFrameLeft", ...)
    BOOL SaveWindowPlacement();
    BOOL LoadWindowPlacement();
    // A stored rectangle as a screen can show it: moved onto the work area of the monitor it
    // overlaps most (the primary one when none) and no larger than that area.
    static CRect FitToScreen(LONG left, LONG top, LONG width, LONG height);
    DWORD GetMaximizedAtStart() const { return m_maximizedAtStart; }

    // --- the bars and the child frame
    CWnd* GetTopToolbar();
    CWnd* GetStatusLine();
    bool HasStatusLine() const { return m_bShowStatusLine; }
    // The child frame fills the space between the bars; the frame does not own it.
    void SetChildFrame(CWnd* child);
    CWnd* GetChildFrame() const { return m_pChildFrame; }
    // The child frame's rectangle in client coordinates.
    CRect GetChildFrameRect() const;
    void RecalcLayout(BOOL notify = TRUE) override;
    // Runs in the close after the placement was saved and before the window goes (the document's end).
    void SetBeforeDestroy(std::function<void()> work) { m_beforeDestroy = std::move(work); }

    // --- the typed commands
    // Feeds one virtual-key code to the matcher.
    void OnTypedKey(char16_t key);
    // The words and what each runs, in ascending order of the word.
    const std::map<std::u16string, std::function<void()>>& GetTypedCommands();
    // The actions; the ones no word reaches are kept for diagnostics.
    void ShowVersion();
    void RefreshRights();
    void ShowUrls();
    void ValidateInstallList();
    void ShowHistoryCommand();
    void ShowErrorReport();
    void SwitchToMakerSkin();
    void RunTestScript();
    void GetAllLanguages();
    void CopyChecksumList();
    void CheatStatusTest();
    void PackagesTest();
    void RequestRestartTest();
    void UpdateLanguagePacksTest();
    // The text SHOWURLS shows for a service and a help address.
    static std::u16string FormatUrlsText(const std::u16string& serviceUrl, const std::u16string& helpUrl);

    // --- what the frame asks of others
    // The backup side (null: none runs); not owned.
    static void SetBackupActivity(IBackupActivity* activity);
    // The package-state manager the close and the package dump ask (null: the back end's); not owned.
    static void SetPackageStates(IPackageStateManager* packages);
    // Called with the device-contents page's revalidation when INSTALLLIST is typed; empty: nothing.
    static void SetInstallListValidator(std::function<void()> validate);
    // The redraw a language change asks for (the frame installs it while it exists).
    static void RedrawAfterLanguageChange();

    // ISkinnedWindow
    Kind GetSkinnedKind() const override { return kMainFrame; }

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT nID, int nCode) override;
    CBCGPFrameImpl& GetFrameImpl() { return m_impl; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnClose();
    void OnTimer(UINT_PTR id);
    void OnSetFocus(CWnd* old);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnSize(UINT type, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnNcPaint();
    BOOL OnNcActivate(BOOL active);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnAfterUpdateCaption(WPARAM wParam, LPARAM lParam);
    LRESULT OnCheckIfAlive(WPARAM wParam, LPARAM lParam);
    LRESULT OnRefreshWebview(WPARAM wParam, LPARAM lParam);
    LRESULT OnCompositionChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnRequestClose(WPARAM wParam, LPARAM lParam);
    void OnStatusConnect() {}
    void OnStatusLogin();
    void OnStatusHelp() { ShowHelp(); }
    void OnStatusHistory();
    void OnStatusAbout();

    static IPackageStateManager* GetPackageStates();
    // The close questions, each Yes stopping its job; true when the close may go on. A question that an
    // unrefusable close ended counts as Yes.
    bool AskCloseQuestions();

private:
    bool m_bShowStatusLine = false;
    std::atomic<int> m_closeRequested{0};
    std::atomic<bool> m_closeUnrefusable{false};
    // The close was agreed to and its jobs stopped; it waits for them until m_closeDeadline.
    bool m_closeAgreed = false;
    std::chrono::steady_clock::time_point m_closeDeadline;
    std::unique_ptr<CWnd> m_pTopToolbar;
    std::unique_ptr<CWnd> m_pStatusLine;
    DWORD m_maximizedAtStart = 0;
    CWnd* m_pChildFrame = nullptr;
    CServerBannerDlg* m_pServerBanner = nullptr; // once shown
    // The strip the banner takes at the bottom of the client area; 0 while it is hidden or minimised.
    int ServerBannerHeight() const;
    void PlaceServerBanner();
    CBCGPFrameImpl m_impl;
    std::deque<char16_t> m_keys;
    std::map<std::u16string, std::function<void()>> m_commands;
    std::function<void()> m_beforeDestroy;

    DECLARE_MESSAGE_MAP()
};

// The frame while it exists (set by its construction, cleared by its destruction).
extern CMainFrame* g_pMainFrame;
