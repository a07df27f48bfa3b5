// The back end's package-state manager (ZEVR_GetAbstractionLayer).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>

#include "backend/install_records.h"
#include "baselib/status/zevstatus.h"

// The state of one package; its owner deletes it.
class PACKAGE_STATE
{
public:
    // The kinds of state.
    static constexpr int KIND_DOWNLOAD = 1; // offered, not on this PC
    static constexpr int KIND_INSTALL = 8;  // in the PC store, not on the device
    static constexpr int KIND_ON_DEVICE = 32;
    static constexpr uint32_t FLAG_UPGRADE = 0x2000;

    virtual ~PACKAGE_STATE() = default;
    // 1 when the package's licence has expired, else 0.
    virtual int IsExpired() const = 0;
    // The state flags (FLAG_UPGRADE ...); the arguments select the view and are 1, 1.
    virtual uint32_t GetFlags(int view, int detail) const = 0;
    virtual int GetKind() const = 0;
};

// One content object on the connected device, as the installed-versions list holds it.
struct DEVICE_SOFTWARE
{
    uint32_t handle = 0;    // the object's handle
    std::u16string type;    // its content type, "x-map/map"
    std::u16string version; // its version text, empty when it has none
};

class IPackageStateManager
{
public:
    virtual bool IsInstallInProgress() = 0;
    // Stops a running install; nothing when none runs.
    virtual void CancelInstall() = 0;
    // Writes the package list to the log (channel "backend"); the argument is 0.
    virtual void DumpPackageList(int mode) = 0;
    // A new state of the package of that handle for the caller to delete, or null
    // when the handle names no package.
    virtual PACKAGE_STATE* GetPackageState(uint32_t handle) = 0;
    // Replaces softwares with the connected device's objects by id (empty without a device).
    virtual void GetDeviceSoftwares(std::map<std::u16string, DEVICE_SOFTWARE>& softwares) = 0;
    // The members below do nothing in a manager that does not say otherwise
    // (test fakes); the back end's own implements them all.

    // True while a folder move, a file import or a contacts download runs.
    virtual bool IsOperationInProgress() { return false; }
    // true: the download cache is emptied after every install that succeeded.
    virtual void SetDiscardCache(bool discard) {}
    // Empties the download cache (the working folder's "downloads"). Refused
    // (ZEVSTATUS_SYSTEM_EMISUSAGE) while an install, a download or an
    // operation runs; a file that cannot be removed fails it.
    virtual ZEVSTATUS ClearDownloadCache() { return ZEVSTATUS_SYSTEM_ENOT_IMPLEMENTED; }
    // Returns at once; the back end's thread brings the catalogue in line with
    // the device's track-log choice (a content refresh) and then fires
    // ZEV_EVENT_900050, whatever came of it.
    virtual void SyncCatalogWithTracklog() {}
    // The rows of the last import placement check (zevr_import.h), kept apart
    // from the install plan's sizes.
    virtual void GetDriveSizes(std::list<_DRIVESIZEDETAILS>& sizes) { sizes.clear(); }
    // The names of the packages the user just bought (those of the rights load
    // that fired ZEV_EVENT_PURCHASE_DONE).
    virtual void GetBoughtPackages(std::list<std::u16string>& names) { names.clear(); }
    // {type key, display name} of the content types the back end has names for.
    virtual void GetTypeNames(std::list<std::pair<std::u16string, std::u16string>>& names) { names.clear(); }

protected:
    ~IPackageStateManager() = default;
};
