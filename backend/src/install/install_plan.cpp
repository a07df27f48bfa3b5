// Planning: the steps of the items' choices and the room they take.
#include "install_manager.h"

namespace fs = std::filesystem;

namespace backend_detail::installing
{

// Gives the index of the version the item should end up with, or -1 for none. A choice that cannot
// be met falls back to current_version, which MakePlan reads as nothing to do.
int INSTALL_MANAGER::TargetOf(const INSTALL_ITEM& item)
{
    switch (item.action)
    {
    case INSTALL_ACTION_LATEST:
    {
        // The last entry not marked m_skip wins, by list order and not by comparing indices: with
        // 0 and 1 open and 2 skipped the result is 1. If the list is empty or every entry is
        // skipped, -1 stays and the current version is kept.
        int latest = -1;
        for (const VERSION_DEF& version : item.versions)
            latest = version.m_skip ? latest : int(version.m_index);
        return latest < 0 ? item.current_version : latest;
    }
    case INSTALL_ACTION_REMOVE:
        return -1;
    case INSTALL_ACTION_CHOSEN:
        return item.target_version >= 0 && size_t(item.target_version) < item.versions.size()
                   ? item.target_version
                   : item.current_version;
    default:
        return item.current_version;
    }
}

// A record of the collection, or a copy of one (a calculation reads a
// snapshot of the choices): the same content with the same versions.
bool INSTALL_MANAGER::IsRecordOf(const COLLECTION& collection, const INSTALL_ITEM& chosen)
{
    // Handles count from 1, so 0 names no record and handle 3 is items[2]. The upper bound turns
    // away a handle taken from a longer collection.
    if (chosen.handle == 0 || chosen.handle > collection.items.size())
        return false;
    const INSTALL_ITEM& record = *collection.items[chosen.handle - 1];
    if (&record == &chosen)
        return true;
    if (record.removal_key != chosen.removal_key || record.versions.size() != chosen.versions.size() ||
        record.current_version != chosen.current_version)
        return false;
    for (size_t i = 0; i < record.versions.size(); ++i)
    {
        if (record.versions[i].m_softwareKey != chosen.versions[i].m_softwareKey)
            return false;
    }
    return true;
}

// Turns the choices into steps, installs first in the order given and removals after them. Entries
// that are null, not of this collection or already at their target are left out without an error.
std::vector<PLANNED> INSTALL_MANAGER::MakePlan(const COLLECTION& collection, const std::vector<INSTALL_ITEM*>& items)
{
    std::vector<PLANNED> installs, removals;
    for (const INSTALL_ITEM* chosen : items)
    {
        if (chosen == nullptr || !IsRecordOf(collection, *chosen))
            continue;
        const ITEM_INFO& info = collection.info[chosen->handle - 1];
        int target = TargetOf(*chosen);
        if (target == chosen->current_version)
            continue;
        PLANNED step;
        step.id = info.id;
        step.name = chosen->name;
        step.hadObject = info.onDevice;
        step.oldFiles = info.DeviceFiles();
        step.oldSize = info.deviceSize;
        if (target < 0)
        {
            // Only an object on the device can be removed, and a known package may forbid it. With
            // no package to ask, the removal goes ahead.
            if (!info.onDevice || (info.package != nullptr && !info.package->removable))
                continue;
            step.remove = true;
            // A target of -1 that differs from current_version comes only from the remove action,
            // so current_version names an installed version here.
            step.key = chosen->versions[size_t(chosen->current_version)].m_softwareKey;
            removals.push_back(std::move(step));
            continue;
        }
        // catalogueIndex runs parallel to the item's versions and gives the matching place in the
        // package's own list.
        int index = info.catalogueIndex[size_t(target)];
        if (index < 0)
            continue; // the device's own version cannot be downloaded
        step.version = info.package->versions[size_t(index)];
        step.key = chosen->versions[size_t(target)].m_softwareKey;
        step.system = chosen->is_system;
        installs.push_back(std::move(step));
    }
    installs.insert(installs.end(), std::make_move_iterator(removals.begin()),
                    std::make_move_iterator(removals.end()));
    return installs;
}

ZEVSTATUS INSTALL_MANAGER::Calculate(const std::vector<INSTALL_ITEM*>& items, std::list<_DRIVESIZEDETAILS>& sizes)
{
    std::vector<PLANNED> plan;
    std::string root, storage;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mCollection)
            return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
        // The plan and both strings are taken out under the lock, so the disk queries below run
        // without holding it.
        plan = MakePlan(*mCollection, items);
        root = mCollection->root;
        storage = mCollection->storage;
    }
    std::map<std::u16string, uint64_t> free, total;
    ZEVR_GetFreeSpaceByDrive(free, 1);
    ZEVR_GetTotalSpaceByDrive(total);
    _DRIVESIZEDETAILS device;
    device.name = U16(storage);
    device.description = U16(root);
    // operator[] inserts a zero for a drive the map does not list, so an unknown drive counts as
    // having no room at all.
    device.m_totalSpace = int64_t(total[device.name]);
    device.m_freeSpace = int64_t(free[device.name]);
    device.m_usedSpace = device.m_totalSpace - device.m_freeSpace;
    device.m_contentSize = int64_t(GetReservedSize());
    // A folder device keeps nothing back.
    device.m_reservedSpace = 0;
    _DRIVESIZEDETAILS cache;
    cache.name = u"Download cache";
    cache.description = U16(WorkingDirUtf8());
    uint64_t storeFree = 0, storeTotal = 0;
    ZEVR_GetStoreSpace(storeFree, storeTotal);
    cache.m_totalSpace = int64_t(storeTotal);
    cache.m_freeSpace = int64_t(storeFree);
    cache.m_usedSpace = cache.m_totalSpace - cache.m_freeSpace;
    for (const PLANNED& step : plan)
    {
        // A replaced object gives its room back just as a removed one does, so this comes before
        // removals leave the loop.
        if (step.hadObject)
            device.m_removedSize += int64_t(step.oldSize);
        if (step.remove)
            continue;
        device.m_addedSize += int64_t(step.version.size);
        device.m_itemCount++;
        for (const CATALOGUE_FILE& file : step.version.files)
        {
            // What a download already holds needs no more room.
            std::error_code error;
            uint64_t have =
                fs::file_size(CachePath(step.id, step.version.version, file.path) + kPartSuffix, error);
            if (error)
                have = 0;
            // The minimum keeps the unsigned subtraction from wrapping when the part is larger
            // than the file: size 100 with 40 held adds 60, with 120 held it adds 0.
            cache.m_addedSize += int64_t(file.size - std::min(file.size, have));
        }
        cache.m_itemCount++;
    }
    // The device's row counts the change; what does not fit on it is the "Not fit" row's.
    const int64_t deviceAfter = device.m_freeSpace + device.m_removedSize - device.m_addedSize;
    // With 100 free, 30 removed and 150 added, deviceAfter is -20: the row shows a change of 120
    // and 0 remaining, and the missing 20 goes to the last row.
    device.m_addedSize -= device.m_removedSize;
    device.m_remainingSpaceAfterInstall = std::max<int64_t>(deviceAfter, 0);
    cache.m_remainingSpaceAfterInstall = cache.m_freeSpace - cache.m_addedSize;
    // The pages read a "Download cache" row as "the working folder is full": it comes only then.
    sizes = {device};
    if (cache.m_remainingSpaceAfterInstall < 0)
        sizes.push_back(cache);
    if (deviceAfter < 0 || cache.m_remainingSpaceAfterInstall < 0)
    {
        _DRIVESIZEDETAILS notFit;
        notFit.name = u"Not fit";
        // The larger of the two shortages is shown, not their sum: -20 on the device and -50 in
        // the cache give 50.
        notFit.m_addedSize = -std::min(deviceAfter, cache.m_remainingSpaceAfterInstall);
        notFit.m_remainingSpaceAfterInstall = -notFit.m_addedSize;
        notFit.m_itemCount = device.m_itemCount;
        sizes.push_back(notFit);
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

std::string INSTALL_MANAGER::CachePath(const std::string& id, const std::string& version, const std::string& path)
{
    return WorkingDirUtf8() + "/downloads/" + CacheName(id, version, path);
}

// This name is relative to the downloads folder, the same root that Cache() gives its writer;
// CachePath puts that root in front.
std::string INSTALL_MANAGER::CacheName(const std::string& id, const std::string& version, const std::string& path)
{
    return id + "/" + version + "/" + path;
}

TREE_WRITER INSTALL_MANAGER::Cache()
{
    std::error_code error;
    fs::create_directories(WorkingDirUtf8() + "/downloads", error);
    return TREE_WRITER(WorkingDirUtf8() + "/downloads");
}

} // namespace backend_detail::installing
