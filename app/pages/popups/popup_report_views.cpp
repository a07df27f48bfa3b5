/*
 * Runs two modal report windows, one for an error and one for an issue. Each run function builds
 * the popup on the stack, attaches a controller to its view and enters the modal loop;
 * OnInitDialog then sets up the items, starts the controller and announces the popup. Button
 * clicks go out to the controller as command ids, while its texts and upload progress come back
 * through the view part, which maps controller indexes to template ids. Both windows change height
 * while open, so positions are measured from the live controls, not taken from the template.
 */
#include "pages/popups/popup_report_views.h"

#include <algorithm>
#include <utility>

#include "baselib/debugtools/debug_logger.h"
#include "controls/pellora_image_static.h"
#include "pages/framework/item_resizer.h"
#include "pages/popups/popup_view_base.h"
#include "pages/popups/report_controls.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"

using namespace popup_view;

namespace
{
// The template is laid out at full height, with the notes and Send in place, which matches
// m_detailsShown starting at 1; the first ToggleDetails folds it. Item 1308 has no caption here
// because OnInitDialog sets it.
const DialogTemplateRegistrar s_errorReport(
    {CPopupErrorReport::IDD,
     360,
     324,
     WS_POPUP,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {1302, u"Button", u"{:Close:}", 135, 292, 90, 22, kButton},
         {1308, u"Button", u"", 250, 292, 90, 22, kButton},
         {1300, u"Static", u"", 8, 3, 40, 40, kStatic | SS_OWNERDRAW},
         {1309, u"Static", u"", 47, 31, 266, 160, kStatic | SS_OWNERDRAW},
         {1301, u"Static", u"HEADER", 20, 10, 320, 29, kStatic | SS_CENTER},
         {1299, u"Static", u"ERROR MESSAGE", 20, 50, 320, 89, kStatic | SS_CENTER | SS_CENTERIMAGE},
         {1303, u"Button", u"{:Send error report:}", 20, 140, 320, 20,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE},
         // The notes take Enter as a new line; it never sends or closes the popup.
         {1305, u"Edit", u"", 20, 168, 320, 70,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_AUTOHSCROLL | ES_WANTRETURN},
         {1307, u"Static", u"STATUS", 20, 245, 320, 16, kStatic | SS_CENTER},
         {1304, u"msctls_progress32", u"", 20, 261, 320, 14, kStatic | WS_BORDER},
         {1310, u"Static", u"", 20, 287, 100, 27, WS_CHILD | SS_CENTER},
     }});

