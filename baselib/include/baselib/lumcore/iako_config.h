// The navigation software's configuration on the connected device: whether it
// was read, and which of its features it switches on.
#pragma once

#include <cstdint>

#include "baselib/lumcore/gcom.h"

class IAKO_CONFIG
{
public:
    GCOM_INTERFACE_NAME(IAKO_CONFIG)

    // Feature flags the side bar asks about.
    static constexpr uint32_t FEATURE_LOG_UPLOAD = 0x8000;
    static constexpr uint32_t FEATURE_TRACK_LOG = 0x2000;

    // True while a device is connected whose configuration was read.
    virtual bool IsLoaded() = 0;
    // True when the loaded configuration has every bit of flag set.
    virtual bool HasFeature(uint32_t flag) = 0;

protected:
    ~IAKO_CONFIG() = default;
};
