// The framework's program-update component: whether the service offers a newer
// version of the program, and the download that hands over to its installer.
//
// The component also puts the model tree "pellora.selfupdate" into the system
// model (the self-update popup drives it): "package_name" (text),
// "download_size" (64-bit), "download_progress" (0 to 1), "status_message"
// (text, empty until a failure), "state" (int, SELF_UPDATE_STATE),
// "current_version" and "new_version" (texts), and the calls "start_update" and
// "stop_update". The tree belongs to the UI thread; the component changes it
// only there.
#pragma once

#include <cstdint>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/lumcore/gcom.h"
#include "baselib/status/zevstatus.h"

// The values of the model child "state".
enum SELF_UPDATE_STATE : int32_t
{
    SELF_UPDATE_IDLE = 0,        // nothing asked yet
    SELF_UPDATE_CHECKING = 1,    // the manifest is being read
    SELF_UPDATE_UP_TO_DATE = 2,  // the service offers nothing newer
    SELF_UPDATE_AVAILABLE = 3,   // a newer version is offered
    SELF_UPDATE_DOWNLOADING = 4, // "start_update" runs
    SELF_UPDATE_VERIFYING = 5,   // the download is being checked against the manifest
    SELF_UPDATE_STARTED = 6,     // the checked installer was started (download_progress is 1)
    SELF_UPDATE_FAILED = 7,      // see "status_message"
    SELF_UPDATE_STOPPED = 8      // "stop_update" ended a download
};

class ISELF_UPDATE
{
public:
    GCOM_INTERFACE_NAME(ISELF_UPDATE)

    // Reads the service's manifest (blocking the calling thread, bounded by the
    // client's timeouts; call it off the UI thread) and answers whether it
    // offers a version above the running one. Unreachable or refused: false.
    virtual bool IsUpdateAvailable() = 0;
    // 1 when the offered update must be installed before the program goes on,
    // else 0 (also when nothing is offered).
    virtual uintptr_t GetMandatoryFlag() = 0;
    // The offered version as one number (0 when nothing is offered).
    virtual unsigned long GetVersionNumber() = 0;

    // The same as the model's calls, for callers without a model reference.
    // StartUpdate returns at once; the download runs on a thread of its own.
    virtual ZEVSTATUS StartUpdate() = 0;
    virtual void StopUpdate() = 0;
    // The current SELF_UPDATE_STATE (any thread).
    virtual int32_t GetState() = 0;
    // The last failure's text, empty when there was none (any thread).
    virtual WSTRING GetStatusMessage() = 0;

protected:
    ~ISELF_UPDATE() = default;
};
