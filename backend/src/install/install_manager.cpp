// The install manager: collects what the service offers for the connected
// device, calculates sizes and runs installs on a thread of its own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "../backend_internal.h"
#include "../backend_text.h"
#include "../device_connector.h"
#include "../folders/folders_internal.h"
#include "backend/iinstall_manager.h"
#include "backend/zev_device_events.h"
#include "backend/zevr.h"
#include "backend/zevr_config.h"
#include "backend/zevr_install.h"
#include "baselib/debugtools/debug_logger.h"
#include "install_files.h"
#include "install_internal.h"
#include "service_client.h"

namespace fs = std::filesystem;

namespace backend_detail
{
namespace
{

std::u16string U16(const std::string& text)
{
    return Utf8ToU16(text).value_or(u"");
}

ZEVSTATUS WithMessage(const ZEVSTATUS_CONSTANT& constant, const std::string& why)
{
    ZEVSTATUS status = constant;
    status.message = WSTRING(U16(why).c_str());
    return status;
}

// What the back end knows of an item beside its record.
struct ITEM_INFO
{
    std::string id;
    const CATALOGUE_PACKAGE* package = nullptr; // null for an object the service does not offer
    std::vector<int> catalogueIndex; // per version: index in package->versions, -1 the device's own
    bool onDevice = false;
    std::string deviceVersion;
    std::vector<std::string> deviceFiles;
    uint64_t deviceSize = 0;
    uint32_t objectHandle = 0;
};

struct COLLECTION
{
    CATALOGUE catalogue;
    std::string discRoot;
    std::vector<std::unique_ptr<INSTALL_ITEM>> items;
    std::vector<ITEM_INFO> info;
    std::string root;
    std::string storage;
    // "root\npackage\nversion" of a system update that must go in a first round
    // of its own (the catalogue's first_round, not yet on the device, other
    // content waiting for it); empty for a one-round install.
    std::string firstRoundKey;
};

// One step of an install, copied out of the collection when it starts.
struct PLANNED
{
    std::string id;
    std::u16string name;
    uint32_t key = 0; // the version key (step reports, progress)
    bool remove = false;
    bool hadObject = false;
    bool system = false;       // system software of the device
    CATALOGUE_VERSION version; // the target (installs)
    std::vector<std::string> oldFiles;
    uint64_t oldSize = 0;
};

struct DEVICE_OBJECT_FACTS
{
    std::string version;
    std::vector<std::string> files;
    uint64_t size = 0;
};

std::atomic<bool> g_useUpdateDisc{false};

// The text of a package's main type, from its kind.
std::u16string MainType(const CATALOGUE_PACKAGE& package)
{
    for (const auto& [key, value] : package.versions.back().object)
    {
        if (key == "type")
            return U16(value.substr(0, value.find('/')));
    }
    return U16("x-" + package.kind);
}

class INSTALL_MANAGER final : public IInstallManager
{
public:
    // --- collection ----------------------------------------------------------------
    void GetInstallItems(std::vector<INSTALL_ITEM*>& items, uint32_t* word, bool maintenance) override
    {
        auto collection = std::make_unique<COLLECTION>();
        ZEVSTATUS status = Collect(*collection, maintenance);
        if (!status.Succeeded())
            DebugLog({"backend", 1, __FILE__}, "install items: %s",
                     U16ToUtf8(ZEVR_ZEVSTATUS_GetStatusString(status)).c_str());
        // A catalogue the back end refused (too large, malformed) would show as
        // "nothing to update": the user is told instead. The receiver owns the status.
        if (status == ZEVSTATUS(ZEVSTATUS_SERVER_EDATA_PROBLEM))
            ZEVR_FireEvent(nullptr, ZEV_EVENT_ERROR, intptr_t(new ZEVSTATUS(status)), nullptr);
        items.clear();
        for (auto& item : collection->items)
            items.push_back(item.get());
        if (word != nullptr)
            *word = uint32_t(items.size());
        std::vector<uint32_t> expired = ExpiredHandles(*collection);
        collection->firstRoundKey = FirstRoundKey(*collection);
        {
            std::lock_guard<std::mutex> lock(mLock);
            mLastStatus = status;
            // The records of the previous collection end here, as callers expect.
            mCollection = std::move(collection);
        }
        ZEVR_FireEvent(nullptr, ZEV_EVENT_ITEMS_READY, 0, nullptr);
        OfferSystemUpdate();
        if (!expired.empty())
        {
            auto* list = new ZEV_EXPIRED_CONTENT_LIST(expired.begin(), expired.end());
            KeepForever(list);
            ZEVR_FireEvent(nullptr, ZEV_EVENT_EXPIRED_CONTENT, intptr_t(list), nullptr);
        }
    }

    void Prepare(int) override
    {
        {
            std::lock_guard<std::mutex> run(mRunLock);
            if (!mRunning)
                RecoverLocked();
        }
        // The pages learn the regions here: the region table's receivers ask
        // for the outlines (PrepareRegions) in turn, so that call must not
        // send the table again.
        auto* table = new REGION_TABLE();
        for (const auto& [key, region] : Regions())
            table->regions[key] = {key, U16(region.name), U16(region.text)};
        table->word = uint32_t(table->regions.size());
        {
            std::lock_guard<std::mutex> lock(mLock);
            // Receivers queue it by pointer: it stays for the process's life.
            mTables.emplace_back(table);
        }
        ZEVR_FireEvent(nullptr, ZEV_EVENT_ITEMS_CHANGED, intptr_t(table), nullptr);
    }

    void PrepareRegions() override
    {
        auto* outlines = new REGION_OUTLINES();
        for (const auto& [key, region] : Regions())
        {
            // Degrees onto a 360 x 180 map: x east from 180 W, y south from 90 N.
            outlines->regions[key] = {region.maskColour, int32_t(region.bounds[0] + 180),
                                      int32_t(90 - region.bounds[3]), int32_t(region.bounds[2] + 180),
                                      int32_t(90 - region.bounds[1])};
        }
        outlines->word = uint32_t(outlines->regions.size());
        {
            std::lock_guard<std::mutex> lock(mLock);
            mOutlines.emplace_back(outlines);
        }
        ZEVR_FireEvent(nullptr, ZEV_EVENT_REGIONS_CHANGED, intptr_t(outlines), nullptr);
    }

    // The service's regions by key (1, 2, ... in the service's order), fetched once.
    std::vector<std::pair<uint32_t, REGION_ENTRY>> Regions()
    {
        std::vector<REGION_ENTRY> regions;
        {
            std::lock_guard<std::mutex> lock(mLock);
            regions = mRegions;
        }
        if (regions.empty())
        {
            FetchRegions(regions);
            std::lock_guard<std::mutex> lock(mLock);
            mRegions = regions;
        }
        std::vector<std::pair<uint32_t, REGION_ENTRY>> keyed;
        for (size_t i = 0; i < regions.size(); ++i)
            keyed.emplace_back(uint32_t(i + 1), regions[i]);
        return keyed;
    }

