/*
 * Builds the update page's window from a registered dialog template and links it to its
 * controller. Item calls from the controller reach the window through VIEW_PART, while button
 * commands go back through OnCommand and Escape through OnCancel. OnInitDialog has to finish the
 * layout and save both button places before it calls the controller's OnViewCreated, because that
 * call may hide Cancel and so move OK. RunRootSwUpdatePage puts page, controller and request
 * together.
 */
#include "pages/install_progress/rootsw_progress_view.h"

#include <algorithm>
#include <iterator>

#include "backend/install_records.h"
#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "pages/framework/framework_statics.h"
#include "pages/install_progress/progress_views.h"
#include "pages/install_progress/rootsw_progress_control.h"
#include "shell/main_app_control.h"
#include "skin/skin_resources.h"
#include "ui/dialog.h"

namespace
{
const DialogTemplateRegistrar s_template(
    {CRootSwUpdateProgressView::IDD,
     333,
     195,
     WS_POPUP,
     0,
     u"",
     u"MS Shell Dlg",
     8,
     {
         {IDOK, u"Button", u"OK", 210, 167, 82, 21, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {CRootSwUpdateProgressView::IDC_CANCEL_UPDATE, u"Button", u"Cancel", 38, 166, 82, 21,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
         {CRootSwUpdateProgressView::IDC_MESSAGE, u"Static",
          u"{:Some important system file has to be updated on your pendrive.\nDon't disconnect your device "
          u"during the update process..:}",
          33, 28, 270, 106, WS_CHILD | WS_VISIBLE | SS_CENTER},
         {CRootSwUpdateProgressView::IDC_BAR_CAPTION, u"Static", u"", 55, 35, 224, 42,
          WS_CHILD | WS_VISIBLE},
         {CRootSwUpdateProgressView::IDC_BAR, u"msctls_progress32", u"", 51, 87, 232, 17,
          WS_CHILD | WS_VISIBLE | WS_BORDER},
     }});

// The order must match RootSwUpdateProgressControl::ITEM: OK 0, Cancel 1, bar 2, caption 3,
// message 4. A swapped entry would make the controller act on the wrong control.
constexpr int kItemIds[] = {IDOK, CRootSwUpdateProgressView::IDC_CANCEL_UPDATE,
                            CRootSwUpdateProgressView::IDC_BAR, CRootSwUpdateProgressView::IDC_BAR_CAPTION,
                            CRootSwUpdateProgressView::IDC_MESSAGE};

// A child without a window gives an empty rectangle at 0, 0.
CRect ClientRectOf(CWnd& parent, CWnd& child)
{
    CRect r(0, 0, 0, 0);
    if (child.IsWindow())
    {
        child.GetWindowRect(&r);
        parent.ScreenToClient(&r);
    }
    return r;
}
} // namespace

class CRootSwUpdateProgressView::VIEW_PART final : public CProgressViewPart
{
public:
    explicit VIEW_PART(CRootSwUpdateProgressView* view)
        : CProgressViewPart(view, IDD, {std::begin(kItemIds), std::end(kItemIds)}), m_view(view)
    {
    }

    // Hiding Cancel is the one trigger that centres OK. Showing Cancel again would not move OK
    // back to its own place.
    void ShowItem(int id, bool show) override
    {
        CViewPart::ShowItem(id, show);
        if (id == IDC_CANCEL_UPDATE && !show)
            m_view->CentreLoneOk();
    }

protected:
    CPelloraProgressBar* Bar(int id) override { return m_view->Bar(id); }

private:
    CRootSwUpdateProgressView* m_view;
};

IMPLEMENT_DYNCREATE(CRootSwUpdateProgressView, CMyModalDialog)

CRootSwUpdateProgressView::CRootSwUpdateProgressView(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<VIEW_PART>(this)), m_bar(CPelloraProgressBar::kSizes)
{
}

CRootSwUpdateProgressView::~CRootSwUpdateProgressView() = default;

IControls* CRootSwUpdateProgressView::Controls()
{
    return GetViewPart().GetControl();
}

// The whole panel answers to the id of its bar; the caption's id is not accepted here, so progress
// calls must use IDC_BAR.
CPelloraProgressBar* CRootSwUpdateProgressView::Bar(int id)
{
    if (id == IDC_BAR)
        return &m_bar;
    ASSERT_AS(false, "0");
    return nullptr;
}

void CRootSwUpdateProgressView::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDC_CANCEL_UPDATE, m_cancel);
    // The panel object takes over the caption control, and the bar inside it takes the progress
    // control from the template. That is why both windows are hidden separately in OnInitDialog.
    DDX_Control(dx, IDC_BAR_CAPTION, m_bar);
    DDX_Control(dx, IDC_BAR, m_bar.GetBar());
    DDX_Control(dx, IDC_MESSAGE, m_message);
}

