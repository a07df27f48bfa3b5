// The device and content calls of zevr_device.h, answered by the connector.
#include "backend/zevr_device.h"
#include "backend/zevr_shell.h"

#include <sys/statvfs.h>

#include "backend_internal.h"
#include "device_connector.h"

namespace backend_detail
{
namespace
{

// Turns the connector's property map into the list form callers receive. The old properties are
// cleared first, so a reused object never keeps entries from its previous content.
void FillObject(const CONTENT_OBJECT& source, _ZEVROBJECT& object)
{
    object.handle = source.handle;
    object.properties.clear();
    for (const auto& [id, value] : source.properties)
    {
        switch (value.kind)
        {
        case PROPERTY_VALUE::TEXT:
            object.properties.emplace_back(RK_TYPE_STRING).value.SetString(value.text);
            break;
        case PROPERTY_VALUE::INT:
            object.properties.emplace_back(RK_TYPE_INT).value.SetInt(static_cast<int32_t>(value.number));
            // The source keeps numbers in one wide field, so an INT is narrowed to 32 bits here,
            // while INT64 passes through at full width.
            break;
        case PROPERTY_VALUE::INT64:
            object.properties.emplace_back(RK_TYPE_INT64).value.SetInt64(value.number);
            break;
        case PROPERTY_VALUE::BOOL:
            object.properties.emplace_back(RK_TYPE_BOOL).value.SetBool(value.number != 0);
            break;
        }
        // Relies on the switch having appended exactly one entry, since back() must be the one
        // just added. A new value kind needs its own case above, or its id would overwrite that of
        // the previous property.
        object.properties.back().id = _ZEVPROPID(id);
    }
}

} // namespace
} // namespace backend_detail

using namespace backend_detail;

