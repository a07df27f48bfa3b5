/*
 * Keeps three lists of content objects, read from the connected device, the PC store and the
 * update disc, and answers lookups on them. Connect, Refresh and SetDisc read the disk first
 * without the lock; then, under mLock, Number gives each object its handle, and Index rebuilds the
 * table that Find uses. HandleFor, Number and Index take no lock themselves and count on their
 * caller to hold mLock, which is not recursive. Callers get copies of the lists, so they can walk
 * them without the lock.
 */
#include "content_index.h"

#include "backend/zevr_account.h"
#include "backend/zevr_device.h"
#include "backend_internal.h"
#include "backend_text.h"
#include "baselib/debugtools/debug_logger.h"

namespace backend_detail
{
namespace
{

class PACKAGE_STATE_IMPL final : public PACKAGE_STATE
{
public:
    explicit PACKAGE_STATE_IMPL(int kind, bool expired = false) : mKind(kind), mExpired(expired) {}
    int IsExpired() const override { return mExpired ? 1 : 0; }
    uint32_t GetFlags(int, int) const override { return 0; }
    int GetKind() const override { return mKind; }

private:
    int mKind;
    bool mExpired;
};

// The order counts: the same objects in another order are a change. Equal pointers, as for objects
// the cache gave again, skip the comparison of contents.
bool SameObjects(const std::vector<OBJECT_PTR>& a, const std::vector<OBJECT_PTR>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i] != b[i] && !(*a[i] == *b[i]))
            return false;
    }
    return true;
}

std::string StoreRoot()
{
    return WorkingDirUtf8() + "/store";
}

} // namespace

void CONTENT_INDEX::Connect(const std::string& root, const std::string& swid)
{
    // Objects in the cache carry handles made for the last device's swid, and Number leaves a
    // handle that is already set alone, so the cache has to be emptied before another device is
    // read.
    mDeviceCache = CONTENT_CACHE();
    auto device = ReadContentObjects(root, &mDeviceCache);
    auto store = ReadContentObjects(StoreRoot(), &mStoreCache);
    std::lock_guard<std::mutex> lock(mLock);
    // With the swid in the key, the same id on two devices has two handles, while a device that
    // comes back gets its old ones.
    mDeviceObjects = Number(std::move(device), "DEVICE:" + swid + "/");
    mStoreObjects = Number(std::move(store), "STORE:");
    ++mGeneration;
    Index();
}

bool CONTENT_INDEX::Refresh(const std::string* root, const std::string& swid)
{
    auto store = ReadContentObjects(StoreRoot(), &mStoreCache);
    std::vector<std::shared_ptr<CONTENT_OBJECT>> device;
    if (root != nullptr)
        device = ReadContentObjects(*root, &mDeviceCache);
    std::lock_guard<std::mutex> lock(mLock);
    std::vector<OBJECT_PTR> storeObjects = Number(std::move(store), "STORE:");
    // A store change raises the generation but is not part of the result, which speaks of the
    // device alone.
    const bool storeChanged = !SameObjects(storeObjects, mStoreObjects);
    mStoreObjects = std::move(storeObjects);
    bool changed = false;
    if (root != nullptr)
    {
        std::vector<OBJECT_PTR> deviceObjects = Number(std::move(device), "DEVICE:" + swid + "/");
        changed = !SameObjects(deviceObjects, mDeviceObjects);
        mDeviceObjects = std::move(deviceObjects);
    }
    if (changed || storeChanged)
        ++mGeneration;
    // Needed also when nothing changed: the lists may hold new objects that are equal to the old
    // ones, and the table must point to those.
    Index();
    return changed;
}

void CONTENT_INDEX::DropDevice()
{
    mDeviceCache = CONTENT_CACHE();
    std::lock_guard<std::mutex> lock(mLock);
    mDeviceObjects.clear();
    ++mGeneration;
    Index();
}

void CONTENT_INDEX::Clear()
{
    mDeviceCache = CONTENT_CACHE();
    mStoreCache = CONTENT_CACHE();
    std::lock_guard<std::mutex> lock(mLock);
    mDeviceObjects.clear();
    mStoreObjects.clear();
    mDiscObjects.clear();
    mDiscRoot.clear();
    mByHandle.clear();
    ++mGeneration;
}

std::vector<OBJECT_PTR> CONTENT_INDEX::GetObjects(bool device)
{
    std::lock_guard<std::mutex> lock(mLock);
    return device ? mDeviceObjects : mStoreObjects;
}

void CONTENT_INDEX::SetDisc(const std::string* root, const std::string& name)
{
    std::vector<std::shared_ptr<CONTENT_OBJECT>> read;
    // No cache is passed for a disc. The generation is left as it is, as it counts device and
    // store changes.
    if (root != nullptr)
        read = ReadContentObjects(*root, nullptr);
    std::lock_guard<std::mutex> lock(mLock);
    mDiscObjects = Number(std::move(read), "DVD:" + name + "/");
    mDiscRoot = root != nullptr ? *root : std::string();
    Index();
}

