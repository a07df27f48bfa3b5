/*
 * Wraps a value managed by mServer, which a copy either duplicates or, if mShared is set, shares
 * by reference count. The typed setters and getters pass an address and a byte size through Set
 * and Get. Without a server or a value, setters do nothing and getters give defaults.
 */
#include "baselib/records/rkvariant.h"

RkVariant::RkVariant() : mValue(nullptr), mShared(false)
{
    if (mServer)
        mValue = mServer->Create();
}

RkVariant::RkVariant(const RkVariant& source) : mValue(nullptr), mShared(source.mShared)
{
    if (!mServer)
        return;
    if (mShared && source.mValue != nullptr)
    {
        mValue = source.mValue;
        // The extra reference is given back by Free in the destructor.
        mServer->AddRef(mValue);
        return;
    }
    mValue = mServer->Create();
    // A shared source gets here only if it holds no value, so there is nothing to copy.
    if (!mShared && mValue != nullptr && source.mValue != nullptr)
        mServer->Copy(mValue, source.mValue);
}

RkVariant& RkVariant::operator=(const RkVariant& source)
{
    if (this == &source || !mServer)
        return *this;
    mShared = source.mShared;
    if (mShared && source.mValue != nullptr)
    {
        // The reference is taken before the old one is dropped, as both variants may already hold
        // the same value and Free could otherwise end it.
        mServer->AddRef(source.mValue);
        mServer->Free(mValue);
        mValue = source.mValue;
        return *this;
    }
    // A value of its own: the one held so far may be shared with other variants, which
    // must keep what they hold.
    VARIANT_VALUE* own = mServer->Create();
    // If no value can be created, the one held so far stays.
    if (own == nullptr)
        return *this;
    if (source.mValue != nullptr)
        mServer->Copy(own, source.mValue);
    if (mValue != nullptr)
        mServer->Free(mValue);
    mValue = own;
    return *this;
}

RkVariant::~RkVariant()
{
    if (mServer && mValue != nullptr)
        mServer->Free(mValue);
    mValue = nullptr;
}

void RkVariant::SetType(uint32_t type)
{
    if (mServer && mValue != nullptr)
        mServer->SetType(mValue, type);
}

uint32_t RkVariant::GetType() const
{
    return mValue != nullptr ? mValue->GetType() : RK_TYPE_UNTYPED;
}

void RkVariant::Set(uint32_t type, const void* data, size_t bytes)
{
    if (!mServer || mValue == nullptr)
        return;
    // The type is set first, because SetData receives only the address and size.
    mServer->SetType(mValue, type);
    mValue->SetData(data, bytes);
}

bool RkVariant::Get(uint32_t type, void* out, size_t bytes) const
{
    return mServer && mValue != nullptr && mServer->Get(mValue, type, out, bytes);
}

void RkVariant::SetInt(int32_t value)
{
    Set(RK_TYPE_INT, &value, sizeof(value));
}

void RkVariant::SetInt64(int64_t value)
{
    Set(RK_TYPE_INT64, &value, sizeof(value));
}

void RkVariant::SetBool(bool value)
{
    Set(RK_TYPE_BOOL, &value, sizeof(value));
}

void RkVariant::SetDouble(double value)
{
    Set(RK_TYPE_DOUBLE, &value, sizeof(value));
}

void RkVariant::SetString(const std::u16string& value)
{
    // Passes the string object itself, with the size of that object, not its characters.
    Set(RK_TYPE_STRING, &value, sizeof(value));
}

bool RkVariant::AsBool() const
{
    bool value = false;
    // After a failed Get the default is returned, whatever may have been written to value.
    return Get(RK_TYPE_BOOL, &value, sizeof(value)) ? value : false;
}

int32_t RkVariant::AsInt() const
{
    int32_t value = 0;
    return Get(RK_TYPE_INT, &value, sizeof(value)) ? value : 0;
}

int64_t RkVariant::AsInt64() const
{
    int64_t value = 0;
    return Get(RK_TYPE_INT64, &value, sizeof(value)) ? value : 0;
}

double RkVariant::AsDouble() const
{
    double value = 0.0;
    return Get(RK_TYPE_DOUBLE, &value, sizeof(value)) ? value : 0.0;
}

std::u16string RkVariant::AsString() const
{
    std::u16string text;
    if (!mServer || mValue == nullptr)
        return text;
    // Strings are fetched as they are; values of other types are turned into text by ToText.
    if (GetType() == RK_TYPE_STRING)
    {
        if (!mServer->Get(mValue, RK_TYPE_STRING, &text, sizeof(text)))
            text.clear();
        return text;
    }
    mServer->ToText(text, mValue, 1, 0, 0);
    return text;
}
