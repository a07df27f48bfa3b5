// The install model's choices: labels to item actions, group labels, click
// cycling and the regions' default labels.
//
// Wherever a fallback would choose the removal of content that is on the
// device while the user asked for something else (a label without a latest
// version, "Don't install" or "Expired" on installed content), the content
// is kept instead: only an explicit removal removes.
#include "baselib/debugtools/assert.h"
#include "install_model/install_data.h"

namespace
{

// Signed, so that it compares with target_version, where -1 stands for no version.
int32_t Index(const VERSION_DEF& version)
{
    return int32_t(version.m_index);
}

// With the target equal to the installed version, nothing on the device changes.
void Keep(INSTALL_ITEM& item)
{
    item.action = INSTALL_ACTION_KEEP;
    item.target_version = item.current_version;
}

} // namespace

void CInstallData::SetItemAction(INSTALL_ITEM& item, const std::u16string& label)
{
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    SetItemActionLocked(item, label);
}

// Turns a label into an action and a target version for one item; the caller holds m_itemLock. For
// an item that is not on the device, "not installed" is written as REMOVE, so REMOVE does not by
// itself mean that content gets deleted.
void CInstallData::SetItemActionLocked(INSTALL_ITEM& item, const std::u16string& label)
{
    const bool onDevice = !IsNotOnDevice(item);
    if (Is(label, u"Upgrade") || Is(label, u"Update system") || Is(label, u"Install"))
    {
        VERSION_DEF latest;
        if (FindLatest(item, latest))
        {
            item.action = INSTALL_ACTION_LATEST;
            item.target_version = Index(latest);
        }
        else
        {
            // With no latest version there is nothing to install: installed content is kept and
            // absent content stays off.
            ASSERT_AS(false, "0");
            if (onDevice)
            {
                Keep(item);
            }
            else
            {
                item.action = INSTALL_ACTION_REMOVE;
                item.target_version = -1;
            }
        }
    }
    else if (Is(label, u"Remove"))
    {
        item.action = INSTALL_ACTION_REMOVE;
        item.target_version = -1;
    }
    else if (Is(label, u"Keep") || Is(label, u"Keep it as it is"))
    {
        // Keeping an absent item means leaving it off the device, hence REMOVE.
        item.action = onDevice ? INSTALL_ACTION_KEEP : INSTALL_ACTION_REMOVE;
        item.target_version = item.current_version;
    }
    else if (Is(label, u"Don't install"))
    {
        ASSERT_AS(!onDevice, "item->current_version == -1");
        item.action = onDevice ? INSTALL_ACTION_KEEP : INSTALL_ACTION_REMOVE;
        item.target_version = item.current_version;
    }
    else if (Is(label, u"Expired"))
    {
        if (onDevice)
        {
            Keep(item);
        }
        else
        {
            item.action = INSTALL_ACTION_REMOVE;
            item.target_version = -1;
        }
    }
    else
    {
        // A group label such as "Custom" names no single action, so the item keeps the one it has.
        ASSERT_AS(false, "0");
        return;
    }
    // Placed last so that it covers each branch above: an item that may not be removed is kept,
    // whichever label led to REMOVE.
    if (item.action == INSTALL_ACTION_REMOVE && !IsRemovable(item))
        Keep(item);
}

// Stores the label, adapts it to the region's state and applies it to the region's items. The
// order matters: "Remove" on a region with nothing installed first becomes "Keep", and the
// normalising step then turns that into "Don't install" for a region not on the device. FALSE
// means the key is unknown.
bool CInstallData::SetRegionAction(uint32_t key, const std::u16string& label)
{
    REGION_GROUP* region = FindRegionGroup(key);
    if (region == nullptr)
        return false;
    region->m_label = label;
    RemoveToKeepIfNothingInstalled(key);
    NormaliseRegionLabel(*region);
    ApplyLabelToRegion(*region, region->m_label);
    return true;
}

void CInstallData::ApplyLabelToRegion(REGION_GROUP& region, const std::u16string& label)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_itemLock);
        for (INSTALL_ITEM* item : m_items)
        {
            if (item->region_key == region.m_key)
                SetItemActionLocked(*item, label);
        }
    }
    // The total comes after the loop because the items' actions have just changed.
    RecomputeRegionSize(region);
}

