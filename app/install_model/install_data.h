// CInstallData (g_InstallData): the install model. It holds what can be
// installed on, updated on or removed from the connected device and what the
// user chose for each piece of content: the back end's items indexed by
// handle, grouped by map region, by name and by category, each with a default
// choice; the label rules that turn a choice into item actions; the jobs that
// collect items and calculate space on worker threads; the start of the install.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "backend/iinstall_manager.h"
#include "backend/install_records.h"
#include "backend/ipackage_state_manager.h"
#include "install_model/install_model_port.h"

// The delete modes of an install (m_DeleteMode, user setting "delete_mode").
namespace PLSETTINGS
{
inline constexpr int DELETEMODE_TRANSFER = 0; // removed content goes to the PC store
inline constexpr int DELETEMODE_DELETE = 1;
inline constexpr int DELETEMODE_ASK = 2;
inline constexpr int DELETEMODE_UNDEFINED = 3;
} // namespace PLSETTINGS

// The states of a map region (REGION_GROUP::m_state).
enum REGION_STATE : int32_t
{
    REGION_STATE_NOT_ON_DEVICE = 0, // none of its items is on the device
    REGION_STATE_UP_TO_DATE = 1,    // all on the device and up to date
    REGION_STATE_UPDATABLE = 2,     // all on the device and updatable
    REGION_STATE_MIXED = 3,
    REGION_STATE_EXPIRED = 4, // no item has a latest version
    REGION_STATE_SYSTEM = 5,  // system software
};

// The model's record of one map region; made by a build, owned by the model.
struct REGION_GROUP
{
    std::u16string m_name;          // for display
    std::u16string m_title;         // the name after the build
    std::u16string m_changingNames; // names of the changing items, ", " between
    std::u16string m_packageNames;  // package names of the changing items' latest versions
    uint32_t m_key = 0;
    std::u16string m_label; // the current action label
    std::vector<std::u16string> m_offeredLabels;
    int32_t m_state = REGION_STATE_NOT_ON_DEVICE;
    int64_t m_sizeChange = 0; // sum of the items' size changes
    std::u16string m_sizeText;
    std::set<std::u16string> m_itemNames;
    bool m_hasUpdatableItem = false;
};

class CInstallData
{
public:
    // The labels' codes: world-map states, not item actions.
    enum LABEL_CODE
    {
        LABEL_REMOVE = 1,
        LABEL_UPGRADE = 2,
        LABEL_DONT_INSTALL = 3,
        LABEL_INSTALL = 4,
        LABEL_KEEP_AS_IT_IS = 5,
        LABEL_KEEP = 6,
        LABEL_CUSTOM = 7,
        LABEL_EXPIRED = 8,
    };
    using REQUESTER = const void*;

    // Takes the back end's managers; stores itself in g_InstallData. Tests
    // pass their own managers and port; null takes the back end's and the
    // default port.
    CInstallData();
    CInstallData(IInstallManager* manager, IPackageStateManager* states, INSTALL_MODEL_PORT* port);
    // The program never destroys the model; tests do, after its jobs ended.
    ~CInstallData();
    CInstallData(const CInstallData&) = delete;
    CInstallData& operator=(const CInstallData&) = delete;

    // --- collection and building (UI thread) ------------------------------------
    void StartCollectingItems(bool maintenance);
    // Takes the items of the last collection, when its job has handed them
    // over, and builds the regions, labels, package sets and default choices
    // from them. Once per collection: later calls for the same collection keep
    // what was built and chosen since. Before the hand-over it builds nothing
    // (the model stays not ready) and the model fires ZEV_EVENT_ITEMS_READY
    // again once it is built, so the caller hears of it.
    void BuildItemModel();
    void SetRegionTable(const REGION_TABLE& table);
    void SetInstallRoundMode(int mode);
    void SetCollectMode(int mode);

