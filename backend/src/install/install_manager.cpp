// The install manager: collects what the service offers for the connected
// device, calculates sizes and runs installs on a thread of its own.
#include "install_manager.h"

namespace fs = std::filesystem;

namespace backend_detail::installing
{

// Builds a new collection with Collect and works out everything derived from it before publishing
// it under mLock as mCollection. The events are fired after that lock is released, because mLock
// is not recursive and a handler may call back into methods here that take it.
void INSTALL_MANAGER::GetInstallItems(std::vector<INSTALL_ITEM*>& items, uint32_t* word, bool maintenance)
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
    // The caller gets bare pointers to records the collection owns. They stay valid until the next
    // call replaces mCollection, or longer for a caller that took HoldInstallItems.
    items.clear();
    for (auto& item : collection->items)
        items.push_back(item.get());
    if (word != nullptr)
        *word = uint32_t(items.size());
    // Both results must be taken before the move below, which leaves the local collection pointer
    // null.
    std::vector<uint32_t> expired = ExpiredHandles(*collection);
    collection->firstRoundKey = FirstRoundKey(*collection);
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Status and collection change under one lock. A failed Collect is published as well, with
        // whatever items it gathered, and LastStatus tells the difference.
        mLastStatus = status;
        // The records of the previous collection end here, unless a holder
        // still reads them.
        mCollection = std::move(collection);
    }
    ZEVR_FireEvent(nullptr, ZEV_EVENT_ITEMS_READY, 0, nullptr);
    OfferSystemUpdate();
    if (!expired.empty())
    {
        auto* list = new ZEV_EXPIRED_CONTENT_LIST(expired.begin(), expired.end());
        // The manager keeps ownership of the list, so receivers may read it at any later time but
        // must not delete it.
        KeepForever(list);
        ZEVR_FireEvent(nullptr, ZEV_EVENT_EXPIRED_CONTENT, intptr_t(list), nullptr);
    }
}

// The returned pointer hides the type but shares ownership, so the records outlive a later
// GetInstallItems for as long as it is held. It is null before the first collection.
std::shared_ptr<const void> INSTALL_MANAGER::HoldInstallItems()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mCollection;
}

