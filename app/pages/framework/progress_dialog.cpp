/*
 * Runs the popup window that shows a long job's progress and passes its buttons to a controller.
 * OnInitDialog attaches the template's controls, skins them, then starts the controller, which
 * works through the view part and so never touches the window class itself. Texts and figures flow
 * from the controller through the view part into the one shared panel; clicks flow back through
 * SendCommand. The controller base pairs dialog ids with logical indexes and supplies a Cancel
 * that closes the popup.
 */
#include "pages/framework/progress_dialog.h"

#include <algorithm>
#include <cstdint>

#include "baselib/debugtools/assert.h"
#include "pages/framework/framework_statics.h"
#include "shell/main_app_control.h"
#include "skin/pellora_skin.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"

namespace
{
// Registered while the program's statics are constructed, so the template is known by its IDD
// before a popup can be created.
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
constexpr COLORREF kPictureBackground = RGB(214, 243, 252);
constexpr COLORREF kButtonTextHigh = RGB(255, 115, 0);

} // namespace

// The popup's view part: its items and its one progress panel, whatever control id a caller passes.
class CMyProgressDlg::CProgressViewPart : public CMyModalDialog::CViewPart
{
public:
    CProgressViewPart(CMyProgressDlg* dialog) : CViewPart(dialog, IDD), m_popup(dialog) {}

    // The array's order is the contract with controllers: index 3 gives IDC_PROGRESS (1117), while
    // index 5 or -1 asserts and gives 0. Reordering kItemIds would redirect calls such as the
    // import controller's hiding of item 0.
    int GetControlId(int index) override
    {
        if (index >= 0 && index < kItemCount)
            return kItemIds[index];
        ASSERT_AS(false, "0");
        return 0;
    }
    void SetTitleText(std::u16string text) override { SetTitle(text); }
    void SetProgressText(int, const char16_t* text) override { Panel().SetText(text ? text : u""); }
    // word: the prefix text's address, or 0.
    void SetProgress(int, uint64_t total, uint64_t done, uintptr_t word, const char16_t* caption, int,
                     int) override
    {
        // Beyond the 63-bit range is no size or count a job reaches; it is held at the limit.
        constexpr uint64_t kLimit = uint64_t(INT64_MAX);
        // Without the limit, a total of 2^64 - 1 would turn into -1 in the signed cast. The prefix
        // pointer may point into a caller's local string, as it does for the import, so it is good
        // only during this call.
        Panel().SetProgress(int64_t(std::min(total, kLimit)), int64_t(std::min(done, kLimit)),
                            reinterpret_cast<const char16_t*>(word), caption, 0, nullptr);
    }
    void ResetProgress(int) override { Panel().Reset(); }
    // The text, when given, is the status's message; the panel shows the status's text in place of the bar.
    std::u16string GetProgressText(int, int status, const char16_t* text) override
    {
        ZEVSTATUS shown(static_cast<uint32_t>(status));
        shown.message = WSTRING(text != nullptr ? text : u"");
        return Panel().FormatText(shown, u"");
    }

private:
    CPelloraProgressBar& Panel() { return m_popup->m_panel; }
    CMyProgressDlg* m_popup;
};

// Creation by class name uses the default constructor, so such a popup gets the translated default
// title.
IMPLEMENT_DYNCREATE(CMyProgressDlg, CMyModalDialog)

CMyProgressDlg::CMyProgressDlg(int, const char16_t* caption)
    : CMyModalDialog(IDD, nullptr, std::make_unique<CProgressViewPart>(this)),
      m_panel(CPelloraProgressBar::kSizes),
      m_caption(caption && *caption ? caption : CMainAppControl::TranslateText(u"Transfering"))
{
}

// The panel is itself the text line's window, and owns the picture and bar objects attached after
// it. All five must be attached before OnInitDialog goes on to style them.
void CMyProgressDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_TEXT, m_panel);
    DDX_Control(dx, IDC_PICTURE, m_panel.GetPicture());
    DDX_Control(dx, IDC_PROGRESS, m_panel.GetBar());
    DDX_Control(dx, IDCANCEL, m_cancelButton);
    DDX_Control(dx, IDOK, m_okButton);
}

