/*
 * Builds the popup from a dialog template held in code, skins its button and labels, and runs it
 * modally. Show creates the dialog, attaches a controller, hands it the content handle and enters
 * DoModal. During DoModal, OnInitDialog prepares the controls and then lets the controller write
 * the title and description into them.
 */
#include "pages/install/install_details_view.h"

#include "baselib/debugtools/assert.h"
#include "pages/framework/framework_statics.h"
#include "pages/install/install_details_control.h"
#include "pages/install/install_skin.h"
#include "shell/main_app_control.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"

namespace
{

enum : int
{
    IDC_OK = 1051,
    IDC_DESCRIPTION = 1217,
    IDC_TITLE = 1151,
};

const DialogTemplateRegistrar s_template(
    {CAdvancedDetailsView::IDD,
     439,
     257,
     WS_POPUP | WS_CAPTION | WS_SYSMENU,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {IDC_OK, u"Button", u"{:OK:}", 176, 220, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {IDC_DESCRIPTION, u"Static", u"Static", 16, 56, 402, 68, WS_CHILD | WS_VISIBLE | WS_GROUP},
         {IDC_TITLE, u"Static", u"Static", 47, 35, 345, 15, WS_CHILD | WS_VISIBLE | WS_GROUP},
     }});

} // namespace

class CAdvancedDetailsView::CViewPartImpl : public CMyModalDialog::CViewPart
{
public:
    explicit CViewPartImpl(CAdvancedDetailsView* view) : CViewPart(view, IDD) {}
    // Translates the controller's item numbers to the template's control ids; RegisterItemIDs
    // builds its pairs from the answers. An index outside the three items asserts and yields 0.
    int GetControlId(int index) override
    {
        switch (index)
        {
        case InstallDetailsControl::ITEM_OK:
            return IDC_OK;
        case InstallDetailsControl::ITEM_DESCRIPTION:
            return IDC_DESCRIPTION;
        case InstallDetailsControl::ITEM_TITLE:
            return IDC_TITLE;
        default:
            ASSERT_AS(false, "0");
            return 0;
        }
    }
};

IMPLEMENT_DYNCREATE(CAdvancedDetailsView, CMyModalDialog)

BEGIN_MESSAGE_MAP(CAdvancedDetailsView, CMyModalDialog)
ON_BN_CLICKED(IDC_OK, OnOkButton)
END_MESSAGE_MAP()

CAdvancedDetailsView::CAdvancedDetailsView(int, CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CViewPartImpl>(this))
{
    // At least one frame is passed on, both without a skin and when the skin reports fewer than
    // one.
    const int frames = g_Skin != nullptr ? std::max(1, g_Skin->GetImageFrames("button_background", 1)) : 1;
    m_okButton.Setup(frames, SkinImagePath("button_background", u""), 0, 0, u"", 0, 0, 0, 0, u"",
                     CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                     SkinColour("button_text_high", RGB(255, 115, 0)));
}

CAdvancedDetailsView::~CAdvancedDetailsView() = default;

void CAdvancedDetailsView::DoDataExchange(CDataExchange* dx)
{
    CMyModalDialog::DoDataExchange(dx);
    // Until DDX_Control has run, the members have no window behind them, so OnInitDialog changes
    // fonts and styles only after the base call.
    DDX_Control(dx, IDC_OK, m_okButton);
    DDX_Control(dx, IDC_DESCRIPTION, m_descriptionLabel);
    DDX_Control(dx, IDC_TITLE, m_titleLabel);
}

BOOL CAdvancedDetailsView::OnInitDialog()
{
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    CMyModalDialog::OnInitDialog();
    view.SetTitle(CMainAppControl::TranslateText(u"Package details"));
    view.LayoutTitle(this);
    if (g_SkinResources != nullptr)
        m_okButton.SetFont(g_SkinResources->buttonfont);
    TranslateWindowText(m_okButton);
    view.AddToResizer(&m_okButton, 20, 21);
    const COLORREF info = SkinColour("text_info", 0xFCF7E4);
    for (CPelloraLabel* label : {&m_descriptionLabel, &m_titleLabel})
    {
        // SS_NOPREFIX keeps an ampersand in a package title or description visible instead of
        // turning it into an underline.
        label->ModifyStyle(0, SS_OWNERDRAW | SS_NOPREFIX);
        label->GetTextRenderer()->SetStyle(g_SkinResources ? g_SkinResources->infofont : nullptr,
                                           g_SkinResources ? g_SkinResources->btnsubfont : nullptr, &info,
                                           0x14, 4, 0, 0x1F);
        view.AddToResizer(label, 3, 21);
    }
    // Comes after the button and both labels have been added to the resizer, so that the layout
    // covers all three.
    view.GetResizer().Relayout(this);
    StartControl();
    // The controller writes its texts last, when the labels already have their style and place.
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
    return TRUE;
}

int CAdvancedDetailsView::Show(uint32_t handle, IView* caller)
{
    // The cast gives null for a null caller and for a view that is no dialog handler; the popup
    // then runs without a parent window.
    auto* handler = dynamic_cast<CDlgControlHandler*>(caller);
    CAdvancedDetailsView dialog(1, handler != nullptr ? handler->GetOwnerWnd() : nullptr);
    auto* control = new InstallDetailsControl(dialog.GetView());
    // Must precede DoModal: the controller reads the object from within OnInitDialog, and a handle
    // still 0 would show the notice that there is no package information.
    control->SetContentHandle(handle);
    return int(dialog.DoModal());
}
