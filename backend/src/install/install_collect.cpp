// Catalogue merging: the install items from the catalogue and the device.
#include "install_manager.h"

namespace fs = std::filesystem;

namespace backend_detail::installing
{

// Builds the install list by merging the service's catalogue with the objects on the device, and
// answers queries about the result. Collect starts the device listing, fetches catalogue and
// regions meanwhile, then adds one INSTALL_ITEM and one ITEM_INFO at the same index for each
// package and each object the catalogue lacks. FirstRoundKey and ExpiredHandles rely on that
// pairing, and on catalogueIndex running in step with an item's versions. ITEM_INFO points into
// the collection's own catalogue, so its packages must stay in place while the items are used.
// mLock guards mRegions; mKeyLock guards the version keys.
std::vector<std::pair<uint32_t, REGION_ENTRY>> INSTALL_MANAGER::Regions()
{
    std::vector<REGION_ENTRY> regions;
    {
        // Held for the copy alone: the fetch below may wait on the network, and mLock is taken a
        // second time after it.
        std::lock_guard<std::mutex> lock(mLock);
        regions = mRegions;
    }
    if (regions.empty())
    {
        // The status is dropped on purpose of the result: after a failure the list is still empty,
        // so the next call asks the service again.
        FetchRegions(regions);
        std::lock_guard<std::mutex> lock(mLock);
        mRegions = regions;
    }
    std::vector<std::pair<uint32_t, REGION_ENTRY>> keyed;
    // Keys are positions plus one, the same numbering Collect gives region_key: the third region
    // has key 3, and 0 stays free for no known region.
    for (size_t i = 0; i < regions.size(); ++i)
        keyed.emplace_back(uint32_t(i + 1), regions[i]);
    return keyed;
}

// Names the device root, package and version of a system update that has to be installed alone
// first, or returns an empty string when one round is enough.
std::string INSTALL_MANAGER::FirstRoundKey(const COLLECTION& collection)
{
    const std::optional<SYSTEM_UPDATE>& update = collection.catalogue.systemUpdate;
    if (!update || !update->firstRound)
        return {};
    bool pending = false;
    bool otherUpdates = false;
    for (size_t i = 0; i < collection.items.size(); ++i)
    {
        const ITEM_INFO& info = collection.info[i];
        // Versions are compared for equality, not order: any other version on the device, or none,
        // leaves the update pending. The update's own item never counts towards otherUpdates.
        if (info.id == update->package)
            pending =
                info.package != nullptr && !(info.onDevice && info.deviceVersion == update->version);
        else if (collection.items[i]->has_update)
            otherUpdates = true;
    }
    // has_update is also set for offered content not yet on the device, so a new package is enough
    // to call for the separate round.
    return pending && otherUpdates ? collection.root + "\n" + update->package + "\n" + update->version
                                   : std::string();
}

// Without a device nothing is collected. A failed catalogue does not stop the merge: the device's
// objects are still listed, and the catalogue's status is returned at the end.
ZEVSTATUS INSTALL_MANAGER::Collect(COLLECTION& collection, bool maintenance)
{
    DEVICE_INFO device;
    if (!ZEVR_GetConnectedDevice(device).Succeeded())
        return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
    collection.root = U16ToUtf8(device.rootPath);
    // From the listing's own index, read again where it changed (no object
    // file is opened for the plan), while the service is asked.
    std::future<std::vector<OBJECT_PTR>> listed = Connector().DeviceObjectsNow();
    // Stands as the result in maintenance, where the service is not asked at all.
    ZEVSTATUS status = ZEVSTATUS_SYSTEM_SUCCESS;
    if (!maintenance)
    {
        status = FetchCatalogue(U16ToUtf8(device.swid), collection.catalogue, collection.discRoot);
        if (!status.Succeeded())
            collection.catalogue = CATALOGUE();
        std::vector<REGION_ENTRY> regions;
        // The table is replaced only after a successful fetch, so a failing service leaves the
        // previous regions in use.
        if (FetchRegions(regions).Succeeded())
        {
            std::lock_guard<std::mutex> lock(mLock);
            mRegions = regions;
        }
    }
    // Waits for the listing. This vector must stay unchanged until the merge is done, because
    // onDevice holds pointers to its elements and views of their ids.
    const std::vector<OBJECT_PTR> objects = listed.get();
    std::unordered_map<std::string, uint32_t> handles = DeviceHandles(objects);
    // The listing's objects by id, shared rather than copied: the merge below
    // takes what it needs from them.
    std::unordered_map<std::string_view, const OBJECT_PTR*> onDevice;
    onDevice.reserve(objects.size());
    for (const OBJECT_PTR& object : objects)
        onDevice[object->id] = &object;
    // Keys are copied under the lock so that the merge can run without it.
    std::vector<std::string> regionKeys;
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (const REGION_ENTRY& region : mRegions)
            regionKeys.push_back(region.key);
    }
    // object: the device's object of the id when the caller has it at hand.
    auto add = [&](const std::string& id, const CATALOGUE_PACKAGE* package, const OBJECT_PTR* object)
    {
        auto item = std::make_unique<INSTALL_ITEM>();
        ITEM_INFO info;
        info.id = id;
        info.package = package;
        // Catalogue packages arrive without an object and are looked up by id; the loop over
        // leftover objects passes its own and skips the lookup.
        if (object == nullptr)
        {
            auto found = onDevice.find(id);
            object = found != onDevice.end() ? found->second : nullptr;
        }
        info.onDevice = object != nullptr;
        if (info.onDevice)
        {
            info.object = *object;
            static const std::u16string kVersion = u"META_CONTENT_DISPLAYVERSION"; // made once, not per object
            auto version = info.object->info.find(kVersion);
            if (version != info.object->info.end())
                info.deviceVersion = U16ToUtf8(version->second);
            info.deviceSize = info.object->size;
            auto handle = handles.find(id);
            // 0 stands for no known handle; ExpiredHandles passes such items over.
            info.objectHandle = handle != handles.end() ? handle->second : 0;
        }
        // Read before the item is appended, so handles start at 1 and handle n belongs to items[n
        // - 1].
        item->handle = collection.items.size() + 1;
        item->removal_key = U16(id);
        if (package != nullptr)
        {
            item->name = item->raw_name = U16(package->name);
            // What the list shows until a content object on the device names it: content
            // not on the device has no object to take a name from.
            item->display_name = item->name;
            item->description = U16(package->description);
            item->category = U16(package->kind);
            item->content_type = MainType(*package);
            item->is_system = package->system;
            auto region = std::find(regionKeys.begin(), regionKeys.end(), package->region);
            item->region_key = region == regionKeys.end() ? 0 : uint32_t(region - regionKeys.begin() + 1);
            // Starts true for content not on the device, which has no version to add. With 1.5 on
            // the device and 1.0 and 2.0 in the catalogue it ends false, and AddDeviceVersion puts
            // 1.5 at index 0.
            bool deviceVersionListed = !info.onDevice;
            for (const CATALOGUE_VERSION& version : package->versions)
                deviceVersionListed = deviceVersionListed || version.version == info.deviceVersion;
            if (!deviceVersionListed)
                AddDeviceVersion(*item, info);
            for (size_t v = 0; v < package->versions.size(); ++v)
            {
                const CATALOGUE_VERSION& entry = package->versions[v];
                VERSION_DEF version;
                // The position in the item, which is one more than v when the device's version was
                // added in front. In the 1.5 example, 1.0 and 2.0 get indices 1 and 2, and
                // catalogueIndex reads -1, 0, 1.
                version.m_index = uint32_t(item->versions.size());
                version.m_softwareKey = VersionKey(id, entry.version);
                version.m_timestamp = entry.released;
                // The catalogue labels only the newest version; every other one is
                // known by its version text, or all of them would read "Latest".
                const bool newest = v + 1 == package->versions.size();
                version.m_label = U16(entry.label.empty() && !newest ? entry.version : entry.label);
                version.m_size = entry.size;
                version.m_packageFlag = true;
                for (const std::string& deal : entry.deals)
                    version.dealTypes.push_back(U16(deal));
                for (const CATALOGUE_RIGHT& right : entry.rights)
                {
                    version.rights.push_back(
                        {right.expiry, U16(right.expiryText), U16(std::to_string(right.altExpiry))});
                    if (!right.packageName.empty())
                        version.packageNames.push_back(U16(right.packageName));
                }
                // Expired: every right the user had ran out. A version never bought is offered.
                version.m_skip = !entry.rights.empty() && !entry.IsUsable(int64_t(std::time(nullptr)));
                if (info.onDevice && entry.version == info.deviceVersion)
                {
                    version.m_handle = info.objectHandle;
                    item->current_version = int32_t(version.m_index);
                }
                // One entry for each version, in the same order: the unlisted test below and
                // ExpiredHandles index this list by current_version.
                info.catalogueIndex.push_back(int(v));
                item->versions.push_back(std::move(version));
            }
        }
        else
        {
            // Named as its content names it (its id when it names nothing): that
            // name is no text key, so there is no raw name to translate.
            std::u16string name;
            if (info.object != nullptr)
            {
                auto named = info.object->properties.find(ZEV_PROP_NAME);
                if (named != info.object->properties.end())
                    name = named->second.text;
            }
            item->name = item->display_name = name.empty() ? item->removal_key : name;
            item->raw_name.clear();
            item->category = u"other";
            AddDeviceVersion(*item, info);
        }
        // The default choice: update what is on the device, keep the rest off.
        int latest = -1;
        for (const VERSION_DEF& version : item->versions)
            latest = version.m_skip ? latest : int(version.m_index);
        // Also true for content not on the device, whose current_version is negative, if it has a
        // version to offer.
        item->has_update = latest >= 0 && latest != item->current_version;
        // A version the service does not list cannot be compared with its: it is kept.
        const bool unlisted =
            item->current_version >= 0 && info.catalogueIndex[size_t(item->current_version)] < 0;
        // A negative current_version means not on the device. In the 1.5 example current is 0 and
        // latest 2, so has_update is true, yet the item is kept because 1.5 is unlisted.
        item->action = item->current_version < 0 ? INSTALL_ACTION_REMOVE
                       : (item->has_update && !unlisted) ? INSTALL_ACTION_LATEST
                                                          : INSTALL_ACTION_KEEP;
        item->target_version = item->action == INSTALL_ACTION_LATEST ? latest : item->current_version;
        // Both lists grow together; item and info are moved from here and must not be used
        // afterwards.
        collection.items.push_back(std::move(item));
        collection.info.push_back(std::move(info));
    };
    collection.items.reserve(collection.catalogue.packages.size() + objects.size());
    collection.info.reserve(collection.catalogue.packages.size() + objects.size());
    for (const CATALOGUE_PACKAGE& package : collection.catalogue.packages)
        add(package.id, &package, nullptr);
    // The objects the service does not offer, in the listing's (id) order.
    for (const OBJECT_PTR& object : objects)
    {
        // Objects with a catalogue entry were merged in the loop above; adding them again would
        // list the same id twice.
        if (collection.catalogue.Find(object->id) == nullptr)
            add(object->id, nullptr, &object);
    }
    std::map<std::u16string, uint64_t> total;
    ZEVR_GetTotalSpaceByDrive(total);
    // The map is ordered by name, so this is the first drive in that order, not the largest;
    // "internal" fills in when no drive is reported.
    collection.storage = total.empty() ? "internal" : U16ToUtf8(total.begin()->first);
    return status;
}

