// The records of the install side: content items and their versions, the region
// tables, the sizes per storage, and the progress and step records of an install.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/status/zevstatus.h"

// An unsigned 64-bit count kept as two 32-bit words, low word first.
struct UINT64_PAIR
{
    uint32_t low = 0;
    uint32_t high = 0;

    UINT64_PAIR() = default;
    UINT64_PAIR(uint32_t lowWord, uint32_t highWord) : low(lowWord), high(highWord) {}
    static UINT64_PAIR From(uint64_t value) { return UINT64_PAIR(uint32_t(value), uint32_t(value >> 32)); }
    uint64_t Value() const { return uint64_t(high) << 32 | low; }
    UINT64_PAIR operator-(const UINT64_PAIR& other) const { return From(Value() - other.Value()); }
    UINT64_PAIR& operator+=(const UINT64_PAIR& other)
    {
        *this = From(Value() + other.Value());
        return *this;
    }
    bool operator==(const UINT64_PAIR& other) const { return low == other.low && high == other.high; }
    bool operator>=(const UINT64_PAIR& other) const
    {
        return high != other.high ? high > other.high : low >= other.low;
    }
    bool operator>(const UINT64_PAIR& other) const
    {
        return high != other.high ? high > other.high : low > other.low;
    }
};

// The progress payload of the download, install, delete and system-files
// progress events (their second word). The firer keeps the record; receivers
// copy it. The two texts are on the C heap and belong to the record.
struct DATA_PROGRESS
{
    uint32_t id = 0;            // handle of the object the progress is about
    UINT64_PAIR curr_completed; // bytes done of the current item or file
    UINT64_PAIR itemTotal;      // bytes of the current item or file
    UINT64_PAIR overallDone;    // bytes done of the whole operation
    UINT64_PAIR overallTotal;   // bytes of the whole operation
    ZEVSTATUS status;           // status of the step
    uint32_t ignoreFlag = 1;    // non-zero: the status is no failure of the object
    uint32_t reserved = 0;
    char16_t* operationText = nullptr; // a localisation key ("Downloading", "Installing", ...), or null
    char16_t* fileName = nullptr;      // the file being processed, or null

    DATA_PROGRESS() = default;
    DATA_PROGRESS(const DATA_PROGRESS& other) { *this = other; }
    DATA_PROGRESS& operator=(const DATA_PROGRESS& other)
    {
        if (this == &other)
            return *this;
        id = other.id;
        curr_completed = other.curr_completed;
        itemTotal = other.itemTotal;
        overallDone = other.overallDone;
        overallTotal = other.overallTotal;
        status = other.status;
        ignoreFlag = other.ignoreFlag;
        reserved = other.reserved;
        SetOperationText(other.operationText);
        SetFileName(other.fileName);
        return *this;
    }
    ~DATA_PROGRESS()
    {
        std::free(operationText);
        std::free(fileName);
    }
    const char16_t* GetOperationText() const { return operationText; }
    const char16_t* GetFileName() const { return fileName; }
    void SetOperationText(const char16_t* text) { Replace(operationText, text); }
    void SetFileName(const char16_t* text) { Replace(fileName, text); }

private:
    static void Replace(char16_t*& field, const char16_t* text)
    {
        std::free(field);
        field = nullptr;
        if (text == nullptr)
            return;
        size_t length = std::char_traits<char16_t>::length(text);
        field = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
        if (field != nullptr)
            std::memcpy(field, text, (length + 1) * sizeof(char16_t));
    }
};

// Where a step worked (INSTALL_STEP_REPORT::targetKind).
enum INSTALL_TARGET_KIND : uint32_t
{
    INSTALL_TARGET_OVERWRITE = 1, // the device, over an object of the same id
    INSTALL_TARGET_PC = 3,        // the PC store
    INSTALL_TARGET_DEVICE = 4,    // the device
};

// Which step reported (INSTALL_STEP_REPORT::stepCode).
enum INSTALL_STEP_CODE : uint32_t
{
    INSTALL_STEP_DEVICE_SAVE = 2, // the package written onto the device
    INSTALL_STEP_REMOVE = 3,      // an object removed
    INSTALL_STEP_DOWNLOAD = 4,    // the package downloaded
    INSTALL_STEP_PC_SAVE = 5,     // a removed object kept in the PC store
    INSTALL_STEP_VERIFY = 6,      // the download checked against its checksum
    INSTALL_STEP_PREPARE = 8,     // the plan of the install prepared
    INSTALL_STEP_CLEANUP = 10,    // leftovers of a step removed
};

// One step's outcome: the first word of ZEV_EVENT_INSTALL_ERROR, fired for every
// step, failed or not. The firer keeps the record; receivers copy it.
struct INSTALL_STEP_REPORT
{
    uint32_t handle = 0; // handle of the item version the step belonged to
    uint32_t targetKind = 0;
    uint32_t stepCode = 0;
    ZEVSTATUS status;
    UINT64_PAIR current; // bytes done of the step
    UINT64_PAIR total;   // bytes of the step
    WSTRING name;        // display name of the item
};

// One right on a version: when it ends (Unix seconds, 0 never) and its texts.
struct RIGHT_INFO
{
    int64_t expiry = 0;
    std::u16string expiryText;
    std::u16string altExpiry;
};

