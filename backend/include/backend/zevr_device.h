// The back end's devices and content.
//
// A device is a mounted volume of the mount table or a folder named in the
// configuration (section "devices"), holding a device descriptor; content
// objects live on the device and in the PC store under the working folder
// (formats in backend/README.md). The connector runs on the back end's own
// thread; its events (zev_device_events.h) come from that thread. Handles are
// small integers from 1, stable for an object for the life of the process.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

#include "backend/device_info.h"
#include "backend/ipackage_state_manager.h"
#include "backend/zev_device_events.h"
#include "backend/zevr_config.h"
#include "baselib/buffers/string_tmpl.h"
#include "baselib/records/zevobject.h"

// Property ids of content objects.
enum ZEV_CONTENT_PROPERTY : int32_t
{
    ZEV_PROP_CLASS = 256,          // int, ZEV_CLASS_CONTENT
    ZEV_PROP_KIND_TEXT = 259,      // text; "hidden..." for objects never transferred
    ZEV_PROP_NAME = 260,           // text
    ZEV_PROP_REMOVABLE_NAME = 261, // text
    ZEV_PROP_COUNTRY = 525,        // text
    ZEV_PROP_LANGUAGE_KEY = 528,   // text
    ZEV_PROP_QUALIFIER = 529,      // text, translated when shown
    ZEV_PROP_VARIANT = 530,        // text
    ZEV_PROP_SHORT_NAME = 531,     // text
    ZEV_PROP_CONTENT_TYPE = 1538,  // text, "main/sub"
    ZEV_PROP_TITLE = 1540,         // text; marks a package
    ZEV_PROP_DESCRIPTION = 1541,   // text
    ZEV_PROP_SIZE = 1542,          // int64, bytes
    ZEV_PROP_PROTECTED = 1546,     // bool
    ZEV_PROP_TYPE_TEXT = 1555,     // text
};
inline constexpr int32_t ZEV_CLASS_CONTENT = 0x810006;

// --- devices ----------------------------------------------------------------
// Starts the device connector (and the back end's thread) or, when it runs,
// drops the connected device (firing the disconnect) and looks again. Returns
// at once; connects are reported by events.
ZEVSTATUS ZEVR_RestartDeviceManager();
// The connected device; ZEVSTATUS_DEVICE_ENOT_CONNECTED (record untouched) without one.
ZEVSTATUS ZEVR_GetConnectedDevice(DEVICE_INFO& device);
// The connected device or, without one, a device whose descriptor has a
// newer format than this program reads (ZEV_EVENT_INCOMPATIBLE_DEVICE told of
// it): what could be read of it (swid, names, brand, root).
ZEVSTATUS ZEVR_GetDevice(DEVICE_INFO& device);
int ZEVR_IsDeviceConnected();
// Success only while a device is connected that can be written (not on a
// read-only volume, its folder writable); ZEVSTATUS_DEVICE_EWRITE_PROTECTED
// or ZEVSTATUS_DEVICE_ENOT_CONNECTED otherwise. Every job that writes to the
// device asks it before it starts.
ZEVSTATUS ZEVR_CheckDeviceWritable();
// Detaches a removable volume through the system (on the back end's thread; the
// disconnect follows from the mount table). Nothing for a folder device.
ZEVSTATUS ZEVR_DetachDeviceVolume();
// Free and total bytes of the connected device's storages, by storage name.
ZEVSTATUS ZEVR_GetFreeSpaceByDrive(std::map<std::u16string, uint64_t>& sizes, int mode);
ZEVSTATUS ZEVR_GetTotalSpaceByDrive(std::map<std::u16string, uint64_t>& sizes);

// Drops the connected device (disconnect event) and looks again, on the back
// end's thread; returns at once.
ZEVSTATUS ZEVR_ReconnectDevice();
// While suspended the connector neither connects nor drops a device (a restore
// writing to the device must not see it vanish and come back); a look running
// when the suspend comes ends before the call returns. Resuming looks again at
// once. Calls do not nest: one resume ends any number of suspends.
ZEVSTATUS ZEVR_SuspendDeviceConnector();
ZEVSTATUS ZEVR_ResumeDeviceConnector();
// True when a device is connected and its content has been read (the connector
// reads it before it reports the connect).
bool ZEVR_IsDeviceScanCompleted();
// Free and total bytes of the volume of the PC store (the working folder).
ZEVSTATUS ZEVR_GetStoreSpace(uint64_t& freeBytes, uint64_t& totalBytes);

// Own additions for tools and tests: look for devices now and return when the
// look, and every event it fired, is done; wait until every task queued before
// the call ran; whether the caller runs on the back end's thread.
void ZEVR_RescanDevices();
void ZEVR_WaitForBackendIdle();
bool ZEVR_IsBackendThread();

// --- content -------------------------------------------------------------------
// Reads the device's and the PC store's content again on the back end's thread,
// then calls the completion (taken over and deleted; null allowed) with the
// status and fires ZEV_EVENT_DEVICE_CONTENT_READY and ZEV_EVENT_CONTENT_LIST_READY.
// Without a device the completion gets ZEVSTATUS_DEVICE_ENOT_CONNECTED.
ZEVSTATUS ZEVR_GetContent(ZEV_COMPLETION_FUNCTOR* completion);
// The same re-read; the completion (taken over, null allowed) is called once
// after it, and ZEV_EVENT_DEVICE_CONTENT_CHANGED follows when the device's
// objects changed.
ZEVSTATUS ZEVR_RefreshDeviceContents(ZEV_COMPLETION_FUNCTOR* completion);
// Replaces packages with the objects of location "DEVICE" or "STORE", in id order.
ZEVSTATUS ZEVR_GetPackages(std::list<_ZEVROBJECT>& packages, const std::u16string& location);
// Fills the META_CONTENT_* texts the object has (keys in backend/README.md).
ZEVSTATUS ZEVR_GetContentInfo(const _ZEVROBJECT& object, std::map<std::u16string, std::u16string>& info);
// Fills object for a known handle; otherwise object.handle is set to 0 and
// ZEVSTATUS_CONTENT_ENOT_FOUND returned. The flags are accepted and unused.
ZEVSTATUS ZEVR_GetObjectByHandle(uint32_t handle, _ZEVROBJECT& object, int flags);
// Whether objects of that content type are shown by their short name (531).
bool ZEVR_HasSimpleName(const std::u16string& type);
// The icon of a content type (table in backend/README.md); -1 for none.
int ZEVR_GetIconTypeIdx(const WSTRING& type);
// The content types the back end knows: the main types it names (the type
// table above) and every type of the device's and the store's objects, whole
// ("x-map/eu") and as its main type.
ZEVSTATUS ZEVR_GetMimeTypeSet(std::set<std::u16string>& types);
// The package-state manager, one for the process.
ZEVSTATUS ZEVR_GetAbstractionLayer(IPackageStateManager*& manager);

class IREPOSITORY;
// Registers the device components with the repository (the process's when
// null), once per repository: IDEVICE_PROPERTIES ("BACKEND_DEVICE_PROPERTIES",
// the connected device's consents, kept per device in the registry store) and
// IAKO_CONFIG ("BACKEND_AKO_CONFIG", the descriptor's "nav_features").
// ZEVR_Initialize calls it.
void ZEVR_RegisterDeviceComponents(IREPOSITORY* repository = nullptr);
