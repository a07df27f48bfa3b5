// The objects of the connected device and of the PC store as the calls see
// them: their handles, the lookup by handle and the package states.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/ipackage_state_manager.h"
#include "backend_internal.h"
#include "device_files.h"
#include "folders/folders_internal.h"

namespace backend_detail
{

class CONTENT_INDEX final : public IPackageStateManager
{
public:
    // The reads run on the back end's thread; the lookups on any thread.

    // A device was connected at root: both locations read anew.
    void Connect(const std::string& root, const std::string& swid);
    // Both locations read again (the device's only when root is given); true
    // when the device's objects changed.
    bool Refresh(const std::string* root, const std::string& swid);
    // The device's objects are dropped (the store's stay).
    void DropDevice();
    // Everything is dropped; handles stay reserved for their objects.
    void Clear();

    std::vector<OBJECT_PTR> GetObjects(bool device);

    // The update disc at root (named name) is read, or dropped without a root.
    void SetDisc(const std::string* root, const std::string& name);
    std::vector<OBJECT_PTR> GetDiscObjects();
    // The disc's root when handle is one of its objects, else empty.
    std::string DiscRootOf(uint32_t handle);
    // Raised whenever the objects of either location changed.
    uint64_t GetGeneration();
    OBJECT_PTR Find(uint32_t handle);

    bool IsInstallInProgress() override { return IsInstallRunning(); }
    void CancelInstall() override { CancelRunningInstall(); }
    void DumpPackageList(int) override;
    PACKAGE_STATE* GetPackageState(uint32_t handle) override;
    void GetDeviceSoftwares(std::map<std::u16string, DEVICE_SOFTWARE>& softwares) override;
    // The operations, the cache and the import placement (folders/).
    bool IsOperationInProgress() override { return IsOperationRunning(); }
    void SetDiscardCache(bool discard) override { backend_detail::SetDiscardCache(discard); }
    ZEVSTATUS ClearDownloadCache() override { return backend_detail::ClearDownloadCache(); }
    void SyncCatalogWithTracklog() override { backend_detail::SyncCatalogWithTracklog(); }
    void GetDriveSizes(std::list<_DRIVESIZEDETAILS>& sizes) override { GetImportPlacement(sizes); }
    void GetBoughtPackages(std::list<std::u16string>& names) override;
    void GetTypeNames(std::list<std::pair<std::u16string, std::u16string>>& names) override
    {
        GetDefaultTypeNames(names);
    }

private:
    uint32_t HandleFor(const std::string& key);
    std::vector<OBJECT_PTR> Number(std::vector<std::shared_ptr<CONTENT_OBJECT>> read,
                                   const std::string& prefix);
    void Index();

    // Used on the back end's thread only.
    CONTENT_CACHE mDeviceCache;
    CONTENT_CACHE mStoreCache;

    std::mutex mLock;
    std::vector<OBJECT_PTR> mDeviceObjects;
    std::vector<OBJECT_PTR> mStoreObjects;
    std::vector<OBJECT_PTR> mDiscObjects;
    std::string mDiscRoot;
    // By handle: handles are small and dense, so a table of them rebuilt at
    // each listing costs no allocation an object.
    std::vector<OBJECT_PTR> mByHandle;
    std::map<std::string, uint32_t> mHandles;
    uint32_t mNextHandle = 1;
    uint64_t mGeneration = 1;
};

} // namespace backend_detail