// The bar and the status line sit between the message, which ends at 100 units, and the buttons,
// which start at 175. HideUploadBand closes that space at start, so the height given here is not
// the one first shown.
const DialogTemplateRegistrar
    s_issueReport({CPopupIssueReport::IDD,
                   360,
                   214,
                   WS_POPUP | WS_SYSMENU,
                   0,
                   u"",
                   u"Microsoft Sans Serif",
                   8,
                   {
                       // Send is the question's answer: the default button, drawn with the accent.
                       {1343, u"Button", u"{:Send:}", 77, 175, 90, 22,
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
                       {1344, u"Button", u"{:Cancel:}", 192, 175, 90, 22, kButton},
                       {1348, u"Static", u"", 8, 3, 40, 40, kStatic | SS_OWNERDRAW},
                       {1342, u"Static", u"", 47, 29, 266, 160, kStatic | SS_OWNERDRAW},
                       {1346, u"Static", u"HEADER", 19, 10, 320, 29, kStatic | SS_CENTER},
                       {1347, u"Static", u"MESSAGE", 20, 44, 320, 56, kStatic | SS_CENTER | SS_CENTERIMAGE},
                       {1351, u"Static", u"STATUS", 20, 130, 320, 16, kStatic | SS_CENTER},
                       {1350, u"msctls_progress32", u"", 20, 114, 320, 14, kStatic | WS_BORDER},
                       {1349, u"Static", u"PROGRESS", 20, 103, 320, 14, WS_CHILD | SS_CENTER},
                   }});

// The bar shows only while an upload has something to count: an empty bar
// under the notes read as a second edit field.
void SetProgressBar(CProgressCtrl& bar, uint64_t total, uint64_t done)
{
    // Progress is scaled to thousandths because the control takes int positions while the counts
    // are 64-bit. For example, 300 of 1200 gives 250, and a done above total is held at 1000. A
    // total of 0 skips the division.
    bar.SetRange32(0, 1000);
    bar.SetPos(total == 0 ? 0 : int(std::min(done, total) * 1000 / total));
    bar.ShowWindow(total == 0 ? SW_HIDE : SW_SHOW);
}

// The report popups' view part: its labels and the upload's bar.
class CUploadViewPart : public CLabelViewPart
{
public:
    // The popups create this part while initialising their base class, before m_progress itself is
    // constructed. Only the reference may be bound here; using the bar in this constructor would
    // touch an object that does not exist yet.
    CUploadViewPart(CMyModalDialog* dialog, int templateId, std::vector<int> ids, CProgressCtrl& bar)
        : CLabelViewPart(dialog, templateId, std::move(ids)), m_bar(bar)
    {
    }
    // The item index and the text are ignored, since there is a single bar to move.
    void SetProgress(int, uint64_t total, uint64_t done, uintptr_t, const char16_t*, int, int) override
    {
        SetProgressBar(m_bar, total, done);
    }
    // A total of 0 both rewinds the bar and hides it until the next real progress.
    void ResetProgress(int) override { SetProgressBar(m_bar, 0, 0); }

private:
    CProgressCtrl& m_bar;
};

// The report popups' head: the severity picture over the header's corner, the message on its background.
void SetupReportHead(CDlgControlHandler& view, const char* severityImage, CPelloraImageStatic& severity,
                     CPelloraImageStatic& background, CPelloraLabel& header, CPelloraLabel& message)
{
    message.SetOwnBackground(TRUE);
    view.RegisterEdit(&severity, SkinFrames("message_severity"), SkinImage(severityImage), 9, 21, true);
    view.RegisterEdit(&background, SkinFrames("message_background"), SkinImage("message_background"), 12, 21,
                      true);
    // The picture overlaps the header's rectangle in the template, so it is raised to the top of
    // the sibling order without moving or resizing.
    severity.SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    AddHeader(view, header);
    AddText(view, message, 136);
    // The picture (as large as its image) centred on the title band, on the title's line.
    if (auto* popup = dynamic_cast<CMyModalDialog*>(severity.GetParent()))
    {
        // This has to follow AddHeader, which sets the title band read here. With a band of 60 and
        // a picture from 5 to 45, the offset is 30 - 25 = 5, so the picture ends up at 10 to 50.
        CRect r = RectInParent(&severity, popup);
        r.OffsetRect(0, popup->GetTitleBand() / 2 - (r.top + r.bottom) / 2);
        severity.MoveWindow(&r, FALSE);
        // The picture moved after it was registered, so the resizer is given the new rectangle;
        // otherwise a later resize could work from the old one.
        view.GetResizer().UpdateItem(&severity, 9, 21);
    }
}

// The items both report popups have, with their template ids.
struct REPORT_ITEMS
{
    // Callers fill this with a brace list, so the member order is part of the contract. Several
    // members share a type, and the compiler would accept a swapped pair. The error report passes
    // its Close button as cancel.
    CPelloraLabel& message;
    CPelloraLabel& header;
    CPelloraImageStatic& severity;
    CPelloraImageStatic& background;
    CPelloraButton& cancel;
    CPelloraButton& send;
    CProgressCtrl& progress;
    CPelloraLabel& status;
};
// The ids stand in the same order as the items above. All are plain ints, so a misplaced id binds
// the wrong control without a compile error.
struct REPORT_IDS
{
    int message, header, severity, background, cancel, send, progress, status;
};

// DDX_Control ties each member to its window, and it throws if the dialog has no item with that
// id. Both templates must therefore contain all eight.
void ExchangeReportItems(CDataExchange* dx, const REPORT_IDS& ids, const REPORT_ITEMS& items)
{
    DDX_Control(dx, ids.message, items.message);
    DDX_Control(dx, ids.header, items.header);
    DDX_Control(dx, ids.severity, items.severity);
    DDX_Control(dx, ids.background, items.background);
    DDX_Control(dx, ids.cancel, items.cancel);
    DDX_Control(dx, ids.send, items.send);
    DDX_Control(dx, ids.progress, items.progress);
    DDX_Control(dx, ids.status, items.status);
}

// The head, the two buttons, the status line and the hidden upload bar.
void SetupReport(CDlgControlHandler& view, const char* severityImage, const REPORT_ITEMS& items)
{
    SetupReportHead(view, severityImage, items.severity, items.background, items.header, items.message);
    AddButton(view, items.send, 144);
    AddButton(view, items.cancel, 144);
    AddText(view, items.status, 136);
    view.AddToResizer(&items.progress, 136, 21);
    // The template creates the bar visible, so it is hidden here by reporting a total of 0.
    SetProgressBar(items.progress, 0, 0);
}
} // namespace

