#include "pages/framework/message_dialog.h"

#include <memory>

#include "baselib/debugtools/assert.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/pcre/regexp.h"
#include "pages/framework/framework_statics.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"
#include "skin/pellora_skin.h"
#include "skin/pellora_text_renderer.h"
#include "skin/skin_resources.h"
#include "ui/accessible.h"
#include "pages/framework/item_resizer.h"
#include "ui/afx.h"

namespace
{
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

const DialogTemplateRegistrar s_template(
    {CMessageDialog::IDD,
     364,
     236,
     WS_POPUP,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CMessageDialog::IDC_SEVERITY, u"Static", u"", 8, 3, 35, 40, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW},
         {CMessageDialog::IDC_BACKGROUND, u"Static", u"", 98, 35, 157, 107,
          WS_CHILD | WS_VISIBLE | SS_OWNERDRAW},
         {CMessageDialog::IDC_OK, u"Button", u"{:OK:}", 136, 202, 90, 22, kButton},
         {CMessageDialog::IDC_TITLE, u"Static", u"Static", 7, 9, 350, 37,
          WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER | SS_NOPREFIX},
         {CMessageDialog::IDC_YES, u"Button", u"{:Yes:}", 18, 202, 90, 22, kButton},
         {CMessageDialog::IDC_NO, u"Button", u"{:No:}", 254, 202, 90, 22, kButton},
         {CMessageDialog::IDC_QUIT, u"Button", u"{:Quit:}", 254, 202, 90, 22,
          WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON},
         {CMessageDialog::IDC_CHECKBOX, u"Button", u"{:Do not display this in the future.:}", 20, 164, 317,
          23, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE},
         {CMessageDialog::IDC_COPY, u"Button", u"{:Copy data to clipboard:}", 17, 202, 90, 22, kButton},
         {CMessageDialog::IDC_TEXT, u"RichEdit20W", u"", 23, 43, 312, 113,
          WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_CENTER | ES_READONLY | ES_WANTRETURN |
              ES_AUTOVSCROLL},
     }});

constexpr COLORREF kTitleText = RGB(101, 125, 151);
constexpr COLORREF kTextBackground = RGB(240, 251, 255);
constexpr COLORREF kTextColour = RGB(31, 41, 51); // legible also before a skin is read
constexpr COLORREF kButtonTextHigh = RGB(255, 115, 0);
constexpr int kMultiLine = 2; // PCRE's multi-line option
constexpr int kTitleBandDlu = 36;   // down to the message's top, less a margin
// The box sized to its message, on the look's 8 px grid: gaps above the check box and the buttons, the
// margin under the buttons, and what the box keeps clear of the screen's edges.
constexpr int kGrid = 8;
constexpr int kCheckBoxGap = 8;
constexpr int kButtonGap = 16;
constexpr int kBottomMargin = 16;
constexpr int kScreenMargin = 32;

const char16_t* SkinImage(const char* key)
{
    return g_Skin ? g_Skin->GetImagePath(key, u"") : u"";
}
int SkinFrames(const char* key, int def)
{
    return g_Skin ? g_Skin->GetImageFrames(key, def) : def;
}
COLORREF SkinColour(const char* key, COLORREF def)
{
    return g_Skin ? g_Skin->GetColor(key, def) : def;
}

// Writes a DWORD user setting under the program's settings key.
void SetUserFlag(const CString& name, bool value)
{
    AUTOGCOM<IREGISTRY> registry;
    if (!registry)
        return;
    std::u16string key =
        CMainAppControl::GetConfigString("registry", "regpath_settings", u"Software\\Quorvex\\Pellora\\");
    while (!key.empty() && key.back() == u'\\')
        key.pop_back();
    registry->SetDWORD(key.c_str(), name.c_str(), value ? 1 : 0);
}

} // namespace

BEGIN_MESSAGE_MAP(CMessageDialog, CMyModalDialog)
ON_BN_CLICKED(IDC_OK, OnOkButton)
ON_BN_CLICKED(IDC_YES, OnYesButton)
ON_BN_CLICKED(IDC_NO, OnNoButton)
ON_BN_CLICKED(IDC_QUIT, OnQuitButton)
ON_BN_CLICKED(IDC_COPY, OnCopyButton)
ON_BN_CLICKED(IDC_CHECKBOX, OnCheckBox)
ON_NOTIFY(EN_REQUESTRESIZE, IDC_TEXT, OnRequestResize)
END_MESSAGE_MAP()

// Without a parent (a box before the first window) it is centred on the screen.
CMessageDialog::CMessageDialog(CWnd* parent) : CMyModalDialog(IDD, parent)
{
    m_severityImage = SkinImage("message_severity_warning");
    EnableVisualManagerStyle(TRUE, FALSE);
}

