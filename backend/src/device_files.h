// The device descriptor and the content objects as the back end reads them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/device_info.h"

namespace backend_detail
{

inline constexpr const char* kDescriptorFile = "quorvex_device.txt";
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
    uint64_t size = 0;
    bool operator==(const CONTENT_OBJECT&) const = default;
};

using OBJECT_PTR = std::shared_ptr<const CONTENT_OBJECT>;

// The content objects under root/content, in id order, with handle 0. Object
// files that are malformed or whose names or file lists would leave root are
// logged and left out.
std::vector<std::shared_ptr<CONTENT_OBJECT>> ReadContentObjects(const std::string& root);

} // namespace backend_detail
