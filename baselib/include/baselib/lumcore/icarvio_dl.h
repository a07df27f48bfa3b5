// The framework's partner download component: the user's data of the partner
// service, fetched with the user's account.
#pragma once

#include <cstdint>

#include "baselib/callbacks/zev_functor.h"
#include "baselib/lumcore/gcom.h"
#include "baselib/status/zevstatus.h"

// The kinds of data the partner service keeps for a user.
enum CARVIO_DL_KIND : int32_t
{
    CARVIO_DL_ADDRESS_BOOK = 0,
    CARVIO_DL_SPEED_CAMERAS = 1,
    CARVIO_DL_ROADBOOK = 2
};

class ICARVIO_DL
{
public:
    GCOM_INTERFACE_NAME(ICARVIO_DL)

    // Logs in with email and password (UTF-8, terminated; neither is kept nor
    // logged) and downloads the data of that kind. Blocks the caller, bounded by
    // the client's timeouts. On success *data is a new uint8_t[] buffer of
    // *size bytes, which the caller deletes with delete[]; on failure *data is
    // left null and *size 0. progress (borrowed, null allowed) is called on the
    // calling thread with (status, percent done, 100) whenever the percentage
    // moves. The status says why a download failed: a refused login
    // (ZEVSTATUS_SERVER_EAUTH_FAILED) differs from an unreachable service.
    virtual ZEVSTATUS Download(const char* email, const char* password, int32_t kind, void** data,
                               uint32_t* size, ZEV_COMPLETION_FUNCTOR* progress) = 0;

protected:
    ~ICARVIO_DL() = default;
};
