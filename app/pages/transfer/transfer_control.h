// CTransferControl: the controller of the transfer page (view 5). Two lists
// side by side, each showing the content of a location (the PC store, the
// device or an update disc) chosen by a row of selectors; the user moves the
// selected rows to the other list's location or deletes them. The lists are
// read on a worker, grouped by the chosen grouper and filtered by the filter
// categories; transfers and deletes are checked against the content rules and
// the free space first, and a transfer runs in the transfer progress popup.
//
// Threads: every IControls call and event handler runs on the UI thread, and
// only it touches the view. One worker thread runs the list fills, the filter
// reloads and the deletes one after another (never two at once, so a filter
// reload never rebuilds the categories while a fill reads them); a worker's
// results reach the UI thread through the page's event queue, the entries of
// a list fill by a batch number, never by address. No Qt type appears here.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pages/framework/page_control.h"
#include "pages/transfer/transfer_item.h"
#include "pages/transfer/transfer_page_port.h"

// One listed object as the list worker hands it to the UI thread.
struct TRANSFER_LIST_ENTRY
{
    int listId = 0;
    int iconIndex = -1;
    std::u16string typeText;
    std::u16string displayName;
    int64_t size = 0;
    std::u16string sizeText;
    std::u16string groupCaption;
    uint32_t handle = 0;
    int hidden = 0;
    std::u16string removableName; // property 261, for the removability test
};

class CTransferControl : public CPageControl
{
public:
    // Logical items (the view maps each to its dialog item).
    enum ITEM
    {
        ITEM_TRANSFER_TO_LEFT = 0,  // right list -> left location
        ITEM_TRANSFER_TO_RIGHT = 1, // left list -> right location
        ITEM_DELETE_LEFT = 2,
        ITEM_DELETE_RIGHT = 3,
        ITEM_LEFT_PC = 4,
        ITEM_RIGHT_PC = 5,
        ITEM_LEFT_DEVICE = 6,
        ITEM_RIGHT_DEVICE = 7,
        ITEM_LEFT_DVD = 8,
        ITEM_RIGHT_DVD = 9,
        ITEM_FILTER = 10,
        ITEM_EXPAND_LEFT = 11,
        ITEM_EXPAND_RIGHT = 12,
        ITEM_SPACE_LEFT = 13,
        ITEM_SPACE_RIGHT = 14,
        ITEM_HEADER = 15,
        ITEM_TITLE_LEFT = 16,
        ITEM_TITLE_RIGHT = 17,
        ITEM_BLOCK_LEFT = 18,
        ITEM_BLOCK_RIGHT = 19,
        ITEM_BUSY = 20,
        LIST_LEFT = 21,
        LIST_RIGHT = 22,
    };
    // The first fill of both lists.
    static constexpr int kFillTimer = 12654;
    // GetPageSetting: whether the connected device allows transfer.
    static constexpr int PAGESETTING_NETCONNECTED = 0;
    // Property ids of the exclusion flags (objects never listed).
    static constexpr int32_t PROP_EXCLUDED_A = 1545;
    static constexpr int32_t PROP_EXCLUDED_B = 1547;
    // The 16 KiB added to the configured minimum of free PC space.
    static constexpr int64_t kFreeSpaceReserve = 0x4000;

    // port null: the default port.
    explicit CTransferControl(IView* view, TRANSFER_PAGE_PORT* port = nullptr);
    ~CTransferControl() override;

    // IControls.
    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    void OnListSelChanged(int listId, uint32_t itemData) override;
    void OnTimer(int timerId) override;
    int OnListNotify(int listId, int rowId, uintptr_t cellData, uint32_t itemData) override { return 0; }
    std::u16string GetListItemTooltip(int listId, uint32_t itemData, int* extra) override;
    int CompareListItems(int listId, uint32_t rowA, uint32_t rowB, int column) override;
    bool GetPageSetting(int settingId) override;

    // Event handlers.
    void OnDeviceConnected(intptr_t p1) override;
    void OnDeviceDisconnected() override;
    void OnRefresh(intptr_t reason) override;
    void OnFreeSpaceChanged() override;
    void OnTransferRefresh() override;
    void OnDvdChanged(uint32_t direction, uint32_t present) override;
    void OnTransferRequest(intptr_t batch, uintptr_t listId) override;
    void OnEvent900193() override;
    void OnItemsBusy(intptr_t busy) override;
    void OnLanguageChanged() override;
    void OnEvent900191() override {}