    // --- sizes -----------------------------------------------------------------------
    void CalculateSizes(const std::vector<INSTALL_ITEM*>& items) override
    {
        std::list<_DRIVESIZEDETAILS> sizes;
        ZEVSTATUS status = Calculate(items, sizes);
        {
            std::lock_guard<std::mutex> lock(mLock);
            mSizes = sizes;
        }
        ZEVR_FireEvent(nullptr, ZEV_EVENT_SPACE_CALCULATED, intptr_t(status.code), nullptr);
    }

    void GetSizes(std::list<_DRIVESIZEDETAILS>& sizes) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        sizes = mSizes;
    }

    // The bytes of the content objects on the device: the pages' "current content size".
    uint64_t GetReservedSize() override
    {
        DEVICE_INFO device;
        if (!ZEVR_GetConnectedDevice(device).Succeeded())
            return 0;
        uint64_t content = 0;
        for (const OBJECT_PTR& object : Connector().Content().GetObjects(true))
            content += object->size;
        return content;
    }

    // --- install ------------------------------------------------------------------------
    int64_t StartInstall(const std::vector<INSTALL_ITEM*>& items, bool transferRemoved) override
    {
        if (ZEVR_CheckDeviceWritable() == ZEVSTATUS_DEVICE_EWRITE_PROTECTED)
            return 0;
        std::unique_lock<std::mutex> run(mRunLock);
        if (mRunning)
            return 0;
        if (mThread.joinable())
            mThread.join();
        std::vector<PLANNED> plan;
        std::string root, discRoot;
        uint64_t total = 0;
        {
            std::lock_guard<std::mutex> lock(mLock);
            if (mCollection)
            {
                root = mCollection->root;
                discRoot = mCollection->discRoot;
                plan = MakePlan(*mCollection, items);
            }
        }
        for (const PLANNED& step : plan)
            total += step.remove ? 0 : step.version.size * 2; // downloaded, then written
        mCancel = false;
        mPause = false;
        mDeviceLost = false;
        mRunRoot = root;
        mRunning = true;
        mThread = std::thread(
            [this, plan = std::move(plan), root, discRoot, transferRemoved, total]
            {
                ZEVSTATUS status = Run(plan, root, discRoot, transferRemoved, total);
                if (mDeviceLost)
                    status = WithMessage(ZEVSTATUS_DEVICE_ENOT_CONNECTED, "the device went away: " + root);
                if (status.Succeeded() && DiscardCache())
                    ClearCacheFolder();
                ZEVR_FireEvent(nullptr, ZEV_EVENT_INSTALL_STATUS, intptr_t(status.code), nullptr);
                // The device's system software changed: the pages tell the user what to do next.
                const bool systemUpdated =
                    std::any_of(plan.begin(), plan.end(), [](const PLANNED& step) { return step.system && !step.remove; });
                if (status.Succeeded() && systemUpdated)
                    ZEVR_FireEvent(nullptr, ZEV_EVENT_SOFTWARE_UPDATED, 0, nullptr);
                ZEVR_RefreshDeviceContents(nullptr);
                ZEVR_FireEvent(nullptr, ZEV_EVENT_INSTALL_DONE, intptr_t(status.code), nullptr);
                std::lock_guard<std::mutex> lock(mRunLock);
                mRunning = false;
                mIdle.notify_all();
            });
        return int64_t(total);
    }

    void PauseInstall(bool pause) override
    {
        std::lock_guard<std::mutex> lock(mPauseLock);
        mPause = pause;
        mPauseChanged.notify_all();
    }

    void CancelInstall() override
    {
        mCancel = true;
        std::lock_guard<std::mutex> lock(mPauseLock);
        mPauseChanged.notify_all();
    }

    const REGION_OUTLINES* GetRegionDefinitions() override
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mOutlines.empty() ? nullptr : mOutlines.back().get();
    }

