/*
 * Runs the popup in which the user checks filter values and picks a grouping. The stored grouping
 * becomes the view's mode, and the rows are copied from the shared categories after the saved
 * filter is loaded. A check changes its category at once; OK then recomputes the flags and saves,
 * while Cancel loads the saved state again.
 */
#include "pages/transfer/transfer_filter_control.h"

#include <algorithm>

#include "baselib/debugtools/assert.h"
#include "pages/transfer/transfer_filter_file.h"
#include "pages/transfer/transfer_filter_port.h"
#include "pages/transfer/transfer_groupers.h"

PopupFilterControl::PopupFilterControl(IView* view)
    : CPageControl(view), m_groupings{kGroupingByCountry, kGroupingByType, kGroupingNone}
{
    std::u16string stored = GetTransferFilterPort().ReadGrouping();
    if (stored.empty())
        stored = kGroupingByCountry;
    // The position in m_groupings doubles as the view's mode, which GetGrouping maps back, so the
    // order of that list matters. An unknown stored name leaves the mode as it is.
    auto found = std::find(m_groupings.begin(), m_groupings.end(), stored);
    if (found != m_groupings.end())
        GetView()->SetMode(0, int(found - m_groupings.begin()));
}

void PopupFilterControl::RegisterItemIDs()
{
    for (int index = ITEM_HEADING; index <= ITEM_LIST; ++index)
        AddItemIDPair(GetView()->GetControlId(index), index);
}

void PopupFilterControl::OnViewCreated()
{
    FillList();
    GetView()->ShowItem(GetView()->GetControlId(ITEM_PANEL), false);
}

void PopupFilterControl::FillList()
{
    IView* view = GetView();
    const int list = view->GetControlId(ITEM_LIST);
    view->BeginFillList(list);
    const CTransferCategoryRegistry::CATEGORIES& categories =
        CTransferCategoryRegistry::Instance().GetAll(false);
    LoadTransferFilter();
    m_rows.clear();
    {
        std::lock_guard guard(TransferFilterLock());
        for (const auto& [name, category] : categories)
        {
            for (const FILTER_ENTRY& entry : category->Entries())
            {
                FILTER_LIST_ROW& row = m_rows.emplace_back();
                row.displayText = entry.displayText;
                row.entry = entry;
                row.checked = entry.checked;
                // The index is the row's key: the first row gets 0, and the list callbacks use it
                // to find the row again.
                row.itemData = uint32_t(m_rows.size() - 1);
            }
        }
    }
    // Rows are passed by address, so this waits until m_rows has stopped growing; a reallocation
    // would move them.
    for (const FILTER_LIST_ROW& row : m_rows)
        view->AddListItem(list, &row);
    view->EndFillList(list);
}

void PopupFilterControl::OnCommand(int itemId, int)
{
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_OK:
        OnOk();
        return;
    case ITEM_CANCEL:
        OnCancel();
        return;
    default:
        return;
    }
}

void PopupFilterControl::OnOk()
{
    // Needed first, because the checks made in the list left the categories' cached flags
    // unchanged. Answering No returns before saving and keeps the popup open with its checks.
    RecomputeTransferFilter();
    if (IsTransferFilterEmpty())
    {
        const int answer = GetTransferFilterPort().ShowQuestionMessage(
            T(u"Warning"), T(u"Your current filter settings\nwill result in empty content list.\n\nDo you "
                             u"want to continue?"));
        if (answer == kAnswerNo)
            return;
    }
    SaveTransferFilter();
    GetView()->EndView(RESULT_OK);
}

void PopupFilterControl::OnCancel()
{
    // The checks go back to what the file holds, so a cancelled popup changes nothing.
    LoadTransferFilter();
    GetView()->EndView(RESULT_CANCEL);
}

// The second argument is the row's itemData, and a third argument other than 1 unchecks. The row
// holds a copy of the entry, so the change is passed to the shared category by name and value.
int PopupFilterControl::OnListValueChanged(int, uint32_t second, int third)
{
    if (second >= m_rows.size())
        return 1;
    FILTER_LIST_ROW& row = m_rows[second];
    row.checked = third == 1;
    const CTransferCategoryRegistry::CATEGORIES& categories =
        CTransferCategoryRegistry::Instance().GetAll(false);
    auto found = categories.find(row.entry.category);
    if (found != categories.end())
        found->second->SetChecked(row.entry.value.AsString(), row.checked);
    return 1;
}

std::u16string PopupFilterControl::GetListItemTooltip(int, uint32_t itemData, int*)
{
    if (itemData >= m_rows.size())
        return std::u16string();
    return T(m_rows[itemData].entry.category);
}

std::u16string PopupFilterControl::GetGrouping()
{
    // Mode 1, for example, gives kGroupingByType; a mode outside the list falls back to grouping
    // by country.
    const int mode = GetView()->GetMode(0);
    if (mode < 0 || mode >= int(m_groupings.size()))
        return m_groupings.front();
    return m_groupings[size_t(mode)];
}

std::u16string PopupFilterControl::T(const std::u16string& key)
{
    return GetTransferFilterPort().TranslateText(key);
}