    // --- queries ---------------------------------------------------------------
    bool GetItemsReady();
    int GetCollectMode() const { return m_collectMode; }
    int GetInstallRoundMode() const { return m_installRoundMode; }
    // A copy of the items vector (the back end's records, valid until the
    // second collection after them is taken); empty while the model is not built.
    std::vector<INSTALL_ITEM*> GetItems();
    // The same, and in hold what keeps those records alive while it is held: a
    // page that keeps the pointers past the next collection keeps it with them.
    // Null when the back end keeps its records as long as it lives.
    std::vector<INSTALL_ITEM*> GetItems(std::shared_ptr<const void>& hold);
    // The regions with something to install or update, or all regions; empty
    // while the model is not built. The records stay until the next collection.
    std::vector<REGION_GROUP*> GetRegions(bool withUpdates);
    int GetActionCode(const std::u16string& label);
    std::u16string GetActionName(int code) const;
    INSTALL_ITEM* FindItem(uintptr_t handle);
    int32_t GetItemRegionKey(uintptr_t handle);
    REGION_GROUP* FindRegionGroup(uint32_t key);
    std::u16string GetRegionLabel(uint32_t key);
    std::set<std::u16string> GetRegionItemNames(uint32_t key) const;
    std::u16string GetRegionName(uint32_t key) const;
    int32_t FindRegionKeyByName(const std::u16string& name) const;
    std::u16string GetNameAt(int index) const;
    std::u16string GetCategoryAt(int index) const;
    int FindNameIndex(const std::u16string& name) const;
    int FindCategoryIndex(const std::u16string& category) const;
    const std::set<std::u16string>& GetPackagesToInstall();
    bool HasSdCardSupport() const { return m_sdCardSupport; }
    bool GetCurrentVersion(uintptr_t handle, VERSION_DEF& version);
    bool GetTargetVersion(uintptr_t handle, VERSION_DEF& version);
    bool FindLatestVersion(uintptr_t handle, VERSION_DEF& version);
    static bool FindVersionByIndex(const INSTALL_ITEM& item, int32_t index, VERSION_DEF& version);
    uint64_t GetCurrentSize(uintptr_t handle);
    uint64_t GetTargetSize(uintptr_t handle);
    int64_t GetSizeChange(const INSTALL_ITEM& item);
    // 0 unknown, 1 up to date, 2 another version than the latest, 3 the latest
    // will be installed, 4 will be removed, 5 stays off the device.
    int GetItemStatus(uintptr_t handle);
    std::u16string GetObjectName(const VERSION_DEF& version);
    bool RegionHasInstalledItem(uint32_t key);
    bool RegionHasUpdatableItem(uint32_t key);
    bool IsMaintenanceMode();

    // Predicates on one item.
    static bool IsNotOnDevice(const INSTALL_ITEM& item) { return item.current_version == -1; }
    static bool HasNoLatestVersion(const INSTALL_ITEM& item);
    static bool IsUpdatable(const INSTALL_ITEM& item);
    static bool IsNewInstall(const INSTALL_ITEM& item);
    static bool IsTargetUpgrade(const INSTALL_ITEM& item);
    bool IsTargetNewer(uintptr_t handle);
    static bool IsTargetLatest(const INSTALL_ITEM& item);
    static bool IsUnchanged(const INSTALL_ITEM& item);
    static bool IsSystemSoftware(const INSTALL_ITEM& item) { return item.is_system; }
    bool IsRemovable(const INSTALL_ITEM& item);

    // Passed through from the install manager.
    bool IsMultiRoundInstall();
    bool IsFirstRoundPending();
    bool IsSystemUpdateOnly();
    uint64_t GetReservedSize();
    const REGION_OUTLINES* GetRegionDefinitions();