    // The page's operations.
    bool FreeSpaceChanged();
    void RefillLists();
    // A transfer (deleting false) or a delete of the list's selected rows.
    void TransferSelection(int listId, bool deleting);

    // State, for the window and the tests.
    int GetLocation(int side) const { return m_locations[side & 1]; }
    const std::u16string& GetGroupingName() const { return m_grouping; }
    const TRANSFER_SELECTION& GetTransferSelection() const { return m_transferSelection; }
    const std::vector<TRANSFER_ITEM>& GetExtraItems() const { return m_extraItems; }
    // The item of a row key, or null.
    const TRANSFER_ITEM* ItemOf(uint32_t itemData) const;
    // Waits until the worker has run everything queued (tests, shutdown).
    void WaitForWorker();
    // The group name of an object as the rows show it, from a grouper's answer.
    std::u16string MakeGroupName(const std::u16string& grouperName);

private:
    enum PENDING
    {
        PENDING_NONE = -1,
        PENDING_TRANSFER = 0,
        PENDING_DELETE = 1,
        PENDING_RESCAN = 2,
    };
    TRANSFER_PAGE_PORT& Port() { return *m_port; }
    std::u16string L(const char16_t* key) { return m_port->TranslateText(key); }
    int Ui(int index) const { return GetUIItemID(index); }
    static int SideOf(int listId) { return listId == LIST_LEFT ? 0 : 1; }

    // Locations and texts.
    std::u16string FreeSpaceText(int side);
    std::u16string FreeSpaceOfPC();
    std::u16string FreeSpaceOfDVD();
    std::u16string FreeSpaceOfDevice();
    bool DeviceAllowsTransfer();

    // Buttons and selectors.
    void UpdateButtons();
    bool CanTransfer(int side) const;
    bool CanDelete(int side) const;
    void EnableSelectors();
    void DisableSelectors();
    void SetItemsBusy(bool busy);

    // Rules.
    bool KeepsEssentialContent(const TRANSFER_SELECTION& chosen);
    bool CanRemoveAll(const TRANSFER_SELECTION& chosen);
    bool CheckFreeSpace(int side);
    void RefuseSelection(int listId, TRANSFER_SELECTION& selection);
    int64_t SelectionSize(int listId);

    // Workers.
    void StartListFill(std::vector<int> lists);
    void StartFilterReload();
    void StartDeleteWorker();
    void RunDelete(int pending, TRANSFER_SELECTION selection, const int* locations);
    void RefreshLists();
    void Queue(std::function<void()> job);
    void WorkerLoop();

    TRANSFER_PAGE_PORT* m_port = nullptr;
    int m_pending = PENDING_NONE;
    int m_locations[2] = {TRANSFER_DEVICE, TRANSFER_PC};
    std::map<int, int> m_selectorTable; // selector index -> location
    TRANSFER_SELECTION m_transferSelection;
    TRANSFER_SELECTION m_deleteSelection;
    std::vector<TRANSFER_ITEM> m_extraItems;
    bool m_discPresent = false;
    std::u16string m_grouping; // the registered name of the grouper in use
    bool m_expand[2] = {true, true};

    // The rows' items by key, per list (UI thread only).
    std::map<uint32_t, TRANSFER_ITEM> m_items[2];
    uint32_t m_nextKey = 1;
    // The location each list was last filled from (0: none): a choice is kept only
    // across a new reading of the same place.
    int m_filled[2] = {0, 0};

    // The worker and what it hands over.
    std::mutex m_workLock;
    std::condition_variable m_workChanged;
    std::deque<std::function<void()>> m_jobs;
    bool m_working = false;
    bool m_stopping = false;
    std::thread m_worker;
    bool m_fillQueued[2] = {false, false}; // a fill of that list is queued, not begun
    bool m_filterQueued = false;
    std::map<intptr_t, std::vector<TRANSFER_LIST_ENTRY>> m_batches;
    intptr_t m_nextBatch = 1;
    std::atomic<bool> m_deleteFailed{false};
};
