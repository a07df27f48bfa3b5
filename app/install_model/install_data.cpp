// The install model: construction, collection, the build, and the queries.
#include "install_model/install_data.h"

#include <algorithm>

#include "backend/device_info.h"
#include "backend/zevr.h"
#include "baselib/callbacks/ui_thread_queue.h"
#include "baselib/debugtools/assert.h"
#include "baselib/records/zevobject.h"
#include "install_model/background_jobs.h"
#include "shell/main_app_control.h"

// Turns the back end's installable items into the model the install pages read: items, region
// groups, names, labels and packages to install. StartCollectingItems begins a request,
// CollectItems fills a separate set, and AdoptCollectedItems makes that set live on the UI thread
// before BuildItemModel derives the rest from it. The queries then work on the built model.
// m_itemLock covers the live items and their index, while m_handOverLock covers the waiting set.
// The back end's item records are kept alive by a holder, and the region lists point at records
// owned by m_regionIndex.
CInstallData* g_InstallData = nullptr;

namespace
{

// Signed, so that it compares directly with an item's current_version and target_version, where -1
// means no version.
int32_t Index(const VERSION_DEF& version)
{
    return int32_t(version.m_index);
}

// The set is sorted and free of duplicates, so "B", "A", "B" comes out as "A, B"; an empty set
// gives an empty string.
std::u16string Join(const std::set<std::u16string>& texts)
{
    std::u16string joined;
    for (const std::u16string& text : texts)
    {
        if (!joined.empty())
            joined += u", ";
        joined += text;
    }
    return joined;
}

// The content object's property ids the display name is read from.
constexpr int32_t PROPERTY_NAME = 260;
constexpr int32_t PROPERTY_TITLE = 1540;

} // namespace

CInstallData::CInstallData() : CInstallData(nullptr, nullptr, nullptr) {}

// A null argument selects the default: the port through INSTALL_MODEL_PORT::Default(), the other
// two through the back end. m_port is set in the initialiser list because the label loop already
// translates through it.
CInstallData::CInstallData(IInstallManager* manager, IPackageStateManager* states, INSTALL_MODEL_PORT* port)
    : m_port(port != nullptr ? port : &INSTALL_MODEL_PORT::Default())
{
    // Row order matters. Two rows share LABEL_UPGRADE: both texts lead to that code, but the code
    // leads back to the later row's text, "Upgrade". That is why SetDefaultRegionLabels fetches
    // "Update system" by its key and not by its code.
    static const struct
    {
        const char16_t* key;
        int code;
    } kLabels[] = {{u"Update system", LABEL_UPGRADE},
                   {u"Keep", LABEL_KEEP},
                   {u"Remove", LABEL_REMOVE},
                   {u"Upgrade", LABEL_UPGRADE},
                   {u"Expired", LABEL_EXPIRED},
                   {u"Keep it as it is", LABEL_KEEP_AS_IT_IS},
                   {u"Don't install", LABEL_DONT_INSTALL},
                   {u"Install", LABEL_INSTALL},
                   {u"Custom", LABEL_CUSTOM}};
    for (const auto& entry : kLabels)
    {
        std::u16string text = Label(entry.key);
        m_actionCodes[text] = entry.code;
        m_actionNames[entry.code] = text;
    }
    m_installManager = manager;
    if (m_installManager == nullptr)
        ZEVR_GetInstallManager(m_installManager);
    g_InstallData = this;
    m_packageStateManager = states;
    if (m_packageStateManager == nullptr)
        ZEVR_GetAbstractionLayer(m_packageStateManager);
    if (m_packageStateManager != nullptr)
        m_packageStateManager->GetDeviceSoftwares(m_deviceSoftwares);
}

CInstallData::~CInstallData()
{
    // A model constructed later may have taken the global over, so it is cleared just when it
    // still names this one. The call posted by CollectItems compares against it before touching
    // the model.
    if (g_InstallData == this)
        g_InstallData = nullptr;
}

std::u16string CInstallData::Label(const char16_t* key)
{
    return m_port->TranslateText(key);
}

std::u16string CInstallData::FormatSize(int64_t bytes)
{
    std::u16string text;
    // Negative sizes are allowed because a region's size change is below zero when its targets are
    // smaller than what is installed.
    CMainAppControl::FormatSize(text, bytes, CMainAppControl::SIZE_NEGATIVE_ALLOWED);
    return text;
}

void CInstallData::FireEvent(uint32_t id, intptr_t first)
{
    ZEVR_FireEvent(nullptr, id, first, nullptr);
}

// --- collection and building ------------------------------------------------------