// Recovers what an earlier install left on the device, then sends the region table.
void INSTALL_MANAGER::Prepare(int)
{
    {
        // The lock is held through the recovery so that no install can start in the middle of it.
        // While one runs, recovery is skipped, since it would take that install's own journal and
        // part files for leftovers.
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

void INSTALL_MANAGER::PrepareRegions()
{
    auto* outlines = new REGION_OUTLINES();
    // Bounds are read as west, south, east, north. For example 10, 50, 20, 60 becomes x 190 to 200
    // and y 30 to 40; north gives the smaller y because y grows southwards.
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
        // Each call adds a table instead of replacing the last, so a pointer handed out earlier,
        // by the event or by GetRegionDefinitions, stays valid.
        mOutlines.emplace_back(outlines);
    }
    ZEVR_FireEvent(nullptr, ZEV_EVENT_REGIONS_CHANGED, intptr_t(outlines), nullptr);
}

// Calculates without holding mLock here and stores the sizes before the event, so that a handler
// can fetch them with GetSizes. The event is sent on failure too, with the status code as its
// value.
void INSTALL_MANAGER::CalculateSizes(const std::vector<INSTALL_ITEM*>& items)
{
    std::list<_DRIVESIZEDETAILS> sizes;
    ZEVSTATUS status = Calculate(items, sizes);
    {
        std::lock_guard<std::mutex> lock(mLock);
        mSizes = sizes;
    }
    ZEVR_FireEvent(nullptr, ZEV_EVENT_SPACE_CALCULATED, intptr_t(status.code), nullptr);
}

void INSTALL_MANAGER::GetSizes(std::list<_DRIVESIZEDETAILS>& sizes)
{
    std::lock_guard<std::mutex> lock(mLock);
    sizes = mSizes;
}

// Sums the sizes of the listed content objects. No connected device gives 0, the same as a device
// without content.
uint64_t INSTALL_MANAGER::GetReservedSize()
{
    DEVICE_INFO device;
    if (!ZEVR_GetConnectedDevice(device).Succeeded())
        return 0;
    uint64_t content = 0;
    for (const OBJECT_PTR& object : Connector().Content().GetObjects(true))
        content += object->size;
    return content;
}

// Plans the install from the current collection and starts the thread that carries it out. Returns
// the bytes of work expected, or 0 when the device is write-protected or an install is already
// running. A plan of removals alone also gives 0.
int64_t INSTALL_MANAGER::StartInstall(const std::vector<INSTALL_ITEM*>& items, bool transferRemoved)
{
    if (ZEVR_CheckDeviceWritable() == ZEVSTATUS_DEVICE_EWRITE_PROTECTED)
        return 0;
    std::unique_lock<std::mutex> run(mRunLock);
    if (mRunning)
        return 0;
    // The previous thread has finished its work but is still joinable, and assigning to a joinable
    // std::thread ends the process. Joining under mRunLock cannot block on that lock: mRunning is
    // false, so the old thread has already taken it for the last time.
    if (mThread.joinable())
        mThread.join();
    std::vector<PLANNED> plan;
    std::string root, discRoot;
    uint64_t total = 0;
    {
        // The plan is copied out under mLock, so a later GetInstallItems may replace the
        // collection while the install runs. mLock is taken inside mRunLock; keep that order, as
        // the reverse elsewhere could deadlock.
        std::lock_guard<std::mutex> lock(mLock);
        if (mCollection)
        {
            root = mCollection->root;
            discRoot = mCollection->discRoot;
            plan = MakePlan(*mCollection, items);
        }
    }
    // A version of 300 bytes adds 600 to the total, a removal adds 0.
    for (const PLANNED& step : plan)
        total += step.remove ? 0 : step.version.size * 2; // downloaded, then written
    // The flags are reset before the thread exists, so a cancel or pause meant for an earlier run
    // does not touch this one. mRunRoot and mRunning change under mRunLock, where DeviceGone reads
    // them together.
    mCancel = false;
    mPause = false;
    mDeviceLost = false;
    mRunRoot = root;
    mRunning = true;
    mThread = std::thread(
        [this, plan = std::move(plan), root, discRoot, transferRemoved, total]
        {
            ZEVSTATUS status = Run(plan, root, discRoot, transferRemoved, total);
            {
                std::lock_guard<std::mutex> lock(mClashLock);
                mClashCache = CONTENT_CACHE(); // its objects are not kept between installs
            }
            // A lost device overrides whatever Run returned, even success, so the cache clearing
            // and the software-updated event below are skipped.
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
            // mRunning falls only after the last event. A handler of the done event therefore
            // still sees Running() as true, and a StartInstall from it is refused instead of
            // joining its own thread.
            std::lock_guard<std::mutex> lock(mRunLock);
            mRunning = false;
            mIdle.notify_all();
        });
    return int64_t(total);
}

void INSTALL_MANAGER::PauseInstall(bool pause)
{
    std::lock_guard<std::mutex> lock(mPauseLock);
    // The flag changes under the mutex paired with mPauseChanged, so a waiter that tests it under
    // the same mutex cannot miss the wake-up.
    mPause = pause;
    mPauseChanged.notify_all();
}

// Only asks for the end: it sets the flag, wakes a paused thread and returns without waiting. It
// must not take mRunLock, because DeviceGone and StopThread call it while holding that lock.
void INSTALL_MANAGER::CancelInstall()
{
    mCancel = true;
    std::lock_guard<std::mutex> lock(mPauseLock);
    mPauseChanged.notify_all();
}

const REGION_OUTLINES* INSTALL_MANAGER::GetRegionDefinitions()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mOutlines.empty() ? nullptr : mOutlines.back().get();
}

bool INSTALL_MANAGER::IsMultiRoundInstall()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mCollection && !mCollection->firstRoundKey.empty();
}

// True while the collection names a first-round update whose key NotePlaced has not recorded. The
// record lives in memory only.
bool INSTALL_MANAGER::IsFirstRoundPending()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mCollection && !mCollection->firstRoundKey.empty() &&
           mFirstRoundsPlaced.count(mCollection->firstRoundKey) == 0;
}

// True when at least one item has an update and each item with one is system software. Items
// without an update do not count, and no updates at all gives false.
bool INSTALL_MANAGER::IsSystemUpdateOnly()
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

ZEVSTATUS INSTALL_MANAGER::LastStatus()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mLastStatus;
}

bool INSTALL_MANAGER::Running()
{
    std::lock_guard<std::mutex> lock(mRunLock);
    return mRunning;
}

