// PopupHistoryControl, the status history popup's controller: shows every
// text the status line has shown and shows it again, from the history, on
// each status message while the popup is open.
#pragma once

#include "pages/framework/page_control.h"

class PopupHistoryControl : public CPageControl
{
public:
    enum Item
    {
        ItemClose = 0,
        ItemText = 1,
    };

    using CPageControl::CPageControl;

    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    void OnStatusMessage(intptr_t p1, std::u16string* text) override;

private:
    void ShowHistory();
};
