// Properties of the connected device, read and set by the side bar and the
// settings pages through the device-property wrapper.
#pragma once

#include "baselib/lumcore/gcom.h"
#include "baselib/records/device_property.h"

// The entry the settings pages read and set: the same wrapper.
using PROPERTY_ENTRY = DEVICE_PROPERTY;

class IDEVICE_PROPERTIES
{
public:
    GCOM_INTERFACE_NAME(IDEVICE_PROPERTIES)

    // The entries live as long as the component. Each reads and sets the
    // device connected at the time of the call; without one it reads false
    // and keeps nothing.

    // The device's consent to uploading its logs.
    virtual DEVICE_PROPERTY GetUploadConsent() = 0;
    // The device's consent to gathering track logs and usage statistics.
    virtual DEVICE_PROPERTY GetTracklogConsent() = 0;

protected:
    ~IDEVICE_PROPERTIES() = default;
};