    bool IsMultiRoundInstall() override
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mCollection && !mCollection->firstRoundKey.empty();
    }
    // Until an install of this process placed the first round's update.
    bool IsFirstRoundPending() override
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mCollection && !mCollection->firstRoundKey.empty() &&
               mFirstRoundsPlaced.count(mCollection->firstRoundKey) == 0;
    }
    bool IsSystemUpdateOnly() override
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mCollection)
            return false;
        bool any = false;
        for (size_t i = 0; i < mCollection->items.size(); ++i)
        {
            const INSTALL_ITEM& item = *mCollection->items[i];
            if (item.has_update && !item.is_system)
                return false;
            any = any || (item.has_update && item.is_system);
        }
        return any;
    }

    // --- own additions --------------------------------------------------------------------
    ZEVSTATUS LastStatus()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mLastStatus;
    }

    bool Running()
    {
        std::lock_guard<std::mutex> lock(mRunLock);
        return mRunning;
    }

    // Cancels a running install and joins its thread (not from its own handlers):
    // the install ends at its next consistent point, as a cancel does.
    void StopThread()
    {
        std::unique_lock<std::mutex> run(mRunLock);
        if (mThread.joinable() && mThread.get_id() == std::this_thread::get_id())
            return;
        if (mRunning)
            CancelInstall();
        std::thread ending = std::move(mThread);
        run.unlock();
        if (ending.joinable())
            ending.join();
    }

    // Waits for the running install's last event (not from its own handlers).
    void WaitIdle()
    {
        std::unique_lock<std::mutex> run(mRunLock);
        if (mThread.joinable() && mThread.get_id() == std::this_thread::get_id())
            return;
        mIdle.wait(run, [this] { return !mRunning; });
    }

    bool IsRemovable(const std::string& id)
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mCollection)
            return true;
        const CATALOGUE_PACKAGE* package = mCollection->catalogue.Find(id);
        return package == nullptr || package->removable;
    }

    int PackageKind(uint32_t key, bool& expired)
    {
        std::lock_guard<std::mutex> lock(mLock);
        expired = false;
        if (!mCollection)
            return 0;
        int64_t now = int64_t(std::time(nullptr));
        for (size_t i = 0; i < mCollection->items.size(); ++i)
        {
            const INSTALL_ITEM& item = *mCollection->items[i];
            const ITEM_INFO& info = mCollection->info[i];
            for (const VERSION_DEF& version : item.versions)
            {
                if (version.m_softwareKey != key)
                    continue;
                int index = info.catalogueIndex[version.m_index];
                expired = index >= 0 && !info.package->versions[size_t(index)].IsUsable(now);
                return int(version.m_index) == item.current_version ? PACKAGE_STATE::KIND_ON_DEVICE
                                                                    : PACKAGE_STATE::KIND_DOWNLOAD;
            }
        }
        return 0;
    }

    bool FindVersion(const std::string& id, const std::string& version, CATALOGUE_VERSION& out,
                     std::string& discRoot)
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mCollection)
            return false;
        const CATALOGUE_PACKAGE* package = mCollection->catalogue.Find(id);
        if (package == nullptr)
            return false;
        for (const CATALOGUE_VERSION& entry : package->versions)
        {
            if (entry.version == version)
            {
                out = entry;
                discRoot = mCollection->discRoot;
                return true;
            }
        }
        return false;
    }

    static std::string FirstRoundKey(const COLLECTION& collection)
    {
        const std::optional<SYSTEM_UPDATE>& update = collection.catalogue.systemUpdate;
        if (!update || !update->firstRound)
            return {};
        bool pending = false;
        bool otherUpdates = false;
        for (size_t i = 0; i < collection.items.size(); ++i)
        {
            const ITEM_INFO& info = collection.info[i];
            if (info.id == update->package)
                pending =
                    info.package != nullptr && !(info.onDevice && info.deviceVersion == update->version);
            else if (collection.items[i]->has_update)
                otherUpdates = true;
        }
        return pending && otherUpdates ? collection.root + "\n" + update->package + "\n" + update->version
                                       : std::string();
    }

    // After a successful install step: the first round is over once its update is placed.
    void NotePlaced(const std::string& root, const PLANNED& step)
    {
        std::string key = root + "\n" + step.id + "\n" + step.version.version;
        std::lock_guard<std::mutex> lock(mLock);
        if (mCollection && mCollection->firstRoundKey == key)
            mFirstRoundsPlaced.insert(key);
    }

    std::optional<SYSTEM_UPDATE> SystemUpdate()
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mCollection)
            return std::nullopt;
        return mCollection->catalogue.systemUpdate;
    }

    // --- the system-files update ------------------------------------------------------------
    // Offers the catalogue's system update once per device and version: fires
    // ZEV_EVENT_ROOTSW_UPDATE with a request the receiver takes over.
    void OfferSystemUpdate()
    {
        std::optional<SYSTEM_UPDATE> update;
        std::string key;
        int64_t needed = 0;
        {
            std::lock_guard<std::mutex> lock(mLock);
            if (!mCollection || !mCollection->catalogue.systemUpdate)
                return;
            update = mCollection->catalogue.systemUpdate;
            for (size_t i = 0; i < mCollection->items.size(); ++i)
            {
                const ITEM_INFO& info = mCollection->info[i];
                if (info.id != update->package || info.package == nullptr)
                    continue;
                if (info.onDevice && info.deviceVersion == update->version)
                    return; // already there
                for (const CATALOGUE_VERSION& version : info.package->versions)
                {
                    if (version.version == update->version)
                        needed = int64_t(version.size) - int64_t(info.deviceSize);
                }
            }
            key = mCollection->root + "\n" + update->package + "\n" + update->version;
            if (!mOffered.insert(key).second)
                return;
        }
        auto* request = new ROOTSW_UPDATE_REQUEST();
        request->mode = update->fileKind == "os" ? 0 : update->fileKind == "quenlo" ? 1 : 2;
        request->cancelAllowed = 1;
        request->description = WSTRING(U16(update->text).c_str());
        std::map<std::u16string, uint64_t> free;
        ZEVR_GetFreeSpaceByDrive(free, 1);
        uint64_t room = free.empty() ? 0 : free.begin()->second;
        request->spaceKind = needed > 0 && uint64_t(needed) > room ? 1 : 2;
        ZEVR_FireEvent(nullptr, ZEV_EVENT_ROOTSW_UPDATE, intptr_t(request), nullptr);
    }

    void StartSystemUpdate()
    {
        std::unique_lock<std::mutex> run(mRunLock);
        if (mRunning)
        {
            run.unlock();
            ZEVSTATUS busy = WithMessage(ZEVSTATUS_SYSTEM_EMISUSAGE, "an install is running");
            ZEVR_FireEvent(nullptr, ZEV_EVENT_ROOTSW_ERROR, intptr_t(&busy), nullptr);
            return;
        }
        if (ZEVR_CheckDeviceWritable() == ZEVSTATUS_DEVICE_EWRITE_PROTECTED)
        {
            run.unlock();
            ZEVSTATUS refused = WithMessage(ZEVSTATUS_DEVICE_EWRITE_PROTECTED, "the device is write-protected");
            ZEVR_FireEvent(nullptr, ZEV_EVENT_ROOTSW_ERROR, intptr_t(&refused), nullptr);
            return;
        }
        if (mThread.joinable())
            mThread.join();
        mRunning = true;
        mCancel = false;
        mPause = false;
        mDeviceLost = false;
        mSystemMode = true;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mRunRoot = mCollection ? mCollection->root : std::string();
        }
        run.unlock();
        ZEVSTATUS status = RunSystemUpdate();
        run.lock();
        mSystemMode = false;
        mRunning = false;
        mIdle.notify_all();
        run.unlock();
        ZEVR_RefreshDeviceContents(nullptr);
        if (mDeviceLost)
            return;
        if (status.Succeeded())
            ZEVR_FireEvent(nullptr, ZEV_EVENT_ROOTSW_DONE, 0, nullptr);
        else
            ZEVR_FireEvent(nullptr, ZEV_EVENT_ROOTSW_ERROR, intptr_t(&status), nullptr);
    }

    void StopSystemUpdate(bool deviceLost)
    {
        if (deviceLost)
            mDeviceLost = true;
        CancelInstall();
    }

    // The connector dropped the device at root: an install writing to it ends,
    // whatever it would still write having nowhere to go.
    void DeviceGone(const std::string& root)
    {
        std::lock_guard<std::mutex> run(mRunLock);
        if (!mRunning || root.empty() || root != mRunRoot)
            return;
        DebugLog({"backend", 2, __FILE__}, "the device the install writes to went away");
        mDeviceLost = true;
        CancelInstall();
    }

    // The device at root is connected (again): what the journal says an install
    // cut short by the device's going left on it is finished or undone now,
    // before anything lists its content.
    void RecoverOnConnect(const std::string& root)
    {
        std::lock_guard<std::mutex> run(mRunLock);
        if (mRunning)
            return;
        INSTALL_JOURNAL journal = Journal();
        std::string journalRoot;
        std::vector<JOURNAL_ENTRY> entries;
        if (!journal.Load(journalRoot, entries) || journalRoot != root)
            return;
        RecoverDevice(root, entries);
        journal.Clear();
    }