// --- the report popups ----------------------------------------------------------------------

class CPopupErrorReport::CReportViewPart : public CUploadViewPart
{
public:
    // The list position is the controller's index: 0 Close, 1 Send, 2 the check box, 3 the notes,
    // 4 the status and 5 the bar. Reordering it would redirect the controller's calls to other
    // items.
    explicit CReportViewPart(CPopupErrorReport* popup)
        : CUploadViewPart(popup, IDD, {1302, 1308, 1303, 1305, 1307, 1304}, popup->m_progress)
    {
    }
};

BEGIN_MESSAGE_MAP(CPopupErrorReport, CMyModalDialog)
ON_BN_CLICKED(1302, OnCloseButton)
ON_BN_CLICKED(1303, OnCheck)
ON_BN_CLICKED(1308, OnSend)
END_MESSAGE_MAP()

CPopupErrorReport::CPopupErrorReport(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CReportViewPart>(this))
{
}

void CPopupErrorReport::DoDataExchange(CDataExchange* dx)
{
    ExchangeReportItems(dx, {1299, 1301, 1300, 1309, 1302, 1308, 1304, 1307},
                        {m_messageLabel, m_header, m_severity, m_background, m_close, m_send, m_progress, m_status});
    DDX_Control(dx, 1303, m_check);
    DDX_Control(dx, 1305, m_notes);
}

// The base call comes first because the controls are bound during MFC's dialog initialisation, and
// each later step needs their windows. The controller starts only when the texts are in place, so
// whatever it writes at start is not overwritten.
BOOL CPopupErrorReport::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    SetupReport(view, "message_severity_error",
                {m_messageLabel, m_header, m_severity, m_background, m_close, m_send, m_progress, m_status});
    SkinCheckBox(m_check);
    TranslateWindowText(m_check);
    view.RegisterButton(&m_check, 65, g_SkinResources ? g_SkinResources->infofont : nullptr, 21);
    const std::u16string header = T(u"{:Error detected!:}");
    m_header.SetText(header, 1);
    const std::u16string message(m_message.c_str(), size_t(m_message.GetLength()));
    m_messageLabel.SetText(message, 1);
    DebugLog({"main", 3, __FILE__}, "User error dialog says: %ls - %ls", header.c_str(), message.c_str());
    view.AddToResizer(&m_notes, 136, 21);
    if (g_SkinResources && g_SkinResources->infofont)
        m_notes.SetFont(g_SkinResources->infofont);
    m_status.SetText(T(u"{:Please enter your additional notes:}"), 1);
    m_send.SetWindowText(T(u"Send").c_str());
    // "Send" is the popup's primary action, drawn so; it is not the default button, so Enter in the
    // notes stays a new line.
    m_send.SetPrimaryLook(true);
    // The check box starts clear while m_detailsShown is 1, so this first toggle folds the popup.
    // If the controller ticked the box at start, the toggle would clear it and fold the popup just
    // the same.
    StartController(*this);
    ToggleDetails();
    Shown(*this, "errorreport");
    return TRUE;
}

