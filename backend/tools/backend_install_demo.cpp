// Installs an update from the embedded demo service onto a copy of the demo
// device (in a temporary folder, so the build's demo device stays as made):
// prints the items on offer, the sizes, the install's events and the result.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include <QCoreApplication>

#include "backend/iinstall_manager.h"
#include "backend/zevr.h"
#include "backend/zevr_config.h"
#include "backend/zevr_install.h"
#include "baselib/events/zev_events.h"

namespace fs = std::filesystem;

namespace
{

// Non-ASCII UTF-16 units become '?', so "Zürich" prints as "Z?rich".
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Prints events and also lets main wait for the end of the install: Invoke records the final
// status under the lock, and WaitForDone sleeps until it is there.
class PRINTER final : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t second) override
    {
        const char* name = GetEventName(id);
        // What the two words mean depends on the event. An install error carries a pointer to its
        // report in the first word, and the report is only read during this call.
        if (id == ZEV_EVENT_INSTALL_ERROR)
        {
            auto* report = reinterpret_cast<const INSTALL_STEP_REPORT*>(first);
            std::printf("%s: %s step %u, status 0x%08X\n", name, Narrow(report->name.c_str()).c_str(),
                        report->stepCode, report->status.code);
        }
        else if (id == ZEV_EVENT_DOWNLOAD_PROGRESS || id == ZEV_EVENT_INSTALL_PROGRESS ||
                 id == ZEV_EVENT_DELETE_PROGRESS)
        {
            // Progress events carry their data in the second word. With 4,000 bytes in total, a
            // report at 1,000 prints nothing and the one at 4,000 prints the line.
            auto* progress = reinterpret_cast<const DATA_PROGRESS*>(second);
            // One line per file end keeps the output short.
            if (progress->curr_completed == progress->itemTotal)
                std::printf("%s: %s %llu bytes\n", name,
                            progress->GetFileName() ? Narrow(progress->GetFileName()).c_str() : "",
                            static_cast<unsigned long long>(progress->curr_completed.Value()));
        }
        else
        {
            std::printf("%s (0x%llX)\n", name != nullptr ? name : "?",
                        static_cast<unsigned long long>(first));
        }
        // Kept apart from the chain above, so the final event is both printed by the last branch
        // and recorded here.
        if (id == ZEV_EVENT_INSTALL_DONE)
        {
            // The flag and status change together under the lock, so the waiting thread can't see
            // one without the other or miss the wake-up.
            std::lock_guard<std::mutex> lock(mLock);
            mDone = true;
            // The status is the low 32 bits of the word. A sign-extended 0xFFFFFFFF80000001
            // becomes 0x80000001.
            mFinal = uint32_t(first);
            mChanged.notify_all();
        }
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

    uint32_t WaitForDone()
    {
        std::unique_lock<std::mutex> lock(mLock);
        // The condition is tested before sleeping, so this returns at once if the install has
        // already ended. It also sends stray wake-ups back to sleep.
        mChanged.wait(lock, [this] { return mDone; });
        return mFinal;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    // Never set back to false, so one printer can wait for one install only.
    bool mDone = false;
    uint32_t mFinal = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // Qt Network wants one
    // The process id gives runs at the same time separate folders.
    fs::path scratch = fs::temp_directory_path() / ("quorvex-install-demo-" + std::to_string(::getpid()));
    std::error_code error;
    fs::create_directories(scratch, error);
    // Overwrites the error left by create_directories. A folder that couldn't be made still shows
    // up, because copying into it then fails too.
    fs::copy(QUORVEX_DEMO_DEVICE_DIR, scratch / "device", fs::copy_options::recursive, error);
    if (error)
    {
        std::fprintf(stderr, "cannot copy the demo device: %s\n", error.message().c_str());
        return 1;
    }
    ::setenv("QUORVEX_DEMO_DEVICE_DIR", (scratch / "device").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch / "xdg").c_str(), 1);
    // Must follow both setenv calls, so that settings taken from these variables point to the
    // scratch copy. Loaded earlier, the install could work on the built demo device.
    ZEVR_LoadConfig();
    ZEVR_LoadAreaConfig();
    ZEVR_Initialize(u"backend_install_demo");
    PRINTER printer;
    const ZEVEventType events[] = {
        ZEV_EVENT_ITEMS_READY,           ZEV_EVENT_SPACE_CALCULATED,  ZEV_EVENT_DOWNLOAD_STARTED,
        ZEV_EVENT_DOWNLOAD_PROGRESS,     ZEV_EVENT_DOWNLOAD_FINISHED, ZEV_EVENT_INSTALL_PROGRESS,
        ZEV_EVENT_INSTALL_FINISHED_STEP, ZEV_EVENT_DELETE_PROGRESS,   ZEV_EVENT_INSTALL_ERROR,
        ZEV_EVENT_INSTALL_STATUS,        ZEV_EVENT_INSTALL_DONE,      ZEV_EVENT_ROOTSW_UPDATE};
    for (ZEVEventType id : events)
        ZEVR_SubscribeEvent(nullptr, id, &printer, false);
    ZEVR_RestartDeviceManager();
    ZEVR_RescanDevices();
    // Exit codes: 0 for a successful install, 1 when the copy failed or no device was found, 2
    // when the install failed.
    int result = 1;
    IInstallManager* manager = nullptr;
    ZEVR_GetInstallManager(manager);
    if (!ZEVR_IsDeviceConnected())
    {
        std::printf("no device found\n");
    }
    else
    {
        std::vector<INSTALL_ITEM*> items;
        uint32_t count = 0;
        // These item pointers are passed on to CalculateSizes and StartInstall below, so the items
        // must stay alive until the install ends. This program doesn't delete them.
        manager->GetInstallItems(items, &count, false);
        ZEVSTATUS status = ZEVR_GetLastCatalogueStatus();
        std::printf("%u items (catalogue status 0x%08X)\n", count, status.code);
        for (INSTALL_ITEM* item : items)
        {
            // current_version is an index into versions, not a version number: 1 prints the label
            // of versions[1], and a negative value means the device lacks the item and prints "-".
            // The last entry is shown as the latest.
            std::printf("  %-28s on device: %-10s latest: %-10s %s\n", Narrow(item->removal_key).c_str(),
                        item->current_version >= 0
                            ? Narrow(item->versions[size_t(item->current_version)].m_label).c_str()
                            : "-",
                        item->versions.empty() ? "-" : Narrow(item->versions.back().m_label).c_str(),
                        item->has_update ? "update" : "");
        }
        // The default choices: update what the device holds.
        manager->CalculateSizes(items);
        // Read after CalculateSizes, which works out the figures for the current choices.
        std::list<_DRIVESIZEDETAILS> sizes;
        manager->GetSizes(sizes);
        for (const _DRIVESIZEDETAILS& size : sizes)
            std::printf("%s: adds %lld, removes %lld, %lld bytes free after\n", Narrow(size.name).c_str(),
                        static_cast<long long>(size.m_addedSize), static_cast<long long>(size.m_removedSize),
                        static_cast<long long>(size.m_remainingSpaceAfterInstall));
        int64_t total = manager->StartInstall(items, false);
        std::printf("installing, %lld bytes to count\n", static_cast<long long>(total));
        // Blocks the main thread, so the final event has to arrive from another thread or have
        // been fired already during StartInstall.
        uint32_t final = printer.WaitForDone();
        // The final event only shows that the result is known. This second wait lets the install
        // finish before the printer is unsubscribed and the back end shut down.
        ZEVR_WaitForInstallEnd();
        std::printf("result: 0x%08X (%s)\n", final, ZEVSTATUS(final).Succeeded() ? "success" : "failed");
        result = ZEVSTATUS(final).Succeeded() ? 0 : 2;
    }
    for (ZEVEventType id : events)
        ZEVR_UnsubscribeEvent(nullptr, id, &printer, false);
    ZEVR_Shutdown();
    // Comes after the shutdown, when the back end is done with the folder. A failed removal
    // doesn't change the exit code.
    fs::remove_all(scratch, error);
    return result;
}
