// The framework's clock.
#pragma once

#include "baselib/datetime/datetime.h"
#include "baselib/lumcore/gcom.h"

class ITIME_MANAGER
{
public:
    GCOM_INTERFACE_NAME(ITIME_MANAGER)

    // Fills out with the current local date and time (milliseconds included) and
    // returns its address.
    virtual DATETIMETYPE* GetCurrentTime(DATETIMETYPE& out) = 0;

protected:
    ~ITIME_MANAGER() = default;
};