void CInstallData::ClearModel()
{
    // The last records stay until a newer set is retired, so a page that has
    // not yet handled the busy event still reads live ones.
    if (!m_regionIndex.empty())
    {
        // With an empty index the retired records are left alone. StartCollectingItems clears the
        // model and the build that follows clears it again; without the test that second call
        // would free the records still in use by the pages.
        m_retiredRegions.clear();
        // Moving the owner leaves the record at its address, so region pointers handed out earlier
        // stay valid while it is retired.
        for (auto& [key, region] : m_regionIndex)
            m_retiredRegions.push_back(std::move(region));
    }
    m_regionIndex.clear();
    m_regionsWithUpdates.clear();
    m_allRegions.clear();
}

// Call with m_itemLock held. A live collection number of 0 means that no set is live.
void CInstallData::RetireItems()
{
    // Only a set that was live is kept: after StartCollectingItems the one
    // retired then is still the last the pages were given.
    if (m_liveCollection != 0)
        m_retiredItemsHolder = std::move(m_itemsHolder);
    // Needed for the case where no set was live and the holder was not moved away above.
    m_itemsHolder.reset();
    m_liveCollection = 0;
}

// Begins a new request: collect mode 0 for maintenance, 1 otherwise. The model stays empty, with
// m_itemsReady at 0, until the build for this request is done.
void CInstallData::StartCollectingItems(bool maintenance)
{
    DEVICE_INFO device;
    ZEVR_GetConnectedDevice(device);
    m_sdCardSupport = device.secondSdCard;
    m_collectMode = maintenance ? 0 : 1;
    // Makes a set still being collected for the previous request stale; AdoptCollectedItems
    // compares the numbers and drops it.
    ++m_request;
    FireEvent(ZEV_EVENT_STATUS_MESSAGE_UI, 205);
    // The matching event with 0 is fired at the end of BuildItemModel.
    FireEvent(ZEV_EVENT_ITEMS_BUSY, 1);
    {
        std::lock_guard<std::recursive_mutex> lock(m_itemLock);
        m_itemsReady = 0;
        m_items.clear();
        m_itemIndex.clear();
        RetireItems();
    }
    ClearModel();
    // Started last, so the job finds the new request number and collect mode already in place.
    CBackgroundJobs::GetInstance().StartJob4();
}

void CInstallData::CollectItems()
{
    // The job fills a set of its own: the live model, which the UI thread
    // reads, stays whole until the UI thread swaps the new set in, and the
    // back end's records it points at are held until then.
    std::lock_guard<std::mutex> collecting(m_collectLock);
    auto set = std::make_unique<ITEM_SET>();
    // Noted before the collection starts: if another request begins meanwhile, this set carries
    // the older number and is not adopted.
    set->request = m_request;
    // Without a manager the empty set is still handed over, so the build runs and ends the busy
    // state.
    if (m_installManager != nullptr)
    {
        uint32_t word = 0;
        m_installManager->GetInstallItems(set->items, &word, m_collectMode == 0);
        set->holder = m_installManager->HoldInstallItems();
    }
    // The number identifies this set's content; BuildItemModel compares it with m_builtCollection
    // to see whether the model is already up to date.
    set->collection = ++m_collection;
    {
        std::lock_guard<std::mutex> handOver(m_handOverLock);
        // The newest set takes the waiting place, and one that nobody fetched comes back in its
        // stead.
        std::swap(m_collected, set);
    }
    set.reset(); // a set never taken, outside the lock
    // The build belongs to the UI thread, where the pages read the model.
    CInstallData* model = this;
    // The call may run after the model is gone, so the lambda compares the captured pointer with
    // g_InstallData before using it.
    PostUiThreadCall(
        [model]
        {
            // A page's build may have taken the set already; a set for an
            // earlier request is dropped unbuilt.
            if (g_InstallData == model && model->AdoptCollectedItems())
                model->BuildItemModel();
        });
}

// Makes the waiting set live and returns true, or returns false when none waits or it belongs to
// another request: a set of request 3 is dropped once m_request is 4. The hand-over lock is
// released before m_itemLock is taken, so the two are not nested here.
bool CInstallData::AdoptCollectedItems()
{
    std::unique_ptr<ITEM_SET> set;
    {
        std::lock_guard<std::mutex> handOver(m_handOverLock);
        set = std::move(m_collected);
    }
    if (set == nullptr || set->request != m_request)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    // Has to come before the holder is overwritten, or the records the pages may still be reading
    // would lose their last owner here.
    RetireItems();
    m_items = std::move(set->items);
    m_itemsHolder = std::move(set->holder);
    m_liveCollection = set->collection;
    // The old entries point at the previous set's items; BuildItemModel fills the index again.
    m_itemIndex.clear();
    // Forces a build. When the posted call has adopted the set, BuildItemModel's own attempt finds
    // nothing waiting, and this 0 is what keeps it from returning early.
    m_itemsReady = 0;
    return true;
}

