// CInstallSWUpdateView: the window of the system update page (template 241).
// A modal dialog with the decision text, the list of system-software groups
// with the space warning and Cancel, "More..." and Install below it, and the
// details list that slides in from the right with its caption and "Hide
// details". It carries out its controller's IView calls and reports clicks,
// list notifications and Escape to it. UI thread only.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_label.h"
#include "controls/text_with_hyperlinks.h"
#include "pages/framework/modal_dialog.h"

// The group list: the system updates first, then the applications, "Other
// items" last, the grid's own order otherwise.
class CSystemUpdateGrid : public CPelloraGridCtrl
{
public:
    int CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const override;
};

class CInstallSWUpdateView : public CMyModalDialog
{
    DECLARE_DYNCREATE(CInstallSWUpdateView)
public:
    enum
    {
        IDD = 241,
        IDC_CANCEL = 1052,
        IDC_INSTALL = 1051,
        IDC_HIDE_DETAILS = 1053,
        IDC_MORE = 1262,
        IDC_DECISION = 1124,
        IDC_DETAILS_CAPTION = 1271,
        IDC_WARNING = 1281,
        IDC_BUSY = 1139,
        IDC_GROUPS = 1064,
        IDC_DETAILS = 1104,
    };
    static constexpr UINT_PTR TIMER_LAYOUT = 1233;

    CInstallSWUpdateView();
    explicit CInstallSWUpdateView(CWnd* parent);
    ~CInstallSWUpdateView() override;

    BOOL OnInitDialog() override;
    // Escape and the close box act as "Cancel".
    void OnCancel() override;
    // Escape does nothing while "Cancel" is hidden.
    BOOL PreTranslateMessage(MSG* msg) override;

    // For tests.
    CSystemUpdateGrid& GetGroupList() { return m_groupList; }
    CPelloraGridCtrl& GetDetailsList() { return m_detailsList; }
    bool IsSliding() const { return m_sliding; }
    int GetSlideDistance() const { return m_slideDistance; }
    int GetHomeLeft() const { return m_homeLeft; }
    int LeftOf(CWnd& wnd);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id);
    LRESULT OnGridButtonClicked(WPARAM wParam, LPARAM lParam);
    LRESULT OnGridSelChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    friend class VIEW_PART;
    IControls* Controls();
    CPelloraGridCtrl& Grid(int listId);
    void AddGroupRow(const void* record);
    void AddDetailsRow(const void* record);
    void MoveItems(std::initializer_list<CWnd*> items, int dx);
    bool StartSlide(bool open);
    bool SlideStep();
    void AlignButtonsWithTheLists();

    CPelloraButton m_install;
    CPelloraButton m_more;
    CPelloraButton m_cancel;
    CPelloraButton m_hideDetails;
    CPelloraLabel m_decision;
    CPelloraLabel m_detailsCaption;
    CMytextWithHyperlinks m_warning;
    int m_slideDistance = 0;
    int m_homeLeft = 0;
    int m_groupsTarget = 0;
    int m_detailsTarget = 0;
    bool m_sliding = false;
    CSystemUpdateGrid m_groupList;
    CPelloraGridCtrl m_detailsList;
};