CMessageDialog::~CMessageDialog() = default;

void CMessageDialog::SetSeverity(int severity)
{
    static const char* const keys[] = {"message_severity_error", "message_severity_warning",
                                       "message_severity_question", "message_severity_info"};
    const bool known = severity >= SEVERITY_ERROR && severity <= SEVERITY_INFO;
    m_severityImage = SkinImage(keys[known ? severity : SEVERITY_WARNING]);
}

void CMessageDialog::SetButtonText(int maskBit, const CString& caption)
{
    switch (maskBit)
    {
    case BUTTON_OK:
        m_okText = caption;
        break;
    case BUTTON_NO:
        m_noText = caption;
        break;
    case BUTTON_YES:
        m_yesText = caption;
        break;
    case BUTTON_QUIT:
        m_quitText = caption;
        break;
    case BUTTON_COPY:
        m_copyText = caption;
        break;
    default:
        break;
    }
}

void CMessageDialog::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_SEVERITY, m_severityPicture);
    DDX_Control(dx, IDC_BACKGROUND, m_backgroundPicture);
    DDX_Control(dx, IDC_OK, m_okButton);
    DDX_Control(dx, IDC_YES, m_yesButton);
    DDX_Control(dx, IDC_NO, m_noButton);
    DDX_Control(dx, IDC_TEXT, m_messageText);
    DDX_Control(dx, IDC_TITLE, m_titleLabel);
    DDX_Control(dx, IDC_CHECKBOX, m_checkBox);
    DDX_Control(dx, IDC_COPY, m_copyButton);
}

BOOL CMessageDialog::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();

    m_titleLabel.SetOwnBackground(TRUE);
    m_titleLabel.SetTextMode(1);
    // Pictures: the background centred at the top, the severity at the top left, each centred in its
    // template rectangle.
    view.RegisterEdit(&m_backgroundPicture, SkinFrames("message_background", 1),
                      SkinImage("message_background"), 0x0C, 21, true);
    view.RegisterEdit(&m_severityPicture, SkinFrames("message_severity", 1), m_severityImage.c_str(), 0x09,
                      21, true);
    // The title label spans the picture's corner; the picture stays in front of it.
    m_severityPicture.SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    // Skinned buttons: the skin's button strip and caption colours, highlighted in "button_text_high".
    const COLORREF high = SkinColour("button_text_high", kButtonTextHigh);
    const CString background(SkinImage("button_background"));
    const int backgroundFrames = SkinFrames("button_background", 1);
    for (CPelloraButton* button : {&m_okButton, &m_yesButton, &m_noButton, &m_copyButton})
    {
        button->Setup(backgroundFrames, background, 0, 0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour,
                      CPelloraButton::kSkinColour, high);
        TranslateWindowText(*button);
    }
    m_checkBox.Setup(SkinFrames("checkbox_no", 1), CString(SkinImage("checkbox_no")), 0, 0, u"", 0, 0, 0,
                     SkinFrames("checkbox_yes", 1), CString(SkinImage("checkbox_yes")),
                     CPelloraButton::kSkinColour, CPelloraButton::kSkinColour, high);
    TranslateWindowText(m_checkBox);
    for (CPelloraButton* button : {&m_okButton, &m_yesButton, &m_noButton})
        view.RegisterButton(button, 0x90, nullptr, 21);
    view.RegisterButton(&m_copyButton, 0x91, nullptr, 21);

    m_titleLabel.SetText(m_title, 1);
    // The window draws its title itself: assistive technology reads it as the box's name.
    ui_access::SetName(*this, m_title.c_str());

    // The message, wrapped at its break marks within the text control's width.
    CString text = m_text;
    CRect textRect;
    m_messageText.GetClientRect(&textRect);
    if (CDC* dc = m_messageText.GetDC())
    {
        WrapAtBreakMarks(dc, textRect.Width(), text, true);
        m_messageText.ReleaseDC(dc);
    }
    m_messageText.SetText(std::u16string(text.c_str(), size_t(text.GetLength())));

    // Captions that replace the template's; the Quit button has no window, so its caption goes nowhere.
    struct Caption
    {
        const CString& text;
        CWnd& button;
    } captions[] = {
        {m_okText, m_okButton}, {m_yesText, m_yesButton}, {m_noText, m_noButton}, {m_copyText, m_copyButton}};
    for (const Caption& c : captions)
        if (!c.text.IsEmpty())
            c.button.SetWindowText(c.text.c_str());

    // The title over the top of the window.
    CFont* titleFont = g_SkinResources ? g_SkinResources->popuptitlefont : nullptr;
    if (titleFont == nullptr && g_SkinResources)
        titleFont = g_SkinResources->titlefont;
    view.RegisterInfoText(&m_titleLabel, CPelloraTextRenderer::kCentre | CPelloraTextRenderer::kMiddle, 1, 0x88,
                          SkinColour("titletext", kTitleText), 1, titleFont, 21);
    // The title and the severity picture on the title band, the message below it. Both are centred on
    // the band, so they read on one line (in their template places the picture sat below the title's
    // line); inside the band's edges, which stay drawn.
    const int band = DluToPixelsY(kTitleBandDlu);
    SetTitleBand(band);
    CRect title = RectInParent(&m_titleLabel, this);
    title.top = 1;
    title.bottom = band - 1;
    m_titleLabel.MoveWindow(&title, FALSE);
    view.GetResizer().UpdateItem(&m_titleLabel, 0x88, 21);
    // The picture is as large as its image already.
    CRect severity = RectInParent(&m_severityPicture, this);
    severity.OffsetRect(0, band / 2 - (severity.top + severity.bottom) / 2);
    m_severityPicture.MoveWindow(&severity, FALSE);
    view.GetResizer().UpdateItem(&m_severityPicture, 0x09, 21);
    view.AddToResizer(&m_messageText, 0x88, 21);

    // Message colours: the skin's information text on the dialog background; links go to the controller.
    m_messageText.Setup(view.GetControl(), SkinColour("text_info", kTextColour),
                        SkinColour("dialog_background", kTextBackground), true, m_openLinksExternal);
    AlignNumberedParagraphs();

    view.AddToResizer(&m_checkBox, 0x41, 21);

    m_copyButton.ShowWindow(m_buttonMask & BUTTON_COPY ? SW_SHOW : SW_HIDE);
    m_okButton.ShowWindow(m_buttonMask & BUTTON_OK ? SW_SHOW : SW_HIDE);
    m_yesButton.ShowWindow(m_buttonMask & BUTTON_YES ? SW_SHOW : SW_HIDE);
    m_noButton.ShowWindow(m_buttonMask & BUTTON_NO ? SW_SHOW : SW_HIDE);
    m_checkBox.ShowWindow(m_settingName.IsEmpty() ? SW_HIDE : SW_SHOW);
    const bool focused = MarkPrimaryButton();
    FitToText();

    view.SetOwner(this);
    StartControl();
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
    // FALSE: the focus is on the primary button already.
    return focused ? FALSE : TRUE;
}