void CInstallData::SetRegionTable(const REGION_TABLE& table)
{
    // Equal sizes, with each new key found in the old table, mean that both tables have the same
    // keys; the loop then needs to look in one direction only.
    bool same = m_regionTable != nullptr && m_regionTable->regions.size() == table.regions.size();
    if (same)
    {
        for (const auto& [key, def] : table.regions)
        {
            auto it = m_regionTable->regions.find(key);
            if (it == m_regionTable->regions.end() || it->second.name != def.name ||
                it->second.description != def.description || it->second.key != def.key)
            {
                same = false;
                break;
            }
        }
    }
    m_regionTable = std::make_unique<REGION_TABLE>(table);
    // Other regions: the next build must place the items again.
    if (!same)
        m_builtCollection = UINT64_MAX;
}

// Changes the mode without collecting or building; region labels already assigned keep their text.
void CInstallData::SetCollectMode(int mode)
{
    m_collectMode = mode;
}

// Runs on the UI thread. The order is fixed: targets and actions first, then names, region groups
// and packages, which read them, then labels, which need the final region states, and last the
// ready flag and the events. Calling it again for the same collection is cheap and keeps the
// user's choices.
void CInstallData::BuildItemModel()
{
    const bool taken = AdoptCollectedItems();
    if (m_liveCollection == 0)
    {
        // The collection has not been handed over yet (its ready event may
        // overtake the hand-over): the caller is told again once it is built.
        m_buildAsked = true;
        return;
    }
    if (!taken && m_itemsReady != 0 && m_builtCollection == m_liveCollection)
        return; // built for this collection; keep what was chosen since
    ClearModel();
    m_regionItemNames.clear();
    m_regionChangingNames.clear();
    m_regionPackageNames.clear();
    m_packagesToInstall.clear();
    m_firstRoundPackages.clear();
    {
        // Recursive, because SetInstallRoundMode takes the same lock again inside this block.
        std::lock_guard<std::recursive_mutex> lock(m_itemLock);
        m_itemIndex.clear();
        for (INSTALL_ITEM* item : m_items)
            m_itemIndex[item->handle] = item;
        // Sets target_version and action for the items. The size change, the upgrade test and the
        // package choice below depend on them, so it must precede the loop.
        SetInstallRoundMode(1);
        const bool hideSpeedcams = CMainAppControl::GetConfigBool("features", "hide_speedcams_hack", false);
        const bool systemOnly = IsSystemUpdateOnly();
        const bool multiRound = IsMultiRoundInstall();
        for (INSTALL_ITEM* item : m_items)
        {
            std::u16string translated = m_port->TranslateText(item->raw_name);
            // A translation equal to the raw name counts as no translation, and the item keeps the
            // name it came with.
            if (translated != item->raw_name)
                item->name = translated;
            m_regionItemNames[item->region_key].insert(item->name);

            VERSION_DEF latest;
            const bool hasLatest = FindLatest(*item, latest);
            std::u16string displayName;
            const VERSION_DEF* current = nullptr;
            if (VersionAt(*item, item->current_version, current))
                displayName = GetObjectName(*current);
            // The newest installable version's name wins over the installed one's when there is
            // more than one version. If neither gives a name, the item's existing display name
            // stays.
            if (item->versions.size() > 1 && hasLatest)
            {
                std::u16string latestName = GetObjectName(latest);
                if (!latestName.empty())
                    displayName = latestName;
            }
            if (!displayName.empty())
                item->display_name = displayName;

            // Names and packages are gathered here for the region's list of changes. Packages come
            // from the newest installable version, so an item without one adds just its name.
            if (IsSystemSoftware(*item) || IsTargetUpgrade(*item) || IsNewInstall(*item))
            {
                m_regionChangingNames[item->region_key].insert(item->name);
                if (hasLatest)
                    m_regionPackageNames[item->region_key].insert(latest.packageNames.begin(),
                                                                  latest.packageNames.end());
            }
            else
            {
                // Comes before AddItemToRegion, which may set the flag to true again.
                item->has_update = false;
            }
            AddItemToRegion(*item);
            // The name and category lists are not cleared between builds and new entries go at the
            // end, so an index handed out earlier still gives the same text.
            if (FindNameIndex(item->name) < 0)
                m_names.push_back(item->name);
            if (std::find(m_categories.begin(), m_categories.end(), item->category) == m_categories.end())
                m_categories.push_back(item->category);

            // The item stays in its region and in the name lists; just its packages are left out.
            if (hideSpeedcams && item->content_type == u"x-speedcam")
                continue;
            for (const VERSION_DEF& version : item->versions)
            {
                // Leaves the target version, provided it differs from the installed one. With
                // current 2 and target 5, version 5 adds its packages; with both at 2 the item
                // adds none.
                if (!version.m_packageFlag || Index(version) == item->current_version ||
                    Index(version) != item->target_version)
                    continue;
                for (const std::u16string& package : version.packageNames)
                {
                    if (package.empty())
                        continue;
                    // Under a system-only update GetPackagesToInstall returns the first-round set,
                    // so these packages must be in it even when the install is not multi-round.
                    if (systemOnly && (item->item_flags & 2) != 0)
                        m_firstRoundPackages.insert(package);
                    // In a multi-round install a package goes to one set by its item's flags:
                    // flags 2 or 4 match the mask 6 and go to the first round, flags 1 or 0 to the
                    // later one. An install with a single round puts them all in
                    // m_packagesToInstall.
                    if (multiRound)
                        ((item->item_flags & 6) != 0 ? m_firstRoundPackages : m_packagesToInstall)
                            .insert(package);
                    else
                        m_packagesToInstall.insert(package);
                }
            }
        }
    }
    SetDefaultRegionLabels();
    const std::u16string otherItems = u"Other items";
    const std::u16string systemUpdates = u"Software/OS/System updates";
    for (REGION_GROUP* region : m_allRegions)
    {
        region->m_itemNames = m_regionItemNames[region->m_key];
        region->m_changingNames.clear();
        // The comparison with the English text works because the records were created in this
        // build with names straight from the region table. These two groups show a translated
        // title and no list of changing names.
        if (region->m_name == otherItems || region->m_name == systemUpdates)
        {
            region->m_name = m_port->TranslateText(region->m_name);
            region->m_title = region->m_name;
        }
        else
        {
            region->m_title = region->m_name;
            region->m_changingNames = Join(m_regionChangingNames[region->m_key]);
            region->m_packageNames = Join(m_regionPackageNames[region->m_key]);
        }
        region->m_hasUpdatableItem = RegionHasUpdatableItem(region->m_key);
    }
    // The model is marked as built before the events go out, so a listener that queries it at once
    // gets an answer.
    m_builtCollection = m_liveCollection;
    m_itemsReady = 1;
    FireEvent(ZEV_EVENT_STATUS_MESSAGE_UI, 206);
    FireEvent(ZEV_EVENT_ITEMS_BUSY, 0);
    if (m_buildAsked)
    {
        // Cleared before the event, so that a listener calling back into the build does not find
        // the request still open.
        m_buildAsked = false;
        FireEvent(ZEV_EVENT_ITEMS_READY, 0);
    }
}

