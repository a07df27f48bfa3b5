// PROPERTY_ENUMERATOR, the walk over an object's properties;
// SIMPLE_PROPERTY_ENUMERATOR, a fixed key list followed by a parent
// enumerator; ToIndexKey, the value used as an index turned into a key.
#pragma once

#include <memory>
#include <vector>

#include "baselib/object_system/object.h"

class PROPERTY_ENUMERATOR
{
public:
    virtual ~PROPERTY_ENUMERATOR() = default;
    virtual bool IsValid() = 0;
    virtual void GetKey(TOKEN& out) = 0;
    virtual void GetValue(VALUE& out) = 0;
    // Moves on; whether it still stands on a property.
    virtual bool Next() = 0;
};

class SIMPLE_PROPERTY_ENUMERATOR : public PROPERTY_ENUMERATOR
{
public:
    // keys must outlive the enumerator; parent (owned) continues after them.
    SIMPLE_PROPERTY_ENUMERATOR(OBJECT* object, const std::vector<TOKEN>& keys, PROPERTY_ENUMERATOR* parent)
        : mObject(object), mKeys(keys), mParentEnumerator(parent)
    {
    }
    bool IsValid() override;
    // Beyond the keys without a parent: reported, out untouched.
    void GetKey(TOKEN& out) override;
    void GetValue(VALUE& out) override;
    bool Next() override;

private:
    bool InKeys() const { return mPosition < int32_t(mKeys.size()); }

    OBJECT_REF mObject;
    const std::vector<TOKEN>& mKeys;
    std::unique_ptr<PROPERTY_ENUMERATOR> mParentEnumerator;
    int32_t mPosition = 0;
};

// Identifier: its token; narrow text: its registered token; integer: its
// number token; anything else reported, the null token.
TOKEN ToIndexKey(const VALUE& value);
