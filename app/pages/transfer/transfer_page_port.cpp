/*
 * Passes the transfer page's questions on to the shell's controller, the popup launcher, the
 * grouper registry, the category filter and the ZEVR back end. What it adds is an answer when
 * something is absent: an empty list, false or 0 without a controller or launcher, the key itself
 * without a translation, and a default name or caption for an unknown grouping. The port holds no
 * data of its own; the one lock it takes directly is the filter's, shared by reloading and
 * matching.
 */
#include "pages/transfer/transfer_page_port.h"

#include <mutex>

#include "backend/iinstall_manager.h"
#include "backend/zevr_backup.h"
#include "backend/zevr_device.h"
#include "backend/zevr_install.h"
#include "pages/transfer/transfer_filter_categories.h"
#include "pages/transfer/transfer_filter_file.h"
#include "pages/transfer/transfer_groupers.h"
#include "shell/config_keys.h"
#include "shell/main_app_control.h"
#include "shell/popup_launcher.h"

std::u16string TRANSFER_PAGE_PORT::TranslateText(const std::u16string& key)
{
    // A std::u16string cannot be built from a null pointer, so the key itself stands in for a
    // missing translation.
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : key;
}

std::u16string TRANSFER_PAGE_PORT::FormatSize(int64_t bytes)
{
    std::u16string text;
    return CMainAppControl::FormatSize(text, bytes, 0);
}

int64_t TRANSFER_PAGE_PORT::GetMinimumFreeSpaceMb()
{
    return ConfigInt("params", "minimum_freespace_on_device");
}

bool TRANSFER_PAGE_PORT::GetDeviceConnected()
{
    // This is the shell's view, false without a controller; IsDeviceConnected asks the back end
    // itself.
    return g_pMainAppControl != nullptr && g_pMainAppControl->GetDeviceConnected();
}

std::list<_ZEVROBJECT> TRANSFER_PAGE_PORT::GetPackages(int location)
{
    if (g_pMainAppControl == nullptr)
        return {};
    // An unknown location gives an empty list, which the caller cannot tell from a location
    // without content: 2 is TRANSFER_DEVICE and reads the device packages, while 0 falls to the
    // default.
    switch (location)
    {
    case TRANSFER_DVD:
        return g_pMainAppControl->GetContentList();
    case TRANSFER_DEVICE:
        return g_pMainAppControl->GetDevicePackages();
    case TRANSFER_PC:
        return g_pMainAppControl->GetStorePackages();
    default:
        return {};
    }
}

void TRANSFER_PAGE_PORT::ListDeviceContentFlat()
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->ListDeviceContentFlat();
}

std::u16string TRANSFER_PAGE_PORT::GetContentDisplayName(const _ZEVROBJECT& object)
{
    std::u16string name;
    CMainAppControl::GetContentDisplayName(object, name);
    return name;
}

int TRANSFER_PAGE_PORT::GetIconTypeIdx(const std::u16string& type)
{
    return CMainAppControl::GetIconTypeIdx(type);
}

int TRANSFER_PAGE_PORT::ShowWarningMessage(const std::u16string& caption, const std::u16string& text)
{
    return CMainAppControl::ShowWarningMessage(caption, text);
}

int TRANSFER_PAGE_PORT::ShowInfoMessage(const std::u16string& caption, const std::u16string& text)
{
    return CMainAppControl::ShowInfoMessage(caption, text);
}

int TRANSFER_PAGE_PORT::ShowErrorMessage(const std::u16string& caption, const std::u16string& text)
{
    return CMainAppControl::ShowErrorMessage(caption, text);
}

int TRANSFER_PAGE_PORT::ShowQuestionMessage(const std::u16string& caption, const std::u16string& text)
{
    return CMainAppControl::ShowQuestionMessage(caption, text);
}

bool TRANSFER_PAGE_PORT::CanAsk()
{
    return g_pMainAppControl != nullptr;
}

int TRANSFER_PAGE_PORT::ShowTransferProgress(TRANSFER_RUN& run)
{
    return g_pPopupLauncher != nullptr ? g_pPopupLauncher->ShowTransferProgress(run) : 0;
}

int TRANSFER_PAGE_PORT::ShowPopupFilter(std::u16string& grouping)
{
    // Without a launcher the 0 reads as not accepted, and grouping keeps the value it came with.
    return g_pPopupLauncher != nullptr ? g_pPopupLauncher->ShowPopupFilter(grouping) : 0;
}

std::u16string TRANSFER_PAGE_PORT::ReadGroupingName()
{
    CTransferGrouper* grouper = LoadTransferGrouping();
    return grouper != nullptr ? grouper->GetName() : std::u16string();
}

