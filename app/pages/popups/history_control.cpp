#include "pages/popups/history_control.h"

#include "baselib/debugtools/assert.h"
#include "pages/popups/popup_port.h"

void PopupHistoryControl::RegisterItemIDs()
{
    AddItemIDPair(1225, ItemClose);
    AddItemIDPair(1260, ItemText);
}

void PopupHistoryControl::OnViewCreated()
{
    ShowHistory();
}

void PopupHistoryControl::OnCommand(int itemId, int)
{
    if (GetCtrlItemID(itemId) == ItemClose)
        GetView()->EndView(0);
    else
        ASSERT_AS(false, "0");
}

void PopupHistoryControl::OnStatusMessage(intptr_t, std::u16string* text)
{
    // The status line records its texts itself; the event only says when to look again.
    delete text;
    ShowHistory();
}

void PopupHistoryControl::ShowHistory()
{
    GetView()->SetItemText(GetUIItemID(ItemText), GetPopupPort().GetStatusHistory());
}
