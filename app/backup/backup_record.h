// BACKUP_RECORD: the registry record of one backup, its two binary layouts,
// its registry places and the start-up maintenance of the backup key.
//
// Current layout, 1,596 bytes little-endian: "ZEVB" as four UTF-16 units @0,
// version @8, reserved @12, name @16, folder @536, swid @1056 (each 260
// UTF-16 units, zero-terminated and zero-filled), state @1576, SYSTEMTIME
// @1580. Legacy layout, 1,580 bytes: name @0, folder @520, swid @1040, state
// @1560, time @1564.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "baselib/datetime/systemtime.h"

struct BACKUP_RECORD
{
    static constexpr size_t TEXT_UNITS = 260; // 259 characters and the terminator
    static constexpr size_t CURRENT_SIZE = 1596;
    static constexpr size_t LEGACY_SIZE = 1580;
    static constexpr int32_t CURRENT_VERSION = 2;

    static constexpr int32_t STATE_INCOMPLETE = 0;
    static constexpr int32_t STATE_COMPLETE = 1;
    static constexpr int32_t STATE_EMPTY = 4;

    char16_t magic[4];
    int32_t version;
    int32_t reserved;
    char16_t name[TEXT_UNITS];
    char16_t folder[TEXT_UNITS];
    char16_t swid[TEXT_UNITS];
    int32_t state;
    SYSTEMTIME time;

    // An empty record: the magic, version 2, reserved 0, no texts, state 4.
    BACKUP_RECORD();
    // A filled record; each text is cut to 259 characters.
    BACKUP_RECORD(const std::u16string& name, const std::u16string& folder, const SYSTEMTIME& time,
                  const std::u16string& swid, int32_t state);

    std::u16string Name() const { return name; }
    std::u16string Folder() const { return folder; }
    std::u16string Swid() const { return swid; }
    void SetFolder(const std::u16string& text);

    // The 1,596 bytes of the current layout.
    std::vector<uint8_t> Bytes() const;
    // Reads a stored value: a 1,596-byte value with a valid header ("ZEVB",
    // version 1 or 2, reserved 0) whole, a 1,580-byte value or a 1,596-byte
    // one with another header in the legacy layout (keeping this record's
    // header). Any other size is refused and the record left as it was.
    // Texts always end inside their field.
    bool Parse(const uint8_t* data, size_t size);

    // The display name of the record's device (the device key's default
    // value). When it has none and the connected device is this record's
    // device, its name is written there first.
    bool GetDeviceName(char16_t* buffer, size_t size) const;
};

// The settings key without a trailing "\" (configuration registry/regpath_settings).
std::u16string BackupSettingsKey();
// "<settings>\backup" and "<settings>\backup\<swid>".
std::u16string BackupKey();
std::u16string BackupDeviceKey(const std::u16string& swid);

// The registry operations on records (HKEY_CURRENT_USER).
bool WriteRecord(const std::u16string& swid, const BACKUP_RECORD& record);
// Reads valueName from keyPath when given, else from the device key of swid.
bool ReadRecord(const std::u16string& swid, const std::u16string& valueName, BACKUP_RECORD& record,
                const char16_t* keyPath = nullptr);
bool DeleteRecordValue(const std::u16string& swid, const BACKUP_RECORD& record);
bool DeleteSnapshotValue(const std::u16string& name, const std::u16string& swid);

// The backup folder, the connected device's swid and name (empty without one).
std::u16string CurrentBackupDir();
std::u16string ConnectedDeviceSwid();
std::u16string ConnectedDeviceName();

// Once per process at the backup manager's first use: record imports and a
// pending uninstaller.
void RunBackupStartupMaintenance();
