#include "pages/popups/popup_about_view.h"

#include "pages/popups/about_control.h"
#include "pages/popups/popup_port.h"
#include "pages/popups/popup_view_base.h"
#include "skin/skin_resources.h"
#include "pages/framework/item_resizer.h"
#include "ui/afx.h"

using namespace popup_view;

namespace
{
constexpr COLORREF kLink = RGB(0, 0, 228);
constexpr COLORREF kLinkDisabled = RGB(228, 247, 252);

const DialogTemplateRegistrar
    s_about({CPopupAbout::IDD,
             400,
             210,
             WS_POPUP,
             0,
             u"",
             u"Microsoft Sans Serif",
             8,
             {
                 {1051, u"Button", u"{:Close:}", 276, 178, 89, 22, kButton | BS_DEFPUSHBUTTON},
                 {1285, u"Static", u"", 25, 40, 115, 130, kStatic | SS_OWNERDRAW},
                 {1286, u"Static", u"{:Version::}", 160, 50, 90, 16, kStatic},
                 {1287, u"Static", u"0.0.0", 262, 50, 138, 16, kStatic | SS_NOTIFY},
                 {1288, u"Static", u"{:Configuration::}", 160, 70, 90, 16, kStatic | SS_NOTIFY},
                 {1289, u"Static", u"0.0", 262, 70, 138, 16, kStatic},
                 {1290, u"Static", u"{:Update server::}", 160, 90, 90, 22, kStatic},
                 {1291, u"Button", u"http://", 262, 88, 138, 16, kButton},
                 {1053, u"Button", u"{:Your Pellora software is up to date.:}", 155, 115, 225, 40, kButton},
                 {1284, u"Static", u"Quorvex Pellora, a project of its contributors.", 160, 155, 255, 16,
                  kStatic | SS_CENTER},
                 {1052, u"Button", u"{:License:}", 155, 178, 89, 22, kButton},
             }});

// textLeft: the caption from the left, as the labels beside it; else centred.
void SetupLink(CPelloraButton& button, const char* image, bool textLeft)
{
    button.Setup(image ? SkinFrames(image) : 0, CString(image ? SkinImage(image) : u""), textLeft ? 1 : 0, 0,
                 u"", 0, 0, 0,
                 0, u"", SkinColour("text_about_link", kLink),
                 SkinColour("text_about_link_disabled", kLinkDisabled),
                 SkinColour("text_about_link_highlight", kLink));
    // A link reads as text: no push-button border around it.
    button.m_nFlatStyle = CBCGPButton::BUTTONSTYLE_NOBORDERS;
    TranslateWindowText(button);
}

class CAboutViewPart : public CLabelViewPart
{
public:
    explicit CAboutViewPart(CMyModalDialog* popup)
        : CLabelViewPart(popup, CPopupAbout::IDD,
                         {1051, 1052, 1053, 1284, 1286, 1287, 1288, 1289, 1290, 1291, 1292, 1285})
    {
    }
    void SetItemText(int id, std::u16string text) override
    {
        // "{:" keys are translated when the items show them.
        if (text.size() > 4 && text.compare(0, 2, u"{:") == 0)
            text = GetPopupPort().TranslateText(text);
        CLabelViewPart::SetItemText(id, text);
    }
};
} // namespace

BEGIN_MESSAGE_MAP(CAboutLabel, CPelloraLabel)
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

void CAboutLabel::OnLButtonDblClk(UINT, CPoint)
{
    if (onDoubleClick)
        onDoubleClick();
}

BEGIN_MESSAGE_MAP(CPopupAbout, CMyModalDialog)
ON_BN_CLICKED(1051, OnClose)
ON_BN_CLICKED(1052, OnLicence)
ON_BN_CLICKED(1291, OnServer)
ON_BN_CLICKED(1053, OnUpdateNote)
END_MESSAGE_MAP()