private:
    ZEVSTATUS RunSystemUpdate()
    {
        PLANNED step;
        std::string root, discRoot;
        {
            std::lock_guard<std::mutex> lock(mLock);
            if (!mCollection || !mCollection->catalogue.systemUpdate)
                return WithMessage(ZEVSTATUS_CONTENT_ENOT_FOUND, "no system update on offer");
            const SYSTEM_UPDATE& update = *mCollection->catalogue.systemUpdate;
            root = mCollection->root;
            discRoot = mCollection->discRoot;
            bool found = false;
            for (size_t i = 0; i < mCollection->items.size() && !found; ++i)
            {
                const ITEM_INFO& info = mCollection->info[i];
                if (info.id != update.package || info.package == nullptr)
                    continue;
                for (const CATALOGUE_VERSION& version : info.package->versions)
                {
                    if (version.version != update.version)
                        continue;
                    step.id = info.id;
                    step.name = mCollection->items[i]->name;
                    step.key = VersionKey(info.id, version.version);
                    step.version = version;
                    step.hadObject = info.onDevice;
                    step.oldFiles = info.deviceFiles;
                    step.oldSize = info.deviceSize;
                    found = true;
                }
            }
            if (!found)
                return WithMessage(ZEVSTATUS_CONTENT_ENOT_FOUND,
                                   "the system update's package is not offered");
        }
        mOverallDone = 0;
        mOverallTotal = step.version.size * 2;
        RecoverLocked();
        return Install(step, root, discRoot);
    }

    template <typename T> void KeepForever(T* record) { mExpiredLists.emplace_back(record); }

    // Reads the device's objects and the catalogue into a new collection.
    ZEVSTATUS Collect(COLLECTION& collection, bool maintenance)
    {
        DEVICE_INFO device;
        if (!ZEVR_GetConnectedDevice(device).Succeeded())
            return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
        collection.root = U16ToUtf8(device.rootPath);
        // From the listing's own index, read again where it changed (no object
        // file is opened for the plan), while the service is asked.
        std::future<std::vector<OBJECT_PTR>> listed = Connector().DeviceObjectsNow();
        ZEVSTATUS status = ZEVSTATUS_SYSTEM_SUCCESS;
        if (!maintenance)
        {
            status = FetchCatalogue(U16ToUtf8(device.swid), collection.catalogue, collection.discRoot);
            if (!status.Succeeded())
                collection.catalogue = CATALOGUE();
            std::vector<REGION_ENTRY> regions;
            if (FetchRegions(regions).Succeeded())
            {
                std::lock_guard<std::mutex> lock(mLock);
                mRegions = regions;
            }
        }
        const std::vector<OBJECT_PTR> objects = listed.get();
        std::unordered_map<std::string, uint32_t> handles = DeviceHandles(objects);
        std::unordered_map<std::string, DEVICE_OBJECT_FACTS> onDevice;
        onDevice.reserve(objects.size());
        for (const OBJECT_PTR& object : objects)
        {
            DEVICE_OBJECT_FACTS& facts = onDevice[object->id];
            auto version = object->info.find(u"META_CONTENT_DISPLAYVERSION");
            if (version != object->info.end())
                facts.version = U16ToUtf8(version->second);
            facts.files = object->files;
            facts.size = object->size;
        }
        std::vector<std::string> regionKeys;
        {
            std::lock_guard<std::mutex> lock(mLock);
            for (const REGION_ENTRY& region : mRegions)
                regionKeys.push_back(region.key);
        }
        auto add = [&](const std::string& id, const CATALOGUE_PACKAGE* package)
        {
            auto item = std::make_unique<INSTALL_ITEM>();
            ITEM_INFO info;
            info.id = id;
            info.package = package;
            auto found = onDevice.find(id);
            info.onDevice = found != onDevice.end();
            if (info.onDevice)
            {
                info.deviceVersion = found->second.version;
                info.deviceFiles = found->second.files;
                info.deviceSize = found->second.size;
                auto handle = handles.find(id);
                info.objectHandle = handle != handles.end() ? handle->second : 0;
            }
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
                bool deviceVersionListed = !info.onDevice;
                for (const CATALOGUE_VERSION& version : package->versions)
                    deviceVersionListed = deviceVersionListed || version.version == info.deviceVersion;
                if (!deviceVersionListed)
                    AddDeviceVersion(*item, info);
                for (size_t v = 0; v < package->versions.size(); ++v)
                {
                    const CATALOGUE_VERSION& entry = package->versions[v];
                    VERSION_DEF version;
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
                    info.catalogueIndex.push_back(int(v));
                    item->versions.push_back(std::move(version));
                }
            }
            else
            {
                item->name = item->raw_name = U16(id);
                item->category = u"other";
                AddDeviceVersion(*item, info);
            }
            // The default choice: update what is on the device, keep the rest off.
            int latest = -1;
            for (const VERSION_DEF& version : item->versions)
                latest = version.m_skip ? latest : int(version.m_index);
            item->has_update = latest >= 0 && latest != item->current_version;
            // A version the service does not list cannot be compared with its: it is kept.
            const bool unlisted =
                item->current_version >= 0 && info.catalogueIndex[size_t(item->current_version)] < 0;
            item->action = item->current_version < 0 ? INSTALL_ACTION_REMOVE
                           : (item->has_update && !unlisted) ? INSTALL_ACTION_LATEST
                                                              : INSTALL_ACTION_KEEP;
            item->target_version = item->action == INSTALL_ACTION_LATEST ? latest : item->current_version;
            collection.items.push_back(std::move(item));
            collection.info.push_back(std::move(info));
        };
        for (const CATALOGUE_PACKAGE& package : collection.catalogue.packages)
            add(package.id, &package);
        // The objects the service does not offer, in the listing's (id) order.
        for (const OBJECT_PTR& object : objects)
        {
            if (collection.catalogue.Find(object->id) == nullptr)
                add(object->id, nullptr);
        }
        std::map<std::u16string, uint64_t> total;
        ZEVR_GetTotalSpaceByDrive(total);
        collection.storage = total.empty() ? "internal" : U16ToUtf8(total.begin()->first);
        return status;
    }

    // The version on the device that the service does not list: installed, kept by default, and
    // first in the list, so a version the service offers is still the latest.
    void AddDeviceVersion(INSTALL_ITEM& item, ITEM_INFO& info)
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

    // Small keys per (package, version), the same for the life of the process.
    uint32_t VersionKey(const std::string& id, const std::string& version)
    {
        std::lock_guard<std::mutex> lock(mKeyLock);
        auto [it, added] = mKeys.emplace(id + "\n" + version, uint32_t(5000 + mKeys.size()));
        return it->second;
    }

    // The device objects' handles by removable name (the id is its default).
    static std::unordered_map<std::string, uint32_t> DeviceHandles(const std::vector<OBJECT_PTR>& objects)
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

    static std::vector<uint32_t> ExpiredHandles(const COLLECTION& collection)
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
            if (index >= 0 && !info.package->versions[size_t(index)].IsUsable(now))
                expired.push_back(info.objectHandle);
        }
        return expired;
    }

    ZEVSTATUS FetchRegions(std::vector<REGION_ENTRY>& regions)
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

    // The version index an item's choice asks for, -1 for none.
    static int TargetOf(const INSTALL_ITEM& item)
    {
        switch (item.action)
        {
        case INSTALL_ACTION_LATEST:
        {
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

    // The steps of the items' choices: installs first, removals after them.
    std::vector<PLANNED> MakePlan(const COLLECTION& collection, const std::vector<INSTALL_ITEM*>& items)
    {
        std::vector<PLANNED> installs, removals;
        for (const INSTALL_ITEM* chosen : items)
        {
            if (chosen == nullptr || chosen->handle == 0 || chosen->handle > collection.items.size() ||
                collection.items[chosen->handle - 1].get() != chosen)
                continue; // not a record of this collection
            const ITEM_INFO& info = collection.info[chosen->handle - 1];
            int target = TargetOf(*chosen);
            if (target == chosen->current_version)
                continue;
            PLANNED step;
            step.id = info.id;
            step.name = chosen->name;
            step.hadObject = info.onDevice;
            step.oldFiles = info.deviceFiles;
            step.oldSize = info.deviceSize;
            if (target < 0)
            {
                if (!info.onDevice || (info.package != nullptr && !info.package->removable))
                    continue;
                step.remove = true;
                step.key = chosen->versions[size_t(chosen->current_version)].m_softwareKey;
                removals.push_back(std::move(step));
                continue;
            }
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

    ZEVSTATUS Calculate(const std::vector<INSTALL_ITEM*>& items, std::list<_DRIVESIZEDETAILS>& sizes)
    {
        std::vector<PLANNED> plan;
        std::string root, storage;
        {
            std::lock_guard<std::mutex> lock(mLock);
            if (!mCollection)
                return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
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
                cache.m_addedSize += int64_t(file.size - std::min(file.size, have));
            }
            cache.m_itemCount++;
        }
        // The device's row counts the change; what does not fit on it is the "Not fit" row's.
        const int64_t deviceAfter = device.m_freeSpace + device.m_removedSize - device.m_addedSize;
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
            notFit.m_addedSize = -std::min(deviceAfter, cache.m_remainingSpaceAfterInstall);
            notFit.m_remainingSpaceAfterInstall = -notFit.m_addedSize;
            notFit.m_itemCount = device.m_itemCount;
            sizes.push_back(notFit);
        }
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

    static std::string CachePath(const std::string& id, const std::string& version, const std::string& path)
    {
        return WorkingDirUtf8() + "/downloads/" + CacheName(id, version, path);
    }
    // The same below the cache folder, for its tree writer.
    static std::string CacheName(const std::string& id, const std::string& version, const std::string& path)
    {
        return id + "/" + version + "/" + path;
    }
    static TREE_WRITER Cache()
    {
        std::error_code error;
        fs::create_directories(WorkingDirUtf8() + "/downloads", error);
        return TREE_WRITER(WorkingDirUtf8() + "/downloads");
    }

    INSTALL_JOURNAL Journal() { return INSTALL_JOURNAL(WorkingDirUtf8() + "/install/journal.txt"); }

    // Finishes or undoes what a killed install left on the device it ran on.
    void RecoverLocked()
    {
        DEVICE_INFO device;
        if (!ZEVR_GetConnectedDevice(device).Succeeded())
            return;
        std::string connected = U16ToUtf8(device.rootPath);
        INSTALL_JOURNAL journal = Journal();
        std::string root;
        std::vector<JOURNAL_ENTRY> entries;
        bool loaded = journal.Load(root, entries);
        if (loaded && root == connected)
        {
            RecoverDevice(root, entries);
            journal.Clear();
            return;
        }
        if (!loaded)
            journal.Clear();
        // Only installs write parts onto a device: any left there is a leftover.
        RemovePartFiles(connected);
    }

    // --- the install thread ---------------------------------------------------------------
    void WaitWhilePaused()
    {
        std::unique_lock<std::mutex> lock(mPauseLock);
        mPauseChanged.wait(lock, [this] { return !mPause || mCancel; });
    }

    void Report(const PLANNED& step, uint32_t target, uint32_t code, const ZEVSTATUS& status, uint64_t done,
                uint64_t total)
    {
        if (mSystemMode)
            return; // the system-files update reports through its own events
        if (mDeviceLost)
            return; // the pages report the loss themselves; what failed after it says nothing more
        INSTALL_STEP_REPORT report;
        report.handle = step.key;
        report.targetKind = target;
        report.stepCode = code;
        report.status = status;
        report.current = UINT64_PAIR::From(done);
        report.total = UINT64_PAIR::From(total);
        report.name = WSTRING(step.name.c_str());
        ZEVR_FireEvent(nullptr, ZEV_EVENT_INSTALL_ERROR, intptr_t(&report), nullptr);
    }

    void Progress(ZEVEventType id, const PLANNED& step, const char16_t* operation, const std::string& file,
                  uint64_t done, uint64_t itemTotal)
    {
        DATA_PROGRESS progress;
        progress.id = step.key;
        progress.curr_completed = UINT64_PAIR::From(done);
        progress.itemTotal = UINT64_PAIR::From(itemTotal);
        progress.overallDone = UINT64_PAIR::From(mOverallDone + done);
        progress.overallTotal = UINT64_PAIR::From(mOverallTotal);
        progress.SetOperationText(operation);
        std::u16string name = U16(file);
        progress.SetFileName(name.c_str());
        ZEVR_FireEvent2(nullptr, mSystemMode ? ZEV_EVENT_ROOTSW_PROGRESS : id, intptr_t(step.key),
                        uintptr_t(&progress));
    }

    ZEVSTATUS Run(const std::vector<PLANNED>& plan, const std::string& root, const std::string& discRoot,
                  bool transferRemoved, uint64_t total)
    {
        mOverallDone = 0;
        mOverallTotal = total;
        if (root.empty())
            return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
        RecoverLocked();
        ZEVSTATUS final = ZEVSTATUS_TRANSFER_SUCCESS;
        for (const PLANNED& step : plan)
        {
            if (mCancel)
                return ZEVSTATUS_TRANSFER_EUSER_INTERRUPT;
            WaitWhilePaused();
            ZEVSTATUS status =
                step.remove ? Remove(step, root, transferRemoved) : Install(step, root, discRoot);
            if (status == ZEVSTATUS(ZEVSTATUS_TRANSFER_EUSER_INTERRUPT))
                return status;
            if (status.Failed())
                final = status;
        }
        return final;
    }

    // Downloads (or takes from the disc) every file of the step, checked. With a
    // device root, each download also lands in the file's "<path>.filepart"
    // there: instead of the cache when the cache is discarded (each byte written
    // once), else copied from the cache's part as its bytes are hashed, while
    // the download goes on. onDevice gets the paths so written whole, with the
    // sum of their bytes.
    ZEVSTATUS Fetch(const PLANNED& step, const std::string& discRoot, const std::string& deviceRoot,
                    std::map<std::string, std::string>& onDevice)
    {
        if (!mSystemMode)
            ZEVR_FireEvent(nullptr, ZEV_EVENT_DOWNLOAD_STARTED, intptr_t(step.key), nullptr);
        SERVICE_CLIENT& client = SERVICE_CLIENT::Instance();
        const TREE_WRITER cache = Cache();
        const TREE_WRITER device(deviceRoot);
        const bool discard = DiscardCache();
        uint64_t base = 0;
        for (const CATALOGUE_FILE& file : step.version.files)
        {
            const std::string name = CacheName(step.id, step.version.version, file.path);
            std::string cached = cache.PathOf(name);
            std::string part = cache.PartOf(name);
            if (std::string why = cache.MakeFolders(name); !why.empty())
                return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
            if (::access(cached.c_str(), F_OK) == 0 && Sha256OfFile(cached) == file.sha256)
            {
                base += file.size;
                continue;
            }
            ZEVSTATUS status = ZEVSTATUS_TRANSFER_SUCCESS;
            std::string streamedSha;
            bool direct = false; // downloaded into the device's part alone
            bool toDevice = false;
            if (!discRoot.empty())
            {
                std::string source =
                    discRoot + "/packages/" + step.id + "/" + step.version.version + "/" + file.path;
                if (!cache.CopyIn(source, name, true, &mCancel,
                                  [&](uint64_t done) {
                                      Progress(ZEV_EVENT_DOWNLOAD_PROGRESS, step, u"Downloading", part, done,
                                               file.size);
                                  },
                                  true)
                         .empty())
                    status = mCancel ? ZEVSTATUS(ZEVSTATUS_TRANSFER_EUSER_INTERRUPT)
                                     : WithMessage(ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND, source);
            }
            else
            {
                std::string url;
                status = client.Resolve(file.url, url);
                std::atomic<bool> stop{false};
                DOWNLOAD_JOB job;
                job.url = url;
                job.partPath = part;
                job.expectedSize = file.size;
                job.cancel = &stop;
                job.sha256 = &streamedSha;
                toDevice = !deviceRoot.empty() && device.MakeFolders(file.path).empty();
                if (toDevice)
                {
                    device.RemovePart(file.path); // made anew: never through a link
                    direct = discard;
                    (direct ? job.partPath : job.copyPath) = device.PartOf(file.path);
                }
                job.progress = [&](uint64_t done)
                {
                    stop = mCancel || mPause;
                    Progress(ZEV_EVENT_DOWNLOAD_PROGRESS, step, u"Downloading", part, done, file.size);
                };
                while (status.Succeeded())
                {
                    stop = mCancel || mPause;
                    status = client.Download(job);
                    if (status == ZEVSTATUS(ZEVSTATUS_TRANSFER_EUSER_INTERRUPT) && mPause && !mCancel)
                    {
                        // A pause ends the request; the part resumes afterwards.
                        WaitWhilePaused();
                        status = ZEVSTATUS_TRANSFER_SUCCESS;
                        continue;
                    }
                    break;
                }
            }
            if (mCancel)
                status = ZEVSTATUS_TRANSFER_EUSER_INTERRUPT;
            Report(step, INSTALL_TARGET_PC, INSTALL_STEP_DOWNLOAD, status, base + file.size,
                   step.version.size);
            if (!status.Succeeded())
                return status;
            // Only bytes whose sum on the disk matches are kept (the streamed sum
            // restarts with the part); a wrong part is removed, the next try starts afresh.
            bool mismatch = streamedSha.empty() || streamedSha != file.sha256;
            std::string why;
            if (direct && mismatch)
                device.RemovePart(file.path);
            else if (!direct)
                why = cache.PlaceVerified(name, file.sha256, streamedSha, &mismatch);
            if (mismatch || !why.empty())
            {
                if (!mismatch)
                    return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
                ZEVSTATUS bad =
                    WithMessage(kStatusChecksumFailed, "checksum of " + file.path + " does not match");
                Report(step, INSTALL_TARGET_PC, INSTALL_STEP_VERIFY, bad, 0, file.size);
                return bad;
            }
            if (toDevice)
                onDevice[file.path] = streamedSha;
            base += file.size;
        }
        Report(step, INSTALL_TARGET_PC, INSTALL_STEP_VERIFY, ZEVSTATUS_TRANSFER_SUCCESS, step.version.size,
               step.version.size);
        return ZEVSTATUS_TRANSFER_SUCCESS;
    }

    ZEVSTATUS Install(const PLANNED& step, const std::string& root, const std::string& discRoot)
    {
        // Other objects' files are never overwritten.
        std::string clashPath, clashOwner;
        std::set<std::string> mine(step.oldFiles.begin(), step.oldFiles.end());
        for (const auto& object : ReadContentObjects(root))
        {
            if (object->id == step.id)
                continue;
            for (const std::string& path : ObjectFiles(root, object->id))
            {
                for (const CATALOGUE_FILE& file : step.version.files)
                {
                    if (file.path == path && mine.count(path) == 0 && clashPath.empty())
                    {
                        clashPath = path;
                        clashOwner = object->id;
                    }
                }
            }
        }
        JOURNAL_ENTRY entry;
        entry.state = JOURNAL_ENTRY::WRITING;
        entry.id = step.id;
        std::set<std::string> fresh;
        for (const CATALOGUE_FILE& file : step.version.files)
        {
            entry.newFiles.push_back(file.path);
            fresh.insert(file.path);
        }
        for (const std::string& path : step.oldFiles)
        {
            if (fresh.count(path) == 0)
                entry.oldFiles.push_back(path);
        }
        // Nothing is written through a link or out of the device: refused before any download.
        const TREE_WRITER device(root);
        if (DevicePresent(root))
        {
            std::vector<std::string> paths = entry.newFiles;
            paths.push_back("content/" + step.id + ".object");
            for (const std::string& path : paths)
            {
                if (std::string why = device.Check(path); !why.empty())
                {
                    ZEVSTATUS refused = WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
                    Report(step, INSTALL_TARGET_DEVICE, INSTALL_STEP_DEVICE_SAVE, refused, 0,
                           step.version.size);
                    return refused;
                }
            }
        }
        INSTALL_JOURNAL journal = Journal();
        // The downloads write the device's parts as they come (no pass over the
        // bytes of their own), so the journal says so first; a kill or a failure
        // undoes them.
        bool mirror = clashPath.empty() && journal.Save(root, {entry});
        // The sum of each device part's bytes, checked before anything is placed.
        std::map<std::string, std::string> sums;
        ZEVSTATUS status = Fetch(step, discRoot, mirror ? root : std::string(), sums);
        if (!status.Succeeded() && mirror)
            Undo(root, entry, journal); // the device's parts go, the old object stays
        if (!mSystemMode)
            ZEVR_FireEvent2(nullptr, ZEV_EVENT_DOWNLOAD_FINISHED, intptr_t(status.code), step.key);
        if (!status.Succeeded())
            return status;
        mOverallDone += step.version.size;
        if (!clashPath.empty())
        {
            ZEVSTATUS clash =
                WithMessage(ZEVSTATUS_TRANSFER_RELATED_FAILED, clashPath + " belongs to " + clashOwner);
            Report(step, INSTALL_TARGET_DEVICE, INSTALL_STEP_DEVICE_SAVE, clash, 0, step.version.size);
            return clash;
        }
        if (!mirror && !journal.Save(root, {entry}))
            return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
                               "the install journal cannot be written");
        uint64_t written = 0;
        ZEVSTATUS result = ZEVSTATUS_TRANSFER_SUCCESS;
        for (const CATALOGUE_FILE& file : step.version.files)
        {
            // A device that went away gets nothing written where it was (its root is never made).
            std::string why = device.MakeFolders(file.path);
            if (why.empty() && sums.count(file.path) != 0)
            {
                // Written with the download: only flushed here, once.
                if (!FlushFile(device.PartOf(file.path)))
                    why = "cannot write " + file.path;
                Progress(ZEV_EVENT_INSTALL_PROGRESS, step, u"Installing", file.path, file.size, file.size);
            }
            else if (why.empty())
            {
                why = device.CopyIn(
                    CachePath(step.id, step.version.version, file.path), file.path, true, &mCancel,
                    [&](uint64_t done) {
                        Progress(ZEV_EVENT_INSTALL_PROGRESS, step, u"Installing", file.path, done, file.size);
                    },
                    true);
                // A copy's bytes are summed where they landed, before anything is placed.
                if (why.empty() && (sums[file.path] = Sha256OfFile(device.PartOf(file.path))) != file.sha256)
                    why = "the checksum of " + file.path + " does not match";
            }
            std::error_code error;
            if (why.empty() && fs::file_size(device.PartOf(file.path), error) != file.size)
                why = "cannot write " + file.path;
            if (!why.empty())
            {
                result = mCancel ? ZEVSTATUS(ZEVSTATUS_TRANSFER_EUSER_INTERRUPT)
                                 : WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
                break;
            }
            written += file.size;
            mOverallDone += file.size;
        }
        if (result.Succeeded())
        {
            if (std::string why = device.WritePart("content/" + step.id + ".object", ObjectText(step.version));
                !why.empty())
                result = WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
        }
        if (!result.Succeeded())
        {
            Undo(root, entry, journal); // the parts go, the old object stays as it was
            Report(step, INSTALL_TARGET_DEVICE, INSTALL_STEP_DEVICE_SAVE, result, written, step.version.size);
            return result;
        }
        entry.state = JOURNAL_ENTRY::PLACING;
        if (!journal.Save(root, {entry}))
        {
            RecoverDevice(root, {JOURNAL_ENTRY{JOURNAL_ENTRY::WRITING, step.id, {}, {}}}, false);
            journal.Clear();
            return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
                               "the install journal cannot be written");
        }
        // Each file goes in place only as the bytes it was summed by; then the
        // object, then the old files go.
        for (const CATALOGUE_FILE& file : step.version.files)
        {
            if (std::string why = device.PlaceVerified(file.path, file.sha256, sums[file.path]); !why.empty())
                DebugLog({"backend", 1, __FILE__}, "placing %s: %s", file.path.c_str(), why.c_str());
        }
        RecoverDevice(root, {entry}, false); // places the object, then removes the old files
        if (!DevicePresent(root))
        {
            // Gone while placing: the journal finishes the placing on the device's return.
            return WithMessage(ZEVSTATUS_DEVICE_ENOT_CONNECTED, root);
        }
        journal.Clear();
        Report(step, step.hadObject ? INSTALL_TARGET_OVERWRITE : INSTALL_TARGET_DEVICE,
               INSTALL_STEP_DEVICE_SAVE, ZEVSTATUS_TRANSFER_SUCCESS, written, step.version.size);
        NotePlaced(root, step);
        if (!mSystemMode)
            ZEVR_FireEvent2(nullptr, ZEV_EVENT_INSTALL_FINISHED_STEP,
                            intptr_t(ZEVSTATUS_TRANSFER_SUCCESS.code), step.key);
        // The cache copy has served; the cache keeps only what is still to install.
        for (const CATALOGUE_FILE& file : step.version.files)
            RemoveFileAndEmptyParents(WorkingDirUtf8(),
                                      "downloads/" + step.id + "/" + step.version.version + "/" + file.path);
        return ZEVSTATUS_TRANSFER_SUCCESS;
    }

    // The device is still where the install found it.
    static bool DevicePresent(const std::string& root)
    {
        return ::access((root + "/" + kDescriptorFile).c_str(), F_OK) == 0;
    }

    // Undoes a step on the device; a device that went away keeps the journal,
    // so the undo happens on its return.
    void Undo(const std::string& root, const JOURNAL_ENTRY& entry, INSTALL_JOURNAL& journal)
    {
        if (mDeviceLost || !DevicePresent(root))
            return;
        RecoverDevice(root, {entry}, false);
        journal.Clear();
    }

    ZEVSTATUS Remove(const PLANNED& step, const std::string& root, bool transferRemoved)
    {
        std::string object = root + "/content/" + step.id + ".object";
        if (transferRemoved)
        {
            uint64_t storeFree = 0, storeTotal = 0;
            ZEVR_GetStoreSpace(storeFree, storeTotal);
            if (storeFree < step.oldSize)
            {
                // Not enough room to keep it: it stays on the device.
                ZEVR_FireEvent(nullptr, ZEV_EVENT_TRANSFER_SPACE_WARNING,
                               intptr_t(ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE.code), nullptr);
                Report(step, INSTALL_TARGET_PC, INSTALL_STEP_PC_SAVE,
                       ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE, 0, step.oldSize);
                return ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE;
            }
            ZEVSTATUS kept = KeepInStore(step, root);
            Report(step, INSTALL_TARGET_PC, INSTALL_STEP_PC_SAVE, kept, kept.Succeeded() ? step.oldSize : 0,
                   step.oldSize);
            if (!kept.Succeeded())
                return kept;
        }
        JOURNAL_ENTRY entry{JOURNAL_ENTRY::REMOVING, step.id, {}, step.oldFiles};
        INSTALL_JOURNAL journal = Journal();
        if (!journal.Save(root, {entry}))
            return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
                               "the install journal cannot be written");
        // The object goes first, so nothing half-removed is listed.
        bool ok = ::unlink(object.c_str()) == 0 || errno == ENOENT;
        for (const std::string& path : step.oldFiles)
        {
            Progress(ZEV_EVENT_DELETE_PROGRESS, step, u"Deleting", path, 0, 1);
            RemoveFileAndEmptyParents(root, path);
        }
        // A device that went away meanwhile has its removal finished on its return.
        if (!DevicePresent(root))
            return WithMessage(ZEVSTATUS_DEVICE_ENOT_CONNECTED, root);
        journal.Clear();
        ZEVSTATUS status =
            ok ? ZEVSTATUS(ZEVSTATUS_TRANSFER_SUCCESS) : WithMessage(ZEVSTATUS_TRANSFER_ERROR, object);
        Report(step, INSTALL_TARGET_DEVICE, INSTALL_STEP_REMOVE, status, step.oldSize, step.oldSize);
        return status;
    }

    // Copies the object and its files into the PC store (files below store/, the
    // object under store/content), the object last.
    ZEVSTATUS KeepInStore(const PLANNED& step, const std::string& root)
    {
        std::error_code error;
        fs::create_directories(WorkingDirUtf8() + "/store", error);
        const TREE_WRITER store(WorkingDirUtf8() + "/store");
        for (const std::string& path : step.oldFiles)
        {
            if (::access((root + "/" + path).c_str(), F_OK) != 0)
                continue;
            std::string why = store.CopyIn(root + "/" + path, path, true, nullptr, nullptr, true);
            if (why.empty())
                why = store.Place(path);
            if (!why.empty())
            {
                store.RemovePart(path);
                return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
            }
        }
        std::optional<std::string> text = ReadWholeFile(root + "/content/" + step.id + ".object", 64 * 1024);
        if (!text)
            return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, "store object " + step.id);
        if (std::string why = store.WriteWhole("content/" + step.id + ".object", *text); !why.empty())
            return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
        return ZEVSTATUS_TRANSFER_SUCCESS;
    }

    std::mutex mLock; // the collection, the sizes, the regions
    std::unique_ptr<COLLECTION> mCollection;
    ZEVSTATUS mLastStatus;
    std::list<_DRIVESIZEDETAILS> mSizes;
    std::vector<REGION_ENTRY> mRegions;
    std::deque<std::unique_ptr<REGION_TABLE>> mTables;
    std::deque<std::unique_ptr<REGION_OUTLINES>> mOutlines;
    std::deque<std::unique_ptr<ZEV_EXPIRED_CONTENT_LIST>> mExpiredLists;

    std::mutex mKeyLock;
    std::map<std::string, uint32_t> mKeys;

    std::mutex mRunLock; // the install thread
    std::thread mThread;
    bool mRunning = false;
    std::condition_variable mIdle;
    std::atomic<bool> mCancel{false};
    std::atomic<bool> mPause{false};
    std::atomic<bool> mSystemMode{false};
    std::atomic<bool> mDeviceLost{false};
    std::string mRunRoot;                     // the device the running install writes to (under mRunLock)
    std::set<std::string> mOffered;           // system updates offered, by device, package and version
    std::set<std::string> mFirstRoundsPlaced; // first-round updates installed, keyed the same way
    std::mutex mPauseLock;
    std::condition_variable mPauseChanged;
    std::atomic<uint64_t> mOverallDone{0};
    uint64_t mOverallTotal = 0;
};

