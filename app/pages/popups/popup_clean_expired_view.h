// The expired-content popup and its run.
// UI thread only.
#pragma once

#include <cstdint>
#include <list>
#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_label.h"
#include "pages/framework/modal_dialog.h"

// The expired-content popup: its list and Delete; Escape does nothing.
class CPopupCleanExpired : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 237;
    explicit CPopupCleanExpired(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnCancel() override {}
    CPelloraGridCtrl& GetGrid() { return m_grid; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnDelete();
    void FitListToRows();
    DECLARE_MESSAGE_MAP()

private:
    class CCleanExpiredViewPart;
    friend class CCleanExpiredViewPart;
    CPelloraLabel m_message;
    CPelloraButton m_delete;
    CPelloraGridCtrl m_grid;
};

// The list outlives the popup.
int RunCleanExpiredPopup(CWnd* owner, const std::list<uint32_t>& expired);