CPopupAbout::CPopupAbout(CWnd* parent) : CMyModalDialog(IDD, parent, std::make_unique<CAboutViewPart>(this))
{
}

void CPopupAbout::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1285, m_picture);
    for (int i = 0; i < 5; ++i)
        DDX_Control(dx, 1286 + i, m_labels[i]);
    DDX_Control(dx, 1291, m_server);
    DDX_Control(dx, 1053, m_updateNote);
    DDX_Control(dx, 1284, m_notice);
    DDX_Control(dx, 1052, m_licence);
    DDX_Control(dx, 1051, m_close);
}

BOOL CPopupAbout::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    AlignValueRows();
    AlignWithTheUpdatePanel();
    CViewPart& view = GetViewPart();
    SetPopupTitle(*this, u"{:About Quorvex Pellora:}");
    view.RegisterEdit(&m_picture, SkinFrames("about_pellora"), SkinImage("about_pellora"), 0x09, 21, true);
    for (CPelloraLabel& label : m_labels)
    {
        TranslateWindowText(label);
        view.RegisterInfoText(&label, 0x41, 1, 0x09, CDlgControlHandler::kSkinColour, 1, nullptr, 21);
    }
    // The version value opens the error report; the configuration label restores the window's shape.
    m_labels[1].onDoubleClick = [this] { Send(1287); };
    m_labels[2].onDoubleClick = [this] { ApplyWindowRegion(true); };
    TranslateWindowText(m_notice);
    AddText(view, m_notice, 0x09);
    SetupLink(m_server, nullptr, true);
    SetupLink(m_updateNote, "selfupdate_status", false);
    view.RegisterButton(&m_server, 0x09, g_SkinResources ? g_SkinResources->infofont : nullptr, 21);
    view.RegisterButton(&m_updateNote, 0x09, nullptr, 21);
    AddButton(view, m_licence, 0x90);
    AddButton(view, m_close, 0x90);
    StartPopup(*this, "about");
    return TRUE;
}

// Each value stands on its label's row, as high as the first row, so that label and value read on one
// line: the template sets the server's link two units above its label, and the label taller.
void CPopupAbout::AlignValueRows()
{
    struct Row
    {
        CWnd& label;
        CWnd& value;
    } rows[] = {{m_labels[0], m_labels[1]}, {m_labels[2], m_labels[3]}, {m_labels[4], m_server}};
    const int height = RectInParent(&m_labels[0], this).Height();
    for (const Row& row : rows)
    {
        CRect label = RectInParent(&row.label, this), value = RectInParent(&row.value, this);
        label.bottom = label.top + height;
        value.top = label.top;
        value.bottom = label.bottom;
        row.label.MoveWindow(&label, FALSE);
        row.value.MoveWindow(&value, FALSE);
    }
}

// The line under the update panel is centred on the panel and Close ends where the panel ends (the
// template set the line 15 units further right, past the popup's edge, and Close 15 units short).
void CPopupAbout::AlignWithTheUpdatePanel()
{
    const CRect panel = RectInParent(&m_updateNote, this);
    CRect notice = RectInParent(&m_notice, this), close = RectInParent(&m_close, this);
    notice.left = panel.left;
    notice.right = panel.right;
    close.OffsetRect(panel.right - close.right, 0);
    m_notice.MoveWindow(&notice, FALSE);
    m_close.MoveWindow(&close, FALSE);
}

void CPopupAbout::Send(int id)
{
    SendCommand(*this, id);
}
void CPopupAbout::OnClose()
{
    Send(1051);
}
void CPopupAbout::OnLicence()
{
    Send(1052);
}
void CPopupAbout::OnServer()
{
    Send(1291);
}
void CPopupAbout::OnUpdateNote()
{
    Send(1053);
}

int RunAboutPopup(CWnd* owner)
{
    CPopupAbout popup(owner);
    new PopupAboutControl(popup.GetView()); // the view owns it
    return Run(popup);
}
