// The back end's property id and object record.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "baselib/records/rkvariant.h"

// A property number of the back end.
struct _ZEVPROPID
{
    explicit _ZEVPROPID(int32_t id = 0) : id(id) {}
    int32_t id;
};

// One property: its value, its id and its name.
struct _ZEVPROPERTY
{
    // A value of the given type code, id 0, no name.
    explicit _ZEVPROPERTY(uint32_t type = RK_TYPE_UNTYPED) { value.SetType(type); }

    RkVariant value;
    _ZEVPROPID id;
    std::u16string name;
};

// A content object of the back end: its handle (0 when the back end did not know
// it), its own value of type RK_TYPE_OBJECT and the properties the back end filled.
struct _ZEVROBJECT
{
    _ZEVROBJECT() : property(RK_TYPE_UNTYPED) { property.value.SetType(RK_TYPE_OBJECT); }
    ~_ZEVROBJECT() { properties.clear(); }

    // The property with that id; an untyped value when there is none.
    RkVariant GetProperty(int32_t id) const;
    bool HasProperty(int32_t id) const;
    // The property as text; the default when there is no such property.
    std::u16string GetPropertyString(int32_t id, const std::u16string& fallback) const;

    uint32_t handle = 0;
    _ZEVPROPERTY property;
    std::list<_ZEVPROPERTY> properties;

private:
    const _ZEVPROPERTY* Find(int32_t id) const;
};
