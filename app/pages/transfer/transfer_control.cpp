/*
 * Runs a page with two lists side by side, each showing the contents of one place (PC store, disc
 * or device), and transfers or deletes what the user selects. View handlers change the page state
 * and queue slow work; a single worker thread runs those jobs in order and reports back by firing
 * events, without touching the view itself. A list fill goes from StartListFill through a numbered
 * batch in m_batches to OnTransferRequest, which rebuilds the rows. m_workLock guards the job
 * queue, the batches and the queued flags. Jobs get copies of the locations and the grouping, so
 * both must be set before a fill is started.
 */
#include "pages/transfer/transfer_control.h"

#include <algorithm>
#include <set>
#include <utility>

#include "backend/zevr_events.h"
#include "baselib/debugtools/assert.h"
#include "baselib/events/zev_events.h"

namespace
{

constexpr int32_t PROP_CLASS = 256;
constexpr int32_t PROP_KIND_TEXT = 259;
constexpr int32_t PROP_NAME = 260;
constexpr int32_t PROP_REMOVABLE_NAME = 261;
constexpr int32_t PROP_CONTENT_TYPE = 1538;
constexpr int32_t PROP_SIZE = 1542;
constexpr int32_t PROP_PROTECTED = 1546;
constexpr int32_t PROP_TYPE_TEXT = 1555;
constexpr int32_t CLASS_CONTENT = 0x810006;
constexpr int32_t PLACEMENT_EXTRA = 12;

constexpr char16_t kAllContents[] = u"All contents";
constexpr char16_t kOthers[] = u"Others";

// The essential content types: a device must keep at least one of each it holds.
const char16_t* const kEssentialTypes[] = {u"x-gui-language", u"x-guidance-voice/guidance-voice"};

// A property the object lacks counts as off, since HasProperty is asked first; any value other
// than zero counts as on.
bool Flag(const _ZEVROBJECT& object, int32_t id)
{
    return object.HasProperty(id) && object.GetProperty(id).AsInt64() != 0;
}

// Fires ZEV_EVENT_TRANSFER_REFRESH once the rescan is done; bound to nothing,
// so it stays harmless when the page is gone by then.
class RESCAN_DONE final : public ZEV_COMPLETION_FUNCTOR
{
public:
    // The status passed in is not looked at, so the event follows a failed rescan too.
    // OnTransferRefresh relies on it to hide the busy indicator and to end a pending delete.
    ZEVSTATUS Invoke(const ZEVSTATUS&, intptr_t, uintptr_t) override
    {
        ZEVR_FireEvent(nullptr, ZEV_EVENT_TRANSFER_REFRESH, 0, nullptr);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
};

} // namespace

CTransferControl::CTransferControl(IView* view, TRANSFER_PAGE_PORT* port)
    : CPageControl(view), m_port(port != nullptr ? port : &TRANSFER_PAGE_PORT::Default())
{
    // The position is the selector number OnCommand works out: 0 for PC, 1 for DVD, 2 for Device.
    // Changing the order here means changing that calculation as well.
    m_selectorTable = {{0, TRANSFER_PC}, {1, TRANSFER_DVD}, {2, TRANSFER_DEVICE}};
}

// The flag is set under the lock, so a worker that has just tested its wait condition can't miss
// the wake-up. Jobs still queued are dropped, but one already running is waited for: the jobs
// capture this, so the thread must end before the members go.
CTransferControl::~CTransferControl()
{
    {
        std::lock_guard<std::mutex> lock(m_workLock);
        m_stopping = true;
        m_jobs.clear();
    }
    m_workChanged.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

// --- IControls -------------------------------------------------------------------------------

void CTransferControl::RegisterItemIDs()
{
    // Pairs each index from 0 to 22 with the view's own control id. The handlers think in indexes:
    // GetCtrlItemID turns an incoming id into one, and Ui goes the other way for calls to the
    // view.
    for (int index : {15, 20, 0, 1, 2, 3, 13, 14, 18, 19, 4, 5, 6, 7, 8, 9, 16, 17, 10, 11, 12, 21, 22})
        AddItemIDPair(GetView()->GetControlId(index), index);
}

void CTransferControl::OnViewCreated()
{
    IView* view = GetView();
    if (DeviceAllowsTransfer())
    {
        view->ShowItem(Ui(ITEM_TITLE_LEFT), false);
        view->ShowItem(Ui(ITEM_TITLE_RIGHT), false);
        const bool disc = !Port().GetPackages(TRANSFER_DVD).empty();
        view->EnableItem(Ui(ITEM_LEFT_DVD), disc);
        view->EnableItem(Ui(ITEM_RIGHT_DVD), disc);
    }
    else
    {
        for (int item : {ITEM_LEFT_DVD, ITEM_LEFT_DEVICE, ITEM_LEFT_PC, ITEM_RIGHT_DVD, ITEM_RIGHT_DEVICE,
                         ITEM_RIGHT_PC})
            view->ShowItem(Ui(item), false);
    }
    // The first fill is left to the timer; OnTimer stops it after one tick. The grouping on the
    // next line has to be known by then, because the fill copies it when it is queued.
    view->SetTimer(kFillTimer, 100);
    m_grouping = Port().ResolveGrouping(Port().ReadGroupingName());
}

void CTransferControl::OnCommand(int itemId, int)
{
    const int index = GetCtrlItemID(itemId);
    if (index < 0 || index > ITEM_EXPAND_RIGHT)
        return;
    IView* view = GetView();
    switch (index)
    {
    // The button names the destination, so the selection comes from the opposite list.
    case ITEM_TRANSFER_TO_LEFT:
        TransferSelection(LIST_RIGHT, false);
        break;
    case ITEM_TRANSFER_TO_RIGHT:
        TransferSelection(LIST_LEFT, false);
        break;
    case ITEM_DELETE_LEFT:
    case ITEM_DELETE_RIGHT:
        // The rule behind the button's enabled state is tested again before anything is removed.
        // When no question can be asked, nothing is deleted, rather than deleted without consent.
        if (!CanDelete(index == ITEM_DELETE_LEFT ? 0 : 1) || !Port().CanAsk())
            return;
        if (Port().ShowQuestionMessage(L(u"Delete"),
                                       L(u"Are you sure that you want to delete these item(s)?")) == 4)
            TransferSelection(index == ITEM_DELETE_LEFT ? LIST_LEFT : LIST_RIGHT, true);
        break;
    case ITEM_FILTER:
    {
        // The popup works on a copy, so leaving it with 0 changes neither the grouping in use nor
        // the saved one.
        std::u16string grouping = m_grouping;
        if (Port().ShowPopupFilter(grouping) == 0)
            return;
        // Only a registered grouper is taken and saved.
        if (Port().ResolveGrouping(grouping) == grouping)
        {
            m_grouping = grouping;
            Port().WriteGroupingName(m_grouping);
        }
        // This also happens when the grouping was not taken. OnTransferRequest hides the busy
        // indicator again once a list has been rebuilt.
        view->ShowBusyIndicator();
        RefillLists();
        break;
    }
    case ITEM_EXPAND_LEFT:
    case ITEM_EXPAND_RIGHT:
    {
        const int side = index == ITEM_EXPAND_LEFT ? 0 : 1;
        // m_expand holds what the next click will do, not the present state. If it is true, the
        // groups open, the button turns to "-" and the flag flips, so the following click closes
        // them and shows "+".
        view->ExpandListItems(Ui(side == 0 ? LIST_LEFT : LIST_RIGHT), m_expand[side]);
        view->SetItemText(itemId, m_expand[side] ? u"-" : u"+");
        m_expand[side] = !m_expand[side];
        break;
    }
    default:
    {
        // Selectors 4-9: PC, Device, DVD; even items on the left.
        const int selector = index <= ITEM_RIGHT_PC ? 0 : index <= ITEM_RIGHT_DEVICE ? 2 : 1;
        // For example, item 6 is the Device selector on the left: it gives selector 2, which the
        // table maps to TRANSFER_DEVICE, and being even it gives side 0. Item 9 is DVD on the
        // right: selector 1, side 1.
        const int side = index % 2 == 0 ? 0 : 1;
        DisableSelectors();
        view->ShowBusyIndicator();
        // The place is stored before the fill is started, as StartListFill copies it. m_filled
        // keeps the old place until the rows arrive, which is how OnTransferRequest knows not to
        // carry the old selection over.
        m_locations[side] = m_selectorTable[selector];
        StartListFill({side == 0 ? LIST_LEFT : LIST_RIGHT});
        break;
    }
    }
}

void CTransferControl::OnListSelChanged(int, uint32_t)
{
    if (GetView()->IsViewInitialized())
        UpdateButtons();
    if (SelectionSize(LIST_LEFT) != 0 || SelectionSize(LIST_RIGHT) != 0)
        FreeSpaceChanged();
}

void CTransferControl::OnTimer(int timerId)
{
    if (timerId != kFillTimer)
        return;
    RefillLists();
    GetView()->KillTimer(kFillTimer);
}

std::u16string CTransferControl::GetListItemTooltip(int, uint32_t itemData, int*)
{
    const TRANSFER_ITEM* item = ItemOf(itemData);
    return item != nullptr ? item->groupCaption : std::u16string();
}

// Orders rows by size, and a row without an item counts as size 0. The sizes are compared, not
// subtracted, because a 64-bit difference such as 5,000,000,000 would not fit the int result.
int CTransferControl::CompareListItems(int, uint32_t rowA, uint32_t rowB, int)
{
    const TRANSFER_ITEM* a = ItemOf(rowA);
    const TRANSFER_ITEM* b = ItemOf(rowB);
    const int64_t sizeA = a != nullptr ? a->size : 0;
    const int64_t sizeB = b != nullptr ? b->size : 0;
    return sizeA == sizeB ? 0 : sizeA > sizeB ? 1 : -1;
}

bool CTransferControl::GetPageSetting(int settingId)
{
    if (settingId == PAGESETTING_NETCONNECTED)
        return DeviceAllowsTransfer();
    ASSERT_AS(false, "0");
    return false;
}

// Both sides can be searched with one key because their rows are numbered from the same counter.
// The pointer is good only until that side is filled again, when OnTransferRequest clears the map;
// null means the row is unknown.
const TRANSFER_ITEM* CTransferControl::ItemOf(uint32_t itemData) const
{
    for (const auto& items : m_items)
    {
        auto it = items.find(itemData);
        if (it != items.end())
            return &it->second;
    }
    return nullptr;
}

// --- events ----------------------------------------------------------------------------------

void CTransferControl::OnDeviceConnected(intptr_t)
{
    IView* view = GetView();
    m_locations[0] = TRANSFER_DEVICE;
    m_locations[1] = TRANSFER_PC;
    // Another device's lists: nothing chosen on the last one carries over.
    m_filled[0] = m_filled[1] = 0;
    const bool allowed = DeviceAllowsTransfer();
    for (int item :
         {ITEM_LEFT_PC, ITEM_LEFT_DVD, ITEM_LEFT_DEVICE, ITEM_RIGHT_PC, ITEM_RIGHT_DVD, ITEM_RIGHT_DEVICE})
        view->ShowItem(Ui(item), allowed);
    view->SetItemCheck(Ui(ITEM_LEFT_PC), false);
    view->SetItemCheck(Ui(ITEM_LEFT_DVD), false);
    view->SetItemCheck(Ui(ITEM_LEFT_DEVICE), true);
    view->SetItemCheck(Ui(ITEM_RIGHT_PC), true);
    view->SetItemCheck(Ui(ITEM_RIGHT_DVD), false);
    view->SetItemCheck(Ui(ITEM_RIGHT_DEVICE), false);
    view->ShowItem(Ui(ITEM_TITLE_LEFT), !allowed);
    view->ShowItem(Ui(ITEM_TITLE_RIGHT), !allowed);
    // No fill is queued here. The selectors stay off and the busy indicator stays on until a later
    // handler, such as OnTransferRequest, turns them back.
    DisableSelectors();
    if (allowed)
        view->StartSlideOpen(0);
    else
        view->StartSlideClose(0);
    view->ShowBusyIndicator();
}

// With no device connected a fill reads no place at all, not even the PC store, so both lists come
// back empty.
void CTransferControl::OnDeviceDisconnected()
{
    RefillLists();
}

// Reason 108 reloads the filter, 112 rescans the device directly, and 113 rescans through the
// worker, so it waits behind jobs already queued. Other reasons are ignored.
void CTransferControl::OnRefresh(intptr_t reason)
{
    switch (reason)
    {
    case 108:
        StartFilterReload();
        break;
    case 112:
        RefreshLists();
        break;
    case 113:
        // Set before StartDeleteWorker, which reads this state and does nothing unless a delete or
        // a rescan is pending. With PENDING_RESCAN the job skips the deleting and only rescans.
        m_pending = PENDING_RESCAN;
        GetView()->ShowBusyIndicator();
        StartDeleteWorker();
        break;
    default:
        break;
    }
}

// RunDelete fires this event as its last step, after it has recorded any failure. The flag is
// cleared as it is read, even if no box can be shown, so an old failure does not turn up at a
// later change of free space.
void CTransferControl::OnFreeSpaceChanged()
{
    FreeSpaceChanged();
    // The delete worker's failures, one box for the whole delete.
    if (m_deleteFailed.exchange(false) && Port().CanAsk())
        Port().ShowErrorMessage(L(u"Delete"), L(u"The selected file(s) could not be deleted!"));
}

// Reached when a device rescan has finished, whoever asked for it. Only a pending delete has more
// to wind up here: its selectors and buttons come back, and the end event answers the start event
// TransferSelection fired.
void CTransferControl::OnTransferRefresh()
{
    Port().ListDeviceContentFlat();
    GetView()->HideBusyIndicator();
    if (m_pending == PENDING_DELETE)
    {
        // Once per delete: a later rescan is no second end.
        m_pending = PENDING_NONE;
        EnableSelectors();
        UpdateButtons();
        ZEVR_FireEvent(nullptr, ZEV_EVENT_TRANSFER_ENDED, 0, nullptr);
    }
}

// When the disc goes, a side that was showing it falls back to its usual place: Device on the
// left, PC on the right. With the disc on the left and PC on the right, only the left list is
// refilled. Without a device that allows transfer, only the disc state is remembered, for
// EnableSelectors to use later.
void CTransferControl::OnDvdChanged(uint32_t, uint32_t present)
{
    m_discPresent = present != 0;
    if (!DeviceAllowsTransfer())
        return;
    IView* view = GetView();
    view->EnableItem(Ui(ITEM_LEFT_DVD), m_discPresent);
    view->EnableItem(Ui(ITEM_RIGHT_DVD), m_discPresent);
    std::vector<int> queued;
    if (!m_discPresent && m_locations[0] == TRANSFER_DVD)
    {
        view->SetItemCheck(Ui(ITEM_LEFT_DVD), false);
        view->SetItemCheck(Ui(ITEM_LEFT_DEVICE), true);
        m_locations[0] = TRANSFER_DEVICE;
        queued.push_back(LIST_LEFT);
    }
    if (!m_discPresent && m_locations[1] == TRANSFER_DVD)
    {
        view->SetItemCheck(Ui(ITEM_RIGHT_DVD), false);
        view->SetItemCheck(Ui(ITEM_RIGHT_PC), true);
        m_locations[1] = TRANSFER_PC;
        queued.push_back(LIST_RIGHT);
    }
    if (queued.empty())
        return;
    DisableSelectors();
    view->ShowBusyIndicator();
    StartListFill(queued);
}

void CTransferControl::OnTransferRequest(intptr_t batch, uintptr_t listWord)
{
    std::vector<TRANSFER_LIST_ENTRY> entries;
    {
        // The lock is held just long enough to take the batch out. The view work below runs
        // without it, so the worker can go on queuing results.
        std::lock_guard<std::mutex> lock(m_workLock);
        auto it = m_batches.find(batch);
        if (it == m_batches.end())
            return; // another page's request, or one already taken
        entries = std::move(it->second);
        m_batches.erase(it);
    }
    const int list = int(listWord) == LIST_LEFT ? LIST_LEFT : LIST_RIGHT;
    const int side = SideOf(list);
    IView* view = GetView();
    // A new reading of the place the list shows (a rescan, a filter change) keeps the
    // user's choice: the chosen objects by handle, the open groups by caption.
    std::set<uint32_t> chosen;
    std::vector<std::u16string> openGroups;
    // m_filled is the place the present rows came from. If the side has since been switched, the
    // old selection belongs to other contents and is dropped. It must be read before the map is
    // cleared below, because the view's keys mean something only in the old map.
    if (m_filled[side] == m_locations[side])
    {
        std::vector<uint32_t> keys;
        view->GetListSelection(Ui(list), &keys);
        for (uint32_t key : keys)
        {
            auto it = m_items[side].find(key);
            if (it != m_items[side].end())
                chosen.insert(it->second.handle);
        }
        view->GetListOpenGroups(Ui(list), &openGroups);
    }
    m_filled[side] = m_locations[side];
    view->BeginFillList(Ui(list));
    m_items[side].clear();
    for (const TRANSFER_LIST_ENTRY& entry : entries)
    {
        if (!Port().IsRemovableItem(entry.removableName))
            continue;
        TRANSFER_LIST_ROW row;
        row.iconIndex = entry.iconIndex;
        row.typeText = entry.typeText;
        row.displayName = entry.displayName;
        row.sizeText = entry.sizeText;
        row.hidden = entry.hidden != 0;
        // Hidden rows are never shown, so they get no item.
        if (!row.hidden)
        {
            // The counter runs on across fills and both sides, so a key from an earlier fill finds
            // nothing instead of another object. Rows keyed 10 to 12 may return as 13 to 15, which
            // is why the selection is carried over by handle.
            row.itemData = m_nextKey++;
            TRANSFER_ITEM& item = m_items[side][row.itemData];
            item.groupCaption = entry.groupCaption;
            item.handle = entry.handle;
            item.size = entry.size;
        }
        view->AddListItem(Ui(list), &row);
    }
    view->EndFillList(Ui(list));
    if (!openGroups.empty())
        view->OpenListGroups(Ui(list), openGroups);
    if (!chosen.empty())
    {
        // Objects no longer listed drop out of the choice.
        std::vector<uint32_t> keys;
        for (const auto& [key, item] : m_items[side])
        {
            if (chosen.count(item.handle) != 0)
                keys.push_back(key);
        }
        if (!keys.empty())
            view->SetListSelection(Ui(list), keys);
    }
    // These come after the selection is restored, since UpdateButtons goes by the view's selection
    // and item counts.
    FreeSpaceChanged();
    UpdateButtons();
    EnableSelectors();
    view->HideBusyIndicator();
}

void CTransferControl::OnEvent900193()
{
    RefillLists();
}

void CTransferControl::OnItemsBusy(intptr_t busy)
{
    SetItemsBusy(busy != 0);
}

// Reason 108 comes back through OnRefresh, which reloads the filter on the worker, so this handler
// does not wait for it.
void CTransferControl::OnLanguageChanged()
{
    GetView()->RetranslateTexts();
    ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH, 108, nullptr);
}

// --- texts -----------------------------------------------------------------------------------

bool CTransferControl::FreeSpaceChanged()
{
    GetView()->SetItemText(Ui(ITEM_SPACE_LEFT), FreeSpaceText(0));
    GetView()->SetItemText(Ui(ITEM_SPACE_RIGHT), FreeSpaceText(1));
    return true;
}

std::u16string CTransferControl::FreeSpaceText(int side)
{
    // The text of the location the side's list shows.
    switch (m_locations[side & 1])
    {
    case TRANSFER_DVD:
        return FreeSpaceOfDVD();
    case TRANSFER_DEVICE:
        return FreeSpaceOfDevice();
    case TRANSFER_PC:
        return FreeSpaceOfPC();
    default:
        return std::u16string();
    }
}

namespace
{
std::u16string SpaceText(const std::u16string& freeLabel, const std::u16string& totalLabel,
                         const std::u16string& freeText, const std::u16string& totalText)
{
    // "%s / %s:\n%s / %s"
    return freeLabel + u" / " + totalLabel + u":\n" + freeText + u" / " + totalText;
}
} // namespace

std::u16string CTransferControl::FreeSpaceOfPC()
{
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    if (!Port().GetStoreSpace(freeBytes, totalBytes).Succeeded())
        return std::u16string();
    return SpaceText(L(u"Free space"), L(u"Total space"), Port().FormatSize(int64_t(freeBytes)),
                     Port().FormatSize(int64_t(totalBytes)));
}

// Both figures are shown as zero without asking the drive: a disc is never a destination, so there
// is no room on it to report.
std::u16string CTransferControl::FreeSpaceOfDVD()
{
    return SpaceText(L(u"Free space"), L(u"Total space"), Port().FormatSize(0), Port().FormatSize(0));
}

std::u16string CTransferControl::FreeSpaceOfDevice()
{
    DEVICE_INFO device;
    if (!Port().GetConnectedDevice(device))
        return std::u16string();
    std::u16string text = device.displayName + u"\n";
    std::map<std::u16string, uint64_t> freeMap;
    std::map<std::u16string, uint64_t> totalMap;
    Port().GetFreeSpaceByDrive(freeMap);
    Port().GetTotalSpaceByDrive(totalMap);
    uint64_t freeSum = 0;
    uint64_t totalSum = 0;
    // The drives are added up into one line. Free 100 and 300 with totals of 1000 and 2000 give
    // "Device: 400 / 3000", each number formatted as a size. A single drive goes under its own
    // translated name, and with no drives only the device name is shown.
    for (const auto& [name, bytes] : freeMap)
        freeSum += bytes;
    for (const auto& [name, bytes] : totalMap)
        totalSum += bytes;
    if (!freeMap.empty())
    {
        const std::u16string label = freeMap.size() == 1 ? L(freeMap.begin()->first.c_str()) : L(u"Device");
        text += label + u": " + Port().FormatSize(int64_t(freeSum)) + u" / " +
                Port().FormatSize(int64_t(totalSum)) + u"\n";
    }
    return text;
}

bool CTransferControl::DeviceAllowsTransfer()
{
    DEVICE_INFO device;
    return Port().GetConnectedDevice(device) && device.transferAllowed;
}

std::u16string CTransferControl::MakeGroupName(const std::u16string& grouperName)
{
    std::u16string name = grouperName;
    // "All contents" is kept whole, because the cut below would leave only "contents".
    if (name != kAllContents)
    {
        // find_last_of looks for either character, a comma or a space, not for the pair. "Maps,
        // Western Europe" is therefore cut to "Europe". If the translation of that is the same
        // word, it counts as unnamed and the group becomes "Others".
        const size_t cut = name.find_last_of(u", ");
        if (cut != std::u16string::npos)
            name = name.substr(cut + 1);
        // A group the language does not name is one of the others.
        if (name != kAllContents && L(name.c_str()) == name)
            name = kOthers;
    }
    return L(name.c_str());
}

// --- buttons and selectors -------------------------------------------------------------------

bool CTransferControl::CanTransfer(int side) const
{
    // A side can send when the opposite place is not a disc and is not the place it already shows.
    // With PC on the left and DVD on the right, the left list can't send but the right one can.
    const int other = m_locations[1 - (side & 1)];
    return other != TRANSFER_DVD && m_locations[side & 1] != other;
}

bool CTransferControl::CanDelete(int side) const
{
    // The delete worker clears objects of the device and the PC store only: a disc is read-only.
    return m_locations[side & 1] == TRANSFER_DEVICE || m_locations[side & 1] == TRANSFER_PC;
}

// Each button follows the list it acts on: the right-pointing transfer depends on the left list's
// selection, the left-pointing one on the right's. A selection alone is not enough, as the places
// must allow the action too. The expand buttons appear only beside a list that has items.
void CTransferControl::UpdateButtons()
{
    IView* view = GetView();
    const bool left = view->GetListSelectionCount(Ui(LIST_LEFT)) > 0;
    view->EnableItem(Ui(ITEM_DELETE_LEFT), left && CanDelete(0));
    view->EnableItem(Ui(ITEM_TRANSFER_TO_RIGHT), left && CanTransfer(0));
    const bool right = view->GetListSelectionCount(Ui(LIST_RIGHT)) > 0;
    view->EnableItem(Ui(ITEM_DELETE_RIGHT), right && CanDelete(1));
    view->EnableItem(Ui(ITEM_TRANSFER_TO_LEFT), right && CanTransfer(1));
    view->ShowItem(Ui(ITEM_EXPAND_LEFT), view->GetListItemCount(Ui(LIST_LEFT)) > 0);
    view->ShowItem(Ui(ITEM_EXPAND_RIGHT), view->GetListItemCount(Ui(LIST_RIGHT)) > 0);
}

// The filter button is switched off in either case, but the place selectors only when a device
// allows transfer. EnableSelectors is the counterpart.
void CTransferControl::DisableSelectors()
{
    IView* view = GetView();
    if (DeviceAllowsTransfer())
    {
        for (int item : {ITEM_LEFT_DVD, ITEM_LEFT_DEVICE, ITEM_LEFT_PC, ITEM_RIGHT_DVD, ITEM_RIGHT_DEVICE,
                         ITEM_RIGHT_PC})
            view->EnableItem(Ui(item), false);
    }
    view->EnableItem(Ui(ITEM_FILTER), false);
}

void CTransferControl::EnableSelectors()
{
    IView* view = GetView();
    // While the device is still being scanned the place selectors stay off, though the filter
    // comes back. The disc selectors depend on a disc being present as well.
    if (DeviceAllowsTransfer() && Port().IsDeviceScanCompleted())
    {
        view->EnableItem(Ui(ITEM_LEFT_DVD), m_discPresent);
        view->EnableItem(Ui(ITEM_RIGHT_DVD), m_discPresent);
        for (int item : {ITEM_LEFT_DEVICE, ITEM_LEFT_PC, ITEM_RIGHT_DEVICE, ITEM_RIGHT_PC})
            view->EnableItem(Ui(item), true);
    }
    view->EnableItem(Ui(ITEM_FILTER), true);
}

void CTransferControl::SetItemsBusy(bool busy)
{
    // When the job ends the buttons follow the lists again, so a disc list's delete stays off.
    if (!busy)
    {
        UpdateButtons();
        return;
    }
    for (int item : {ITEM_TRANSFER_TO_LEFT, ITEM_TRANSFER_TO_RIGHT, ITEM_DELETE_LEFT, ITEM_DELETE_RIGHT})
        GetView()->EnableItem(Ui(item), false);
}

// --- transfer and delete ---------------------------------------------------------------------

int64_t CTransferControl::SelectionSize(int listId)
{
    std::vector<uint32_t> keys;
    GetView()->GetListSelection(Ui(listId), &keys);
    // A key the view reports twice is counted once: keys 10, 10 and 11 with sizes 5 and 7 make 12.
    // Hidden and unknown rows add nothing.
    std::set<uint32_t> seen;
    int64_t sum = 0;
    for (uint32_t key : keys)
    {
        const TRANSFER_ITEM* item = ItemOf(key);
        if (item != nullptr && item->hidden == 0 && seen.insert(key).second)
            sum += item->size;
    }
    return sum;
}

// The selection is emptied in place, and the caller passes one of the two members. Without that
// the refused entries would still be there for the next attempt, as TransferSelection adds to what
// it finds.
void CTransferControl::RefuseSelection(int listId, TRANSFER_SELECTION& selection)
{
    GetView()->ClearList(Ui(listId));
    selection.clear();
}

void CTransferControl::TransferSelection(int listId, bool deleting)
{
    const int list = listId == LIST_LEFT ? LIST_LEFT : LIST_RIGHT;
    const int side = SideOf(list);
    // The selected rows are gathered in a member, separate for deleting and transferring, and all
    // that follows works on it through this reference.
    TRANSFER_SELECTION& chosen = deleting ? m_deleteSelection : m_transferSelection;
    std::vector<uint32_t> keys;
    GetView()->GetListSelection(Ui(list), &keys);
    size_t added = 0;
    for (uint32_t key : keys)
    {
        auto it = m_items[side].find(key);
        if (it == m_items[side].end() || it->second.hidden != 0)
            continue;
        const uint32_t handle = it->second.handle;
        // An object is taken once, by handle, even if it was gathered before. If nothing new is
        // added the method ends without starting anything.
        if (std::any_of(chosen.begin(), chosen.end(),
                        [handle](const auto& e) { return e.item.handle == handle; }))
            continue;
        chosen.push_back({side, it->second});
        ++added;
    }
    if (added == 0)
        return;

    // These checks cover a transfer off the device as well as a delete, and they judge the whole
    // selection: one refused object refuses it all. Contents of the PC store or a disc are not
    // checked.
    if (m_locations[side] == TRANSFER_DEVICE)
    {
        if (!KeepsEssentialContent(chosen))
        {
            RefuseSelection(list, chosen);
            Port().ShowWarningMessage(L(u"Transfer"),
                                      L(u"You can not remove all voices or language files from your "
                                        u"device. Otherwise your navigation software will stop "
                                        u"working."));
            return;
        }
        if (!CanRemoveAll(chosen))
        {
            RefuseSelection(list, chosen);
            Port().ShowWarningMessage(L(u"Transfer"),
                                      L(u"You can not remove some of these contents. Otherwise your "
                                        u"navigation software will stop working."));
            return;
        }
    }

    if (deleting)
    {
        // The start event, the pending state and the locked buttons come before the job is queued.
        // StartDeleteWorker does nothing without the pending state, and OnTransferRefresh needs it
        // to recognise the end of the delete.
        ZEVR_FireEvent(nullptr, ZEV_EVENT_TRANSFER_STARTED, 0, nullptr);
        m_pending = PENDING_DELETE;
        SetItemsBusy(true);
        DisableSelectors();
        GetView()->ShowBusyIndicator();
        StartDeleteWorker();
        return;
    }
    // More than a yes or no: for a device target this also writes the placement into
    // m_transferSelection and collects m_extraItems, which the run below uses.
    if (!CheckFreeSpace(side))
    {
        RefuseSelection(list, m_transferSelection);
        Port().ShowInfoMessage(L(u"Transfer"),
                               L(u"There is not enough free space on the destination drive(s)."));
        return;
    }
    m_pending = PENDING_TRANSFER;
    TRANSFER_RUN run;
    // The run points at the members instead of copying them, so they may be cleared only after
    // ShowTransferProgress has returned.
    run.selection = &m_transferSelection;
    run.extraItems = &m_extraItems;
    run.locations = m_locations;
    Port().ShowTransferProgress(run);
    // What a stopped run left is no part of the next choice.
    m_transferSelection.clear();
    m_extraItems.clear();
}

// Counts each content type on the device and in the selection, and refuses when an essential type
// would be used up. With two languages on the device, selecting one passes (1 is less than 2) and
// selecting both does not. A type the device doesn't hold is not judged, and selected handles not
// found on it are skipped.
bool CTransferControl::KeepsEssentialContent(const TRANSFER_SELECTION& chosen)
{
    std::map<uint32_t, std::u16string> typeOf;
    std::map<std::u16string, int> onDevice;
    for (const _ZEVROBJECT& object : Port().GetPackages(TRANSFER_DEVICE))
    {
        const std::u16string type = object.GetPropertyString(PROP_CONTENT_TYPE, u"");
        typeOf[object.handle] = type;
        ++onDevice[type];
    }
    std::map<std::u16string, int> inChoice;
    for (const TRANSFER_SELECTION_ENTRY& entry : chosen)
    {
        auto it = typeOf.find(entry.item.handle);
        if (it != typeOf.end())
            ++inChoice[it->second];
    }
    for (const char16_t* type : kEssentialTypes)
    {
        const int held = onDevice[type];
        if (held > 0 && inChoice[type] >= held)
            return false;
    }
    return true;
}

// The protected flag is read from the device's current packages, since the list items do not carry
// it. One protected object is enough to refuse the selection.
bool CTransferControl::CanRemoveAll(const TRANSFER_SELECTION& chosen)
{
    std::set<uint32_t> handles;
    for (const TRANSFER_SELECTION_ENTRY& entry : chosen)
        handles.insert(entry.item.handle);
    for (const _ZEVROBJECT& object : Port().GetPackages(TRANSFER_DEVICE))
    {
        if (handles.count(object.handle) != 0 && Flag(object, PROP_PROTECTED))
            return false;
    }
    return true;
}

bool CTransferControl::CheckFreeSpace(int side)
{
    // Extras belong to one check: a new check starts without any.
    m_extraItems.clear();
    const int target = m_locations[1 - (side & 1)];
    if (target == TRANSFER_DEVICE)
    {
        // For the device the port decides where each object goes. It gets one request per object
        // and answers in the same list, so afterwards the list may also hold entries nobody
        // selected.
        std::list<_TRANSFERDETAILS> details;
        for (const TRANSFER_SELECTION_ENTRY& entry : m_transferSelection)
        {
            _TRANSFERDETAILS asked;
            asked.handle = entry.item.handle;
            asked.target = u"auto";
            asked.locationKind = TRANSFER_DEVICE;
            details.push_back(asked);
        }
        std::map<std::u16string, uint64_t> drives;
        if (!Port().CopyFilePlacementChecker(details, drives).Succeeded())
            return false;
        for (const _TRANSFERDETAILS& answer : details)
        {
            // Answers are matched by handle, so their order does not matter. A match gets its
            // placement written into the selection; an unselected one is kept as an extra item if
            // it is marked PLACEMENT_EXTRA.
            auto match = std::find_if(m_transferSelection.begin(), m_transferSelection.end(),
                                      [&](const auto& e) { return e.item.handle == answer.handle; });
            if (match != m_transferSelection.end())
            {
                match->item.placementTarget = answer.target;
                match->item.rootType = answer.rootType;
            }
            else if (answer.locationKind == PLACEMENT_EXTRA)
            {
                TRANSFER_ITEM extra;
                extra.handle = answer.handle;
                extra.size = answer.size;
                extra.placementTarget = answer.target;
                extra.placementPath = answer.path;
                extra.rootType = answer.rootType;
                m_extraItems.push_back(extra);
            }
            else
            {
                ASSERT_AS(false, "0");
            }
        }
        return true;
    }
    int64_t sum = 0;
    for (const TRANSFER_SELECTION_ENTRY& entry : m_transferSelection)
        sum += entry.item.size;
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    // If the space can't be read, the transfer is refused just as if there were too little.
    if (!Port().GetStoreSpace(freeBytes, totalBytes).Succeeded())
        return false;
    // In 64 bits: a minimum of 2048 MB or more must not wrap.
    const int64_t minimum = (Port().GetMinimumFreeSpaceMb() << 20) + kFreeSpaceReserve;
    // The minimum is in megabytes, and shifting by 20 turns it into bytes: 100 becomes
    // 104,857,600. The reserve and the selected sizes come on top, and the free space must be
    // greater than the total, not merely equal.
    return int64_t(freeBytes) > minimum + sum;
}

// --- workers ---------------------------------------------------------------------------------

void CTransferControl::RefillLists()
{
    StartListFill({LIST_LEFT, LIST_RIGHT});
}

// The thread is created with the first job and then kept. One thread takes all jobs in order, so a
// fill queued after a delete reads the lists after that delete has run. Once the control is being
// destroyed, new jobs are dropped.
void CTransferControl::Queue(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(m_workLock);
    if (m_stopping)
        return;
    m_jobs.push_back(std::move(job));
    if (!m_worker.joinable())
        m_worker = std::thread(&CTransferControl::WorkerLoop, this);
    // Everyone is woken because WaitForWorker sleeps on the same condition variable; waking a
    // single thread might pick that one and leave the job lying.
    m_workChanged.notify_all();
}

void CTransferControl::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_workLock);
    for (;;)
    {
        m_workChanged.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Stopping comes before any work left in the queue.
        if (m_stopping)
            break;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set before the lock is released, so WaitForWorker can't find an empty queue and take the
        // worker for idle while the job runs. The job must run unlocked because jobs take
        // m_workLock themselves, and this mutex can't be locked twice by one thread.
        m_working = true;
        lock.unlock();
        job();
        lock.lock();
        m_working = false;
        m_workChanged.notify_all();
    }
    m_working = false;
    m_workChanged.notify_all();
}