// Changes the items alone. The stored group labels and region totals stay as they were until a
// refresh.
void CInstallData::ApplyLabelToName(const std::u16string& name, const std::u16string& label)
{
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    for (INSTALL_ITEM* item : m_items)
    {
        if (item->name == name)
            SetItemActionLocked(*item, label);
    }
}

void CInstallData::ApplyLabelToCategory(const std::u16string& category, const std::u16string& label)
{
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    for (INSTALL_ITEM* item : m_items)
    {
        if (item->category == category)
            SetItemActionLocked(*item, label);
    }
}

void CInstallData::RecomputeRegionSize(REGION_GROUP& region)
{
    int64_t change = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_itemLock);
        for (INSTALL_ITEM* item : m_items)
        {
            if (item->region_key == region.m_key)
                change += GetSizeChange(*item);
        }
    }
    region.m_sizeChange = change;
    region.m_sizeText = FormatSize(change);
}

void CInstallData::RemoveToKeepIfNothingInstalled(uint32_t key)
{
    REGION_GROUP* region = FindRegionGroup(key);
    if (region != nullptr && Is(region->m_label, u"Remove") && !RegionHasInstalledItem(key))
        region->m_label = Label(u"Keep");
}

// Replaces a label that does not suit the region's state with the matching one. The checks run in
// sequence and a later one sees the result of an earlier one, so their order counts. "Update
// system" on a region not on the device must become "Don't install" first; if the general change
// to "Upgrade" ran before it, the last check would make it "Install".
void CInstallData::NormaliseRegionLabel(REGION_GROUP& region)
{
    std::u16string& label = region.m_label;
    const int32_t state = region.m_state;
    auto to = [&](const char16_t* key) { label = Label(key); };
    if (state == REGION_STATE_UP_TO_DATE && (Is(label, u"Upgrade") || Is(label, u"Keep")))
        to(u"Keep it as it is");
    if (state == REGION_STATE_NOT_ON_DEVICE && Is(label, u"Update system"))
        to(u"Don't install");
    if ((state == REGION_STATE_UPDATABLE || state == REGION_STATE_MIXED) && Is(label, u"Keep it as it is"))
        to(u"Keep");
    if (state == REGION_STATE_SYSTEM && Is(label, u"Remove"))
        to(u"Update system");
    if (state == REGION_STATE_SYSTEM && (Is(label, u"Upgrade") || Is(label, u"Install")))
        to(u"Update system");
    if (state != REGION_STATE_SYSTEM && Is(label, u"Update system"))
        to(u"Upgrade");
    if ((state == REGION_STATE_UP_TO_DATE || state == REGION_STATE_MIXED) && Is(label, u"Don't install"))
        to(u"Remove");
    if ((state == REGION_STATE_NOT_ON_DEVICE || state == REGION_STATE_SYSTEM) && Is(label, u"Keep"))
        to(u"Don't install");
    if (state == REGION_STATE_NOT_ON_DEVICE && Is(label, u"Upgrade"))
        to(u"Install");
}