    // --- choices and labels (UI thread) ----------------------------------------
    void SetItemAction(INSTALL_ITEM& item, const std::u16string& label);
    bool SetRegionAction(uint32_t key, const std::u16string& label);
    void ApplyLabelToRegion(REGION_GROUP& region, const std::u16string& label);
    void ApplyLabelToName(const std::u16string& name, const std::u16string& label);
    void ApplyLabelToCategory(const std::u16string& category, const std::u16string& label);
    void RecomputeRegionSize(REGION_GROUP& region);
    void RemoveToKeepIfNothingInstalled(uint32_t key);
    void NormaliseRegionLabel(REGION_GROUP& region);
    bool CombineLabel(std::u16string& label, INSTALL_ITEM& item);
    void RefreshRegionGroup(uint32_t key);
    void RefreshNameGroup(const std::u16string& name, bool fold);
    void RefreshCategoryGroup(const std::u16string& category);
    void RefreshGroups(int kind);
    std::u16string GetNameGroupLabel(const std::u16string& name) const;
    std::u16string GetCategoryGroupLabel(const std::u16string& category) const;
    void NextLabel(std::u16string& label, bool preferKeep, bool removable);
    std::u16string CycleRegionAction(uint32_t key, bool preferKeep, bool promoteRemove);
    std::u16string CycleNameGroup(int index);
    std::u16string CycleCategoryGroup(int index);
    void CycleItemAction(uintptr_t handle);
    void SetItemVersionByLabel(uintptr_t handle, const std::u16string& text);
    std::u16string GetItemVersionLabel(uintptr_t handle);
    bool ResetRegionActions();
    // Marks the version of that handle as done (the install progress page
    // marks the steps it reports).
    void MarkVersionDone(uint32_t versionHandle);

    // --- jobs, space, install -------------------------------------------------
    void RunInstallManagerJob1();
    void CollectItems();
    void RunInstallManagerJob2();
    // Queues the requester's calculation and starts its thread; returns 0.
    int RequestSpaceCalculation(REQUESTER requester);
    // Waits for the previous result to be fetched, then calculates the next
    // request in order.
    void CalculateSpace();
    // The sizes of the last calculation; the requester of that calculation
    // fetching them releases the next one. Always true.
    bool GetSizes(REQUESTER requester, std::list<_DRIVESIZEDETAILS>& sizes);
    // The program's end: queued calculations are dropped and one waiting for
    // a fetch that will not come returns at once.
    void DropSpaceRequests();
    bool ConfirmDeleteMode();
    void SetDeleteMode(int mode) { m_DeleteMode = mode; }
    int GetDeleteMode() const { return m_DeleteMode; }
    int64_t StartInstall();
    void StopInstall();
    void PauseInstall(bool pause);
    void CheckQuenloBehaviorOnce();
    bool RegisterSystemSoftware();
    bool HasFlaggedLatestItem(bool onlyPending);
    bool NothingToDo();
    bool AllAtDefaults();

    // Own additions: how long a calculation's result waits to be fetched
    // before the next request goes on without it (milliseconds), and the
    // number of calculations started so far.
    void SetSpaceResultTimeout(int milliseconds) { m_spaceResultTimeoutMs = milliseconds; }
    uint64_t GetCalculationCount() const { return m_calculationCount; }

private:
    static bool FindLatest(const INSTALL_ITEM& item, VERSION_DEF& version);
    static bool VersionAt(const INSTALL_ITEM& item, int32_t index, const VERSION_DEF*& version);
    std::u16string Label(const char16_t* key);
    bool Is(const std::u16string& label, const char16_t* key) { return label == Label(key); }
    void AddItemToRegion(INSTALL_ITEM& item);
    void SetDefaultRegionLabels();
    void SetItemActionLocked(INSTALL_ITEM& item, const std::u16string& label);
    void CycleItemOnce(INSTALL_ITEM& item, bool skipRemove);
    void RefreshItemGroups(const INSTALL_ITEM& item);
    void RefreshGroup(std::map<std::u16string, std::u16string>& labels, const std::u16string& key,
                      bool byName);
    std::u16string FormatSize(int64_t bytes);
    void ClearModel();
    // The items of the last collection: the job fills a set of its own and
    // hands it whole to the UI thread, which alone swaps it into the model.
    struct ITEM_SET
    {
        std::vector<INSTALL_ITEM*> items;
        std::shared_ptr<const void> holder; // keeps the back end's records alive
        uint64_t collection = 0;
        uint64_t request = 0; // the StartCollectingItems it answers
    };
    // Swaps the handed-over set in (UI thread); false when there was none,
    // or it answered an earlier request.
    bool AdoptCollectedItems();
    // Keeps the live set's records for pages still holding them (UI thread).
    void RetireItems();
    void FireEvent(uint32_t id, intptr_t first);

