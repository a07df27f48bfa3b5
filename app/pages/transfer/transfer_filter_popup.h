// CPopupFilter: the window of the transfer filter popup (template 103): the
// heading, the filter list grouped by category with a check box per entry,
// the grouping choice on its panel, OK and Cancel. Its controller is
// PopupFilterControl. UI thread only.
#pragma once

#include <string>

#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "pages/framework/modal_dialog.h"

// The filter list: rows grouped under their translated category, sorted by
// name with the "Others" country last.
class CPopupFilterGrid : public CPelloraGridCtrl
{
public:
    void SetControls(IControls* controls) { m_controls = controls; }
    // The translated category of the row ("Unknown" without one).
    CString GetRowName(const CBCGPGridRow* row);
    int CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int column) override;
    CString GetItemGroupCaption(int column, CBCGPGridItem* item) override;
    int CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const override;

private:
    IControls* m_controls = nullptr;
};

class CPopupFilter : public CMyModalDialog
{
    DECLARE_DYNAMIC(CPopupFilter)
public:
    enum
    {
        IDD = 103,
        IDC_HEADING = 1124,
        IDC_GROUPING_LABEL = 1052,
        IDC_OK = 1225,
        IDC_CANCEL = 1051,
        IDC_BY_COUNTRY = 1232,
        IDC_BY_TYPE = 1114,
        IDC_NO_GROUPING = 1194,
        IDC_PANEL = 1234,
        IDC_LIST = 1064,
    };
    static constexpr UINT_PTR kLayoutTimer = 1233;

    explicit CPopupFilter(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // Enter is OK, Escape Cancel, both through the controller.
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CDC* GetBackgroundDC(BOOL force, CDC* target, CRect area) override;

    CPopupFilterGrid& GetList() { return m_list; }
    // The grouping radio value (0 By Country, 1 By Type, 2 No Grouping; -1 none).
    int GetRadioValue() const { return m_radioValue; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnGridItemChanged(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    void SendCommand(int id);
    void SetRadio(int value);
    void ReadRadio();

    int m_radioValue = -1;
    CPelloraLabel m_heading, m_groupingLabel;
    CPelloraButton m_ok, m_cancel;
    CPelloraButton m_radios[3];
    CPelloraImageStatic m_panel;
    CPopupFilterGrid m_list;
};

// Runs the popup modally with its controller; grouping becomes the chosen
// grouping name whatever the result (1 OK, 0 Cancel).
int RunFilterPopup(CWnd* parent, std::u16string& grouping);
