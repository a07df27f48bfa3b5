// TRANSFER_PAGE_PORT: what the transfer page asks of the shell, the back end,
// the groupers and the filter categories, behind one interface so its tests
// script the answers they need and leave the rest to the real back end. The
// default port forwards to CMainAppControl, CPopupLauncher and the back end.
//
// The list, filter and delete workers call it from their thread: every
// operation but the message boxes and the popups may run off the UI thread.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "backend/device_info.h"
#include "backend/transfer_details.h"
#include "baselib/callbacks/zev_functor.h"
#include "baselib/records/zevobject.h"
#include "baselib/status/zevstatus.h"
#include "pages/transfer/transfer_item.h"

class TRANSFER_PAGE_PORT
{
public:
    virtual ~TRANSFER_PAGE_PORT() = default;

    // Texts.
    virtual std::u16string TranslateText(const std::u16string& key);
    virtual std::u16string FormatSize(int64_t bytes);
    // params/minimum_freespace_on_device, megabytes.
    virtual int64_t GetMinimumFreeSpaceMb();

    // The shell's content lists and names.
    virtual bool GetDeviceConnected();
    virtual std::list<_ZEVROBJECT> GetPackages(int location);
    virtual void ListDeviceContentFlat();
    virtual std::u16string GetContentDisplayName(const _ZEVROBJECT& object);
    virtual int GetIconTypeIdx(const std::u16string& type);

    // Message boxes (UI thread); the question answers 4 for Yes.
    virtual int ShowWarningMessage(const std::u16string& caption, const std::u16string& text);
    virtual int ShowInfoMessage(const std::u16string& caption, const std::u16string& text);
    virtual int ShowErrorMessage(const std::u16string& caption, const std::u16string& text);
    virtual int ShowQuestionMessage(const std::u16string& caption, const std::u16string& text);
    // Whether the document's controller is there to ask.
    virtual bool CanAsk();

    // The popups (UI thread, modal).
    virtual int ShowTransferProgress(TRANSFER_RUN& run);
    // Sets grouping to the popup's choice; non-zero when it was accepted.
    virtual int ShowPopupFilter(std::u16string& grouping);

    // Groupers: the saved choice ("trGrouping"; empty when none), writing it,
    // the registered name a choice stands for (the first grouper's when it is
    // not registered), and an object's group under a grouping.
    virtual std::u16string ReadGroupingName();
    virtual void WriteGroupingName(const std::u16string& name);
    virtual std::u16string ResolveGrouping(const std::u16string& name);
    virtual std::u16string GetGroupName(const std::u16string& grouping, uint32_t handle);

    // Filter categories: rebuild what a content change rebuilds and read the
    // filter file again; whether every category lets the object through.
    virtual void ReloadFilter();
    virtual bool MatchesFilter(uint32_t handle);

    // The back end.
    virtual bool IsDeviceConnected();
    virtual bool IsDeviceScanCompleted();
    virtual bool GetConnectedDevice(DEVICE_INFO& device);
    virtual ZEVSTATUS GetStoreSpace(uint64_t& freeBytes, uint64_t& totalBytes);
    virtual ZEVSTATUS GetFreeSpaceByDrive(std::map<std::u16string, uint64_t>& sizes);
    virtual ZEVSTATUS GetTotalSpaceByDrive(std::map<std::u16string, uint64_t>& sizes);
    virtual ZEVSTATUS CopyFilePlacementChecker(std::list<_TRANSFERDETAILS>& details,
                                               std::map<std::u16string, uint64_t>& driveSizes);
    virtual bool IsRemovableItem(const std::u16string& key);
    virtual ZEVSTATUS ClearObject(int location, uint32_t handle);
    virtual ZEVSTATUS CloseObject(uint32_t handle);
    // Rescans the device; the completion (taken over) is called once after it.
    virtual ZEVSTATUS RefreshDeviceContents(ZEV_COMPLETION_FUNCTOR* completion);

    static TRANSFER_PAGE_PORT& Default();
};