// The first item of a region creates its group and sets its state; later items add their size
// change and may turn the state to MIXED, which then holds for the rest of the build. An
// up-to-date item followed by one with a newer version gives MIXED, and size changes of +20 and -5
// give +15.
void CInstallData::AddItemToRegion(INSTALL_ITEM& item)
{
    const int64_t change = GetSizeChange(item);
    // Key 0 is the back end's "no region". A build before any region table
    // has arrived finds no region either.
    if (item.region_key == 0)
        return;
    if (m_regionTable == nullptr || m_regionTable->regions.count(item.region_key) == 0)
    {
        ASSERT_AS(false, "0");
        return;
    }
    const bool updatable = IsUpdatable(item);
    auto found = m_regionIndex.find(item.region_key);
    if (found != m_regionIndex.end())
    {
        REGION_GROUP& region = *found->second;
        if (region.m_state == REGION_STATE_EXPIRED)
        {
            // One item with an installable version is enough to end the expired state; a group of
            // expired items keeps it.
            if (!HasNoLatestVersion(item))
                region.m_state = REGION_STATE_MIXED;
        }
        else if (region.m_state == REGION_STATE_SYSTEM)
        {
            ASSERT_AS(IsSystemSoftware(item), "0");
        }
        else if (IsNotOnDevice(item))
        {
            if (region.m_state != REGION_STATE_NOT_ON_DEVICE)
                region.m_state = REGION_STATE_MIXED;
        }
        else if (region.m_state == REGION_STATE_NOT_ON_DEVICE ||
                 (region.m_state == REGION_STATE_UP_TO_DATE && updatable) ||
                 (region.m_state == REGION_STATE_UPDATABLE && !updatable))
        {
            region.m_state = REGION_STATE_MIXED;
        }
        region.m_sizeChange += change;
        region.m_sizeText = FormatSize(region.m_sizeChange);
        if (updatable)
        {
            item.has_update = true;
            // Several items of one region can be updatable, but the region is listed once.
            if (std::find(m_regionsWithUpdates.begin(), m_regionsWithUpdates.end(), &region) ==
                m_regionsWithUpdates.end())
                m_regionsWithUpdates.push_back(&region);
        }
        return;
    }
    auto region = std::make_unique<REGION_GROUP>();
    region->m_name = m_regionTable->regions.at(item.region_key).name;
    region->m_key = item.region_key;
    region->m_label = u"Update";
    // Tested first, so a system item with no installable version opens an expired group, not a
    // system one.
    if (HasNoLatestVersion(item))
        region->m_state = REGION_STATE_EXPIRED;
    else if (IsSystemSoftware(item))
        region->m_state = REGION_STATE_SYSTEM;
    else if (IsNotOnDevice(item))
        region->m_state = REGION_STATE_NOT_ON_DEVICE;
    else
        region->m_state = updatable ? REGION_STATE_UPDATABLE : REGION_STATE_UP_TO_DATE;
    region->m_sizeChange = change;
    region->m_sizeText = FormatSize(change);
    // Taken before ownership moves into the index. The record's address does not change when the
    // map grows, so both region lists can hold it.
    REGION_GROUP* record = region.get();
    m_regionIndex[item.region_key] = std::move(region);
    m_allRegions.push_back(record);
    // A system item marks its new group as having updates whether or not a newer version exists.
    if (IsSystemSoftware(item) || (updatable && record->m_state != REGION_STATE_EXPIRED))
    {
        item.has_update = true;
        m_regionsWithUpdates.push_back(record);
    }
}

