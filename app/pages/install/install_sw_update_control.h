// InstallSWUpdateControl: the controller of the system update page, the
// wizard page before the basic install wizard when the install holds system
// software. It lists the system-software groups, says whether the update is
// mandatory, checks the space, and ends by handing the install, the basic
// wizard or the close on as an event; leaving a mandatory update ends the
// program. It drives its window only through IView. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend/install_records.h"
#include "pages/framework/page_control.h"

class InstallSWUpdateControl : public CPageControl
{
public:
    // Logical items of the page.
    enum ITEM
    {
        ITEM_CANCEL = 0,
        ITEM_INSTALL = 1,
        ITEM_HIDE_DETAILS = 2,
        ITEM_MORE = 3,
        ITEM_DECISION = 4,
        ITEM_DETAILS_CAPTION = 5,
        ITEM_WARNING = 6,
        ITEM_BUSY = 7,
        ITEM_GROUPS = 8,
        ITEM_DETAILS = 9,
    };
    // What the space check found.
    enum SPACE_PROBLEM
    {
        SPACE_OK = 0,
        SPACE_DOWNLOAD_CACHE = 1, // the PC's download cache is short
        SPACE_NOT_FIT = 2,        // the choice does not fit on the device
    };

    explicit InstallSWUpdateControl(IView* view);
    ~InstallSWUpdateControl() override;

    // IControls.
    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    int OnListNotify(int listId, int rowId, uintptr_t cellData, uint32_t itemData) override;
    void OnListSelChanged(int listId, uint32_t itemData) override;
    std::u16string GetListItemTooltip(int listId, uint32_t itemData, int* extra) override;

    // Page events.
    void OnSpaceCalculated(const ZEVSTATUS& status) override;
    void OnDeviceDisconnected() override;
    void OnUserLoggedIn(intptr_t p1) override;
    void OnContentListChanging() override;
    void OnDeviceConnected(intptr_t) override {}
    void OnUserLoggedOut() override {}
    void OnPauseChanged(bool) override {}
    void OnItemsReady() override {}

    // The page's operations.
    void BuildDecision();
    void ShowDetails(uint32_t regionKey);

    int GetSpaceProblem() const { return m_spaceProblem; }
    bool HaveSizes() const { return m_sizesArrived; }

protected:
    // Leaving a mandatory update: the program ends without its question
    // about running operations. Tests replace it.
    virtual void ExitProgram();

private:
    void Show(int item, bool show);
    void Enable(int item, bool enable);
    void SetText(int item, const std::u16string& text);
    bool IsMandatory() const;

    std::vector<INSTALL_ITEM*> m_items;
    // Keeps the records of m_items alive while the page shows them: the
    // model keeps a replaced set only until the next one replaces it.
    std::shared_ptr<const void> m_itemsHold;
    int m_spaceProblem = SPACE_OK;
    bool m_sizesArrived = false;
};