// Returns when the queue is empty and no job is running, or when the control is stopping. A job
// must not call it, as it would wait for its own end. It does not wait for the events the jobs
// fired to be handled.
void CTransferControl::WaitForWorker()
{
    std::unique_lock<std::mutex> lock(m_workLock);
    m_workChanged.wait(lock, [this] { return m_stopping || (m_jobs.empty() && !m_working); });
}

void CTransferControl::StartListFill(std::vector<int> lists)
{
    // A fill already queued for a list covers this request; one that has begun
    // does not, since it read the lists before whatever asked again.
    std::vector<int> wanted;
    {
        std::lock_guard<std::mutex> lock(m_workLock);
        for (int id : lists)
        {
            if (id != LIST_LEFT && id != LIST_RIGHT)
            {
                ASSERT_AS(false, "targetlistID == LIST_LEFT || targetlistID == LIST_RIGHT");
                id = LIST_RIGHT;
            }
            const int side = SideOf(id);
            if (m_fillQueued[side])
                continue;
            m_fillQueued[side] = true;
            wanted.push_back(id);
        }
    }
    if (wanted.empty())
        return;
    // Copied here, because the page may change these members while the job waits or runs.
    const std::u16string grouping = m_grouping;
    const int left = m_locations[0];
    const int right = m_locations[1];
    Queue(
        [this, wanted, grouping, left, right]
        {
            {
                std::lock_guard<std::mutex> lock(m_workLock);
                for (int id : wanted)
                    m_fillQueued[SideOf(id)] = false;
            }
            const int locations[2] = {left, right};
            for (int id : wanted)
            {
                std::vector<TRANSFER_LIST_ENTRY> entries;
                // Without a device the entries stay empty, but the batch is still sent, so the
                // list is cleared and the busy indicator goes away.
                if (Port().GetDeviceConnected())
                {
                    // The device went while the list was read: nothing more is reported.
                    if (!Port().IsDeviceConnected())
                        return;
                    for (const _ZEVROBJECT& object : Port().GetPackages(locations[SideOf(id)]))
                    {
                        if (Flag(object, PROP_EXCLUDED_A) || Flag(object, PROP_EXCLUDED_B))
                            continue;
                        if (object.GetProperty(PROP_CLASS).AsInt64() != CLASS_CONTENT)
                            ASSERT_AS(false, "0");
                        if (!Port().MatchesFilter(object.handle))
                            continue;
                        TRANSFER_LIST_ENTRY entry;
                        entry.listId = id;
                        const std::u16string type = object.GetPropertyString(PROP_CONTENT_TYPE, u"");
                        entry.iconIndex = Port().GetIconTypeIdx(type);
                        entry.typeText = object.GetPropertyString(PROP_TYPE_TEXT, u"");
                        // For this text the row shows the translated content type in its place.
                        // Likewise, an object without a display name falls back to its name
                        // property below.
                        if (entry.typeText == u"Unknown MIME type")
                            entry.typeText = Port().TranslateText(type);
                        entry.displayName = Port().GetContentDisplayName(object);
                        if (entry.displayName.empty())
                            entry.displayName = object.GetPropertyString(PROP_NAME, u"");
                        entry.size = object.GetProperty(PROP_SIZE).AsInt64();
                        entry.sizeText = Port().FormatSize(entry.size);
                        entry.groupCaption = MakeGroupName(Port().GetGroupName(grouping, object.handle));
                        entry.handle = object.handle;
                        // The search starts and ends at position 0, so this asks whether the text
                        // begins with "hidden": "hidden map" does, "unhidden" does not.
                        entry.hidden =
                            Flag(object, PROP_EXCLUDED_A) || Flag(object, PROP_EXCLUDED_B) ||
                                    object.GetPropertyString(PROP_KIND_TEXT, u"").rfind(u"hidden", 0) == 0
                                ? 1
                                : 0;
                        entry.removableName = object.GetPropertyString(PROP_REMOVABLE_NAME, u"");
                        entries.push_back(std::move(entry));
                    }
                }
                // The event can carry only numbers, so the entries are stored under a batch number
                // and that number is sent. They must be in the map before the event is fired, or
                // OnTransferRequest would find nothing and ignore it.
                intptr_t batch = 0;
                {
                    std::lock_guard<std::mutex> lock(m_workLock);
                    batch = m_nextBatch++;
                    m_batches[batch] = std::move(entries);
                }
                ZEVR_FireEvent2(nullptr, ZEV_EVENT_TRANSFER_REQUEST, batch, uintptr_t(id));
            }
        });
}