// Folds one item into the label its group has so far; an empty label means no item has been folded
// yet. "Remove or keep" and "Install the latest or keep" are open labels that a later item can
// settle either way. The result is true when the items disagree and the label became "Custom", so
// the caller may stop. The item's action can change here too.
bool CInstallData::CombineLabel(std::u16string& label, INSTALL_ITEM& item)
{
    auto custom = [&]
    {
        label = Label(u"Custom");
        return true;
    };
    const bool onDevice = !IsNotOnDevice(item);
    VERSION_DEF latest;
    // An item without a latest version agrees just with others like it; next to any other label
    // the group becomes "Custom".
    if (!FindLatest(item, latest))
    {
        if (label.empty())
            label = Label(u"Expired");
        else if (!Is(label, u"Expired"))
            return custom();
        return false;
    }
    // A system item to be updated also fits a group that already reads "Upgrade", and the label
    // then stays "Upgrade".
    if (item.is_system && item.action == INSTALL_ACTION_LATEST)
    {
        if (label.empty())
            label = Label(u"Update system");
        else if (Is(label, u"Install the latest or keep"))
            label = Label(u"Upgrade");
        else if (!Is(label, u"Upgrade") && !Is(label, u"Update system"))
            return custom();
        return false;
    }
    // An absent item fits a group that removes as well as one that keeps. Alone it gives "Remove
    // or keep", and an installed item being removed then settles that to "Remove". If the group
    // already reads "Keep", the absent item's action is changed to KEEP to match.
    if (item.action == INSTALL_ACTION_REMOVE)
    {
        if (label.empty())
            label = !onDevice ? Label(u"Remove or keep") : item.is_system ? Label(u"Keep") : Label(u"Remove");
        else if (Is(label, u"Keep") && !onDevice)
            item.action = INSTALL_ACTION_KEEP;
        else if (Is(label, u"Install the latest or keep") && !onDevice)
            label = Label(u"Keep");
        else if (Is(label, u"Remove or keep"))
            label = !onDevice ? label : Label(u"Remove");
        else if (!Is(label, u"Remove"))
            return custom();
        return false;
    }
    const int32_t latestIndex = Index(latest);
    const int32_t current = item.current_version;
    // Already at the latest version: this agrees with both upgrading and keeping, so the label
    // stays open.
    if (item.target_version == latestIndex && latestIndex == current)
    {
        if (label.empty())
            label = Label(u"Install the latest or keep");
        else if (!Is(label, u"Upgrade") && !Is(label, u"Keep") && !Is(label, u"Install the latest or keep"))
            label = Label(u"Custom"); // shown as custom, the folding goes on
        return false;
    }
    if (item.target_version == latestIndex)
    {
        // A newer version is the target. Whether that counts as "Upgrade" or "Keep" depends on the
        // collect mode, and a group with the other label becomes "Custom".
        const std::u16string wanted = m_collectMode == 1 ? Label(u"Upgrade") : Label(u"Keep");
        if (label.empty() || Is(label, u"Install the latest or keep"))
            label = wanted;
        else if (label != wanted)
            return custom();
        return false;
    }
    // What is left targets a version other than the latest, such as a kept older one, and counts
    // as "Keep".
    if (label.empty() || Is(label, u"Install the latest or keep"))
        label = Label(u"Keep");
    else if (Is(label, u"Remove or keep"))
        ASSERT_AS(!onDevice && item.action == INSTALL_ACTION_KEEP, "0");
    else if (!Is(label, u"Keep"))
        return custom();
    return false;
}

// Rebuilds a region's label and size from its items, the reverse of ApplyLabelToRegion. A region
// without items ends with an empty label.
void CInstallData::RefreshRegionGroup(uint32_t key)
{
    REGION_GROUP* region = FindRegionGroup(key);
    if (!ASSERT_AS(region != nullptr, "0"))
        return;
    region->m_sizeChange = 0;
    std::u16string label;
    {
        std::lock_guard<std::recursive_mutex> lock(m_itemLock);
        for (INSTALL_ITEM* item : m_items)
        {
            if (item->region_key != key)
                continue;
            region->m_sizeChange += GetSizeChange(*item);
            // The result is ignored so that the sizes of the remaining items are still added.
            // "Custom" survives the further folding, since no branch turns it back.
            CombineLabel(label, *item);
        }
    }
    // Still open after the last item, so nothing in the region asks for a change: it reads "Keep".
    if (Is(label, u"Install the latest or keep") || Is(label, u"Remove or keep"))
        label = Label(u"Keep");
    region->m_label = label;
    region->m_sizeText = FormatSize(region->m_sizeChange);
}

// Folds the items that share a name or a category into one label and stores it under that key.
void CInstallData::RefreshGroup(std::map<std::u16string, std::u16string>& labels, const std::u16string& key,
                                bool byName)
{
    std::u16string label;
    bool updatable = false;
    bool onDevice = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_itemLock);
        for (INSTALL_ITEM* item : m_items)
        {
            if ((byName ? item->name : item->category) != key)
                continue;
            updatable = updatable || IsUpdatable(*item);
            onDevice = onDevice || !IsNotOnDevice(*item);
            // Stopping early may leave the two flags incomplete. That does no harm, because the
            // label is then "Custom" and the checks below that use the flags do not match it.
            if (CombineLabel(label, *item))
                break;
        }
    }
    if (Is(label, u"Install the latest or keep") || Is(label, u"Remove or keep"))
        label = Label(u"Keep");
    // A group that nothing can update reads "Keep it as it is". This runs before the next check,
    // so a "Keep" that gets there belongs to a group with an update.
    if (!updatable && (Is(label, u"Keep") || Is(label, u"Upgrade")))
        label = Label(u"Keep it as it is");
    if (!onDevice && (Is(label, u"Keep") || Is(label, u"Remove")))
        label = Label(u"Don't install");
    labels[key] = label;
}

