// The install manager, shared by the files that make it up: the interface
// and the system update (install_manager.cpp), catalogue merging
// (install_collect.cpp), planning and sizes (install_plan.cpp), the install
// jobs (install_jobs.cpp) and the journal's recovery (install_journal.cpp).
#pragma once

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
#include <string_view>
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

namespace backend_detail::installing
{

inline std::u16string U16(const std::string& text)
{
    return Utf8ToU16(text).value_or(u"");
}

inline ZEVSTATUS WithMessage(const ZEVSTATUS_CONSTANT& constant, const std::string& why)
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
    OBJECT_PTR object; // the device's object of the id, null when not on it
    uint64_t deviceSize = 0;
    uint32_t objectHandle = 0;

    // The object's files on the device (relative paths), shared with the listing.
    const std::vector<std::string>& DeviceFiles() const
    {
        static const std::vector<std::string> none;
        return object != nullptr ? object->files : none;
    }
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

// The text of a package's main type, from its kind.
inline std::u16string MainType(const CATALOGUE_PACKAGE& package)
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
    void GetInstallItems(std::vector<INSTALL_ITEM*>& items, uint32_t* word, bool maintenance) override;
    std::shared_ptr<const void> HoldInstallItems() override;
    void Prepare(int) override;
    void PrepareRegions() override;

    // The service's regions by key (1, 2, ... in the service's order), fetched once.
    std::vector<std::pair<uint32_t, REGION_ENTRY>> Regions();

    // --- sizes -----------------------------------------------------------------------
    void CalculateSizes(const std::vector<INSTALL_ITEM*>& items) override;
    void GetSizes(std::list<_DRIVESIZEDETAILS>& sizes) override;

    // The bytes of the content objects on the device: the pages' "current content size".
    uint64_t GetReservedSize() override;

    // --- install ------------------------------------------------------------------------
    int64_t StartInstall(const std::vector<INSTALL_ITEM*>& items, bool transferRemoved) override;
    void PauseInstall(bool pause) override;
    void CancelInstall() override;
    const REGION_OUTLINES* GetRegionDefinitions() override;
    bool IsMultiRoundInstall() override;
    // Until an install of this process placed the first round's update.
    bool IsFirstRoundPending() override;
    bool IsSystemUpdateOnly() override;

    // --- own additions --------------------------------------------------------------------
    ZEVSTATUS LastStatus();
    bool Running();

    // Cancels a running install and joins its thread (not from its own handlers):
    // the install ends at its next consistent point, as a cancel does.
    void StopThread();

    // Waits for the running install's last event (not from its own handlers).
    void WaitIdle();
    bool IsRemovable(const std::string& id);
    int PackageKind(uint32_t key, bool& expired);
    bool FindVersion(const std::string& id, const std::string& version, CATALOGUE_VERSION& out,
                     std::string& discRoot);
    static std::string FirstRoundKey(const COLLECTION& collection);

    // After a successful install step: the first round is over once its update is placed.
    void NotePlaced(const std::string& root, const PLANNED& step);
    std::optional<SYSTEM_UPDATE> SystemUpdate();

    // --- the system-files update ------------------------------------------------------------
    // Offers the catalogue's system update once per device and version: fires
    // ZEV_EVENT_ROOTSW_UPDATE with a request the receiver takes over.
    void OfferSystemUpdate();
    void StartSystemUpdate();
    void StopSystemUpdate(bool deviceLost);

    // The connector dropped the device at root: an install writing to it ends,
    // whatever it would still write having nowhere to go.
    void DeviceGone(const std::string& root);

    // The device at root is connected (again): what the journal says an install
    // cut short by the device's going left on it is finished or undone now,
    // before anything lists its content.
    void RecoverOnConnect(const std::string& root);

private:
    ZEVSTATUS RunSystemUpdate();
    template <typename T> void KeepForever(T* record) { mExpiredLists.emplace_back(record); }

    // Reads the device's objects and the catalogue into a new collection.
    ZEVSTATUS Collect(COLLECTION& collection, bool maintenance);

    // The version on the device that the service does not list: installed, kept by default, and
    // first in the list, so a version the service offers is still the latest.
    void AddDeviceVersion(INSTALL_ITEM& item, ITEM_INFO& info);

    // Small keys per (package, version), the same for the life of the process.
    uint32_t VersionKey(const std::string& id, const std::string& version);

