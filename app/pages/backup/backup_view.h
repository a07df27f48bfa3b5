// CBackupView: the window of the backup page (view 4, template 192): the
// Create Backup button, the busy picture and the list of backups, grouped by
// device while no device is connected, with a Cancel button and a progress
// cell on a backup being made and Delete and Restore on a complete one. It
// turns the controller's IView calls into the grid's rows and hands clicks to
// the controller. UI thread only.
#pragma once

#include <map>
#include <string>

#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/visual_manager.h"
#include "pages/framework/page_view_base.h"

class CProgressItem;

// The list: groups captioned and ordered by the controller's device names,
// cells sorted by their texts' code units, a left margin of 5.
class CBackupList : public CPelloraGridCtrl
{
public:
    void SetControls(IControls* controls) { m_controls = controls; }
    int CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int column) override;
    CString GetItemGroupCaption(int column, CBCGPGridItem* item) override;
    int CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const override;
    int GetListLeftMargin() const override { return 5; }

private:
    CString GroupName(const CBCGPGridRow* row);
    IControls* m_controls = nullptr;
};

class CBackupView : public CPageViewBase, public ISkinnedWindow
{
    DECLARE_DYNCREATE(CBackupView)
public:
    enum
    {
        IDD = 192,
        IDC_CREATE = 1113,
        IDC_BUSY = 1139,
        IDC_LIST = 1064,
    };

    CBackupView();
    ~CBackupView() override;

    void OnInitialUpdate() override;
    Kind GetSkinnedKind() const override { return kPageView; }
    // The kit's dialog fill takes the page's cached background; without it the page showed white.
    CDC* GetBackgroundDC(BOOL force, CDC* target, CRect area) override
    {
        return CPageViewBase::GetBackgroundDC(force, target, area);
    }

    CBackupList& GetList() { return m_list; }
    CPelloraButton& GetCreateButton() { return m_create; }
    // The progress cell of a row (its item data), or null.
    CProgressItem* ProgressOf(uint32_t itemData) const;

    // The IView operations of this page (its view part forwards them).
    int ControlId(int index) const;
    void BeginFill();
    void EndFill();
    void AddRow(const void* row);
    void UpdateRow(const void* row);
    void RemoveRow(uint32_t itemData);
    bool HasRow(uint32_t itemData) const;
    void SetRowProgress(uint32_t itemData, int total, uint64_t done);
    void ApplySkin();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnGridButton(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    IControls* Controls();
    void SetupCreateButton();
    void PutButtons(CBCGPGridRow* row, int first, int second);
    CProgressItem* MakeProgress(CBCGPGridRow* row, uint32_t itemData);

    CPelloraButton m_create;
    CBackupList m_list;
    std::map<uint32_t, CProgressItem*> m_progress; // cells owned by their rows
};

// Lets the page factory build this page for view 4, and the popup launcher
// run the backup wizard and the make-backup question.
void RegisterBackupPage();