// The first offered label becomes the selected one. Run it after the items are placed, since the
// choices depend on the final region state.
void CInstallData::SetDefaultRegionLabels()
{
    for (REGION_GROUP* region : m_allRegions)
    {
        if (region->m_state == REGION_STATE_EXPIRED)
            region->m_offeredLabels = {GetActionName(LABEL_EXPIRED)};
        else if (region->m_state == REGION_STATE_SYSTEM)
            region->m_offeredLabels = {Label(u"Update system")};
        else if (m_collectMode == 1)
            region->m_offeredLabels = {GetActionName(LABEL_UPGRADE), GetActionName(LABEL_REMOVE)};
        else
            region->m_offeredLabels = {GetActionName(LABEL_KEEP), GetActionName(LABEL_REMOVE)};
        region->m_label = region->m_offeredLabels.front();
        // An up-to-date region has nothing to upgrade, so it starts out as "Keep"; the offered
        // labels stay as assigned above.
        if (region->m_state == REGION_STATE_UP_TO_DATE && region->m_label == GetActionName(LABEL_UPGRADE))
            region->m_label = GetActionName(LABEL_KEEP);
    }
}

// Overwrites the target and action of the items, including choices made since. Mode 0 is the first
// round, 1 the later one; a system-only update counts as the first round whatever the mode. In a
// multi-round install with current 1 and latest 3, mode 0 gives a system item target 3 and another
// item target 1, and mode 1 the reverse.
void CInstallData::SetInstallRoundMode(int mode)
{
    m_installRoundMode = mode;
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    const bool firstRound = mode == 0 || IsSystemUpdateOnly();
    const bool multiRound = IsMultiRoundInstall();
    if (firstRound)
        ASSERT_AS(multiRound, "IsMultiRoundInstall()");
    for (INSTALL_ITEM* item : m_items)
    {
        VERSION_DEF latest;
        const bool hasLatest = FindLatest(*item, latest);
        if (firstRound)
        {
            if (!item->is_system)
            {
                // For an item that is not installed this gives -1, meaning no target, and so a
                // size change of 0.
                item->target_version = item->current_version;
                item->action = INSTALL_ACTION_KEEP;
            }
            else if (hasLatest)
            {
                item->target_version = Index(latest);
                item->action = INSTALL_ACTION_LATEST;
            }
            else
            {
                // System software with nothing newer to install (none offered, or no rights): it stays.
                item->target_version = item->current_version;
                item->action = INSTALL_ACTION_KEEP;
            }
        }
        else if (mode == 1)
        {
            if (multiRound && item->is_system)
            {
                // Its round is over: it stays as it is. The target is its
                // current version, so its size change does not read as the
                // removal of the installed software.
                item->action = INSTALL_ACTION_KEEP;
                item->target_version = item->current_version;
            }
            else if (hasLatest)
            {
                item->action = INSTALL_ACTION_LATEST;
                item->target_version = Index(latest);
            }
            else
            {
                // Nothing newer may be installed (its rights ran out, or none were bought): it stays.
                item->action = INSTALL_ACTION_KEEP;
                item->target_version = item->current_version;
            }
        }
    }
}

// --- queries ---------------------------------------------------------------------

bool CInstallData::GetItemsReady()
{
    return m_itemsReady != 0;
}

// Returns a copy of the pointer list, not of the records. A caller that keeps the pointers should
// use the overload that also gives out the holder. Before the build is done the list is empty.
std::vector<INSTALL_ITEM*> CInstallData::GetItems()
{
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    if (!ASSERT_AS(m_itemsReady != 0, "m_itemsReady"))
        return {};
    return m_items;
}

