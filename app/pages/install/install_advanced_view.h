// CInstallAdvancedView: the window of the advanced install page. A modal
// dialog whose view part turns the controller's IView calls into operations
// on its grouped install list, its version-details list (which slides in from
// the right) and the space texts, and whose cells and buttons report to the
// controller. It decides nothing about the install. UI thread only.
#pragma once

#include <memory>

#include "controls/grid_items.h"
#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_label.h"
#include "controls/text_with_hyperlinks.h"
#include "pages/framework/modal_dialog.h"

class IControls;

// A picture cell that reports its click to the controller as a list notification.
class CInstallPictureItem : public CImageItem
{
public:
    CInstallPictureItem(IControls* owner, int listId, int kind, int frameCount, const CString& path,
                        int frame);
    BOOL OnClickValue(UINT message, CPoint point) override;

private:
    IControls* m_owner;
    int m_listId;
    int m_kind;
};

// The After cell: the item's choice as a drop-down, filled in its action's colour.
class CActionComboItem : public CComboItem
{
public:
    CActionComboItem(const _variant_t& value, DWORD_PTR data) : CComboItem(value, data) {}
    void OnDrawValue(CDC* dc, CRect rect) override;
};

// The install list: rows grouped by the controller's group names, in a fixed
// order of the software groups first and "Other items" last, each group row
// with the controller's button; the size columns compare by value.
class CInstallAdvancedGrid : public CPelloraGridCtrl
{
public:
    void SetOwner(IControls* owner) { m_owner = owner; }
    void GroupButtonClicked(int id, const CString& caption) override;
    void RowButtonClicked(DWORD_PTR data, const CString& value) override;
    void SetRowSizes() override;
    void AdjustLayout() override;
    int CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const override;
    int CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int column) override;
    CString GetItemGroupCaption(int column, CBCGPGridItem* item) override;

    CString GetRowGroupName(const CBCGPGridRow* row) const;
    void ApplyGroupButtons();
    void SetGroupCaption(int id, const CString& caption);
    void SetGroupColour(int id, COLORREF colour);
    void SetActionColour(CBCGPGridRow* row, int actionState);
    void ResetGroupButtons() { m_groupButtonsApplied = false; }

private:
    IControls* m_owner = nullptr;
    bool m_groupButtonsApplied = false;
};

class CInstallAdvancedView : public CMyModalDialog
{
    DECLARE_DYNCREATE(CInstallAdvancedView)
public:
    enum
    {
        IDD = 243
    };
    CInstallAdvancedView();
    ~CInstallAdvancedView() override;

    BOOL OnInitDialog() override;
    CInstallAdvancedGrid& GetInstallGrid() { return m_installGrid; }
    CPelloraGridCtrl& GetDetailsGrid() { return m_detailsGrid; }
    int GetGrouping() const { return m_grouping; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnTimer(UINT_PTR id);
    void OnRadio(UINT id);
    void OnByCountry() { OnRadio(1232); }
    void OnByType() { OnRadio(1114); }
    void OnByRegion() { OnRadio(1282); }
    void OnCancelButton() { SendCommand(2, 0); }
    void OnApplyButton() { SendCommand(1, 0); }
    void OnExpandButton() { SendCommand(1052, 0); }
    void OnCloseDetailsButton() { SendCommand(1051, 0); }
    void SendCommand(int id, int code);
    DECLARE_MESSAGE_MAP()

private:
    class CViewPartImpl;
    friend class CViewPartImpl;
    void MoveItems(std::initializer_list<int> ids, int dx);
    int LeftOf(CWnd& wnd);
    // The expand button above the list, and the hint that explains the list above both.
    void RaiseOverList();

    CPelloraButton m_applyButton;
    CPelloraLabel m_descriptionLabel;
    CPelloraButton m_cancelButton;
    CPelloraButton m_closeDetailsButton;
    CPelloraButton m_expandButton;
    CPelloraButton m_byCountryRadio;
    CPelloraButton m_byTypeRadio;
    CPelloraButton m_byRegionRadio;
    int m_grouping = 2;
    CPelloraLabel m_sizeIncrementValue;
    CPelloraLabel m_remainingValue;
    CPelloraLabel m_sizeIncrementCaption;
    CPelloraLabel m_remainingCaption;
    CPelloraLabel m_additionalSpaceText;
    CMytextWithHyperlinks m_noFitWarning;
    CPelloraLabel m_detailsCaption;
    CPelloraLabel m_detailsFrame;
    int m_slideDistance = 0;
    int m_listLeft = 0;
    int m_listTarget = 0;
    int m_detailsTarget = 0;
    CPelloraGridCtrl m_detailsGrid;
    CInstallAdvancedGrid m_installGrid;
};