// This serves both a click and a call from code. After a click the automatic check box has already
// flipped and differs from m_detailsShown, so its state is taken over. When the two still agree,
// the call came from code and the box is flipped here first.
void CPopupErrorReport::ToggleDetails()
{
    const int checked = m_check.GetCheck() != 0 ? 1 : 0;
    if (checked == m_detailsShown)
        m_check.SetCheck(m_detailsShown ? 0 : 1);
    m_detailsShown = m_check.GetCheck() != 0 ? 1 : 0;
    // It grows and shrinks about its centre, so it stays centred on the frame.
    ResizeAboutCentre(*this, m_detailsShown ? 210 : -210);
    m_send.ShowWindow(m_detailsShown ? SW_SHOW : SW_HIDE);
    m_notes.ShowWindow(m_detailsShown ? SW_SHOW : SW_HIDE);
    // Centring needs the new m_detailsShown, because that decides whether Send counts towards the
    // width.
    CenterButtons();
    m_close.SetWindowText(T(m_detailsShown ? u"Don't send" : u"Close").c_str());
    (m_detailsShown ? static_cast<CWnd&>(m_notes) : static_cast<CWnd&>(m_close)).SetFocus();
}

// Close alone, or Close and Send as a pair, centred like the other popups' buttons (the template
// centres Close alone and leaves the pair at the right).
void CPopupErrorReport::CenterButtons()
{
    // With a client width of 720, buttons of 180 and a gap of 50, the pair is 410 wide: Close
    // starts at 155 and Send at 385, leaving 155 on the right. Close alone starts at 270.
    CRect client;
    GetClientRect(&client);
    CRect close = RectInParent(&m_close, this), send = RectInParent(&m_send, this);
    // The gap is read once, before either button has been moved; -1 means it has not been read
    // yet.
    if (m_buttonGap < 0)
        m_buttonGap = send.left - close.right;
    const int width = close.Width() + (m_detailsShown ? m_buttonGap + send.Width() : 0);
    close.OffsetRect((client.Width() - width) / 2 - close.left, 0);
    // Send is placed from Close's already shifted rectangle, so the order of the two offsets
    // matters. It moves even while hidden, ready for the next unfolding.
    send.OffsetRect(close.right + m_buttonGap - send.left, 0);
    // Both moves skip repainting, and the Invalidate after them redraws the whole client area
    // once.
    m_close.MoveWindow(&close, FALSE);
    m_send.MoveWindow(&send, FALSE);
    Invalidate();
}

void CPopupErrorReport::OnCheck()
{
    ToggleDetails();
}

void CPopupErrorReport::OnCloseButton()
{
    SendCommand(*this, 1302);
}

void CPopupErrorReport::OnSend()
{
    // The notes are delivered before the command, so the controller already holds them when 1308
    // arrives. Without a controller the click does nothing.
    IControls* control = GetViewPart().GetControl();
    if (control == nullptr)
        return;
    CString notes;
    m_notes.GetWindowText(notes);
    control->OnEditChanged(1305, std::u16string(notes.c_str(), size_t(notes.GetLength())));
    control->OnCommand(1308, 0);
    m_close.SetFocus();
}

// The message and the controller must both be in place before Run, because OnInitDialog reads the
// one and starts the other. The return value is the modal loop's result.
int RunErrorReportPopup(CWnd* owner, const std::u16string& message, const ZEVSTATUS* status)
{
    CPopupErrorReport popup(owner);
    popup.m_message = CString(message.c_str());
    new PopupErrorReportControl(popup.GetView(), status); // the view owns it
    return Run(popup);
}