// Cancels and joins the install thread. A system update runs on its caller's thread, so it is
// cancelled here but not waited for.
void INSTALL_MANAGER::StopThread()
{
    std::unique_lock<std::mutex> run(mRunLock);
    // A thread cannot join itself, so a call from one of the install's own event handlers does
    // nothing.
    if (mThread.joinable() && mThread.get_id() == std::this_thread::get_id())
        return;
    if (mRunning)
        CancelInstall();
    // The thread is moved out and the lock released before the join, because the install thread
    // needs mRunLock for its last step and would otherwise deadlock. mRunning stays true until
    // then, so no new install can slip in.
    std::thread ending = std::move(mThread);
    run.unlock();
    if (ending.joinable())
        ending.join();
}

void INSTALL_MANAGER::WaitIdle()
{
    std::unique_lock<std::mutex> run(mRunLock);
    if (mThread.joinable() && mThread.get_id() == std::this_thread::get_id())
        return;
    // The wait releases mRunLock while it sleeps and covers system updates too, since they set the
    // same flag. With nothing running it returns at once.
    mIdle.wait(run, [this] { return !mRunning; });
}

// Only a catalogue entry can forbid removal: without a collection, or for an id the catalogue does
// not know, the answer is true.
bool INSTALL_MANAGER::IsRemovable(const std::string& id)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (!mCollection)
        return true;
    const CATALOGUE_PACKAGE* package = mCollection->catalogue.Find(id);
    return package == nullptr || package->removable;
}

// Looks a version key up in the collection and tells whether it is the version on the device or
// one to download. An unknown key gives 0 with expired false.
int INSTALL_MANAGER::PackageKind(uint32_t key, bool& expired)
{
    std::lock_guard<std::mutex> lock(mLock);
    expired = false;
    if (!mCollection)
        return 0;
    int64_t now = int64_t(std::time(nullptr));
    for (size_t i = 0; i < mCollection->items.size(); ++i)
    {
        // The vectors items and info run in parallel: the same index means the same item in both.
        const INSTALL_ITEM& item = *mCollection->items[i];
        const ITEM_INFO& info = mCollection->info[i];
        for (const VERSION_DEF& version : item.versions)
        {
            if (version.m_softwareKey != key)
                continue;
            int index = info.catalogueIndex[version.m_index];
            // An index of -1 marks the device's own version, which has no catalogue entry and so
            // never counts as expired. Testing the index first also keeps a null package from
            // being read. With indices -1, 0, 1, the version at m_index 2 is checked against
            // versions[1].
            expired = index >= 0 && !info.package->versions[size_t(index)].IsUsable(now);
            return int(version.m_index) == item.current_version ? PACKAGE_STATE::KIND_ON_DEVICE
                                                                : PACKAGE_STATE::KIND_DOWNLOAD;
        }
    }
    return 0;
}

// The version text must match exactly. The entry is copied out under the lock; when nothing is
// found, out and discRoot keep their old values.
bool INSTALL_MANAGER::FindVersion(const std::string& id, const std::string& version, CATALOGUE_VERSION& out,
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

void INSTALL_MANAGER::NotePlaced(const std::string& root, const PLANNED& step)
{
    // Must be built exactly as COLLECTION::firstRoundKey is, root, package and version joined by
    // line breaks, or the first round would stay pending. Other steps do not match and leave no
    // record.
    std::string key = root + "\n" + step.id + "\n" + step.version.version;
    std::lock_guard<std::mutex> lock(mLock);
    if (mCollection && mCollection->firstRoundKey == key)
        mFirstRoundsPlaced.insert(key);
}

std::optional<SYSTEM_UPDATE> INSTALL_MANAGER::SystemUpdate()
{
    std::lock_guard<std::mutex> lock(mLock);
    if (!mCollection)
        return std::nullopt;
    return mCollection->catalogue.systemUpdate;
}

void INSTALL_MANAGER::OfferSystemUpdate()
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
            // This return comes before the key is recorded, so a device that already has the
            // version is not marked as having had the offer.
            if (info.onDevice && info.deviceVersion == update->version)
                return; // already there
            for (const CATALOGUE_VERSION& version : info.package->versions)
            {
                // The new version replaces the old, so only the difference counts: 500 bytes over
                // 350 on the device need 150. A smaller version gives a negative number.
                if (version.version == update->version)
                    needed = int64_t(version.size) - int64_t(info.deviceSize);
            }
        }
        key = mCollection->root + "\n" + update->package + "\n" + update->version;
        // The key is recorded before the event goes out and under the lock, so two calls at the
        // same time still make one offer.
        if (!mOffered.insert(key).second)
            return;
    }
    auto* request = new ROOTSW_UPDATE_REQUEST();
    request->mode = update->fileKind == "os" ? 0 : update->fileKind == "quenlo" ? 1 : 2;
    request->cancelAllowed = 1;
    request->description = WSTRING(U16(update->text).c_str());
    std::map<std::u16string, uint64_t> free;
    ZEVR_GetFreeSpaceByDrive(free, 1);
    // Only the first drive of the map counts, and an empty map means no room.
    uint64_t room = free.empty() ? 0 : free.begin()->second;
    // The sign is tested before the cast, as a negative need would turn into a huge unsigned
    // number. A need of 150 with 100 free gives 1; with 150 free it gives 2.
    request->spaceKind = needed > 0 && uint64_t(needed) > room ? 1 : 2;
    ZEVR_FireEvent(nullptr, ZEV_EVENT_ROOTSW_UPDATE, intptr_t(request), nullptr);
}