// Keep hold for as long as the returned pointers are used; it keeps their records alive after a
// newer collection replaces them.
std::vector<INSTALL_ITEM*> CInstallData::GetItems(std::shared_ptr<const void>& hold)
{
    // One lock for both: a collection between them would hold a set other than the one handed out.
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    hold = m_itemsHolder;
    return GetItems();
}

// The pointers outlive one ClearModel, since the records are retired first; they are freed when a
// newer set of regions is retired.
std::vector<REGION_GROUP*> CInstallData::GetRegions(bool withUpdates)
{
    if (!ASSERT_AS(m_itemsReady != 0, "m_itemsReady"))
        return {};
    return withUpdates ? m_regionsWithUpdates : m_allRegions;
}

int CInstallData::GetActionCode(const std::u16string& label)
{
    // An unknown label is entered with code 0 by this lookup and returns 0, which is also why the
    // method is not const.
    return m_actionCodes[label];
}

std::u16string CInstallData::GetActionName(int code) const
{
    auto it = m_actionNames.find(code);
    return it != m_actionNames.end() ? it->second : std::u16string();
}

// The index is empty from the start of a collection until the build, so a lookup in between
// asserts and returns null, as for an unknown handle.
INSTALL_ITEM* CInstallData::FindItem(uintptr_t handle)
{
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    auto it = m_itemIndex.find(handle);
    if (!ASSERT_AS(it != m_itemIndex.end(), "0"))
        return nullptr;
    return it->second;
}

int32_t CInstallData::GetItemRegionKey(uintptr_t handle)
{
    INSTALL_ITEM* item = FindItem(handle);
    // -9 marks an unknown handle, apart from key 0, which is an item without a region.
    return item != nullptr ? int32_t(item->region_key) : -9;
}

REGION_GROUP* CInstallData::FindRegionGroup(uint32_t key)
{
    auto it = m_regionIndex.find(key);
    return it != m_regionIndex.end() ? it->second.get() : nullptr;
}

std::u16string CInstallData::GetRegionLabel(uint32_t key)
{
    REGION_GROUP* region = FindRegionGroup(key);
    if (region == nullptr)
        return {};
    NormaliseRegionLabel(*region);
    return region->m_label;
}

std::set<std::u16string> CInstallData::GetRegionItemNames(uint32_t key) const
{
    auto it = m_regionItemNames.find(key);
    return it != m_regionItemNames.end() ? it->second : std::set<std::u16string>();
}

// Gives the table's own name; a group's m_name may have been translated by the build.
std::u16string CInstallData::GetRegionName(uint32_t key) const
{
    if (m_regionTable != nullptr)
    {
        auto it = m_regionTable->regions.find(key);
        if (it != m_regionTable->regions.end())
            return it->second.name;
    }
    ASSERT_AS(false, "0");
    return {};
}

// Matches the untranslated table name and returns the first hit in the table's order, or -1 when
// there is none or no table is set.
int32_t CInstallData::FindRegionKeyByName(const std::u16string& name) const
{
    if (m_regionTable != nullptr)
    {
        for (const auto& [key, def] : m_regionTable->regions)
        {
            if (def.name == name)
                return int32_t(def.key);
        }
    }
    return -1;
}

std::u16string CInstallData::GetNameAt(int index) const
{
    if (index < 0 || size_t(index) >= m_names.size())
        return {};
    return m_names[size_t(index)];
}

// An index out of range asserts here, while GetNameAt quietly returns an empty string.
std::u16string CInstallData::GetCategoryAt(int index) const
{
    if (!ASSERT_AS(index >= 0 && size_t(index) < m_categories.size(), "0"))
        return {};
    return m_categories[size_t(index)];
}

int CInstallData::FindNameIndex(const std::u16string& name) const
{
    auto it = std::find(m_names.begin(), m_names.end(), name);
    return it != m_names.end() ? int(it - m_names.begin()) : -1;
}

// Expects a known category and asserts otherwise. The build searches the list itself, because
// there a missing category is normal.
int CInstallData::FindCategoryIndex(const std::u16string& category) const
{
    auto it = std::find(m_categories.begin(), m_categories.end(), category);
    if (!ASSERT_AS(it != m_categories.end(), "0"))
        return -1;
    return int(it - m_categories.begin());
}

// The reference is to a member that the next build clears and refills, so copy the set to keep it.
const std::set<std::u16string>& CInstallData::GetPackagesToInstall()
{
    if ((IsMultiRoundInstall() && m_installRoundMode == 0) || IsSystemUpdateOnly())
        return m_firstRoundPackages;
    return m_packagesToInstall;
}