void TRANSFER_PAGE_PORT::WriteGroupingName(const std::u16string& name)
{
    // The returned grouper is dropped, so the caller is not told when an unknown name left the
    // setting unwritten.
    SaveTransferGrouping(name);
}

std::u16string TRANSFER_PAGE_PORT::ResolveGrouping(const std::u16string& name)
{
    CTransferGrouperRegistry& registry = CTransferGrouperRegistry::Instance();
    // Falls back as LoadTransferGrouping does, but starts from the given name and reads no
    // setting: "" becomes "By Country", "By Type" stays, and an unregistered "By Size" gives the
    // first key of the map, again "By Country".
    if (CTransferGrouper* grouper = registry.Find(name.empty() ? std::u16string(kGroupingByCountry) : name))
        return grouper->GetName();
    const CTransferGrouperRegistry::GROUPERS& groupers = registry.GetGroupers();
    return groupers.empty() ? std::u16string() : groupers.begin()->second->GetName();
}

std::u16string TRANSFER_PAGE_PORT::GetGroupName(const std::u16string& grouping, uint32_t handle)
{
    CTransferGrouper* grouper = CTransferGrouperRegistry::Instance().Find(grouping);
    // No default name is applied here, unlike in ResolveGrouping: an empty or unknown grouping
    // puts the object under the same caption as "No Grouping".
    return grouper != nullptr ? grouper->GetGroupName(handle) : std::u16string(u"All contents");
}

void TRANSFER_PAGE_PORT::ReloadFilter()
{
    // One lock spans both steps, so MatchesFilter on another thread waits rather than running
    // between the rebuild and the reading of the filter. The mutex is recursive, so the same
    // thread may take it again inside either call.
    std::lock_guard<std::recursive_mutex> lock(TransferFilterLock());
    CTransferCategoryRegistry::Instance().GetAll(true);
    LoadTransferFilter();
}

bool TRANSFER_PAGE_PORT::MatchesFilter(uint32_t handle)
{
    // One walk under the lock: no category is rebuilt halfway through it.
    std::lock_guard<std::recursive_mutex> lock(TransferFilterLock());
    return MatchesTransferFilter(handle);
}

bool TRANSFER_PAGE_PORT::IsDeviceConnected()
{
    return ZEVR_IsDeviceConnected() != 0;
}

bool TRANSFER_PAGE_PORT::IsDeviceScanCompleted()
{
    return ZEVR_IsDeviceScanCompleted();
}

bool TRANSFER_PAGE_PORT::GetConnectedDevice(DEVICE_INFO& device)
{
    // Only success or failure gets through; a caller that needs the status code has to get it
    // elsewhere.
    return ZEVR_GetConnectedDevice(device).Succeeded();
}

ZEVSTATUS TRANSFER_PAGE_PORT::GetStoreSpace(uint64_t& freeBytes, uint64_t& totalBytes)
{
    return ZEVR_GetStoreSpace(freeBytes, totalBytes);
}

ZEVSTATUS TRANSFER_PAGE_PORT::GetFreeSpaceByDrive(std::map<std::u16string, uint64_t>& sizes)
{
    return ZEVR_GetFreeSpaceByDrive(sizes, 1);
}

ZEVSTATUS TRANSFER_PAGE_PORT::GetTotalSpaceByDrive(std::map<std::u16string, uint64_t>& sizes)
{
    return ZEVR_GetTotalSpaceByDrive(sizes);
}

ZEVSTATUS TRANSFER_PAGE_PORT::CopyFilePlacementChecker(std::list<_TRANSFERDETAILS>& details,
                                                       std::map<std::u16string, uint64_t>& driveSizes)
{
    return ZEVR_CopyFilePlacementChecker(details, driveSizes);
}

bool TRANSFER_PAGE_PORT::IsRemovableItem(const std::u16string& key)
{
    return ZEVR_IsRemovableItem(WSTRING(key.c_str()));
}

ZEVSTATUS TRANSFER_PAGE_PORT::ClearObject(int location, uint32_t handle)
{
    // The choice is two-way: any location other than TRANSFER_DEVICE is taken as the store.
    return location == TRANSFER_DEVICE ? ZEVR_ClearDeviceObject(handle) : ZEVR_ClearStoreObject(handle);
}

ZEVSTATUS TRANSFER_PAGE_PORT::CloseObject(uint32_t handle)
{
    return ZEVR_CloseObject(handle, 0);
}

ZEVSTATUS TRANSFER_PAGE_PORT::RefreshDeviceContents(ZEV_COMPLETION_FUNCTOR* completion)
{
    return ZEVR_RefreshDeviceContents(completion);
}

TRANSFER_PAGE_PORT& TRANSFER_PAGE_PORT::Default()
{
    // Built on the first call, and C++ guarantees a single construction even when several threads
    // arrive together.
    static TRANSFER_PAGE_PORT port;
    return port;
}