// Paragraphs that start with a number and a period are set flush left, and with them the rest of the
// message, so that the body reads with one alignment; a message without them stays centred as the
// template sets it. The search runs over the text as the control shows it.
void CMessageDialog::AlignNumberedParagraphs()
{
    REGEXP numbered;
    if (!numbered.Compile(WSTRING(u"^[1-9][0-9]*\\."), kMultiLine))
        return;
    CString shown;
    m_messageText.GetTextRange(0, int(m_messageText.GetTextLength()), shown);
    std::unique_ptr<REGEXP_MATCH> match(numbered.Match(shown, 0));
    if (!match || match->start < 0)
        return;
    m_messageText.SetSel(0, long(shown.GetLength()));
    PARAFORMAT2 paragraph;
    paragraph.dwMask = PFM_ALIGNMENT;
    paragraph.wAlignment = PFA_LEFT;
    m_messageText.SetParaFormat(paragraph);
    m_messageText.SetSel(0, 0);
}

// The box's primary action is drawn filled with the accent and pressed by Enter: OK where the box has
// it; in a question (Yes and No) the No, since every caller reads any answer but Yes as a refusal and a
// stray Enter must not quit, delete or overwrite; Yes alone otherwise. Copy never is. A caller's own
// choice of a shown button comes first.
bool CMessageDialog::MarkPrimaryButton()
{
    const int shown = m_buttonMask & (BUTTON_OK | BUTTON_YES | BUTTON_NO);
    int bit = shown & m_defaultButton & -m_defaultButton;
    if (bit == 0)
        bit = (shown & BUTTON_OK) ? BUTTON_OK : (shown & BUTTON_NO) ? BUTTON_NO : shown & BUTTON_YES;
    CPelloraButton* primary = bit == BUTTON_OK    ? &m_okButton
                              : bit == BUTTON_NO  ? &m_noButton
                              : bit == BUTTON_YES ? &m_yesButton
                                                  : nullptr;
    for (CPelloraButton* button : {&m_okButton, &m_yesButton, &m_noButton, &m_copyButton})
        if (button != primary)
            button->ModifyStyle(BS_TYPEMASK, BS_PUSHBUTTON);
    if (primary == nullptr)
        return false;
    primary->ModifyStyle(BS_TYPEMASK, BS_DEFPUSHBUTTON);
    SetDefID(UINT(primary->GetDlgCtrlID()));
    primary->SetFocus();
    return true;
}