// Looks for the version's m_index, not its position: with versions numbered 4 and 7, index 7 finds
// the second and index 1 finds none. On success the pointer leads into the item's own list; on
// failure it is left untouched.
bool CInstallData::VersionAt(const INSTALL_ITEM& item, int32_t index, const VERSION_DEF*& version)
{
    if (index == -1)
        return false;
    for (const VERSION_DEF& candidate : item.versions)
    {
        if (Index(candidate) == index)
        {
            version = &candidate;
            return true;
        }
    }
    return false;
}

bool CInstallData::FindVersionByIndex(const INSTALL_ITEM& item, int32_t index, VERSION_DEF& version)
{
    const VERSION_DEF* found = nullptr;
    if (!VersionAt(item, index, found))
        return false;
    version = *found;
    return true;
}

bool CInstallData::GetCurrentVersion(uintptr_t handle, VERSION_DEF& version)
{
    INSTALL_ITEM* item = FindItem(handle);
    return item != nullptr && FindVersionByIndex(*item, item->current_version, version);
}

bool CInstallData::GetTargetVersion(uintptr_t handle, VERSION_DEF& version)
{
    INSTALL_ITEM* item = FindItem(handle);
    // An item marked for removal has no target, even if target_version still names one.
    if (item == nullptr || item->action == INSTALL_ACTION_REMOVE)
        return false;
    return FindVersionByIndex(*item, item->target_version, version);
}

// Searches from the end of the list, which is expected to hold the newest version last, for one
// without m_skip: of versions 1, 2 and 3 with 3 skipped it gives 2. Check the result before using
// version, because a failed search leaves the last skipped candidate in it.
bool CInstallData::FindLatest(const INSTALL_ITEM& item, VERSION_DEF& version)
{
    for (auto it = item.versions.rbegin(); it != item.versions.rend(); ++it)
    {
        version = *it;
        if (!it->m_skip)
            return true;
    }
    return false;
}

bool CInstallData::FindLatestVersion(uintptr_t handle, VERSION_DEF& version)
{
    INSTALL_ITEM* item = FindItem(handle);
    return item != nullptr && FindLatest(*item, version);
}

uint64_t CInstallData::GetCurrentSize(uintptr_t handle)
{
    INSTALL_ITEM* item = FindItem(handle);
    const VERSION_DEF* current = nullptr;
    return item != nullptr && VersionAt(*item, item->current_version, current) ? current->m_size : 0;
}

// A target of -1 is a normal 0; an index that matches no version asserts and also gives 0.
uint64_t CInstallData::GetTargetSize(uintptr_t handle)
{
    INSTALL_ITEM* item = FindItem(handle);
    if (item == nullptr || item->target_version == -1)
        return 0;
    const VERSION_DEF* target = nullptr;
    if (!ASSERT_AS(VersionAt(*item, item->target_version, target), "0"))
        return 0;
    return target->m_size;
}

// Sizes are made signed before subtracting, so the result can be negative. From 300 to 500 gives
// 200, an installed 300 with target -1 gives -300, and a new 500 gives 500.
int64_t CInstallData::GetSizeChange(const INSTALL_ITEM& item)
{
    const VERSION_DEF* version = nullptr;
    int64_t target = 0;
    if (item.target_version != -1)
    {
        if (ASSERT_AS(VersionAt(item, item.target_version, version), "0"))
            target = int64_t(version->m_size);
    }
    int64_t current = VersionAt(item, item.current_version, version) ? int64_t(version->m_size) : 0;
    return target - current;
}

// 4 is an installed item being removed and 5 one that is absent and stays so. Otherwise 1 means
// that the newest installable version is both installed and targeted, 3 that it is the target but
// not installed, and 2 that the target is another version. With current 1 and latest 3, target 3
// gives 3 and target 1 gives 2. 0 stands for an unknown handle or no installable version.
int CInstallData::GetItemStatus(uintptr_t handle)
{
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    auto it = m_itemIndex.find(handle);
    if (it == m_itemIndex.end())
        return 0;
    const INSTALL_ITEM& item = *it->second;
    const VERSION_DEF* current = nullptr;
    const bool hasCurrent = VersionAt(item, item.current_version, current);
    if (item.action == INSTALL_ACTION_REMOVE ||
        (item.action == INSTALL_ACTION_KEEP && item.current_version == -1))
        return hasCurrent ? 4 : 5;
    VERSION_DEF latest;
    if (!ASSERT_AS(FindLatest(item, latest), "0"))
        return 0;
    if (item.target_version == Index(latest))
        return hasCurrent && Index(*current) == Index(latest) ? 1 : 3;
    return 2;
}

