// The popups' windows on the modal dialog base, and what the launcher calls to
// run each with its controller. Each window routes its buttons to its
// controller and keeps only its own look; the decisions are the controllers'.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "baselib/status/zevstatus.h"
#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "controls/pellora_menu_button.h"
#include "controls/pellora_progress_bar.h"
#include "pages/framework/dlg_control_handler.h"
#include "pages/framework/modal_dialog.h"
#include "ui/kit_popup.h"
#include "ui/menu.h"
#include "ui/richedit.h"

class SELF_UPDATE_FLOW;
class CProgressItem;

class CPopupEula : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 236;
    explicit CPopupEula(CWnd* parent);
    ~CPopupEula() override;
    BOOL OnInitDialog() override;
    CRichEditCtrl& GetLicenceText() { return m_text; }

    // The link handler's work on a link's text (also 8-bit text in a wide buffer).
    void OpenLink(const std::u16string& text);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnAccept();
    void OnDeny();
    void OnLanguage();
    void OnLink(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    class CEulaViewPart;
    friend class CEulaViewPart;
    CPelloraButton m_accept;
    CPelloraButton m_deny;
    CRichEditCtrl m_text;
    CPelloraMenuButton m_language;
    CMenu m_menuBar;
    CMenu* m_languageMenu = nullptr;
};

class CPopupSelfUpdate : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 234;
    explicit CPopupSelfUpdate(CWnd* parent);
    ~CPopupSelfUpdate() override;
    BOOL OnInitDialog() override;
    // Escape acts as Close, only while Close is enabled.
    void OnCancel() override;
    SELF_UPDATE_FLOW& GetFlow() { return *m_flow; }
    CPelloraGridCtrl& GetGrid() { return m_grid; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    class CSelfUpdateViewPart;
    friend class CSelfUpdateViewPart;
    CPelloraButton m_close;
    CPelloraGridCtrl m_grid;
    CPelloraLabel m_info;
    bool m_initialized = false;
    std::map<int, CProgressItem*> m_progressCells;
    std::unique_ptr<SELF_UPDATE_FLOW> m_flow;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // the posted start checks it
};

// A label of the about box that reports a double click.
class CAboutLabel : public CPelloraLabel
{
public:
    std::function<void()> onDoubleClick;

protected:
    void OnLButtonDblClk(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CPopupAbout : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 246;
    explicit CPopupAbout(CWnd* parent);
    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnClose();
    void OnLicence();
    void OnServer();
    void OnUpdateNote();
    DECLARE_MESSAGE_MAP()

private:
    void Send(int id);
    CPelloraImageStatic m_picture;
    CAboutLabel m_labels[5]; // 1286 to 1290
    CPelloraButton m_server;
    CPelloraButton m_updateNote;
    CPelloraLabel m_notice;
    CPelloraButton m_licence;
    CPelloraButton m_close;
};

// The error report (with its details toggle and notes) and the issue report share this window class.
class CPopupErrorReport : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 248;
    explicit CPopupErrorReport(CWnd* parent);
    BOOL OnInitDialog() override;
    CString m_message;
    bool AreDetailsShown() const { return m_detailsShown != 0; }
    void ToggleDetails();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnCloseButton();
    void OnSend();
    void OnCheck();
    DECLARE_MESSAGE_MAP()

private:
    class CReportViewPart;
    friend class CReportViewPart;
    CPelloraLabel m_messageLabel;
    CPelloraLabel m_header;
    CPelloraImageStatic m_severity;
    CPelloraImageStatic m_background;
    CPelloraButton m_close;
    CPelloraButton m_send;
    CPelloraButton m_check;
    CProgressCtrl m_progress;
    CPelloraLabel m_status;
    CEdit m_notes;
    int m_detailsShown = 1;
};

class CPopupIssueReport : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 1172;
    explicit CPopupIssueReport(CWnd* parent);
    BOOL OnInitDialog() override;
    CString m_message;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnCancelButton();
    void OnSend();
    DECLARE_MESSAGE_MAP()

