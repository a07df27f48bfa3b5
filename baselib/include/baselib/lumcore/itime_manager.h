// The framework's clock.
#pragma once

#include <cstdint>

#include "baselib/datetime/datetime.h"
#include "baselib/lumcore/gcom.h"

class ITIME_MANAGER
{
public:
    GCOM_INTERFACE_NAME(ITIME_MANAGER)

    // Fills out with the current local date and time (milliseconds included) and
    // returns its address.
    virtual DATETIMETYPE* GetCurrentTime(DATETIMETYPE& out) = 0;

    // The service's clock, as the back end read it from an answer (seconds
    // since 1970, UTC): from then on GetCurrentTime follows the service's
    // clock, so a wrong system clock does not move today's date. Values
    // before 2000 are ignored.
    virtual void SetServiceTime(int64_t unixSeconds) = 0;
    // True once a service time was set.
    virtual bool HasServiceTime() = 0;

protected:
    ~ITIME_MANAGER() = default;
};