    // The model proper belongs to the UI thread: the job threads read m_items
    // under the item lock, and only the UI thread writes it.
    std::atomic<int> m_itemsReady{0};
    std::vector<INSTALL_ITEM*> m_items;
    std::shared_ptr<const void> m_itemsHolder;
    // The set before the live one, for the pages still holding its records.
    std::shared_ptr<const void> m_retiredItemsHolder;
    uint64_t m_liveCollection = 0; // the collection of m_items; 0 none
    bool m_buildAsked = false;     // a build was asked for before the hand-over
    std::vector<REGION_GROUP*> m_regionsWithUpdates;
    std::vector<REGION_GROUP*> m_allRegions;
    std::atomic<int> m_DeleteMode{PLSETTINGS::DELETEMODE_UNDEFINED};
    std::map<uint32_t, std::unique_ptr<REGION_GROUP>> m_regionIndex;
    // The records of the previous build stay until the build after the next
    // one, so a page still holding one reads a live record.
    std::vector<std::unique_ptr<REGION_GROUP>> m_retiredRegions;
    std::map<uintptr_t, INSTALL_ITEM*> m_itemIndex;
    std::map<std::u16string, int> m_actionCodes;
    std::map<int, std::u16string> m_actionNames;
    std::map<std::u16string, std::u16string> m_nameGroupLabels;
    std::map<std::u16string, std::u16string> m_categoryGroupLabels;
    std::map<uint32_t, std::set<std::u16string>> m_regionItemNames;
    std::map<uint32_t, std::set<std::u16string>> m_regionPackageNames;
    std::map<uint32_t, std::set<std::u16string>> m_regionChangingNames;
    std::vector<std::u16string> m_names;
    std::vector<std::u16string> m_categories;
    std::set<std::u16string> m_packagesToInstall;
    std::set<std::u16string> m_firstRoundPackages;
    bool m_sdCardSupport = false;
    std::atomic<bool> m_quenloChecked{false};
    std::recursive_mutex m_jobLock;
    std::recursive_mutex m_calculationLock;
    std::mutex m_spaceLock; // guards the two space fields below and the served counter
    std::condition_variable m_spaceReleased;
    std::recursive_mutex m_itemLock;
    std::mutex m_collectLock;  // one collection at a time (job threads only)
    std::mutex m_handOverLock; // guards m_collected; nothing is taken under it
    std::unique_ptr<ITEM_SET> m_collected;
    std::unique_ptr<REGION_TABLE> m_regionTable;
    IInstallManager* m_installManager = nullptr;
    IPackageStateManager* m_packageStateManager = nullptr;
    std::map<std::u16string, DEVICE_SOFTWARE> m_deviceSoftwares;
    REQUESTER m_pendingSpaceRequester = nullptr;
    bool m_spacePending = false; // a result waits to be fetched (the requester may be null)
    bool m_spaceDropped = false; // the program ends: no calculation waits or runs
    std::chrono::steady_clock::time_point m_pendingSince;
    std::deque<REQUESTER> m_spaceRequests;
    int m_installRoundMode = 2;
    std::atomic<int> m_collectMode{1};

    INSTALL_MODEL_PORT* m_port = nullptr;
    // Raised by each collection; the build it belongs to is remembered, so a
    // collection is built once however many pages ask.
    std::atomic<uint64_t> m_collection{0};
    uint64_t m_builtCollection = 0;
    // Raised by each StartCollectingItems: a set collected for an earlier
    // request is not shown.
    std::atomic<uint64_t> m_request{0};
    std::atomic<int> m_spaceResultTimeoutMs{60000};
    std::atomic<uint64_t> m_calculationCount{0};
};

extern CInstallData* g_InstallData;