// Appends the device's version and makes it current. The device fields of info must be filled
// first. The -1 in catalogueIndex marks a version without a catalogue entry.
void INSTALL_MANAGER::AddDeviceVersion(INSTALL_ITEM& item, ITEM_INFO& info)
{
    VERSION_DEF version;
    version.m_index = uint32_t(item.versions.size());
    version.m_handle = info.objectHandle;
    version.m_softwareKey = VersionKey(info.id, info.deviceVersion);
    version.m_label = info.deviceVersion.empty() ? u"Unknown version" : U16(info.deviceVersion);
    version.m_size = info.deviceSize;
    version.m_skip = false;
    item.current_version = int32_t(version.m_index);
    info.catalogueIndex.push_back(-1);
    item.versions.push_back(std::move(version));
}

// Gives each pair of id and version a number that stays the same across calls. The first pair gets
// 5000, the next 5001; as the count makes the next number, removing an entry from mKeys could hand
// out a number twice.
uint32_t INSTALL_MANAGER::VersionKey(const std::string& id, const std::string& version)
{
    std::lock_guard<std::mutex> lock(mKeyLock);
    // mKeyText is a shared buffer, hence filled under the lock. The line break keeps "a" with "bc"
    // apart from "ab" with "c".
    mKeyText.assign(id).append(1, '\n').append(version);
    auto it = mKeys.find(mKeyText);
    if (it == mKeys.end())
        it = mKeys.emplace(mKeyText, uint32_t(5000 + mKeys.size())).first;
    return it->second;
}

