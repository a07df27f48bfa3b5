/*
 * Shows the retry question and hands its events to the controller. OnInitDialog binds and lays out
 * the controls, then starts the controller, which writes the countdown line and sets the timer.
 * Yes, No and timer ticks go to the controller, and it ends the dialog with the result that
 * DoModal returns. Escape is the exception and closes the popup directly.
 */
#include "pages/install_progress/popup_retry.h"

#include <iterator>

#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "pages/install_progress/progress_views.h"
#include "shell/main_app_control.h"
#include "ui/dialog.h"

namespace
{
// The text "counter" is a placeholder that the controller overwrites when the view has been
// created.
const DialogTemplateRegistrar
    s_template({CPopupRetry::IDD,
                286,
                138,
                WS_POPUP | WS_CAPTION,
                0,
                u"",
                u"Microsoft Sans Serif",
                8,
                {
                    {CPopupRetry::IDC_YES, u"Button", u"{:Yes:}", 19, 102, 90, 22,
                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
                    {CPopupRetry::IDC_NO, u"Button", u"{:No:}", 179, 102, 90, 22,
                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
                    {CPopupRetry::IDC_QUESTION, u"Static", u"{:Do you want to retry?:}", 37, 38, 207, 16,
                     WS_CHILD | WS_VISIBLE | SS_CENTER},
                    {CPopupRetry::IDC_COUNTDOWN, u"Static", u"counter", 11, 66, 264, 25,
                     WS_CHILD | WS_VISIBLE | SS_CENTER},
                }});

using R = CDlgItemResizer;
// The controller asks for these by index, from ItemYes to ItemCountdown, so the order here must
// match its numbering.
constexpr int kItemIds[] = {CPopupRetry::IDC_YES, CPopupRetry::IDC_NO, CPopupRetry::IDC_QUESTION,
                            CPopupRetry::IDC_COUNTDOWN};
} // namespace

class CPopupRetry::VIEW_PART final : public CMyModalDialog::CViewPart
{
public:
    explicit VIEW_PART(CPopupRetry* popup) : CViewPart(popup, IDD) {}
    int GetControlId(int index) override
    {
        if (index >= 0 && index < int(std::size(kItemIds)))
            return kItemIds[index];
        // An index outside the table asserts and yields 0, which is none of the popup's control
        // ids.
        ASSERT_AS(false, "0");
        return 0;
    }
};

IMPLEMENT_DYNCREATE(CPopupRetry, CMyModalDialog)

BEGIN_MESSAGE_MAP(CPopupRetry, CMyModalDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CPopupRetry::CPopupRetry(CWnd* parent) : CMyModalDialog(IDD, parent, std::make_unique<VIEW_PART>(this)) {}

CPopupRetry::~CPopupRetry() = default;

void CPopupRetry::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_YES, m_yes);
    DDX_Control(dx, IDC_NO, m_no);
    DDX_Control(dx, IDC_QUESTION, m_question);
    DDX_Control(dx, IDC_COUNTDOWN, m_countdown);
}

BOOL CPopupRetry::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    // The owner first: the title is laid out on it.
    view.SetOwner(this);
    view.SetTitle(CMainAppControl::TranslateText(u"An error occurred."));
    view.LayoutTitle(this);
    SetUpSkinButtons(view, {&m_yes, &m_no}, 17);
    // Both texts centred on the popup's middle, as the other questions' texts (the template puts
    // the question's box a little off it).
    CRect client, question;
    GetClientRect(&client);
    question = RectInParent(&m_question, this);
    // Shifts the box sideways only: with the client centre at 210 and the box centre at 205 it
    // moves 5 to the right.
    question.OffsetRect(client.CenterPoint().x - question.CenterPoint().x, 0);
    m_question.MoveWindow(question, FALSE);
    for (CPelloraLabel* label : {&m_question, &m_countdown})
        view.RegisterInfoText(label, CPelloraTextRenderer::kCentre | CPelloraTextRenderer::kTop, 0,
                              R::kLeft | R::kTop, CDlgControlHandler::kSkinColour, 1, nullptr, 21);
    view.GetResizer().Relayout(this);
    // Comes after the layout, because OnViewCreated writes to the countdown label straight away.
    StartControl();
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
    return TRUE;
}

BOOL CPopupRetry::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == IDC_YES || id == IDC_NO)
    {
        if (IControls* control = GetViewPart().GetControl())
            control->OnCommand(id, 0);
        return TRUE;
    }
    // Escape takes this way to OnCancel and ends with 2 without the controller, so the lengthened
    // countdown is kept for the next popup.
    return CMyModalDialog::OnCommand(wParam, lParam);
}

void CPopupRetry::OnTimer(UINT_PTR id)
{
    // The controller may end the dialog inside this call, when the countdown runs out.
    if (IControls* control = GetViewPart().GetControl())
        control->OnTimer(int(id));
    CMyModalDialog::OnTimer(id);
}