// Requests made while a reload is still waiting share that one. The flag is cleared before the
// reload begins, so a change arriving during it queues another instead of being lost.
void CTransferControl::StartFilterReload()
{
    {
        std::lock_guard<std::mutex> lock(m_workLock);
        if (m_filterQueued)
            return;
        m_filterQueued = true;
    }
    Queue(
        [this]
        {
            {
                std::lock_guard<std::mutex> lock(m_workLock);
                m_filterQueued = false;
            }
            Port().ReloadFilter();
            ZEVR_FireEvent(nullptr, ZEV_EVENT_TRANSFER_ITEMS_DONE, 0, nullptr);
        });
}

void CTransferControl::StartDeleteWorker()
{
    const int pending = m_pending;
    if (pending != PENDING_DELETE && pending != PENDING_RESCAN)
        return;
    // The job takes the gathered entries with it, so the next delete starts from an empty
    // selection. The clear is needed because a moved-from container is not guaranteed to be empty.
    TRANSFER_SELECTION selection = std::move(m_deleteSelection);
    m_deleteSelection.clear();
    const int left = m_locations[0];
    const int right = m_locations[1];
    Queue(
        [this, pending, selection, left, right]
        {
            const int locations[2] = {left, right};
            RunDelete(pending, selection, locations);
        });
}

