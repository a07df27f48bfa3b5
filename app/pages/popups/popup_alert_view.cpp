/*
 * Shows a desktop alert and passes presses on it to the main window. ShowAlert has the popup
 * window create a CPopupEvent from its runtime class, sets the text, then hands the alert to the
 * shown hook. OnInitDialog has to run before SetText, because it binds and lays out the label that
 * SetText writes to. A press on the label or on the bare dialog ends in BringMainWindowToFront.
 */
#include "pages/popups/popup_alert_view.h"

#include <mutex>

#include "controls/pellora_popup_window.h"
#include "pages/popups/popup_view_base.h"
#include "shell/popup_launcher.h"
#include "ui/afx.h"

using namespace popup_view;

namespace
{
const DialogTemplateRegistrar
    s_alert({CPopupEvent::IDD,
             169,
             62,
             WS_CHILD,
             0,
             u"",
             u"Microsoft Sans Serif",
             8,
             {
                 {1103, u"Static", u"{:Device connected!:}", 23, 26, 124, 28, kStatic},
             }});

// Both templates give the label the id 1103, so the one DDX_Control call binds m_label whichever
// template the alert is made from.
const DialogTemplateRegistrar s_alertMessage({CPopupEvent::IDD_MESSAGE,
                                              186,
                                              94,
                                              WS_CHILD,
                                              0,
                                              u"",
                                              u"Microsoft Sans Serif",
                                              8,
                                              {
                                                  {1103, u"Static", u"Static", 7, 20, 172, 67, kStatic},
                                              }});

std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void(CPopupEvent&)>& AlertHook()
{
    static std::function<void(CPopupEvent&)> hook;
    return hook;
}
} // namespace

BEGIN_MESSAGE_MAP(CAlertLabel, CPelloraLabel)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CAlertLabel::OnLButtonDown(UINT flags, CPoint point)
{
    // onPress is empty until OnInitDialog sets it, and calling an empty std::function throws.
    if (onPress)
        onPress();
    CPelloraLabel::OnLButtonDown(flags, point);
}

IMPLEMENT_DYNCREATE(CPopupEvent, CBCGPPopupDlg)

BEGIN_MESSAGE_MAP(CPopupEvent, CBCGPPopupDlg)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CPopupEvent::CPopupEvent() : m_viewPart(std::make_unique<CDlgControlHandler>(IDD)) {}

CPopupEvent::~CPopupEvent() = default;

IView* CPopupEvent::GetView()
{
    return m_viewPart.get();
}

void CPopupEvent::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1103, m_label);
}

BOOL CPopupEvent::OnInitDialog()
{
    CBCGPPopupDlg::OnInitDialog();
    m_viewPart->SetOwner(this);
    AddText(*m_viewPart, m_label, 2);
    // The text fills the body on the look's grid (16 px at the sides, 8 above and below), centred, rather
    // than sitting low in the template's box.
    CRect body;
    GetClientRect(&body);
    body.DeflateRect(16, 8);
    // A 300 by 100 client area gives a label of 268 by 84 at (16, 8). One no wider than 32 or no
    // higher than 16 leaves nothing, and the label then keeps its template place.
    if (!body.IsRectEmpty())
    {
        m_label.MoveWindow(&body);
        m_viewPart->GetResizer().UpdateItem(&m_label, 2, 21);
    }
    TranslateWindowText(m_label);
    // Capturing this is sound because the label is a member and cannot outlive the dialog.
    m_label.onPress = [this] { BringMainWindowToFront(); };
    return TRUE;
}

void CPopupEvent::SetText(const std::u16string& text)
{
    m_label.SetWindowText(text.c_str());
    m_label.SetText(text, 1);
    m_label.Invalidate(TRUE);
}

void CPopupEvent::OnLButtonDown(UINT flags, CPoint point)
{
    BringMainWindowToFront();
    CBCGPPopupDlg::OnLButtonDown(flags, point);
}

void CPopupEvent::BringMainWindowToFront()
{
    // An alert shown before the main window exists has nothing to bring forward.
    if (AfxGetMainWnd() != nullptr && g_pPopupLauncher != nullptr)
        g_pPopupLauncher->SetForeground();
}

void CPopupEvent::SetShownHook(std::function<void(CPopupEvent&)> hook)
{
    // An empty function turns the hook off. The lock pairs with the one in ShowAlert, so a hook is
    // not replaced while it is being copied.
    std::lock_guard guard(HookLock());
    AlertHook() = std::move(hook);
}

CPopupEvent* CPopupEvent::ShowAlert(CWnd* owner, UINT templateId, const std::u16string& text)
{
    CPelloraPopupWindow* window =
        CPelloraPopupWindow::Show(owner, templateId, CPoint(-1, -1), RUNTIME_CLASS(CPopupEvent));
    auto* alert = window != nullptr ? dynamic_cast<CPopupEvent*>(window->GetDialog()) : nullptr;
    if (alert == nullptr)
        return nullptr;
    alert->SetText(text);
    // The hook is copied under the lock and called after its release, so it may call SetShownHook
    // itself without deadlocking on the non-recursive mutex.
    std::function<void(CPopupEvent&)> hook;
    {
        std::lock_guard guard(HookLock());
        hook = AlertHook();
    }
    if (hook)
        hook(*alert);
    return alert;
}
