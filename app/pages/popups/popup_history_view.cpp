/*
 * Shows the status history in a text box scrolled to its end. The controller made in
 * RunHistoryPopup delivers the text through CHistoryViewPart::SetItemText, which then asks
 * ScrollToEnd for the last lines. If the window is not visible yet, a timer repeats the request,
 * with m_scrollTries limiting how often.
 */
#include "pages/popups/popup_history_view.h"

#include "baselib/debugtools/assert.h"
#include "pages/popups/history_control.h"
#include "pages/popups/popup_view_base.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"

using namespace popup_view;

namespace
{
const DialogTemplateRegistrar
    s_history({CPopupHistory::IDD,
               368,
               321,
               WS_POPUP,
               0,
               u"",
               u"Microsoft Sans Serif",
               8,
               {
                   {1225, u"Button", u"{:Close:}", 147, 293, 74, 21, kButton | BS_DEFPUSHBUTTON},
                   {1260, u"RichEdit20W", u"", 16, 49, 330, 235,
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE |
                        ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN},
               }});
} // namespace

class CPopupHistory::CHistoryViewPart : public CLabelViewPart
{
public:
    explicit CHistoryViewPart(CPopupHistory* popup) : CLabelViewPart(popup, IDD, {1225, 1260}), m_popup(popup)
    {
    }
    // Takes text for the history box alone. Resetting the count gives each new text its full set
    // of scroll attempts.
    void SetItemText(int id, std::u16string text) override
    {
        if (!ASSERT_AS(id == 1260, "0"))
            return;
        m_popup->m_text.SetWindowText(text.c_str());
        m_popup->m_scrollTries = 0;
        m_popup->ScrollToEnd();
    }

private:
    CPopupHistory* m_popup;
};

BEGIN_MESSAGE_MAP(CPopupHistory, CMyModalDialog)
ON_BN_CLICKED(1225, OnClose)
ON_WM_TIMER()
END_MESSAGE_MAP()

CPopupHistory::CPopupHistory(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CHistoryViewPart>(this))
{
}

void CPopupHistory::ScrollToEnd()
{
    // Until the window is up the box has no lines on screen to scroll by: again a little later.
    if (!IsWindowVisible())
    {
        // Forty waits of 50 ms make about two seconds; after that the box stays where it is.
        if (m_scrollTries++ < 40)
            SetTimer(kScrollTimer, 50, nullptr);
        return;
    }
    // The last lines show.
    m_text.LineScroll(m_text.GetLineCount() - m_text.GetFirstVisibleLine() - 10);
}

void CPopupHistory::OnTimer(UINT_PTR id)
{
    if (id != kScrollTimer)
    {
        CMyModalDialog::OnTimer(id);
        return;
    }
    // A window timer repeats until killed. ScrollToEnd sets it again if the window is still
    // hidden.
    KillTimer(kScrollTimer);
    ScrollToEnd();
}

void CPopupHistory::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1225, m_close);
    DDX_Control(dx, 1260, m_text);
}

BOOL CPopupHistory::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    SetPopupTitle(*this, u"Status messages history:");
    AddButton(view, m_close, 0x11);
    // Without loaded skin resources or an info font the box keeps the dialog's font.
    if (g_SkinResources && g_SkinResources->infofont)
        m_text.SetFont(g_SkinResources->infofont);
    view.AddToResizer(&m_text, 0x0F, 21);
    StartPopup(*this, "history");
    return TRUE;
}

void CPopupHistory::OnClose()
{
    SendCommand(*this, 1225);
}

int RunHistoryPopup(CWnd* owner)
{
    CPopupHistory popup(owner);
    new PopupHistoryControl(popup.GetView()); // the view owns it
    return Run(popup);
}
