/*
 * Looks up the properties of an object by id in a linear search, where the first match wins, and
 * falls back on a default if the id is absent.
 */
#include "baselib/records/zevobject.h"

const _ZEVPROPERTY* _ZEVROBJECT::Find(int32_t id) const
{
    for (const _ZEVPROPERTY& entry : properties)
        if (entry.id.id == id)
            return &entry;
    return nullptr;
}

RkVariant _ZEVROBJECT::GetProperty(int32_t id) const
{
    const _ZEVPROPERTY* entry = Find(id);
    return entry != nullptr ? entry->value : RkVariant();
}

bool _ZEVROBJECT::HasProperty(int32_t id) const
{
    return Find(id) != nullptr;
}

std::u16string _ZEVROBJECT::GetPropertyString(int32_t id, const std::u16string& fallback) const
{
    const _ZEVPROPERTY* entry = Find(id);
    // The fallback is for a missing id only; a property with empty text returns that empty text.
    return entry != nullptr ? entry->value.AsString() : fallback;
}
