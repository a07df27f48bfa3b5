// The framework's download manager: what the settings pages ask before they
// clear the download cache.
#pragma once

#include "baselib/lumcore/gcom.h"

class IDOWNLOAD_MANAGER
{
public:
    GCOM_INTERFACE_NAME(IDOWNLOAD_MANAGER)

    // True while a download of the framework's components (the program update,
    // a partner download) is writing into the working folder.
    virtual bool IsBusy() = 0;

protected:
    ~IDOWNLOAD_MANAGER() = default;
};