// Runs the update on the caller's thread and returns when it has ended. It shares mRunning with
// StartInstall, so an install and a system update exclude each other.
void INSTALL_MANAGER::StartSystemUpdate()
{
    std::unique_lock<std::mutex> run(mRunLock);
    if (mRunning)
    {
        // Released before the event, since a handler that asks Running() would otherwise block on
        // the lock its own thread holds.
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
        // Without a collection the root is empty, and DeviceGone ignores empty roots.
        mRunRoot = mCollection ? mCollection->root : std::string();
    }
    // mRunLock is free during the update so that DeviceGone, Running and StopThread can get in;
    // mRunning alone keeps other runs out.
    run.unlock();
    ZEVSTATUS status = RunSystemUpdate();
    run.lock();
    mSystemMode = false;
    mRunning = false;
    mIdle.notify_all();
    run.unlock();
    ZEVR_RefreshDeviceContents(nullptr);
    // After a lost device neither the done nor the error event is sent from here.
    if (mDeviceLost)
        return;
    if (status.Succeeded())
    {
        ZEVR_FireEvent(nullptr, ZEV_EVENT_ROOTSW_DONE, 0, nullptr);
        // The device's own software finishes the update at its next start: the user is told how.
        ZEVR_FireEvent(nullptr, ZEV_EVENT_ROOTSW_POSTINSTALL, 0, nullptr);
    }
    else
        ZEVR_FireEvent(nullptr, ZEV_EVENT_ROOTSW_ERROR, intptr_t(&status), nullptr);
}

void INSTALL_MANAGER::StopSystemUpdate(bool deviceLost)
{
    // Set before the cancel, so a run that ends because of the cancel already finds the device
    // marked as lost.
    if (deviceLost)
        mDeviceLost = true;
    CancelInstall();
}

INSTALL_MANAGER& Manager()
{
    // Never deleted on purpose: destroying the manager would destroy mThread, and a std::thread
    // still joinable at that point ends the process. The first call creates it, which the language
    // makes thread-safe.
    static INSTALL_MANAGER* manager = new INSTALL_MANAGER(); // lives until the process ends
    return *manager;
}

// Holds no state of its own; it passes the system update interface on to the one manager, where a
// disconnect differs from a cancel only in the device-lost mark.
class ROOTSW_INSTALLER final : public IRootSwInstaller
{
public:
    void StartUpdate(int) override { Manager().StartSystemUpdate(); }
    void CancelUpdate() override { Manager().StopSystemUpdate(false); }
    void OnDeviceDisconnected() override { Manager().StopSystemUpdate(true); }
};

} // namespace backend_detail::installing

namespace backend_detail
{

using installing::Manager;

namespace
{
// Atomic because it is set and read without any of the manager's locks.
std::atomic<bool> g_useUpdateDisc{false};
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

// Does nothing while an install runs or when the journal belongs to another device.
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

// Gives the folder of the update disc, or an empty string when its use is switched off or no
// readable catalogue.json lies in it. The configured folder goes before the disc in the drive, and
// a configured one without a catalogue does not fall back to the drive.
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

// The caller borrows the pointer and must not delete it; each call gives the same object.
ZEVSTATUS ZEVR_GetInstallManager(IInstallManager*& manager)
{
    manager = &backend_detail::installing::Manager();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_GetRootSwInstallManager(IRootSwInstaller*& installer)
{
    static backend_detail::installing::ROOTSW_INSTALLER rootsw;
    installer = &rootsw;
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

// The status of the latest GetInstallItems, for callers that did not see its events.
ZEVSTATUS ZEVR_GetLastCatalogueStatus()
{
    return backend_detail::installing::Manager().LastStatus();
}

// Returns at once when called from the install thread itself, which could never see its own end.
void ZEVR_WaitForInstallEnd()
{
    backend_detail::installing::Manager().WaitIdle();
}
