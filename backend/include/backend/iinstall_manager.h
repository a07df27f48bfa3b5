// The install manager (ZEVR_GetInstallManager) and the system-files installer
// (ZEVR_GetRootSwInstallManager): one of each for the life of the process.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "backend/install_records.h"
#include "baselib/status/zevstatus.h"

class IInstallManager
{
public:
    // Reads the service's catalogue for the connected device and fills items
    // with the back end's records (valid until the next collection), then fires
    // ZEV_EVENT_ITEMS_READY. word receives the number of items. maintenance
    // offers the device's own objects only (no download).
    virtual void GetInstallItems(std::vector<INSTALL_ITEM*>& items, uint32_t* word, bool maintenance) = 0;
    // Own addition: keeps the records of the last collection alive while the
    // holder lives, past the next collections, so a reader on another thread
    // may go on reading them until it takes the next set. Null when the
    // records live as long as the manager.
    virtual std::shared_ptr<const void> HoldInstallItems() { return nullptr; }
    // Cleans what an interrupted install left behind (mode is 0), then fires
    // ZEV_EVENT_ITEMS_CHANGED with the region table.
    virtual void Prepare(int mode) = 0;
    // Fires ZEV_EVENT_REGIONS_CHANGED with the regions' outlines. The table's
    // receivers call it in turn, so it never sends the table itself.
    virtual void PrepareRegions() = 0;
    // Calculates the sizes of the items' current choices, then fires
    // ZEV_EVENT_SPACE_CALCULATED with the status code. The items may be
    // copies of the last collection's records (the caller's snapshot of the
    // choices); they are read during the call only.
    virtual void CalculateSizes(const std::vector<INSTALL_ITEM*>& items) = 0;
    // The sizes of the last calculation.
    virtual void GetSizes(std::list<_DRIVESIZEDETAILS>& sizes) = 0;
    // Bytes of the device's storages the plan cannot touch: used by files that
    // belong to no content object (the device's own system files and others).
    virtual uint64_t GetReservedSize() = 0;
    // Starts the install of the items' choices on the back end's install thread;
    // transferRemoved keeps removed objects in the PC store. Returns the bytes
    // the overall progress counts to.
    virtual int64_t StartInstall(const std::vector<INSTALL_ITEM*>& items, bool transferRemoved) = 0;
    virtual void PauseInstall(bool pause) = 0;
    // Stops the running install; what is complete stays, the rest is cleaned up.
    virtual void CancelInstall() = 0;
    // The map regions of the last collection; valid until the next one.
    virtual const REGION_OUTLINES* GetRegionDefinitions() = 0;
    virtual bool IsMultiRoundInstall() = 0;
    virtual bool IsFirstRoundPending() = 0;
    virtual bool IsSystemUpdateOnly() = 0;

protected:
    ~IInstallManager() = default;
};

ZEVSTATUS ZEVR_GetInstallManager(IInstallManager*& manager);

class IRootSwInstaller
{
public:
    // Downloads the device's new navigation software and writes it onto the
    // device, firing ZEV_EVENT_ROOTSW_PROGRESS, then ZEV_EVENT_ROOTSW_DONE or
    // ZEV_EVENT_ROOTSW_ERROR. Blocks until the update ends; mode is 0.
    virtual void StartUpdate(int mode) = 0;
    // Stops a running update; the device keeps its old software.
    virtual void CancelUpdate() = 0;
    // The device went away: the running update stops without an error event.
    virtual void OnDeviceDisconnected() = 0;

protected:
    ~IRootSwInstaller() = default;
};

ZEVSTATUS ZEVR_GetRootSwInstallManager(IRootSwInstaller*& installer);