std::u16string CInstallData::GetObjectName(const VERSION_DEF& version)
{
    _ZEVROBJECT object;
    ZEVR_GetObjectByHandle(version.m_handle, object, 0);
    if (object.handle == 0)
        return {};
    // The title is preferred, then the name, then an empty string, which the build takes as no
    // name.
    return object.GetPropertyString(PROPERTY_TITLE, object.GetPropertyString(PROPERTY_NAME, u""));
}

bool CInstallData::RegionHasInstalledItem(uint32_t key)
{
    if (FindRegionGroup(key) == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    for (INSTALL_ITEM* item : m_items)
    {
        if (item->region_key == key && item->current_version != -1)
            return true;
    }
    return false;
}

bool CInstallData::RegionHasUpdatableItem(uint32_t key)
{
    if (FindRegionGroup(key) == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    for (INSTALL_ITEM* item : m_items)
    {
        if (item->region_key == key && IsUpdatable(*item))
            return true;
    }
    return false;
}

// Besides collect mode 0, the first round of a multi-round install and a system-only update count
// as maintenance too.
bool CInstallData::IsMaintenanceMode()
{
    return m_collectMode == 0 || (IsMultiRoundInstall() && m_installRoundMode == 0) || IsSystemUpdateOnly();
}

// --- predicates ------------------------------------------------------------------

bool CInstallData::HasNoLatestVersion(const INSTALL_ITEM& item)
{
    VERSION_DEF latest;
    return !FindLatest(item, latest);
}

// An item that is not installed counts as well: its current version is -1, which differs from the
// index of an installable one.
bool CInstallData::IsUpdatable(const INSTALL_ITEM& item)
{
    VERSION_DEF latest;
    return FindLatest(item, latest) && Index(latest) != item.current_version;
}

bool CInstallData::IsNewInstall(const INSTALL_ITEM& item)
{
    if (item.current_version != -1 || item.target_version == -1)
        return false;
    const VERSION_DEF* target = nullptr;
    return !(item.action != INSTALL_ACTION_REMOVE && VersionAt(item, item.target_version, target) &&
             target->m_skip);
}

// True for a real step up only: both versions must exist, and the target must be newer and not
// flagged m_skip. Keeping the version or going back to an older one gives false.
bool CInstallData::IsTargetUpgrade(const INSTALL_ITEM& item)
{
    const VERSION_DEF* current = nullptr;
    const VERSION_DEF* target = nullptr;
    if (!VersionAt(item, item.current_version, current) || item.action == INSTALL_ACTION_REMOVE ||
        !VersionAt(item, item.target_version, target))
        return false;
    return !target->m_skip && target->IsNewerThan(*current);
}

// Unlike IsTargetUpgrade, it takes a handle and does not look at m_skip.
bool CInstallData::IsTargetNewer(uintptr_t handle)
{
    INSTALL_ITEM* item = FindItem(handle);
    const VERSION_DEF* current = nullptr;
    const VERSION_DEF* target = nullptr;
    if (item == nullptr || !VersionAt(*item, item->current_version, current) ||
        item->action == INSTALL_ACTION_REMOVE || !VersionAt(*item, item->target_version, target))
        return false;
    return target->IsNewerThan(*current);
}

bool CInstallData::IsTargetLatest(const INSTALL_ITEM& item)
{
    VERSION_DEF latest;
    return FindLatest(item, latest) && item.target_version == Index(latest);
}

// For an installed item, keeping it or targeting the same version is no change; for an absent one,
// having no target or being marked for removal is none.
bool CInstallData::IsUnchanged(const INSTALL_ITEM& item)
{
    if (item.current_version != -1)
        return item.target_version == item.current_version || item.action == INSTALL_ACTION_KEEP;
    return item.target_version == -1 || item.action == INSTALL_ACTION_REMOVE;
}

bool CInstallData::IsRemovable(const INSTALL_ITEM& item)
{
    return m_port->IsRemovableItem(item.removal_key);
}

// --- passed through --------------------------------------------------------------

bool CInstallData::IsMultiRoundInstall()
{
    // Without a manager the answer is no, and the build then treats the install as a single round.
    return m_installManager != nullptr && m_installManager->IsMultiRoundInstall();
}

bool CInstallData::IsFirstRoundPending()
{
    return m_installManager != nullptr && m_installManager->IsFirstRoundPending();
}

bool CInstallData::IsSystemUpdateOnly()
{
    return m_installManager != nullptr && m_installManager->IsSystemUpdateOnly();
}

uint64_t CInstallData::GetReservedSize()
{
    return m_installManager != nullptr ? m_installManager->GetReservedSize() : 0;
}

// Null without a manager, so test the pointer before use.
const REGION_OUTLINES* CInstallData::GetRegionDefinitions()
{
    return m_installManager != nullptr ? m_installManager->GetRegionDefinitions() : nullptr;
}