// The order matters: the base call comes first because the rest works on attached controls, and
// the controller comes last because it may change the items at once.
BOOL CMyProgressDlg::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    view.SetTitle(m_caption.c_str());

    // The animated picture, centred in its template rectangle over the parent's pixels.
    CPelloraImageStatic& picture = m_panel.GetPicture();
    // Without a skin the picture is registered with one frame and an empty path, so the popup
    // still opens.
    view.RegisterEdit(&picture, g_Skin ? g_Skin->GetImageFrames("animation_transfer_bmp", 1) : 1,
                      g_Skin ? g_Skin->GetImagePath("animation_transfer_bmp", u"") : u"", 0x0C, 21, true);
    picture.SetBackgroundColor(
        g_Skin ? g_Skin->GetColor("grid_background", kPictureBackground) : kPictureBackground, true);
    picture.ShowWindow(SW_SHOW);
    picture.StartAnimation(50);
    m_panel.SetHasImage(true);
    m_panel.SetShowRemainingTime(true);

    // Skinned buttons: the skin's button strip and caption colours, highlighted in "button_text_high".
    const CString background(g_Skin ? g_Skin->GetImagePath("button_background", u"") : u"");
    const int backgroundFrames = g_Skin ? g_Skin->GetImageFrames("button_background", 1) : 1;
    const COLORREF high = g_Skin ? g_Skin->GetColor("button_text_high", kButtonTextHigh) : kButtonTextHigh;
    // Both buttons get the same strip and colours; only then are the template's marked captions,
    // such as "{:OK:}", replaced by translated text.
    for (CPelloraButton* button : {&m_cancelButton, &m_okButton})
    {
        button->Setup(backgroundFrames, background, 0, 0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour,
                      CPelloraButton::kSkinColour, high);
        TranslateWindowText(*button);
    }
    view.RegisterButton(&m_cancelButton, 0x52, nullptr, 21);
    view.RegisterButton(&m_okButton, 0x14, nullptr, 21);

    view.RegisterInfoText(&m_panel, 0x14, 1, 0x09, CDlgControlHandler::kSkinColour, 1, nullptr, 21);

    // Set before the controller starts, so that a controller asking IsInitialized from
    // OnViewCreated already gets true.
    m_initialized = true;
    StartControl();
    // Last step, since a controller may start its job here: the import one hides Cancel, disables
    // OK and calls the back end. A popup without a controller just shows its window.
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
    // TRUE leaves it to the dialog manager to set the first focus.
    return TRUE;
}

void CMyProgressDlg::SendCommand(int id)
{
    if (IControls* control = GetViewPart().GetControl())
        control->OnCommand(id, 0);
}

// The base is not called, as its OnOK would end the dialog; closing is the controller's decision,
// made through EndView.
void CMyProgressDlg::OnOK()
{
    SendCommand(IDOK);
}

void CMyProgressDlg::OnCancel()
{
    SendCommand(IDCANCEL);
}

// --- the controller base

CMyProgressDlgControl::CMyProgressDlgControl(IView* view) : CPageControl(view), m_progressView(view) {}

CMyProgressDlgControl::~CMyProgressDlgControl() = default;

// The id is the dialog item, not the logical index: Cancel arrives here as 2, though its index is
// 0. An override that does not call this one takes over closing the popup.
void CMyProgressDlgControl::OnCommand(int id, int)
{
    // A popup whose controller does not handle Cancel could never be closed.
    if (id == IDCANCEL && m_progressView)
        m_progressView->EndView(2);
}

// Pairs each dialog id with its index, for example 1133 with 2, so derived controllers can
// translate both ways. Without a view there are no ids to ask for and nothing is registered.
void CMyProgressDlgControl::RegisterItemIDs()
{
    if (!m_progressView)
        return;
    for (int index = 0; index < CMyProgressDlg::kItemCount; ++index)
        AddItemIDPair(m_progressView->GetControlId(index), index);
}