// One version of an install item, as the service offers it or the device holds it.
struct VERSION_DEF
{
    uint32_t m_handle = 0;      // handle of the version's content object (0 when not on this PC)
    uint32_t m_softwareKey = 0; // the version's package object handle
    uint32_t m_contentID = 0;   // content id; the top two bits select the comparison rule
    int64_t m_timestamp = 0;    // release time, Unix seconds
    bool m_skip = false;        // never taken as the latest
    bool m_packageFlag = false; // list the package names when this version is the target
    bool m_done = false;        // installed since the program started
    uint32_t m_index = 0;       // index within its item
    std::u16string m_label;     // "" or "Latest" for the newest version, else the version text
    uint64_t m_size = 0;        // bytes
    std::list<std::u16string> dealTypes;
    std::list<RIGHT_INFO> rights;
    std::list<std::u16string> packageNames;

    // True when this version is newer than ver: by time stamp for the same
    // content id, else by the content ids' low bits under the rule their top
    // two bits select (mixed rules are reported and compared all the same).
    bool IsNewerThan(const VERSION_DEF& ver) const;
};

// The actions an item's choice may hold (INSTALL_ITEM::action).
enum INSTALL_ACTION : uint32_t
{
    INSTALL_ACTION_LATEST = 0, // install or update to the latest version
    INSTALL_ACTION_REMOVE = 1, // remove, or do not install
    INSTALL_ACTION_KEEP = 2,   // keep as it is
    INSTALL_ACTION_CHOSEN = 3, // the version target_version names
};

// One content item: the back end owns it; the model changes name, display_name,
// has_update, action and target_version, which the back end reads back when it
// calculates sizes and installs. Valid until the next collection.
struct INSTALL_ITEM
{
    uintptr_t handle = 0;
    uint32_t region_key = 0;
    std::u16string name;
    std::u16string raw_name;
    std::u16string content_type; // main type, for example "x-speedcam"
    std::u16string category;
    std::u16string display_name;
    std::u16string description;
    std::u16string removal_key;
    std::vector<VERSION_DEF> versions; // oldest first
    bool has_update = false;
    bool is_system = false;
    uint32_t item_flags = 0;
    int32_t current_version = -1; // index of the version on the device, -1 none
    uint32_t action = INSTALL_ACTION_KEEP;
    int32_t target_version = -1; // index the device holds after the install, -1 none
};

// One region of the world map.
struct REGION_DEF
{
    uint32_t key = 0;
    std::u16string name;
    std::u16string description;
};

// The payload of ZEV_EVENT_ITEMS_CHANGED: the regions of the items.
struct REGION_TABLE
{
    uint32_t word = 0; // the number of regions
    std::map<uint32_t, REGION_DEF> regions;
};

// A region's place on the map: its mask colour and its bounding rectangle.
struct REGION_HOTSPOT_DEF
{
    uint32_t maskColour = 0; // 0x00RRGGBB
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The payload of ZEV_EVENT_REGIONS_CHANGED and the answer of
// GetRegionDefinitions: the region outlines by region key.
struct REGION_OUTLINES
{
    uint32_t word = 0; // the number of regions
    std::map<uint32_t, REGION_HOTSPOT_DEF> regions;
};

// The sizes of one storage after a calculation. Counts are bytes, in the
// order the pages read them by position (s1 to s8):
//   s1 m_totalSpace                 the storage's size
//   s2 m_usedSpace                  used now, by content and by other files
//   s3 m_freeSpace                  free now
//   s4 m_contentSize                the content objects' bytes now
//   s5 m_removedSize                what the plan removes or replaces
//   s6 m_remainingSpaceAfterInstall free after the install; for a device
//                                   storage never below 0 (what does not fit
//                                   is the "Not fit" row's), for the
//                                   "Download cache" negative when it is short
//   s7 m_addedSize                  the change the plan makes: for a device
//                                   storage what it writes minus s5, for the
//                                   "Download cache" what it downloads, for
//                                   "Not fit" the bytes missing
//   s8 m_reservedSpace              kept back by the storage, no content can use it
struct _DRIVESIZEDETAILS
{
    std::u16string name;        // a device storage, "Download cache" (the PC working folder) or "Not fit"
    std::u16string description; // the storage's folder
    int64_t m_totalSpace = 0;
    int64_t m_usedSpace = 0;
    int64_t m_freeSpace = 0;
    int64_t m_contentSize = 0;
    int64_t m_removedSize = 0;
    int64_t m_remainingSpaceAfterInstall = 0;
    int64_t m_addedSize = 0;
    int64_t m_reservedSpace = 0;
    uint32_t m_itemCount = 0; // items the plan writes there
};

// The payload of ZEV_EVENT_ROOTSW_UPDATE: the receiver that takes it deletes it.
struct ROOTSW_UPDATE_REQUEST
{
    // What is updated: 0 the operating system, 1 the navigation software, other
    // values other system files. Mode 1 also hides the page's Cancel button.
    uint32_t mode = 0;
    uint32_t cancelAllowed = 1; // non-zero: the user may decline
    WSTRING description;        // what the update brings
    uint32_t spaceKind = 2;     // 0 no room on the pendrive, 1 no room on the device, else room enough
};
