// CInstallProgressView (template 245): the install progress page's window, a
// skinned modal dialog with the message text, the overall and item bars, OK,
// Cancel, Yes and No, "Show details", which folds the result grid out below
// the dialog, and "Show only errors". It carries out its controller's IView
// calls and reports clicks, list notifications and timer ticks to it.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_label.h"
#include "controls/pellora_progress_bar.h"
#include "pages/framework/modal_dialog.h"

struct INSTALL_RESULT_ROW;

class CInstallProgressView : public CMyModalDialog
{
    DECLARE_DYNCREATE(CInstallProgressView)
public:
    enum
    {
        IDD = 245,
        IDC_MESSAGE = 1124,
        IDC_YES = 1051,
        IDC_NO = 1052,
        IDC_OVERALL_CAPTION = 1279,
        IDC_OVERALL_BAR = 1117,
        IDC_ITEM_BAR = 1278,
        IDC_ITEM_CAPTION = 1280,
        IDC_SHOW_DETAILS = 1217,
        IDC_ONLY_ERRORS = 1134,
        IDC_GRID = 1104,
    };
    static constexpr int TIMER_GRID = 1233;
    // How far "Show details" grows the window.
    static constexpr int kDetailsHeight = 300;

    explicit CInstallProgressView(CWnd* parent = nullptr);
    ~CInstallProgressView() override;

    BOOL OnInitDialog() override;
    // The page ends only through its controller (OK).
    void OnOK() override {}
    void OnCancel() override {}

    CPelloraGridCtrl& GetGrid() { return m_grid; }
    CPelloraProgressBar& GetOverallBar() { return m_overallBar; }
    CPelloraProgressBar& GetItemBar() { return m_itemBar; }
    bool AreDetailsShown() const { return m_detailsShown != 0; }
    void ToggleDetails();
    void ToggleOnlyErrors();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnGridSelChanged(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);

private:
    class VIEW_PART;
    friend class VIEW_PART;
    IControls* Controls();
    CPelloraProgressBar* Bar(int id);
    void AddRow(const INSTALL_RESULT_ROW& row);

    CPelloraLabel m_title;
    CPelloraButton m_ok;
    CPelloraButton m_cancel;
    CPelloraButton m_yes;
    CPelloraButton m_no;
    CPelloraButton m_showDetails;
    CPelloraButton m_onlyErrors;
    int m_detailsShown = 0;
    int m_errorsOnly = 0;
    CPelloraProgressBar m_overallBar;
    CPelloraProgressBar m_itemBar;
    CPelloraLabel m_message;
    CPelloraGridCtrl m_grid;

    DECLARE_MESSAGE_MAP()
};
