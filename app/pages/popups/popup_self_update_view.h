// The program-update popup (the update's files with their progress) and its run.
// UI thread only.
#pragma once

#include <map>
#include <memory>
#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_label.h"
#include "pages/framework/modal_dialog.h"

class SELF_UPDATE_FLOW;
class CProgressItem;

class CPopupSelfUpdate : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 234;
    explicit CPopupSelfUpdate(CWnd* parent);
    ~CPopupSelfUpdate() override;
    BOOL OnInitDialog() override;
    // Escape acts as Close, only while Close is enabled.
    void OnCancel() override;
    SELF_UPDATE_FLOW& GetFlow() { return *m_flow; }
    CPelloraGridCtrl& GetGrid() { return m_grid; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    class CSelfUpdateViewPart;
    friend class CSelfUpdateViewPart;
    CPelloraButton m_close;
    CPelloraGridCtrl m_grid;
    CPelloraLabel m_info;
    bool m_initialized = false;
    std::map<int, CProgressItem*> m_progressCells;
    std::unique_ptr<SELF_UPDATE_FLOW> m_flow;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // the posted start checks it
};

int RunSelfUpdatePopup(CWnd* owner);
