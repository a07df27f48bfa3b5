/*
 * Builds the window that asks for a vehicle number and a date, and runs it for the launcher.
 * RunVinDopPopup hands the caller's values to a controller and copies them back once the modal run
 * ends. OnInitDialog attaches and dresses the controls before StartPopup; after that both buttons
 * only send a command, so the controller decides whether the popup closes and with which result.
 */
#include "pages/popups/popup_vindop_view.h"

#include "pages/popups/popup_view_base.h"
#include "pages/popups/vindop_control.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"

using namespace popup_view;

namespace
{
// The ids must match those in DoDataExchange, the message map, OnInitDialog and the controller's
// RegisterItemIDs.
const DialogTemplateRegistrar
    s_vinDop({CPopupVinDop::IDD,
              334,
              229,
              WS_POPUP,
              0,
              u"",
              u"MS Shell Dlg",
              8,
              {
                  {1, u"Button", u"OK", 74, 182, 90, 21, kButton | BS_DEFPUSHBUTTON},
                  {1336, u"Static", u"{:VIN::}", 44, 42, 244, 16, kStatic | SS_CENTER},
                  {1335, u"Edit", u"", 66, 63, 200, 14,
                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                  {1337, u"Static", u"{:RDA, date of first registration (dd/mm/yyyy)::}", 44, 90, 244, 16,
                   kStatic | SS_CENTER},
                  {1338, u"Edit", u"", 66, 111, 200, 14,
                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                  {1339, u"Static", u"HEADER", 7, 7, 320, 29, kStatic | SS_CENTER},
                  {1340, u"Static", u"", 7, 138, 320, 33, kStatic | SS_CENTER},
                  {1341, u"Button", u"{:Exit Pellora:}", 169, 181, 90, 21, kButton},
              }});
} // namespace

class CPopupVinDop::CVinDopViewPart : public CLabelViewPart
{
public:
    explicit CVinDopViewPart(CPopupVinDop* popup) : CLabelViewPart(popup, IDD, {1, 1341, 0, 1335, 1338, 1340})
    {
    }
};

// OK has no entry because id 1 is IDOK, which the dialog base routes to the virtual OnOK.
BEGIN_MESSAGE_MAP(CPopupVinDop, CMyModalDialog)
ON_BN_CLICKED(1341, OnExit)
END_MESSAGE_MAP()

CPopupVinDop::CPopupVinDop(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CVinDopViewPart>(this))
{
}

void CPopupVinDop::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1, m_ok);
    DDX_Control(dx, 1341, m_exit);
    DDX_Control(dx, 1339, m_header);
    DDX_Control(dx, 1336, m_vinCaption);
    DDX_Control(dx, 1337, m_dateCaption);
    DDX_Control(dx, 1340, m_warning);
}

BOOL CPopupVinDop::OnInitDialog()
{
    // Comes first: the base runs the data exchange that attaches the members to their windows,
    // which the steps below need.
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    AddHeader(view, m_header);
    for (CPelloraLabel* caption : {&m_vinCaption, &m_dateCaption})
    {
        TranslateWindowText(*caption);
        AddText(view, *caption, 136);
    }
    AddText(view, m_warning, 136, SkinColour("text_warning", RGB(255, 0, 0)));
    // The header comes from the controller, so SetTexts must be called before the popup runs; an
    // empty one gives the default prompt.
    const auto* control = dynamic_cast<const PopupVinDopControl*>(view.GetControl());
    const std::u16string header = control != nullptr && !control->GetHeader().empty()
                                      ? control->GetHeader()
                                      : T(u"Please enter the following information");
    m_header.SetText(header, 1);
    AddButton(view, m_ok, 144);
    AddButton(view, m_exit, 144);
    if (g_SkinResources && g_SkinResources->infofont)
        for (int id : {1335, 1338})
            GetDlgItem(id)->SetFont(g_SkinResources->infofont);
    view.AddToResizer(GetDlgItem(1335), 136, 21);
    view.AddToResizer(GetDlgItem(1338), 136, 21);
    StartPopup(*this, "vindop");
    return TRUE;
}

// Leaves out the base call, which would close the dialog before the controller has checked the
// fields.
void CPopupVinDop::OnOK()
{
    SendCommand(*this, 1);
}

void CPopupVinDop::OnExit()
{
    SendCommand(*this, 1341);
}

int RunVinDopPopup(CWnd* owner, VINDOP_VALUES& values)
{
    CPopupVinDop popup(owner);
    auto* control = new PopupVinDopControl(popup.GetView()); // the view owns it
    control->SetData(values.vin, values.date, values.vinEditable);
    control->SetTexts(values.header, std::u16string());
    const int result = Run(popup);
    // The controller lives as long as popup, so its results can still be read here. After Exit or
    // a disconnect the number and date are the ones passed in, since only an accepted OK stores
    // new ones.
    values.vin = control->GetVin();
    values.date = control->GetDate();
    values.message = control->GetMessage();
    values.changed = control->IsChanged();
    return result;
}
