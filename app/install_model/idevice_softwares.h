// IDEVICE_SOFTWARES: the framework component that keeps the list of software
// versions installed on the device, reached through the repository.
#pragma once

#include <cstdint>

#include "baselib/lumcore/gcom.h"

class IDEVICE_SOFTWARES
{
public:
    GCOM_INTERFACE_NAME(IDEVICE_SOFTWARES)

    // Records that the package of that key now holds the version of that time
    // stamp (low 32 bits of its time) on the device.
    virtual void RegisterSoftware(uint32_t softwareKey, uint32_t timestamp) = 0;

protected:
    ~IDEVICE_SOFTWARES() = default;
};