void CMessageDialog::OnRequestResize(NMHDR* header, LRESULT* result)
{
    const auto* request = reinterpret_cast<const REQRESIZE*>(header);
    m_textHeight = request->rc.bottom - request->rc.top;
    *result = 0;
}

// The box keeps the template's width and takes the height its message needs, so a short message leaves
// no empty space under it: the text from the template's top, the check box and the buttons below it on
// the grid. A message too long for the screen scrolls in the space the screen leaves.
void CMessageDialog::FitToText()
{
    if (!IsPopupWindow())
        return;
    CRect text = RectInParent(&m_messageText, this);
    m_textHeight = -1;
    m_messageText.SetEventMask(m_messageText.GetEventMask() | ENM_REQUESTRESIZE);
    m_messageText.RequestResize();
    if (m_textHeight <= 0)
        return;

    CPelloraButton* buttons[] = {&m_okButton, &m_yesButton, &m_noButton, &m_copyButton};
    const bool anyButton = (m_buttonMask & (BUTTON_OK | BUTTON_YES | BUTTON_NO | BUTTON_COPY)) != 0;
    const bool checkShown = !m_settingName.IsEmpty();
    const int checkHeight = RectInParent(&m_checkBox, this).Height();
    const int buttonHeight = RectInParent(&m_okButton, this).Height();
    // Below the text: the check box, the buttons and the margins.
    int below = kBottomMargin;
    if (checkShown)
        below += kCheckBoxGap + checkHeight;
    if (anyButton)
        below += kButtonGap + buttonHeight + kGrid; // room for the rounding onto the grid
    CRect window;
    GetWindowRect(&window);
    CRect client;
    GetClientRect(&client);
    const int frame = window.Height() - client.Height();
    const int screen = GetSystemMetrics(SM_CYSCREEN);
    const int roomForText = screen > 0 ? screen - kScreenMargin - frame - text.top - below : m_textHeight;
    // A text cut by the screen ends on a whole line (its scroll bar shows the rest); at least one line
    // shows, whatever the screen.
    CRect format;
    m_messageText.GetRect(&format);
    const int margins = std::max(0, int(format.top)) * 2;
    const int lineHeight =
        std::max(1, (m_textHeight - margins) / std::max(1, m_messageText.GetLineCount()));
    int textHeight = m_textHeight;
    if (textHeight > roomForText)
        textHeight = margins + std::max(1, (roomForText - margins) / lineHeight) * lineHeight;
    text.bottom = text.top + textHeight;
    m_messageText.MoveWindow(&text, FALSE);
    // A text that scrolls starts at its beginning.
    m_messageText.SetSel(0, 0);
    m_messageText.LineScroll(-m_messageText.GetFirstVisibleLine());

    int y = text.bottom;
    if (checkShown)
    {
        CRect check = RectInParent(&m_checkBox, this);
        check.OffsetRect(0, y + kCheckBoxGap - check.top);
        m_checkBox.MoveWindow(&check, FALSE);
        y = check.bottom;
    }
    int buttonTop = 0;
    if (anyButton)
    {
        buttonTop = (y + kButtonGap + kGrid - 1) / kGrid * kGrid;
        y = buttonTop + buttonHeight;
    }
    const int height = y + kBottomMargin;
    // Resized about its centre, so the box stays centred where the base placed it, but on the screen.
    int top = window.top + (client.Height() - height) / 2;
    if (screen > 0)
        top = std::max(0, std::min(top, screen - height - frame));
    SetWindowPos(nullptr, window.left, top, window.Width(), height + frame, SWP_NOZORDER | SWP_NOACTIVATE);
    // The buttons sit on the grid; the resizer keeps them there from now on, measured at this size.
    CDlgItemResizer& resizer = GetViewPart().GetResizer();
    resizer.SetReferenceSize(CSize(client.Width(), height));
    for (CPelloraButton* button : buttons)
    {
        CRect r = RectInParent(button, this);
        r.OffsetRect(0, buttonTop - r.top);
        button->MoveWindow(&r, FALSE);
        resizer.UpdateItem(button, button == &m_copyButton ? 0x91 : 0x90, 21);
    }
    Invalidate(TRUE);
}

void CMessageDialog::OnQuitButton()
{
    EndDialog(BUTTON_QUIT);
    if (CWnd* main = AfxGetMainWnd())
        main->PostMessage(WM_CLOSE);
}

void CMessageDialog::OnCopyButton()
{
    CString shown;
    m_messageText.GetTextRange(0, int(m_messageText.GetTextLength()), shown);
    if (SetClipboardText(shown))
        Beep(300, 30);
}

void CMessageDialog::OnCheckBox()
{
    SetUserFlag(m_settingName, !m_checkBox.IsChecked());
}