void CInstallData::RefreshNameGroup(const std::u16string& name, bool fold)
{
    // Every caller folds; a group without folding would only keep its flags.
    (void)fold;
    RefreshGroup(m_nameGroupLabels, name, true);
}

void CInstallData::RefreshCategoryGroup(const std::u16string& category)
{
    RefreshGroup(m_categoryGroupLabels, category, false);
}

// Kind 0 refreshes the names, 1 the categories and 2 the regions; other values do nothing. Each
// loop runs over a copy of its list, so a change to the list during a refresh cannot invalidate
// the loop.
void CInstallData::RefreshGroups(int kind)
{
    if (kind == 0)
    {
        for (const std::u16string& name : std::vector<std::u16string>(m_names))
            RefreshNameGroup(name, true);
    }
    else if (kind == 1)
    {
        for (const std::u16string& category : std::vector<std::u16string>(m_categories))
            RefreshCategoryGroup(category);
    }
    else if (kind == 2)
    {
        for (REGION_GROUP* region : std::vector<REGION_GROUP*>(m_allRegions))
        {
            RefreshRegionGroup(region->m_key);
            // Must follow the refresh, as it corrects the label that was just folded.
            RemoveToKeepIfNothingInstalled(region->m_key);
        }
    }
}

// An unknown name gives an empty label and adds no entry to the map.
std::u16string CInstallData::GetNameGroupLabel(const std::u16string& name) const
{
    auto it = m_nameGroupLabels.find(name);
    return it != m_nameGroupLabels.end() ? it->second : std::u16string();
}

std::u16string CInstallData::GetCategoryGroupLabel(const std::u16string& category) const
{
    auto it = m_categoryGroupLabels.find(category);
    return it != m_categoryGroupLabels.end() ? it->second : std::u16string();
}

// Moves a label to the one the next click shows. Outside maintenance mode with preferKeep the
// round is "Keep", "Upgrade", "Remove" and back to "Keep"; without preferKeep "Remove" goes on to
// "Upgrade". In maintenance mode it alternates between "Keep" and "Remove". "Expired" does not
// move, and an empty or unlisted label takes the last branch.
void CInstallData::NextLabel(std::u16string& label, bool preferKeep, bool removable)
{
    const bool maintenance = IsMaintenanceMode();
    if (Is(label, u"Expired"))
        return;
    if (Is(label, u"Update system"))
        label = Label(u"Keep");
    else if (Is(label, u"Remove"))
        label = maintenance || preferKeep ? Label(u"Keep") : Label(u"Upgrade");
    else if (Is(label, u"Keep it as it is") && removable)
        label = Label(u"Remove");
    else if (Is(label, u"Keep"))
        label = maintenance ? Label(u"Remove") : Label(u"Upgrade");
    else if (Is(label, u"Upgrade"))
        label = Label(u"Remove");
    else if (Is(label, u"Don't install"))
        label = maintenance ? Label(u"Update system") : Label(u"Install");
    else
        label = maintenance || preferKeep ? Label(u"Keep") : Label(u"Upgrade");
}

// Moves a region to its next label, applies it to the items and returns the label finally used, or
// an empty one for an unknown key.
std::u16string CInstallData::CycleRegionAction(uint32_t key, bool preferKeep, bool promoteRemove)
{
    REGION_GROUP* region = FindRegionGroup(key);
    if (region == nullptr)
        return {};
    // One removable item is enough to let "Keep it as it is" move on to "Remove".
    bool removable = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_itemLock);
        for (INSTALL_ITEM* item : m_items)
        {
            if (item->region_key == key && IsRemovable(*item))
            {
                removable = true;
                break;
            }
        }
    }
    NextLabel(region->m_label, preferKeep, removable);
    // With promoteRemove the click passes over "Remove" and lands on the updating label instead.
    if (Is(region->m_label, u"Remove") && promoteRemove)
        region->m_label =
            region->m_state == REGION_STATE_SYSTEM ? Label(u"Update system") : Label(u"Upgrade");
    if (region->m_state == REGION_STATE_NOT_ON_DEVICE && Is(region->m_label, u"Remove"))
        region->m_label = Label(u"Don't install");
    // Completes the round for a region not on the device. Outside maintenance mode with
    // preferKeep, "Don't install" becomes "Install"; the next click gives "Keep", which is turned
    // into "Don't install" here.
    NormaliseRegionLabel(*region);
    ApplyLabelToRegion(*region, region->m_label);
    return region->m_label;
}

