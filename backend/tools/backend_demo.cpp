// Runs the back end alone: starts it on the configured devices (the demo device
// by default), prints the events it fires, the device it recognised and the
// content it lists, then ends.
#include <cstdio>
#include <string>

#include "backend/zevr.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"

namespace
{

// Works on single UTF-16 units: ASCII is kept and everything else becomes '?'. A character stored
// as a surrogate pair therefore prints as two question marks.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

class PRINTER final : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override
    {
        // Runs on whichever thread fires the event, and the suffix shows when that is the back
        // end's own. The first word is printed as a plain number because its meaning depends on
        // the event.
        std::printf("event 0x%06X (first word %lld)%s\n", static_cast<unsigned>(id),
                    static_cast<long long>(first), ZEVR_IsBackendThread() ? " on the back end's thread" : "");
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
};

void PrintPackages(const char16_t* location)
{
    std::list<_ZEVROBJECT> packages;
    // On failure ZEVR_GetPackages leaves the list empty, so the heading shows 0 objects with the
    // note and the loop below prints nothing.
    ZEVSTATUS status = ZEVR_GetPackages(packages, location);
    std::printf("%s: %zu objects%s\n", Narrow(location).c_str(), packages.size(),
                status.Succeeded() ? "" : " (not available)");
    for (const _ZEVROBJECT& object : packages)
    {
        // A fresh map for each object is needed because ZEVR_GetContentInfo merges into what it is
        // given; a shared one would carry a version over to the next object. If the lookup fails,
        // the map stays empty and no version is printed.
        std::map<std::u16string, std::u16string> info;
        ZEVR_GetContentInfo(object, info);
        std::u16string type = object.GetPropertyString(ZEV_PROP_CONTENT_TYPE, u"");
        std::printf("  %3u  %-32s %-34s %9lld bytes  icon %d", object.handle,
                    Narrow(object.GetPropertyString(ZEV_PROP_NAME, u"")).c_str(), Narrow(type).c_str(),
                    static_cast<long long>(object.GetProperty(ZEV_PROP_SIZE).AsInt64()),
                    ZEVR_GetIconTypeIdx(WSTRING(type.c_str())));
        auto version = info.find(u"META_CONTENT_DISPLAYVERSION");
        if (version != info.end())
            std::printf("  version %s", Narrow(version->second).c_str());
        std::printf("\n");
    }
}

} // namespace

int main()
{
    ZEVR_LoadConfig();
    ZEVR_LoadAreaConfig();
    ZEVR_Initialize(u"backend_demo");
    PRINTER printer;
    const ZEVEventType events[] = {ZEV_EVENT_DEVICE_CONNECTED,       ZEV_EVENT_DEVICE_INFO_READY,
                                   ZEV_EVENT_DEVICE_CHANGED,         ZEV_EVENT_DEVICE_READY,
                                   ZEV_EVENT_DEVICE_CONTENT_CHANGED, ZEV_EVENT_900087,
                                   ZEV_EVENT_EXPIRED_CONTENT,        ZEV_EVENT_900100,
                                   ZEV_EVENT_DEVICE_CONTENT_READY,   ZEV_EVENT_CONTENT_LIST_READY,
                                   ZEV_EVENT_DEVICE_DISCONNECTED};
    // Subscribing comes before the restart and rescan below, so that the events these cause reach
    // the printer.
    for (ZEVEventType id : events)
        ZEVR_SubscribeEvent(nullptr, id, &printer, false);

    std::printf("runtime folder: %s\n", Narrow(ZEVR_GetRuntimeDir()).c_str());
    std::u16string working;
    ZEVR_GetWorkingDir(working);
    std::printf("working folder: %s\n", Narrow(working).c_str());

    ZEVR_RestartDeviceManager();
    ZEVR_RescanDevices();
    DEVICE_INFO device;
    if (ZEVR_GetConnectedDevice(device).Succeeded())
    {
        std::printf("device: %s (swid %s, model %s) at %s, %s\n", Narrow(device.displayName).c_str(),
                    Narrow(device.swid).c_str(), Narrow(device.model).c_str(),
                    Narrow(device.rootPath).c_str(),
                    device.connectionKind == DEVICE_CONNECTION_FOLDER ? "folder" : "volume");
        std::map<std::u16string, uint64_t> freeSpace, totalSpace;
        ZEVR_GetFreeSpaceByDrive(freeSpace, 1);
        ZEVR_GetTotalSpaceByDrive(totalSpace);
        // Driven by the totals. A drive that is missing from the free-space map prints as 0 free,
        // since operator[] inserts a zero.
        for (const auto& [name, bytes] : totalSpace)
            std::printf("storage %s: %llu of %llu bytes free\n", Narrow(name).c_str(),
                        static_cast<unsigned long long>(freeSpace[name]),
                        static_cast<unsigned long long>(bytes));
        // No completion is passed, so the wait on the next line is what separates reading the
        // content from listing it. Listing straight away could show an incomplete set.
        ZEVR_GetContent(nullptr);
        ZEVR_WaitForBackendIdle();
        PrintPackages(u"DEVICE");
    }
    else
    {
        std::printf("no device found\n");
    }
    // Stands outside the device branch because the store list can be read with no device
    // connected.
    PrintPackages(u"STORE");

    // Uses the same id, pointer and flag as the subscription. It must happen while the printer
    // still exists, as the back end was given its bare address.
    for (ZEVEventType id : events)
        ZEVR_UnsubscribeEvent(nullptr, id, &printer, false);
    ZEVR_Shutdown();
    return 0;
}
