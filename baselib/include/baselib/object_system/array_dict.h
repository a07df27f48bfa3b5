// ARRAY_OBJECT, an ordered list of values addressed by integer index, and
// DICT_OBJECT, a map from TOKEN keys to values, with their enumerators.
//
// Array methods: append, insert, remove, splice, __splice, __getitem,
// resize, clear; properties: number tokens (negative from the end), __len
// and size. Dictionary methods: remove, clear; every key a property.
#pragma once

#include "baselib/flatmap.h"
#include "baselib/object_system/object.h"
#include "baselib/object_system/property_enumerator.h"
#include "baselib/object_system/tuple.h"

// The range rule of the array methods: a negative offset counts from the
// end, a negative length back from the end, 0x7FFFFFFF means to the end;
// what lies outside is reported and clamped.
void NormaliseRange(int32_t& offset, int32_t& length, int32_t size);

class ARRAY_OBJECT : public OBJECT
{
public:
    static constexpr int32_t TO_END = 0x7FFFFFFF;

    ARRAY_OBJECT() : OBJECT(KIND_LIBRARY) {}

    const char* GetClassName() override { return "ARRAY"; }
    bool GetProperty(TOKEN key, VALUE* out) override;
    bool SetProperty(TOKEN key, const VALUE& value) override;
    int Call(TOKEN method, FRAME& frame) override;
    PROPERTY_ENUMERATOR* CreateEnumerator() override;
    uint32_t GetPropertyFlags(TOKEN key) override;

    int32_t GetLength() const { return mArray.GetCount(); }
    const VALUE& GetAt(int32_t index) const { return mArray[index]; }
    // Replaces [offset, offset + length) by the values [first, last) of
    // stack; the removed elements take their place there. The number removed.
    int32_t Splice(int32_t offset, int32_t length, VALUE_STACK& stack, int32_t first, int32_t last);
    // A negative count is reported and changes nothing.
    void Resize(int32_t count);
    void Append(const VALUE& value);
    void AppendFrom(PROPERTY_ENUMERATOR* enumerator);

private:
    int CallGetItem(FRAME& frame);

    VALUE_STACK mArray;
};

// Decides what happens when a filled-in key exists already.
class MERGE_HANDLER
{
public:
    virtual ~MERGE_HANDLER() = default;
    // 0: the incoming value replaces the stored one; otherwise it stays.
    virtual int Resolve(const VALUE& existing, const VALUE& incoming) = 0;
};

class DICT_OBJECT : public OBJECT
{
public:
    DICT_OBJECT() : OBJECT(KIND_LIBRARY) {}

    const char* GetClassName() override { return "DICT"; }
    bool GetProperty(TOKEN key, VALUE* out) override;
    bool SetProperty(TOKEN key, const VALUE& value) override;
    int Call(TOKEN method, FRAME& frame) override;
    PROPERTY_ENUMERATOR* CreateEnumerator() override;
    uint32_t GetPropertyFlags(TOKEN key) override;

    int32_t GetLength() const { return mEntries.size(); }
    // Entries in ascending key order.
    TOKEN GetKeyAt(int32_t index) { return (mEntries.begin() + index)->first; }
    const VALUE& GetValueAt(int32_t index) { return (mEntries.begin() + index)->second; }
    void InsertOrMerge(TOKEN key, const VALUE& value, MERGE_HANDLER* handler);
    void FillFrom(PROPERTY_ENUMERATOR* enumerator, MERGE_HANDLER* handler);

private:
    bool HasEntry(TOKEN key) const { return mEntries.find(key) != mEntries.end(); }

    FLATMAP<TOKEN, VALUE> mEntries;
};

class ARRAY_ENUMERATOR : public PROPERTY_ENUMERATOR
{
public:
    explicit ARRAY_ENUMERATOR(ARRAY_OBJECT* array) : mArrayObj(array) {}
    bool IsValid() override;
    void GetKey(TOKEN& out) override;
    void GetValue(VALUE& out) override;
    bool Next() override;

private:
    ARRAY_OBJECT* Array() const { return static_cast<ARRAY_OBJECT*>(mArrayObj.get()); }
    OBJECT_REF mArrayObj;
    int32_t curr_idx = 0;
};

class DICT_ENUMERATOR : public PROPERTY_ENUMERATOR
{
public:
    explicit DICT_ENUMERATOR(DICT_OBJECT* dict) : mDictObj(dict) {}
    bool IsValid() override;
    void GetKey(TOKEN& out) override;
    void GetValue(VALUE& out) override;
    bool Next() override;

private:
    DICT_OBJECT* Dict() const { return static_cast<DICT_OBJECT*>(mDictObj.get()); }
    OBJECT_REF mDictObj;
    int32_t curr_idx = 0;
};