// Cycles the items that share one name. An index outside the list gives an empty label and changes
// nothing.
std::u16string CInstallData::CycleNameGroup(int index)
{
    if (index < 0 || size_t(index) >= m_names.size())
        return {};
    const std::u16string name = m_names[size_t(index)];
    std::u16string label = GetNameGroupLabel(name);
    NextLabel(label, true, true);
    ApplyLabelToName(name, label);
    // The label is folded again from the items and read back, since an item may not have followed
    // it: one that cannot be removed stays kept under "Remove". The category version below works
    // the same way.
    RefreshNameGroup(name, true);
    return GetNameGroupLabel(name);
}

std::u16string CInstallData::CycleCategoryGroup(int index)
{
    if (index < 0 || size_t(index) >= m_categories.size())
        return {};
    const std::u16string category = m_categories[size_t(index)];
    std::u16string label = GetCategoryGroupLabel(category);
    NextLabel(label, true, true);
    ApplyLabelToCategory(category, label);
    RefreshCategoryGroup(category);
    return GetCategoryGroupLabel(category);
}

// Moves one item to its next action. With version 2 installed and 5 the latest, later rounds go
// from KEEP at 2 to LATEST at 5, then REMOVE at -1, then KEEP at 2 again. skipRemove acts as if
// the item were already at REMOVE, which takes the step after it.
void CInstallData::CycleItemOnce(INSTALL_ITEM& item, bool skipRemove)
{
    VERSION_DEF latest;
    const bool hasLatest = FindLatest(item, latest);
    // In the first round an installed item does not move from KEEP to LATEST, and an absent one
    // can be chosen just if it is a system item.
    const bool firstRound = m_installRoundMode == 0 || IsSystemUpdateOnly();
    const bool onDevice = !IsNotOnDevice(item);
    const uint32_t before = skipRemove ? uint32_t(INSTALL_ACTION_REMOVE) : item.action;
    switch (before)
    {
    case INSTALL_ACTION_LATEST:
        item.action = INSTALL_ACTION_REMOVE;
        item.target_version = -1;
        break;
    case INSTALL_ACTION_REMOVE:
        if (!hasLatest)
        {
            ASSERT_AS(false, "0");
            // Removed content the click moves on from is kept, not removed again.
            if (onDevice)
            {
                Keep(item);
            }
            else
            {
                item.action = INSTALL_ACTION_REMOVE;
                item.target_version = -1;
            }
        }
        else if (onDevice)
        {
            Keep(item);
        }
        else if (!(firstRound && !item.is_system))
        {
            // An absent item has nothing to keep, so it goes straight from REMOVE to LATEST.
            item.action = INSTALL_ACTION_LATEST;
            item.target_version = Index(latest);
        }
        break;
    // Covers KEEP and a version picked by hand. When the installed version is the latest there is
    // nothing to upgrade to, so the next step is REMOVE.
    default:
        if (!hasLatest)
        {
            ASSERT_AS(false, "0");
            item.action = INSTALL_ACTION_REMOVE;
            item.target_version = -1;
        }
        else if (item.current_version == Index(latest) || firstRound)
        {
            item.action = INSTALL_ACTION_REMOVE;
            item.target_version = -1;
        }
        else
        {
            item.action = INSTALL_ACTION_LATEST;
            item.target_version = Index(latest);
        }
        break;
    }
    // Installed content that may not be removed passes over REMOVE through a second call. That
    // call sets skipRemove, so the recursion ends after one level.
    if (!skipRemove && before != INSTALL_ACTION_REMOVE && item.action == INSTALL_ACTION_REMOVE && onDevice &&
        !IsRemovable(item))
        CycleItemOnce(item, true);
}

void CInstallData::RefreshItemGroups(const INSTALL_ITEM& item)
{
    const uint32_t key = item.region_key;
    const std::u16string category = item.category;
    const std::u16string name = item.name;
    // RefreshRegionGroup asserts that its region exists, so an item without one is filtered out
    // here.
    if (FindRegionGroup(key) != nullptr)
        RefreshRegionGroup(key);
    RefreshCategoryGroup(category);
    RefreshNameGroup(name, true);
}

