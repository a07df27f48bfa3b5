// InstallAdvancedControl: the controller of the advanced install page. It
// lists every item of the install model grouped by region, name or category,
// with the versions on offer, lets each item and each group move to its next
// choice, shows the space the choices need, and ends with the install, the
// system-update page or the close as an event. It drives its window only
// through IView.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend/install_records.h"
#include "pages/framework/page_control.h"
#include "pages/install/install_records.h"

class InstallAdvancedControl : public CPageControl
{
public:
    enum ITEM
    {
        ITEM_CANCEL = 0,
        ITEM_APPLY = 1,
        ITEM_EXPAND = 2,
        ITEM_DESCRIPTION = 3,
        ITEM_INCREMENT = 4,
        ITEM_REMAINING = 5,
        ITEM_WARNING = 6,
        ITEM_ADDITIONAL = 7,
        ITEM_INCREMENT_CAPTION = 8,
        ITEM_REMAINING_CAPTION = 9,
        ITEM_BUSY = 10,
        ITEM_LIST = 11,
        ITEM_BY_COUNTRY = 12,
        ITEM_BY_TYPE = 13,
        ITEM_BY_REGION = 14,
        ITEM_CLOSE_DETAILS = 15,
        ITEM_DETAILS_CAPTION = 16,
        ITEM_DETAILS_FRAME = 17,
        ITEM_DETAILS = 18,
    };
    enum GROUPING
    {
        GROUPING_BY_NAME = 0,
        GROUPING_BY_CATEGORY = 1,
        GROUPING_BY_REGION = 2,
    };

    explicit InstallAdvancedControl(IView* view);
    ~InstallAdvancedControl() override;

    // IControls.
    void OnCommand(int itemId, int code) override;
    int OnListNotify(int listId, int rowId, uintptr_t cellData, uint32_t itemData) override;
    void OnListGroupButton(int listId, int groupId, std::u16string caption) override;
    void OnListRowButton(int listId, uint32_t itemData, std::u16string text) override;
    std::u16string GetListItemTooltip(int listId, uint32_t itemData, int* extra) override;
    bool GetListGroupInfo(int listId, std::u16string groupName, std::u16string* caption, int* groupId,
                          std::vector<std::u16string>* options, COLORREF* colour) override;
    void RegisterItemIDs() override;
    void OnViewCreated() override;

    // Page events.
    void OnUserLoggedIn(intptr_t p1) override;
    void OnUserLoggedOut() override {}
    void OnDeviceConnected(intptr_t) override {}
    void OnPauseChanged(bool) override {}
    void OnDeviceDisconnected() override;
    void OnSpaceCalculated(const ZEVSTATUS& status) override;

    // The page's operations.
    void SetGrouping(int grouping);
    int GetGrouping() const { return m_grouping; }
    void FillList();
    uint32_t GetStatusFrame(uintptr_t handle);
    void RefreshItemRow(uintptr_t handle);
    void StartSpaceCalculation();
    void ShowAdditionalSpace(int64_t size, bool workingFolder);
    void UpdateApplyButton();
    static COLORREF GetGroupColour(const std::u16string& caption);

    // The time left of a right, as "<end text>(<n> <unit> left)"; empty for a
    // right without an end or one ending after 2029. now: Unix seconds.
    static std::u16string FormatExpiration(const RIGHT_INFO& right, int64_t now);
    std::u16string FormatExpiration(const RIGHT_INFO& right) const;
    // The clock FormatExpiration reads (Unix seconds); tests set their own.
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

protected:
    // Whether a device is connected now (the fill and the drop-down ask).
    virtual bool HasConnectedDevice();
    // Runs the package details popup for the content object; modal.
    virtual void ShowPackageDetails(uint32_t handle);

private:
    void Show(int item, bool show);
    void SetText(int item, const std::u16string& text);
    void Invalidate(int item);
    std::u16string MakeNameGroupLabel(uint32_t key, const INSTALL_ITEM& item);
    void SendStatusFrame(uintptr_t handle);
    void SendActionState(uintptr_t handle);
    void RefreshItemSizes(uintptr_t handle);
    void ShowVersionDetails(const INSTALL_ITEM& item);
    bool FirstRound();

    std::vector<INSTALL_ITEM*> m_items;
    // Keeps the records of m_items alive while the page shows them: the
    // model keeps a replaced set only until the next one replaces it.
    std::shared_ptr<const void> m_itemsHold;
    std::map<uint32_t, std::u16string> m_regionGroupNames;
    std::map<uint32_t, std::u16string> m_nameGroupNames;
    std::map<uint32_t, std::u16string> m_categoryGroupNames;
    std::map<std::u16string, std::u16string> m_categoryKeys;
    std::map<std::u16string, std::u16string> m_nameKeys;
    int m_grouping = GROUPING_BY_REGION;
    int m_expandNext = 1;
    bool m_detailsPopupOpen = false;
    std::function<int64_t()> m_clock;
};