// Runs on the worker, with the places as they were when the job was queued. A failed object does
// not stop the others; it only raises the flag that OnFreeSpaceChanged turns into one message.
void CTransferControl::RunDelete(int pending, TRANSFER_SELECTION selection, const int* locations)
{
    if (pending == PENDING_DELETE)
    {
        while (!selection.empty())
        {
            const TRANSFER_SELECTION_ENTRY entry = selection.back();
            selection.pop_back();
            const int location = locations[entry.side & 1];
            if (location != TRANSFER_DEVICE && location != TRANSFER_PC)
                continue;
            // An object is closed only after it has been cleared, and a failure of either step
            // counts.
            bool done = Port().ClearObject(location, entry.item.handle).Succeeded();
            if (done)
                done = Port().CloseObject(entry.item.handle).Succeeded();
            if (!done)
                m_deleteFailed = true;
        }
    }
    if (Port().GetDeviceConnected())
        Port().RefreshDeviceContents(new RESCAN_DONE());
    // Fired last, when all objects have been tried, so the handler sees the final failure flag. It
    // is sent even when no device is connected and no rescan was started.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_FREE_SPACE_CHANGED, 0, nullptr);
}

void CTransferControl::RefreshLists()
{
    // Leaves before the busy indicator is shown: without a device no rescan starts, so no
    // completion would come to hide it again.
    if (!Port().GetDeviceConnected())
        return;
    GetView()->ShowBusyIndicator();
    Port().RefreshDeviceContents(new RESCAN_DONE());
}
