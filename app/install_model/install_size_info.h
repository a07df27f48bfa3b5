// INSTALL_SIZE_INFO: the space summary the basic install wizard makes from the
// install model's sizes and hands to its view, whose storage bar draws it.
#pragma once

#include <cstdint>

// One record for the producer (the wizard, from the "_DRIVESIZEDETAILS" rows of
// a calculation) and the consumer (the storage bar), so both read the same
// fields by name. All counts are bytes.
struct INSTALL_SIZE_INFO
{
    // The size of the device's storages together.
    uint64_t m_totalSpace = 0;
    // The content on the device now (IInstallManager::GetReservedSize).
    uint64_t m_currentContentSize = 0;
    // m_currentContentSize plus the change the install makes on the device's storages.
    uint64_t m_contentSizeAfterInstall = 0;
    // Space still missing for the choices; 0 when everything fits.
    int64_t m_additionalSpaceNeeded = 0;
    // What the install removes from the device's storages.
    uint64_t m_removedContentSize = 0;
    // Space the bar shows as reserved (may be negative while space is missing).
    int64_t m_reservedSpace = 0;
    // The choices do not fit on the device.
    bool m_notFit = false;
    // More storages than the one the summary speaks of.
    bool m_multipleStorages = false;
};
