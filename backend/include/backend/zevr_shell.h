// Calls the shell's back-end controller makes beside the device and install
// sides: the update disc's scan, country names of content, the user folder,
// and the refresh of the service's content rules.
#pragma once

#include <cstdint>
#include <string>

#include "baselib/status/zevstatus.h"

// Starts (non-zero) or stops (0) watching for an update disc. The update disc
// is a folder named in the configuration and read when an install needs it,
// so there is nothing to watch: the call answers success.
ZEVSTATUS ZEVR_DVD_Scan(int mode);

// The English name of a country given by an ISO 3166 code (two or three
// letters) or by its name, in any letter case; ZEVSTATUS_CONTENT_ENOT_FOUND
// and an empty name otherwise.
ZEVSTATUS ZEVR_GetCountryInfo(const std::u16string& code, std::u16string& country);
// The same for a language key such as "en_GB" or "de-AT": the country part
// after the separator.
ZEVSTATUS ZEVR_GetCountryInfoByLagkey(const std::u16string& languageKey, std::u16string& country);

// A number raised whenever the objects of the device or of the PC store
// changed: equal numbers mean ZEVR_GetPackages gives the same lists.
uint64_t ZEVR_GetContentGeneration();

// Every regular file of the connected device with its SHA-256, one line each
// in path order: 64 hex digits, two spaces, the path below the device's folder
// ("unreadable" for a file that cannot be read). Links are left out.
// ZEVSTATUS_DEVICE_ENOT_CONNECTED and an empty list without a device.
ZEVSTATUS ZEVR_DeviceChecksumList(std::u16string& list);

// Non-zero when the user's working folder exists and can be used.
int ZEVFS_IsUserDirMounted();

// The service's content configuration and install rules come with each
// catalogue read, so these answer success without fetching anything ahead.
ZEVSTATUS ZEVR_UpdateContentConfigFile();
ZEVSTATUS ZEVR_UpdateInstallRules();