std::vector<OBJECT_PTR> CONTENT_INDEX::GetDiscObjects()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mDiscObjects;
}

std::string CONTENT_INDEX::DiscRootOf(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mLock);
    for (const OBJECT_PTR& object : mDiscObjects)
    {
        if (object->handle == handle)
            return mDiscRoot;
    }
    return {};
}

uint64_t CONTENT_INDEX::GetGeneration()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mGeneration;
}

OBJECT_PTR CONTENT_INDEX::Find(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mLock);
    // Slot 0 stays null because handles start at 1, and the table has null for handles whose
    // object is gone.
    return handle < mByHandle.size() ? mByHandle[handle] : nullptr;
}

void CONTENT_INDEX::DumpPackageList(int)
{
    for (bool device : {true, false})
    {
        for (const OBJECT_PTR& object : GetObjects(device))
            DebugLog({"backend", 3, __FILE__}, "package %u %s %s (%llu bytes)", object->handle,
                     device ? "DEVICE" : "STORE", object->id.c_str(),
                     static_cast<unsigned long long>(object->size));
    }
}

PACKAGE_STATE* CONTENT_INDEX::GetPackageState(uint32_t handle)
{
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (const OBJECT_PTR& object : mDeviceObjects)
        {
            if (object->handle == handle)
                return new PACKAGE_STATE_IMPL(PACKAGE_STATE::KIND_ON_DEVICE);
        }
        for (const OBJECT_PTR& object : mStoreObjects)
        {
            if (object->handle != handle)
                continue;
            // A store object counts as on the device when an object of the same id is there,
            // though the two have different handles; otherwise its state is KIND_INSTALL.
            for (const OBJECT_PTR& onDevice : mDeviceObjects)
            {
                if (onDevice->id == object->id)
                    return new PACKAGE_STATE_IMPL(PACKAGE_STATE::KIND_ON_DEVICE);
            }
            return new PACKAGE_STATE_IMPL(PACKAGE_STATE::KIND_INSTALL);
        }
    }
    // A version the install side offers; asked without the index's lock: the
    // install side reads the index under a lock of its own.
    bool expired = false;
    int kind = InstallPackageKind(handle, expired);
    // Null when neither the lists nor the install side know the handle; otherwise the caller gets
    // a new object that the index keeps no hold of.
    return kind != 0 ? new PACKAGE_STATE_IMPL(kind, expired) : nullptr;
}

void CONTENT_INDEX::GetBoughtPackages(std::list<std::u16string>& names)
{
    const std::vector<std::u16string> bought = ZEVR_GetBoughtPackageNames();
    names.assign(bought.begin(), bought.end());
}

void CONTENT_INDEX::GetDeviceSoftwares(std::map<std::u16string, DEVICE_SOFTWARE>& softwares)
{
    softwares.clear();
    std::lock_guard<std::mutex> lock(mLock);
    for (const OBJECT_PTR& object : mDeviceObjects)
    {
        DEVICE_SOFTWARE software;
        software.handle = object->handle;
        auto type = object->properties.find(ZEV_PROP_CONTENT_TYPE);
        if (type != object->properties.end())
            software.type = type->second.text;
        auto version = object->info.find(u"META_CONTENT_DISPLAYVERSION");
        if (version != object->info.end())
            software.version = version->second;
        softwares[Utf8ToU16(object->id).value_or(u"")] = software;
    }
}

// Objects get handles that stay theirs for the life of the process.
uint32_t CONTENT_INDEX::HandleFor(const std::string& key)
{
    // emplace changes nothing for a known key, so the counter moves for new keys alone. It starts
    // at 1, which leaves 0 to mean "no handle yet" in Number.
    auto [entry, added] = mHandles.emplace(key, mNextHandle);
    if (added)
        ++mNextHandle;
    return entry->second;
}

std::vector<OBJECT_PTR> CONTENT_INDEX::Number(std::vector<std::shared_ptr<CONTENT_OBJECT>> read,
                                              const std::string& prefix)
{
    std::vector<OBJECT_PTR> objects;
    objects.reserve(read.size());
    for (auto& object : read)
    {
        // An object the cache gave again keeps its handle: the caches are
        // emptied whenever the device changes.
        if (object->handle == 0)
            object->handle = HandleFor(prefix + object->id);
        objects.push_back(std::move(object));
    }
    return objects;
}

void CONTENT_INDEX::Index()
{
    // Built from scratch, so objects that left the lists leave the table too. With mNextHandle at
    // 4 it has slots 0 to 3.
    mByHandle.assign(mNextHandle, nullptr);
    for (const auto* objects : {&mDeviceObjects, &mStoreObjects, &mDiscObjects})
    {
        for (const OBJECT_PTR& object : *objects)
        {
            if (object->handle >= mByHandle.size())
                mByHandle.resize(object->handle + 1);
            mByHandle[object->handle] = object;
        }
    }
}

} // namespace backend_detail
