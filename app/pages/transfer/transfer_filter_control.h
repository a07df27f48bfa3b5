// PopupFilterControl: the controller of the transfer filter popup. It offers
// the three groupings (radio value 0 "By Country", 1 "By Type", 2 "No
// Grouping", first from "trGrouping") and lists every filter category's
// entries with a check box. The checks reach the categories at once; OK keeps
// them in the filter file (asking first when they would empty the lists) and
// ends with 1, Cancel puts back what the file holds and ends with 0.
// No Qt type appears here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pages/framework/page_control.h"
#include "pages/transfer/transfer_filter_categories.h"

// One row of the popup's list (IView::AddListItem). The entry is a copy: the
// categories may be rebuilt while the popup is open, so rows never point into them.
struct FILTER_LIST_ROW
{
    std::u16string displayText;
    FILTER_ENTRY entry;
    bool checked = true;
    uint32_t itemData = 0; // the row's key in the view
};

class PopupFilterControl : public CPageControl
{
public:
    enum ITEM
    {
        ITEM_HEADING = 0,
        ITEM_GROUPING_LABEL = 1,
        ITEM_OK = 2,
        ITEM_CANCEL = 3,
        ITEM_BY_COUNTRY = 4,
        ITEM_BY_TYPE = 5,
        ITEM_NO_GROUPING = 6,
        ITEM_PANEL = 7,
        ITEM_LIST = 8,
    };
    enum RESULT
    {
        RESULT_CANCEL = 0,
        RESULT_OK = 1,
    };
    // The question box's No.
    static constexpr int kAnswerNo = 2;

    // Selects the stored grouping's radio value (IView::SetMode(0, index)).
    explicit PopupFilterControl(IView* view);

    // IControls.
    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    // first: the row id, second: the row's item data, third: its check state (1 checked).
    int OnListValueChanged(int first, uint32_t second, int third) override;
    // The translated category name of the row.
    std::u16string GetListItemTooltip(int listId, uint32_t itemData, int* extra) override;

    // The grouping name at the popup's radio value; "By Country" when no radio is set.
    std::u16string GetGrouping();
    const std::vector<FILTER_LIST_ROW>& GetRows() const { return m_rows; }

private:
    void FillList();
    void OnOk();
    void OnCancel();
    std::u16string T(const std::u16string& key);

    std::vector<std::u16string> m_groupings;
    std::vector<FILTER_LIST_ROW> m_rows;
};