BOOL CRootSwUpdateProgressView::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    // The title is laid out on its owner: the owner comes first.
    view.SetOwner(this);
    view.SetTitle(CMainAppControl::TranslateText(u"Updating system files..."));
    view.LayoutTitle(this);
    if (CPelloraLabel* title = view.GetTitleLabel())
        title->ShowWindow(SW_HIDE);

    SetUpSkinButtons(view, {&m_ok, &m_cancel}, 9);
    // The template names the two captions as words, not keys: they are shown in the user's language.
    for (CPelloraButton* button : {&m_ok, &m_cancel})
    {
        CString caption;
        button->GetWindowText(caption);
        button->SetWindowText(CMainAppControl::TranslateText(caption.c_str()));
    }
    SetUpItemBar(view, m_bar);
    view.RegisterInfoText(&m_message, 20, 1, 9, CDlgControlHandler::kSkinColour, 1, nullptr, 21);
    view.GetResizer().Relayout(this);
    m_bar.GetBar().ShowWindow(SW_HIDE);
    m_bar.ShowWindow(SW_HIDE);
    StartControl();
    // Taken after Relayout, so these are the final places, and before OnViewCreated, which may
    // already call CentreLoneOk. Taken later, m_okRect could hold the centred place instead of
    // OK's own.
    m_okRect = ClientRectOf(*this, m_ok);
    m_cancelRect = ClientRectOf(*this, m_cancel);
    if (IControls* control = Controls())
        control->OnViewCreated();
    return TRUE;
}

void CRootSwUpdateProgressView::CentreLoneOk()
{
    if (!m_ok.IsWindow())
        return;
    // Averages the edges of the two saved places. With the template's numbers OK spans 210 to 292
    // and Cancel 38 to 120, so the lone OK spans 124 to 206 and keeps its width of 82. As the
    // saved rectangles never change here, a repeated call gives the same place.
    const int left = (m_okRect.left + m_cancelRect.left) / 2;
    const int right = (m_okRect.right + m_cancelRect.right) / 2;
    m_ok.MoveWindow(left, m_okRect.top, right - left, m_okRect.Height(), TRUE);
    m_ok.Invalidate();
}

void CRootSwUpdateProgressView::OnCancel()
{
    // Escape and the close box decline as Cancel does, while the page takes input.
    if (IsWindow() && IsWindowEnabled())
    {
        if (IControls* control = Controls())
            control->OnCommand(IDC_CANCEL_UPDATE, 0);
    }
    CMyModalDialog::OnCancel();
}

BOOL CRootSwUpdateProgressView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Both ids are handled entirely by the controller and never reach the base class. Cancel has
    // its own id, not IDCANCEL, so an IDCANCEL command still goes on to the base class.
    if (id == IDOK || id == IDC_CANCEL_UPDATE)
    {
        if (IControls* control = Controls())
            control->OnCommand(id, 0);
        return TRUE;
    }
    return CMyModalDialog::OnCommand(wParam, lParam);
}

int RunRootSwUpdatePage(CWnd* owner, const ROOTSW_UPDATE_REQUEST& request)
{
    CRootSwUpdateProgressView page(owner);
    auto* control = new RootSwUpdateProgressControl(page.GetView()); // the view owns it
    // Must come before DoModal: the dialog's OnInitDialog runs inside it and has the controller
    // read the request for its message and buttons.
    control->SetRequest(request);
    return int(page.DoModal());
}