ZEVSTATUS ZEVR_RestartDeviceManager()
{
    Connector().Restart();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_GetConnectedDevice(DEVICE_INFO& device)
{
    return Connector().GetDevice(device);
}

ZEVSTATUS ZEVR_GetDevice(DEVICE_INFO& device)
{
    return Connector().GetAnyDevice(device);
}

int ZEVR_IsDeviceConnected()
{
    // Callers of this interface expect an int, so the answer is given as exactly 1 or 0.
    return Connector().IsConnected() ? 1 : 0;
}

ZEVSTATUS ZEVR_CheckDeviceWritable()
{
    return Connector().CheckWritable();
}

ZEVSTATUS ZEVR_DetachDeviceVolume()
{
    return Connector().Detach();
}

ZEVSTATUS ZEVR_GetFreeSpaceByDrive(std::map<std::u16string, uint64_t>& sizes, int)
{
    // The flag selects the figure: true asks the connector for free bytes, and the total-space
    // call below passes false.
    return Connector().GetSpace(sizes, true);
}

ZEVSTATUS ZEVR_GetTotalSpaceByDrive(std::map<std::u16string, uint64_t>& sizes)
{
    return Connector().GetSpace(sizes, false);
}

ZEVSTATUS ZEVR_ReconnectDevice()
{
    Connector().Reconnect();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_SuspendDeviceConnector()
{
    Connector().Suspend(true);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_ResumeDeviceConnector()
{
    Connector().Suspend(false);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

bool ZEVR_IsDeviceScanCompleted()
{
    // Completion is read from the connection state, so this stays false for as long as no device
    // is connected.
    return Connector().IsConnected();
}

ZEVSTATUS ZEVR_GetStoreSpace(uint64_t& freeBytes, uint64_t& totalBytes)
{
    std::string folder = WorkingDirUtf8();
    struct statvfs info;
    // Measures the file system that holds the working folder. On failure both output values are
    // left as the caller set them.
    if (::statvfs(folder.c_str(), &info) != 0)
        return ZEVSTATUS_SYSTEM_ERROR;
    // Uses the blocks open to ordinary users, not those reserved for root. The cast comes before
    // the multiplication to keep the product in 64 bits: 2,000,000 blocks of 4096 bytes give
    // 8,192,000,000, too much for 32 bits.
    freeBytes = uint64_t(info.f_bavail) * info.f_frsize;
    totalBytes = uint64_t(info.f_blocks) * info.f_frsize;
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

void ZEVR_RescanDevices()
{
    Connector().Rescan();
}

void ZEVR_WaitForBackendIdle()
{
    // The job does nothing; waiting for it is the point. It marks the end of earlier work only as
    // long as the thread runs its jobs in the order they were handed in.
    Connector().Thread().RunAndWait([] {});
}

bool ZEVR_IsBackendThread()
{
    return Connector().Thread().IsOwnThread();
}

ZEVSTATUS ZEVR_GetContent(ZEV_COMPLETION_FUNCTOR* completion)
{
    return Connector().GetContent(completion, false);
}

ZEVSTATUS ZEVR_RefreshDeviceContents(ZEV_COMPLETION_FUNCTOR* completion)
{
    // Differs from ZEVR_GetContent only in the flag, which is true here to ask for a refresh.
    return Connector().GetContent(completion, true);
}

ZEVSTATUS ZEVR_GetPackages(std::list<_ZEVROBJECT>& packages, const std::u16string& location)
{
    // Cleared before any check, so the caller gets an empty list with every error status as well.
    packages.clear();
    bool device = location == u"DEVICE";
    if (!device && location != u"STORE")
        return ZEVSTATUS_SYSTEM_EMISUSAGE;
    // Only the device list needs a connection; "STORE" is answered without one. The location must
    // match exactly, so "store" is refused as misuse above.
    if (device && !Connector().IsConnected())
        return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
    // Each new list element is created first and then filled in place through the reference that
    // emplace_back returns.
    for (const OBJECT_PTR& object : Connector().Content().GetObjects(device))
        FillObject(*object, packages.emplace_back());
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

uint64_t ZEVR_GetContentGeneration()
{
    return Connector().Content().GetGeneration();
}

ZEVSTATUS ZEVR_GetContentInfo(const _ZEVROBJECT& object, std::map<std::u16string, std::u16string>& info)
{
    OBJECT_PTR found = Connector().Content().Find(object.handle);
    if (!found)
        return ZEVSTATUS_CONTENT_ENOT_FOUND;
    // Merges into the caller's map: equal keys are overwritten and other entries stay. Pass an
    // empty map to see the values of one object alone.
    for (const auto& [key, value] : found->info)
        info[key] = value;
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_GetObjectByHandle(uint32_t handle, _ZEVROBJECT& object, int)
{
    // Handle 0 means no object and is never looked up. A failed lookup also sets the handle to 0,
    // but leaves the object's old properties in place.
    OBJECT_PTR found = handle != 0 ? Connector().Content().Find(handle) : nullptr;
    if (!found)
    {
        object.handle = 0;
        return ZEVSTATUS_CONTENT_ENOT_FOUND;
    }
    FillObject(*found, object);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

namespace
{
// Content types by main type: the icon index and whether the short name is shown.
struct TYPE_ROW
{
    const char16_t* mainType;
    int icon;
    bool simpleName;
};
// The icon numbers are handed to callers by ZEVR_GetIconTypeIdx, so rows may be reordered but
// their numbers must stay as they are.
const TYPE_ROW kTypes[] = {
    {u"x-map", 0, false},      {u"x-poi", 1, false},         {u"x-guidance-voice", 2, true},
    {u"x-landmark", 3, false}, {u"x-speedcam", 4, false},    {u"x-skin", 5, true},
    {u"x-software", 6, true},  {u"x-gui-language", 7, true},
};

// Matches on the part before the slash, so "x-map/abc" finds the "x-map" row. Without a slash,
// find gives npos and substr keeps the whole text. The result points into the static table and is
// null for an unknown type.
const TYPE_ROW* FindType(const std::u16string& type)
{
    std::u16string main = type.substr(0, type.find(u'/'));
    for (const TYPE_ROW& row : kTypes)
    {
        if (main == row.mainType)
            return &row;
    }
    return nullptr;
}
} // namespace

bool ZEVR_HasSimpleName(const std::u16string& type)
{
    const TYPE_ROW* row = FindType(type);
    return row != nullptr && row->simpleName;
}

int ZEVR_GetIconTypeIdx(const WSTRING& type)
{
    const TYPE_ROW* row = FindType(std::u16string(type.c_str()));
    // -1 stands for an unknown type, because 0 is a real icon index.
    return row != nullptr ? row->icon : -1;
}

ZEVSTATUS ZEVR_GetMimeTypeSet(std::set<std::u16string>& types)
{
    types.clear();
    // The table's types go in first, so they are in the set even when neither device nor store
    // holds any content.
    for (const TYPE_ROW& row : kTypes)
        types.insert(row.mainType);
    for (bool device : {true, false})
    {
        for (const OBJECT_PTR& object : Connector().Content().GetObjects(device))
        {
            auto found = object->properties.find(ZEV_PROP_CONTENT_TYPE);
            // Objects with no type are skipped; otherwise an empty string would end up in the set.
            if (found == object->properties.end() || found->second.text.empty())
                continue;
            const std::u16string& type = found->second.text;
            types.insert(type);
            // Adds the main type next to the full one: "x-map/abc" yields "x-map/abc" and "x-map".
            // The set absorbs repeats.
            types.insert(type.substr(0, type.find(u'/')));
        }
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_GetAbstractionLayer(IPackageStateManager*& manager)
{
    // Points at the connector's own content object, so the caller must not delete it.
    manager = &Connector().Content();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}
