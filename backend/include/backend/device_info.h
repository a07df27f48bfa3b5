// DEVICE_INFO: the back end's record of the connected device.
#pragma once

#include <cstdint>
#include <list>
#include <string>

// How the device is reached.
enum DEVICE_CONNECTION_KIND : int32_t
{
    DEVICE_CONNECTION_VOLUME = 0, // a mounted volume of the mount table
    DEVICE_CONNECTION_FOLDER = 1, // a folder named in the configuration
    // 2 is the value callers test for a device reached through a sync protocol;
    // this back end never reports it.
};

struct DEVICE_INFO
{
    std::u16string swid;        // the device's software id (safe name: registry key part)
    std::u16string brandTag;    // empty for a device without a skin of its own (safe name)
    std::u16string brandText;   // the text shown with the brand
    std::u16string displayName; // the name shown to the user
    std::u16string model;       // the device model text
    std::u16string reportText;  // the device's text in an error report
    uint32_t reportNumber1 = 0; // two numbers of an error report
    uint32_t reportNumber2 = 0;
    int32_t connectionKind = DEVICE_CONNECTION_VOLUME;
    int32_t kind = 0;             // the device family; 0 plain, 2 offers the advanced install page
    bool pendingContent = false;  // content is waiting to be written at the next connect
    bool transferAllowed = false; // content may be moved between PC and device
    bool storageCard = false;     // the device takes a storage card
    bool secondSdCard = false;    // the device takes a second SD card
    bool removable = false;       // the volume can be detached through the system
    bool writeProtected = false;  // the volume is mounted read-only or its folder cannot be written
    uint32_t navFeatures = 0;     // feature flags of the navigation software's configuration
    std::list<std::u16string> missingStorages; // storages of a multi-storage device not present
    std::u16string rootPath;                   // the volume's mount point or the folder
};