void CInstallData::CycleItemAction(uintptr_t handle)
{
    // Held over the change and the refresh, so that no other thread holding the lock sees new
    // actions with old labels. The refresh locks again, which the recursive mutex allows.
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    INSTALL_ITEM* item = FindItem(handle);
    if (item == nullptr)
        return;
    CycleItemOnce(*item, false);
    RefreshItemGroups(*item);
}

// Picks a version from the text the page shows. A match sets CHOSEN even for the latest version,
// so the item does not count as LATEST.
void CInstallData::SetItemVersionByLabel(uintptr_t handle, const std::u16string& text)
{
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    INSTALL_ITEM* item = FindItem(handle);
    if (item == nullptr)
        return;
    const std::u16string latestText = Label(u"Latest");
    bool found = false;
    for (const VERSION_DEF& version : item->versions)
    {
        // The page offers a version by its label as the catalogue has it (only "Latest" is translated).
        const bool latest = version.m_label.empty() || version.m_label == u"Latest";
        if (latest ? text == latestText : version.m_label == text)
        {
            item->action = INSTALL_ACTION_CHOSEN;
            item->target_version = Index(version);
            found = true;
            break;
        }
    }
    // A text that names no version, such as "Remove" or "Don't install", clears the choice. An
    // absent item gets KEEP with target -1, which GetItemVersionLabel shows as "Don't install".
    if (!found)
    {
        item->action = IsNotOnDevice(*item) ? INSTALL_ACTION_KEEP : INSTALL_ACTION_REMOVE;
        item->target_version = -1;
        // Content the back end keeps on the device is not shown as removed.
        if (item->action == INSTALL_ACTION_REMOVE && !IsRemovable(*item))
            Keep(*item);
    }
    RefreshItemGroups(*item);
}

// Gives the text for the item's present choice, the counterpart of SetItemVersionByLabel. An
// unknown handle, or a target that is not in the version list, reads "Remove".
std::u16string CInstallData::GetItemVersionLabel(uintptr_t handle)
{
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    auto it = m_itemIndex.find(handle);
    if (it == m_itemIndex.end())
        return Label(u"Remove");
    const INSTALL_ITEM& item = *it->second;
    if (item.action != INSTALL_ACTION_REMOVE && item.target_version != -1)
    {
        const VERSION_DEF* target = nullptr;
        if (!VersionAt(item, item.target_version, target))
            return Label(u"Remove");
        if (target->m_label.empty() || target->m_label == u"Latest")
            return Label(u"Latest");
        return target->m_label; // the catalogue's label, shown as it is
    }
    return IsNotOnDevice(item) ? Label(u"Don't install") : Label(u"Remove");
}

// Gives each region its starting label for the present round, by way of SetRegionAction, so the
// label is still adapted to the region's state. FALSE means the items are not ready and nothing
// changed.
bool CInstallData::ResetRegionActions()
{
    if (!ASSERT_AS(m_itemsReady != 0, "m_itemsReady"))
        return false;
    // In mode 1 of an install with several rounds, a system region that still has an updatable
    // item starts at "Don't install" instead of "Update system".
    const bool systemRoundOver = IsMultiRoundInstall() && m_installRoundMode == 1;
    const bool keepRound = m_installRoundMode == 0 || IsSystemUpdateOnly();
    for (REGION_GROUP* region : std::vector<REGION_GROUP*>(m_allRegions))
    {
        std::u16string label;
        // Tested first, so a region without updates starts at "Keep" in any round; for one that is
        // up to date, SetRegionAction turns that into "Keep it as it is".
        if (!RegionHasUpdatableItem(region->m_key))
            label = Label(u"Keep");
        else if (region->m_state == REGION_STATE_SYSTEM)
            label = systemRoundOver ? Label(u"Don't install") : Label(u"Update system");
        else
            label = keepRound ? Label(u"Keep") : Label(u"Upgrade");
        SetRegionAction(region->m_key, label);
    }
    return true;
}

void CInstallData::MarkVersionDone(uint32_t versionHandle)
{
    // Versions that are not on this PC all carry handle 0: that names none.
    if (versionHandle == 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_itemLock);
    for (INSTALL_ITEM* item : m_items)
    {
        for (VERSION_DEF& version : item->versions)
        {
            if (version.m_handle == versionHandle)
            {
                version.m_done = true;
                // The first version with this handle is marked and the search ends there.
                return;
            }
        }
    }
}
