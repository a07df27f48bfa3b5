// The record of a placement check, shared by transfers and imports, and the
// root types its answers name.
#pragma once

#include <cstdint>
#include <string>

struct IMOUNT_INFO
{
    enum ROOT_TYPE : int32_t
    {
        ROOT_TYPE_UNKNOWN = 0,
        ROOT_TYPE_INTERNAL = 1, // the device's own storage
    };
};

// One object of a placement check: in, the handle, the target drive ("auto")
// and the location kind (2 the device); out, its size, the storage it goes to
// (target), a path (empty: its own place) and the root type. An answer with
// location kind 12 would be an object to move along; this back end has none.
struct _TRANSFERDETAILS
{
    uint32_t handle = 0;            // 0 for a file from outside the device and the store
    std::u16string target;          // in: the target drive ("auto"); out: the storage's name
    int32_t locationKind = 0;       // 2 the device; 12 an object to move along
    int64_t size = 0;               // the bytes it adds
    std::u16string placementTarget; // out, import: the storage's name
    std::u16string path;            // out: the path below the device's root (empty: its own place)
    IMOUNT_INFO::ROOT_TYPE rootType = IMOUNT_INFO::ROOT_TYPE_UNKNOWN;
};