class CPopupIssueReport::CIssueViewPart : public CUploadViewPart
{
public:
    // Indexes 2 and 3 are 0 because this popup has no check box and no notes. A controller asking
    // for them gets an assertion and id 0.
    explicit CIssueViewPart(CPopupIssueReport* popup)
        : CUploadViewPart(popup, IDD, {1344, 1343, 0, 0, 1351, 1350}, popup->m_progress), m_popup(popup)
    {
    }
    // The upload's status and bar make room for themselves when they first show.
    void ShowItem(int id, bool show) override
    {
        // The id is not looked at: showing any item opens the band. Hiding never does, and
        // repeated calls are harmless because the band opens once.
        if (show)
            m_popup->ShowUploadBand();
        CUploadViewPart::ShowItem(id, show);
    }
    void SetProgress(int item, uint64_t total, uint64_t done, uintptr_t data, const char16_t* text, int a,
                     int b) override
    {
        // A total of 0 hides the bar, so it gives no reason to open the band.
        if (total != 0)
            m_popup->ShowUploadBand();
        CUploadViewPart::SetProgress(item, total, done, data, text, a, b);
    }

private:
    CPopupIssueReport* m_popup;
};

BEGIN_MESSAGE_MAP(CPopupIssueReport, CMyModalDialog)
ON_BN_CLICKED(1344, OnCancelButton)
ON_BN_CLICKED(1343, OnSend)
END_MESSAGE_MAP()

CPopupIssueReport::CPopupIssueReport(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CIssueViewPart>(this))
{
}

void CPopupIssueReport::DoDataExchange(CDataExchange* dx)
{
    ExchangeReportItems(dx, {1347, 1346, 1348, 1342, 1344, 1343, 1350, 1351},
                        {m_messageLabel, m_header, m_severity, m_background, m_cancel, m_send, m_progress, m_status});
}

// The band is folded after the items are set up and before the controller starts, so a controller
// that shows an item straight away finds a height to restore.
BOOL CPopupIssueReport::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    SetupReport(view, "message_severity_info",
                {m_messageLabel, m_header, m_severity, m_background, m_cancel, m_send, m_progress, m_status});
    const std::u16string header = T(u"{:Info:}");
    m_header.SetText(header, 1);
    m_messageLabel.SetText(T(u"{:DEVICE_REPORT_MESSAGE:}"), 1);
    const std::u16string message(m_message.c_str(), size_t(m_message.GetLength()));
    DebugLog({"main", 3, __FILE__}, "User issue dialog says: %ls - %ls", header.c_str(), message.c_str());
    m_status.SetText(std::u16string(), 1);
    HideUploadBand();
    StartPopup(*this, "issuereport");
    return TRUE;
}

// Until something is sent the popup is its question and its buttons: the status line and the upload's
// bar between them take no room.
void CPopupIssueReport::HideUploadBand()
{
    // Take a message ending at 200, a status ending at 292 and buttons starting at 350. The band
    // is 92 and the change is 200 + 16 - 350 = -134, which leaves the buttons at 216. Adding the
    // 92 back puts them at 308, again 16 below the status.
    const CRect message = RectInParent(&m_messageLabel, this), status = RectInParent(&m_status, this),
                buttons = RectInParent(&m_send, this);
    m_uploadBand = status.bottom - message.bottom;
    m_status.ShowWindow(SW_HIDE);
    ResizeAboutCentre(*this, message.bottom + kBandGap - buttons.top);
}

// The buttons follow the bottom edge; the popup stays centred where it stands.
void CPopupIssueReport::ShowUploadBand()
{
    if (m_uploadBand <= 0)
        return;
    // The stored height is cleared before the resize runs, so a second call stops at the guard
    // above and the popup cannot grow twice.
    ResizeAboutCentre(*this, std::exchange(m_uploadBand, 0));
}

void CPopupIssueReport::OnCancelButton()
{
    SendCommand(*this, 1344);
}

void CPopupIssueReport::OnSend()
{
    SendCommand(*this, 1343);
    // Focus leaves Send once the command has been handled, so a repeated Enter or Space does not
    // land on it again.
    m_cancel.SetFocus();
}

int RunIssueReportPopup(CWnd* owner, const ZEVSTATUS* status)
{
    CPopupIssueReport popup(owner);
    new PopupIssueReportControl(popup.GetView(), status); // the view owns it
    return Run(popup);
}