INSTALL_MANAGER& Manager()
{
    static INSTALL_MANAGER* manager = new INSTALL_MANAGER(); // lives until the process ends
    return *manager;
}

class ROOTSW_INSTALLER final : public IRootSwInstaller
{
public:
    void StartUpdate(int) override { Manager().StartSystemUpdate(); }
    void CancelUpdate() override { Manager().StopSystemUpdate(false); }
    void OnDeviceDisconnected() override { Manager().StopSystemUpdate(true); }
};

} // namespace

int InstallPackageKind(uint32_t key, bool& expired)
{
    return Manager().PackageKind(key, expired);
}

bool IsInstallRunning()
{
    return Manager().Running();
}

void CancelRunningInstall()
{
    Manager().CancelInstall();
}

void StopInstallThread()
{
    Manager().StopThread();
}

void InstallDeviceGone(const std::string& root)
{
    Manager().DeviceGone(root);
}

void RecoverInstallOnConnect(const std::string& root)
{
    Manager().RecoverOnConnect(root);
}

bool FindCatalogueVersion(const std::string& id, const std::string& version, CATALOGUE_VERSION& out,
                          std::string& discRoot)
{
    return Manager().FindVersion(id, version, out, discRoot);
}

std::optional<SYSTEM_UPDATE> CollectedSystemUpdate()
{
    return Manager().SystemUpdate();
}

std::string UpdateDiscFolder()
{
    if (!g_useUpdateDisc)
        return {};
    RkStringVariant none(u"");
    std::string folder = U16ToUtf8(ZEVR_GetConfigData("service", "update_disc", none).AsString());
    // Without a folder of its own the update disc found in the drive serves.
    if (folder.empty())
        folder = Connector().DiscRoot();
    if (folder.empty() || ::access((folder + "/catalogue.json").c_str(), R_OK) != 0)
        return {};
    return folder;
}

bool IsRemovableId(const std::string& id)
{
    return Manager().IsRemovable(id);
}

void SetUseUpdateDisc(bool use)
{
    g_useUpdateDisc = use;
}

} // namespace backend_detail

ZEVSTATUS ZEVR_GetInstallManager(IInstallManager*& manager)
{
    manager = &backend_detail::Manager();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_GetRootSwInstallManager(IRootSwInstaller*& installer)
{
    static backend_detail::ROOTSW_INSTALLER rootsw;
    installer = &rootsw;
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_GetLastCatalogueStatus()
{
    return backend_detail::Manager().LastStatus();
}

void ZEVR_WaitForInstallEnd()
{
    backend_detail::Manager().WaitIdle();
}
