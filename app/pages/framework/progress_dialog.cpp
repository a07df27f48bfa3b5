#include "pages/framework/progress_dialog.h"

#include "baselib/debugtools/assert.h"
#include "pages/framework/framework_statics.h"
#include "shell/main_app_control.h"
#include "skin/pellora_skin.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"

namespace
{
const DialogTemplateRegistrar s_template(
    {CMyProgressDlg::IDD,
     320,
     196,
     WS_POPUP,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CMyProgressDlg::IDC_PICTURE, u"Static", u"", 66, 92, 229, 28, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW},
         {IDOK, u"Button", u"{:OK:}", 115, 160, 90, 22, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
         {IDCANCEL, u"Button", u"{:Cancel:}", 198, 160, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
         {CMyProgressDlg::IDC_TEXT, u"Static", u"...", 47, 37, 233, 45,
          WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER},
         {CMyProgressDlg::IDC_PROGRESS, u"msctls_progress32", u"", 44, 132, 244, 12,
          WS_CHILD | WS_VISIBLE | WS_BORDER},
     }});

// The dialog items of the logical items 0 to 4.
constexpr int kItemIds[CMyProgressDlg::kItemCount] = {IDCANCEL, IDOK, CMyProgressDlg::IDC_PICTURE,
                                                      CMyProgressDlg::IDC_PROGRESS, CMyProgressDlg::IDC_TEXT};
constexpr int kBarRange = 1000;
constexpr COLORREF kPictureBackground = RGB(214, 243, 252);
constexpr COLORREF kButtonTextHigh = RGB(255, 115, 0);

} // namespace

// The popup's view part: its items and its one progress panel, whatever control id a caller passes.
class CMyProgressDlg::CProgressViewPart : public CMyModalDialog::CViewPart
{
public:
    CProgressViewPart(CMyProgressDlg* dialog) : CViewPart(dialog, IDD), m_popup(dialog) {}

    int GetControlId(int index) override
    {
        if (index >= 0 && index < kItemCount)
            return kItemIds[index];
        ASSERT_AS(false, "0");
        return 0;
    }
    void SetTitleText(std::u16string text) override { SetTitle(text); }
    void SetProgressText(int, const char16_t* text) override { m_popup->ShowText(text ? text : u""); }
    void SetProgress(int, uint64_t total, uint64_t done, uintptr_t, const char16_t* caption, int,
                     int) override
    {
        m_popup->ShowProgress(total, done, caption);
    }
    void ResetProgress(int) override { m_popup->ShowProgress(0, 0, nullptr); }
    std::u16string GetProgressText(int, int, const char16_t*) override { return m_popup->FormatProgress(); }

private:
    CMyProgressDlg* m_popup;
};

IMPLEMENT_DYNCREATE(CMyProgressDlg, CMyModalDialog)

CMyProgressDlg::CMyProgressDlg(int, const char16_t* caption)
    : CMyModalDialog(IDD, nullptr, std::make_unique<CProgressViewPart>(this)),
      m_caption(caption && *caption ? caption : CMainAppControl::TranslateText(u"Transfering"))
{
}

void CMyProgressDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_TEXT, m_textLine);
    DDX_Control(dx, IDC_PICTURE, m_picture);
    DDX_Control(dx, IDC_PROGRESS, m_progressBar);
    DDX_Control(dx, IDCANCEL, m_cancelButton);
    DDX_Control(dx, IDOK, m_okButton);
}

BOOL CMyProgressDlg::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    view.SetTitle(m_caption.c_str());

    // The animated picture, centred in its template rectangle over the parent's pixels.
    view.RegisterEdit(&m_picture, g_Skin ? g_Skin->GetImageFrames("animation_transfer_bmp", 1) : 1,
                      g_Skin ? g_Skin->GetImagePath("animation_transfer_bmp", u"") : u"", 0x0C, 21, true);
    m_picture.SetBackgroundColor(
        g_Skin ? g_Skin->GetColor("grid_background", kPictureBackground) : kPictureBackground, true);
    m_picture.ShowWindow(SW_SHOW);
    m_picture.StartAnimation(50);

    // Skinned buttons: the skin's button strip and caption colours, highlighted in "button_text_high".
    const CString background(g_Skin ? g_Skin->GetImagePath("button_background", u"") : u"");
    const int backgroundFrames = g_Skin ? g_Skin->GetImageFrames("button_background", 1) : 1;
    const COLORREF high = g_Skin ? g_Skin->GetColor("button_text_high", kButtonTextHigh) : kButtonTextHigh;
    for (CPelloraButton* button : {&m_cancelButton, &m_okButton})
    {
        button->Setup(backgroundFrames, background, 0, 0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour,
                      CPelloraButton::kSkinColour, high);
        TranslateWindowText(*button);
    }
    view.RegisterButton(&m_cancelButton, 0x52, nullptr, 21);
    view.RegisterButton(&m_okButton, 0x14, nullptr, 21);

    view.RegisterInfoText(&m_textLine, 0x14, 1, 0x09, CDlgControlHandler::kSkinColour, 1, nullptr, 21);
    m_progressBar.SetRange32(0, kBarRange);

    m_initialized = true;
    StartControl();
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
    return TRUE;
}

void CMyProgressDlg::SendCommand(int id)
{
    if (IControls* control = GetViewPart().GetControl())
        control->OnCommand(id, 0);
}

void CMyProgressDlg::OnOK()
{
    SendCommand(IDOK);
}

void CMyProgressDlg::OnCancel()
{
    SendCommand(IDCANCEL);
}

void CMyProgressDlg::ShowText(const std::u16string& text)
{
    if (!m_textLine.GetSafeHwnd())
        return;
    m_textLine.SetText(text, 1);
    m_progressBar.ShowWindow(SW_HIDE);
}

void CMyProgressDlg::ShowProgress(uint64_t total, uint64_t done, const char16_t* caption)
{
    m_total = total;
    m_done = done;
    if (!m_progressBar.GetSafeHwnd())
        return;
    // A total of 0 shows an empty bar, never a division by it.
    const int pos = total == 0 ? 0 : int(std::min<uint64_t>(done, total) * kBarRange / total);
    m_progressBar.SetPos(pos);
    m_progressBar.ShowWindow(SW_SHOW);
    if (caption && *caption)
        m_textLine.SetText(std::u16string(caption) + u"\n" + FormatProgress(), 1);
    else
        m_textLine.SetText(FormatProgress(), 1);
}

std::u16string CMyProgressDlg::FormatProgress() const
{
    const uint64_t percent = m_total == 0 ? 0 : std::min<uint64_t>(m_done, m_total) * 100 / m_total;
    std::string digits = std::to_string(percent) + " %";
    return std::u16string(digits.begin(), digits.end());
}

// --- the controller base

CMyProgressDlgControl::CMyProgressDlgControl(IView* view) : CPageControl(view), m_progressView(view) {}

CMyProgressDlgControl::~CMyProgressDlgControl() = default;

void CMyProgressDlgControl::OnCommand(int id, int)
{
    // A popup whose controller does not handle Cancel could never be closed.
    if (id == IDCANCEL && m_progressView)
        m_progressView->EndView(2);
}

void CMyProgressDlgControl::RegisterItemIDs()
{
    if (!m_progressView)
        return;
    for (int index = 0; index < CMyProgressDlg::kItemCount; ++index)
        AddItemIDPair(m_progressView->GetControlId(index), index);
}