    // The device objects' handles by removable name (the id is its default).
    static std::unordered_map<std::string, uint32_t> DeviceHandles(const std::vector<OBJECT_PTR>& objects);
    static std::vector<uint32_t> ExpiredHandles(const COLLECTION& collection);
    ZEVSTATUS FetchRegions(std::vector<REGION_ENTRY>& regions);

    // The version index an item's choice asks for, -1 for none.
    static int TargetOf(const INSTALL_ITEM& item);
    // A record of the collection, or a copy of one.
    static bool IsRecordOf(const COLLECTION& collection, const INSTALL_ITEM& chosen);

    // The steps of the items' choices: installs first, removals after them.
    std::vector<PLANNED> MakePlan(const COLLECTION& collection, const std::vector<INSTALL_ITEM*>& items);
    ZEVSTATUS Calculate(const std::vector<INSTALL_ITEM*>& items, std::list<_DRIVESIZEDETAILS>& sizes);
    static std::string CachePath(const std::string& id, const std::string& version, const std::string& path);
    // The same below the cache folder, for its tree writer.
    static std::string CacheName(const std::string& id, const std::string& version, const std::string& path);
    static TREE_WRITER Cache();
    INSTALL_JOURNAL Journal() { return INSTALL_JOURNAL(WorkingDirUtf8() + "/install/journal.txt"); }

    // Finishes or undoes what a killed install left on the device it ran on.
    void RecoverLocked();

    // --- the install thread ---------------------------------------------------------------
    void WaitWhilePaused();
    void Report(const PLANNED& step, uint32_t target, uint32_t code, const ZEVSTATUS& status, uint64_t done,
                uint64_t total);
    void Progress(ZEVEventType id, const PLANNED& step, const char16_t* operation, const std::string& file,
                  uint64_t done, uint64_t itemTotal);
    ZEVSTATUS Run(const std::vector<PLANNED>& plan, const std::string& root, const std::string& discRoot,
                  bool transferRemoved, uint64_t total);

    // Downloads (or takes from the disc) every file of the step, checked. With a
    // device root, each download also lands in the file's "<path>.filepart"
    // there: instead of the cache when the cache is discarded (each byte written
    // once), else copied from the cache's part as its bytes are hashed, while
    // the download goes on. onDevice gets the paths so written whole, with the
    // sum of their bytes.
    ZEVSTATUS Fetch(const PLANNED& step, const std::string& discRoot, const std::string& deviceRoot,
                    std::map<std::string, std::string>& onDevice);
    ZEVSTATUS Install(const PLANNED& step, const std::string& root, const std::string& discRoot);

    // The device is still where the install found it.
    static bool DevicePresent(const std::string& root);

    // Undoes a step on the device; a device that went away keeps the journal,
    // so the undo happens on its return.
    void Undo(const std::string& root, const JOURNAL_ENTRY& entry, INSTALL_JOURNAL& journal);
    ZEVSTATUS Remove(const PLANNED& step, const std::string& root, bool transferRemoved);

    // Copies the object and its files into the PC store (files below store/, the
    // object under store/content), the object last.
    ZEVSTATUS KeepInStore(const PLANNED& step, const std::string& root);
    std::mutex mLock; // the collection, the sizes, the regions
    // Shared with the holders of its records (HoldInstallItems).
    std::shared_ptr<COLLECTION> mCollection;
    ZEVSTATUS mLastStatus;
    std::list<_DRIVESIZEDETAILS> mSizes;
    std::vector<REGION_ENTRY> mRegions;
    std::deque<std::unique_ptr<REGION_TABLE>> mTables;
    std::deque<std::unique_ptr<REGION_OUTLINES>> mOutlines;
    std::deque<std::unique_ptr<ZEV_EXPIRED_CONTENT_LIST>> mExpiredLists;
    std::mutex mKeyLock;
    std::unordered_map<std::string, uint32_t> mKeys;
    std::string mKeyText; // the key being looked up, kept so that a hit allocates nothing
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
    // What the clash check's listing of the device read: each step reads again
    // only the object files that changed (the steps before it wrote some).
    std::mutex mClashLock;
    CONTENT_CACHE mClashCache;
};

// The one manager, living until the process ends.
INSTALL_MANAGER& Manager();

} // namespace backend_detail::installing
