/*
 * Walks an object's own key list first and then hands over to an optional parent enumerator, and
 * turns index values into property tokens. Values are not stored with the keys but fetched from
 * the object when asked for.
 */
#include "baselib/object_system/property_enumerator.h"

#include "baselib/object_system/report.h"
#include "baselib/text/tokenizer.h"

bool SIMPLE_PROPERTY_ENUMERATOR::IsValid()
{
    if (InKeys())
        return true;
    return mParentEnumerator != nullptr && mParentEnumerator->IsValid();
}

void SIMPLE_PROPERTY_ENUMERATOR::GetKey(TOKEN& out)
{
    if (InKeys())
        out = mKeys[size_t(mPosition)];
    else if (mParentEnumerator != nullptr)
        mParentEnumerator->GetKey(out);
    else
        OBJSYS_REPORT("mParentEnumerator.get()");
}

void SIMPLE_PROPERTY_ENUMERATOR::GetValue(VALUE& out)
{
    if (InKeys())
    {
        VALUE value;
        // A property that can no longer be read gives an empty value, even if the failed lookup
        // wrote something.
        if (mObject.get() == nullptr || !mObject.get()->GetProperty(mKeys[size_t(mPosition)], &value))
            value.clear();
        out.assign(value);
    }
    else if (mParentEnumerator != nullptr)
        mParentEnumerator->GetValue(out);
    else
        OBJSYS_REPORT("mParentEnumerator.get()");
}

bool SIMPLE_PROPERTY_ENUMERATOR::Next()
{
    if (InKeys())
    {
        ++mPosition;
        // After the last own key the parent is asked where it stands, not advanced, so its current
        // key is not skipped.
        return IsValid();
    }
    return mParentEnumerator != nullptr ? mParentEnumerator->Next() : IsValid();
}

TOKEN ToIndexKey(const VALUE& value)
{
    switch (value.nType())
    {
    case VALUE::T_IDENTIFIER:
        return value.getIdentifier();
    case VALUE::T_TEXT:
        return STATIC_TOKENIZER::Instance().GetDynamicToken(value.getText());
    // Only T_INT is taken as a number; a T_INT64 index is reported and gives 0.
    case VALUE::T_INT:
        return TOKENIZER::NumberToken(value.getInt());
    default:
        OBJSYS_REPORT("false && \"obj[], Indexing only works with strings, ids and integers\"");
        return 0;
    }
}
