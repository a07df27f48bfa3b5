// The status history popup and its run.
// UI thread only.
#pragma once

#include "controls/pellora_button.h"
#include "pages/framework/modal_dialog.h"
#include "ui/richedit.h"

// The status history popup: the history in a text box scrolled to its end.
class CPopupHistory : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 240;
    explicit CPopupHistory(CWnd* parent);
    BOOL OnInitDialog() override;
    CRichEditCtrl& GetText() { return m_text; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    class CHistoryViewPart;
    friend class CHistoryViewPart;
    static constexpr UINT_PTR kScrollTimer = 1260;
    void ScrollToEnd();
    void OnTimer(UINT_PTR id);
    CPelloraButton m_close;
    CRichEditCtrl m_text;
    int m_scrollTries = 0;
};

int RunHistoryPopup(CWnd* owner);