// Maps the removable name of each object to its handle. Objects without that property share the
// empty name, where the last one stays.
std::unordered_map<std::string, uint32_t> INSTALL_MANAGER::DeviceHandles(const std::vector<OBJECT_PTR>& objects)
{
    std::unordered_map<std::string, uint32_t> handles;
    handles.reserve(objects.size());
    for (const OBJECT_PTR& object : objects)
    {
        auto name = object->properties.find(ZEV_PROP_REMOVABLE_NAME);
        handles[name == object->properties.end() ? std::string() : U16ToUtf8(name->second.text)] =
            object->handle;
    }
    return handles;
}

// Lists the handles of content on the device whose catalogue entry has no usable right now.
std::vector<uint32_t> INSTALL_MANAGER::ExpiredHandles(const COLLECTION& collection)
{
    std::vector<uint32_t> expired;
    int64_t now = int64_t(std::time(nullptr));
    for (size_t i = 0; i < collection.items.size(); ++i)
    {
        const INSTALL_ITEM& item = *collection.items[i];
        const ITEM_INFO& info = collection.info[i];
        if (item.current_version < 0 || info.objectHandle == 0)
            continue;
        int index = info.catalogueIndex[size_t(item.current_version)];
        // A negative index has no rights to judge. The test must come first: items without a
        // package have only such an index, and info.package is null for them.
        if (index >= 0 && !info.package->versions[size_t(index)].IsUsable(now))
            expired.push_back(info.objectHandle);
    }
    return expired;
}

// Goes from the service index to the region table's address, then fetches and parses it. On any
// failure regions keeps what the caller passed in.
ZEVSTATUS INSTALL_MANAGER::FetchRegions(std::vector<REGION_ENTRY>& regions)
{
    SERVICE_INDEX index;
    ZEVSTATUS status = FetchServiceIndex(index);
    if (!status.Succeeded())
        return status;
    SERVICE_CLIENT& client = SERVICE_CLIENT::Instance();
    std::string url, body, error;
    status = client.Resolve(index.regions, url);
    if (status.Succeeded())
        status = client.Fetch(url, kMaxCatalogueBytes, body);
    if (!status.Succeeded())
        return status;
    if (!ParseRegions(body, regions, error))
        return WithMessage(ZEVSTATUS_SERVER_EDATA_PROBLEM, "region table refused: " + error);
    return ZEVSTATUS_SERVER_SUCCESS;
}

} // namespace backend_detail::installing
