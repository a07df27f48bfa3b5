// The device descriptor and the content objects as the back end reads them.
#pragma once

#include <sys/types.h>

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backend/device_info.h"

namespace backend_detail
{

inline constexpr const char* kDescriptorFile = "quorvex_device.txt";
// The update disc's descriptor at its root.
inline constexpr const char* kDiscDescriptorFile = "quorvex_disc.txt";
inline constexpr const char* kContentFolder = "content";
inline constexpr const char* kObjectSuffix = ".object";

struct DEVICE_DESCRIPTION
{
    DEVICE_INFO info;
    std::string storageName; // key of the space maps
};

// The descriptor under root, or nothing (error says why) when it is missing,
// cut short or malformed.
std::optional<DEVICE_DESCRIPTION> ReadDeviceDescriptor(const std::string& root, std::string& error);

// A descriptor of a newer format than 1 (a device made for another version of
// the program): what can still be read of it (swid, names, brand), or nothing.
std::optional<DEVICE_INFO> ReadIncompatibleDescriptor(const std::string& root);

// The update disc's name from its descriptor under root ("format = 1",
// "name = ..."), or nothing (error says why).
std::optional<std::u16string> ReadDiscDescriptor(const std::string& root, std::string& error);

// One property value of a content object.
struct PROPERTY_VALUE
{
    enum KIND
    {
        TEXT,
        INT,
        INT64,
        BOOL
    } kind = TEXT;
    std::u16string text;
    int64_t number = 0;
    bool operator==(const PROPERTY_VALUE&) const = default;
};

struct CONTENT_OBJECT
{
    uint32_t handle = 0;
    std::string id;                                // the descriptor's file title
    std::map<int32_t, PROPERTY_VALUE> properties;  // by property id
    std::map<std::u16string, std::u16string> info; // META_CONTENT_* texts
    std::vector<std::string> files;                // the files it lists, below the root
    uint64_t size = 0;
    bool operator==(const CONTENT_OBJECT&) const = default;
};

using OBJECT_PTR = std::shared_ptr<const CONTENT_OBJECT>;

// What a listing of a root read, so the next one reads again only the object
// files that changed. Its objects are shared with the listing's caller.
struct CONTENT_CACHE
{
    struct STAMP
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        int64_t changed = 0; // the later of modification and status change, in ns
        bool operator==(const STAMP&) const = default;
    };
    struct ENTRY
    {
        std::string id;
        STAMP stamp;
        bool settled = false; // the stamp was old enough when read to tell every later change
        uint64_t size = 0;    // the object's size as last summed
        // Its files, NUL-ended each, in fileNames: summed again without a
        // visit to the object (and its heap) when nothing changed.
        uint32_t filesAt = 0;
        uint32_t filesLength = 0;
        std::shared_ptr<CONTENT_OBJECT> object;
    };
    // An entry of the content folder: its file name (NUL-ended) at offset in names.
    struct NAME
    {
        uint32_t offset = 0;
        uint32_t idLength = 0;
        unsigned char type = 0; // readdir's d_type
    };
    std::string realRoot;
    // In id order, so a listing meets them in one walk beside its own sorted
    // names, with no look-up by key.
    std::vector<ENTRY> objects;
    std::string fileNames;
    // What the last listing refused (object file -> the line that said so): a
    // listing logs a refusal only when it is news, not at every reading again.
    std::map<std::string, std::string> refused;
    // Another listing of the same root logs what this one would refuse.
    bool quiet = false;
    // The last listing's scratch, kept so the next one reuses its room.
    std::string names;
    std::vector<NAME> entries;
    std::string spareFileNames;
};

// The content objects under root/content, in id order. Object files that are
// malformed, not regular files or whose names or file lists would leave root
// are left out, and logged when the cache's last listing did not refuse them
// for the same reason. Objects read anew have handle 0; with a cache, an
// unchanged object file gives the object of the last listing (handle and all)
// and a copy when its files' size changed. The cache is used on one thread.
std::vector<std::shared_ptr<CONTENT_OBJECT>> ReadContentObjects(const std::string& root,
                                                                CONTENT_CACHE* cache = nullptr);

// {main type, display text} of the content types the back end names ("x-map", "Map").
void GetDefaultTypeNames(std::list<std::pair<std::u16string, std::u16string>>& names);

} // namespace backend_detail
