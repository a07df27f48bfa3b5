// The repository's factories of the program-update, report and partner
// components, and the device write of the partner download.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>

#include "../backend_internal.h"
#include "../backend_text.h"
#include "../install/install_files.h"
#include "backend/device_info.h"
#include "backend/zevr_device.h"
#include "backend/zevr_update.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/registration/factorymanager.h"
#include "download_components.h"
#include "error_report_component.h"
#include "selfupdate_component.h"
#include "update_common.h"

namespace backend_detail
{
namespace
{

// The interfaces' destructors are protected: the factory deletes the class it made.
template <class I, class IMPL> class FACTORY final : public COMPONENT_FACTORY
{
public:
    void Destroy(void* component) override { delete static_cast<IMPL*>(static_cast<I*>(component)); }
    void* Create() override { return static_cast<I*>(new IMPL()); }
};

// The factories last as long as the program, because the records handed to a repository hold their
// addresses.
FACTORY<ISELF_UPDATE, SELF_UPDATE> gSelfUpdate;
FACTORY<IERROR_REPORT, ERROR_REPORT> gErrorReport;
FACTORY<ICARVIO_DL, CARVIO_DL> gCarvio;
FACTORY<IDOWNLOAD_MANAGER, DOWNLOAD_MANAGER> gDownloads;

} // namespace
} // namespace backend_detail

// Null stands for the program's own repository, which is installed on demand. A second call for
// the same repository adds nothing.
void ZEVR_RegisterUpdateComponents(IREPOSITORY* repository)
{
    using namespace backend_detail;
    if (repository == nullptr)
    {
        EnsureRepository();
        repository = g_pRepository;
    }
    static std::mutex lock;
    // Repositories are told apart by address. The lock is held until the factories are added, so a
    // concurrent second call cannot return before they are in.
    static std::set<IREPOSITORY*> done;
    std::lock_guard<std::mutex> hold(lock);
    if (repository == nullptr || !done.insert(repository).second)
        return;
    static const FACTORY_RECORD records[] = {
        {&gSelfUpdate, ISELF_UPDATE::NAME(), "BACKEND_SELF_UPDATE", 0},
        {&gErrorReport, IERROR_REPORT::NAME(), "BACKEND_ERROR_REPORT", 0},
        {&gCarvio, ICARVIO_DL::NAME(), "BACKEND_PARTNER_DOWNLOAD", 0},
        {&gDownloads, IDOWNLOAD_MANAGER::NAME(), "BACKEND_DOWNLOAD_MANAGER", 0},
    };
    repository->AddFactories(records, int(std::size(records)));
}

// Writes data as one file below the connected device's root. Null data with size 0 passes and
// makes an empty file.
ZEVSTATUS ZEVR_SaveObject(const void* data, uint32_t size, const WSTRING& deviceFile)
{
    using namespace backend_detail;
    namespace fs = std::filesystem;
    const std::string relative = ToUtf8(deviceFile);
    // The rfind at position 0 is a prefix test: "content/a.bin" is refused, "contents/a.bin" is
    // not.
    if ((data == nullptr && size > 0) || !IsSafeRelativePath(relative) ||
        relative.rfind("content/", 0) == 0 || relative == "quorvex_device.txt")
        return ZEVSTATUS_SYSTEM_EMISUSAGE;
    DEVICE_INFO device;
    ZEVSTATUS status = ZEVR_GetConnectedDevice(device);
    if (status.Succeeded())
        status = ZEVR_CheckDeviceWritable();
    if (status.Failed())
        return status;
    // Walked part by part below the device's root: no link is followed, nothing leads out.
    const TREE_WRITER target(U16ToUtf8(device.rootPath));
    std::string why = target.Check(relative);
    // The status is chosen before writing, from the path check alone: a refused path reports
    // misuse, and a later write failure reports that the target could not be opened. An empty
    // reason means no error throughout.
    status = why.empty() ? ZEVSTATUS(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED) : ZEVSTATUS(ZEVSTATUS_SYSTEM_EMISUSAGE);
    if (why.empty())
        why = target.WriteWhole(relative,
                                std::string(static_cast<const char*>(data), data == nullptr ? 0 : size_t(size)));
    if (!why.empty())
    {
        target.RemovePart(relative);
        DebugLog({"backend", 1, __FILE__}, "saving %s on the device failed: %s", relative.c_str(), why.c_str());
        status.message = ToWide(why);
        // The reason travels in the status's message, so the caller can show more than the code
        // tells.
        return status;
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

void ZEVR_SetErrorReportLogDirectory(const std::string& folder)
{
    backend_detail::ERROR_REPORT::SetLogDirectory(folder);
}

void ZEVR_SetProgramVersion(uint32_t major, uint32_t minor, uint32_t patch)
{
    backend_detail::SELF_UPDATE::SetRunningVersion(major, minor, patch);
}

void ZEVR_SetSelfUpdateLauncher(std::function<ZEVSTATUS(const std::string& installer)> launcher)
{
    backend_detail::SELF_UPDATE::SetLauncher(std::move(launcher));
}
