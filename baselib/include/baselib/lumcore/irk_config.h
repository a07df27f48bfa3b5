// The framework's service-configuration component: what the shop pages may
// load besides the service's own site, and the service's interface version.
#pragma once

#include <cstdint>
#include <vector>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/lumcore/gcom.h"
#include "baselib/status/zevstatus.h"

class IRK_CONFIG
{
public:
    GCOM_INTERFACE_NAME(IRK_CONFIG)

    // Reads the service's configuration document on the back end's account
    // thread and returns at once (the program calls it on the UI thread);
    // until it came, the values below are the local configuration's.
    virtual ZEVSTATUS Load() = 0;
    // The service's interface version: major in the upper 16 bits, minor in
    // the lower ones.
    virtual uint32_t GetVersion() = 0;
    // Replaces urls with the host patterns the pages may load besides the
    // service's own site ("partner.example", "*.partner.example"); an empty
    // list allows nothing more.
    virtual void GetAllowedUrls(std::vector<WSTRING>& urls) = 0;

protected:
    ~IRK_CONFIG() = default;
};