private:
    class CIssueViewPart;
    friend class CIssueViewPart;
    CPelloraLabel m_messageLabel;
    CPelloraLabel m_header;
    CPelloraImageStatic m_severity;
    CPelloraImageStatic m_background;
    CPelloraButton m_cancel;
    CPelloraButton m_send;
    CProgressCtrl m_progress;
    CPelloraLabel m_status;
};

// The vehicle-number and purchase-date popup: Enter is OK, Escape does nothing.
class CPopupVinDop : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 259;
    explicit CPopupVinDop(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override {}

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnExit();
    DECLARE_MESSAGE_MAP()

private:
    class CVinDopViewPart;
    CPelloraButton m_ok;
    CPelloraButton m_exit;
    CPelloraLabel m_header;
    CPelloraLabel m_vinCaption;
    CPelloraLabel m_dateCaption;
    CPelloraLabel m_warning;
};

// The expired-content popup: its list and Delete; Escape does nothing.
class CPopupCleanExpired : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 237;
    explicit CPopupCleanExpired(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnCancel() override {}
    CPelloraGridCtrl& GetGrid() { return m_grid; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnDelete();
    DECLARE_MESSAGE_MAP()

private:
    class CCleanExpiredViewPart;
    friend class CCleanExpiredViewPart;
    CPelloraLabel m_message;
    CPelloraButton m_delete;
    CPelloraGridCtrl m_grid;
};

// The status history popup: the history in a text box scrolled to its end.
class CPopupHistory : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 240;
    explicit CPopupHistory(CWnd* parent);
    BOOL OnInitDialog() override;
    CRichEditCtrl& GetText() { return m_text; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    class CHistoryViewPart;
    friend class CHistoryViewPart;
    static constexpr UINT_PTR kScrollTimer = 1260;
    void ScrollToEnd();
    void OnTimer(UINT_PTR id);
    CPelloraButton m_close;
    CRichEditCtrl m_text;
    int m_scrollTries = 0;
};

// The label of a desktop alert: a press on it counts as a press on the alert.
class CAlertLabel : public CPelloraLabel
{
public:
    std::function<void()> onPress;

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// The content of a desktop alert (templates 197 and 216): one line of text. A
// press anywhere in it brings the main window to the front, when there is one.
class CPopupEvent : public CBCGPPopupDlg
{
    DECLARE_DYNCREATE(CPopupEvent)
public:
    static constexpr UINT IDD = 197;
    static constexpr UINT IDD_MESSAGE = 216;
    CPopupEvent();
    ~CPopupEvent() override;
    BOOL OnInitDialog() override;
    void SetText(const std::u16string& text);
    IView* GetView();
    // Called with each alert once its text is set; tests save its picture there.
    static void SetShownHook(std::function<void(CPopupEvent&)> hook);
    // The alert window (corner, fading, closing itself) with this content; null when it could not be made.
    static CPopupEvent* ShowAlert(CWnd* owner, UINT templateId, const std::u16string& text);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void BringMainWindowToFront();
    std::unique_ptr<CDlgControlHandler> m_viewPart;
    CAlertLabel m_label;
};

// Called with each of these popups once its window is up and its controller
// started, with its name ("eula", "selfupdate", "about", "errorreport", "vindop", "cleanexpired", "history",
// "issuereport"); tests end the popup or save its picture there.
void SetPopupShownHook(std::function<void(CMyModalDialog& popup, const char* name)> hook);

// What the launcher runs: each popup with its controller, modally; the dialog's result.
int RunEulaPopup(CWnd* owner, int mode);
int RunSelfUpdatePopup(CWnd* owner);
int RunAboutPopup(CWnd* owner);
// The status belongs to the caller and outlives the popup.
int RunErrorReportPopup(CWnd* owner, const std::u16string& message, const ZEVSTATUS* status);
int RunIssueReportPopup(CWnd* owner, const ZEVSTATUS* status);
struct VINDOP_VALUES;
// The values go in and come back as the user left them (message and changed after a 0).
int RunVinDopPopup(CWnd* owner, VINDOP_VALUES& values);
// The list outlives the popup.
int RunCleanExpiredPopup(CWnd* owner, const std::list<uint32_t>& expired);
int RunHistoryPopup(CWnd* owner);
