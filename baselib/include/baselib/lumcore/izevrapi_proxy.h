// The framework's proxy of the back-end interface for outside callers: while
// one drives an install, the install progress page stops on the first error.
#pragma once

#include "baselib/lumcore/gcom.h"

class IZEVRAPI_PROXY
{
public:
    GCOM_INTERFACE_NAME(IZEVRAPI_PROXY)

    // True while an outside caller drives the back end.
    virtual bool IsActive() = 0;
    // Ends the outside caller's hold; nothing when none is active.
    virtual void Deactivate() = 0;

protected:
    ~IZEVRAPI_PROXY() = default;
};
