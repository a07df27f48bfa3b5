// TUPLE, the shared fixed array of values, and VALUE_STACK, the growable list
// on which calls take their arguments and leave their results.
//
// Values move between stacks, tuples and arrays bit for bit: a moved value
// is never released at its old place.
#pragma once

#include <cstdint>

#include "baselib/object_system/value.h"

class TUPLE
{
public:
    static constexpr uint32_t MAX_SIZE = 0xFFFF;

    // Moves n values in (the source must not release them); n = 0 gives the
    // shared empty tuple. More than MAX_SIZE is reported and gives the empty
    // tuple, the values staying the caller's.
    static TUPLE* MakeTuple(uint32_t n, VALUE* values);
    static TUPLE* Empty();

    void AddRef();
    void Release();

    uint32_t GetSize() const { return mSize; }
    uint32_t GetShareCount() const { return mRefCnt; }
    // Outside the tuple reported; a shared empty value then.
    VALUE& GetItem(uint32_t i);
    const VALUE& GetItem(uint32_t i) const { return const_cast<TUPLE*>(this)->GetItem(i); }
    void MakeElementsOwned();
    // "(1, a, [undef])"
    void ToText(CSTRING& out) const;
    int Compare(const TUPLE* other) const;

    TUPLE(const TUPLE&) = delete;
    TUPLE& operator=(const TUPLE&) = delete;

private:
    TUPLE() = default;
    ~TUPLE() = default;
    VALUE* Items() { return reinterpret_cast<VALUE*>(this + 1); }
    const VALUE* Items() const { return reinterpret_cast<const VALUE*>(this + 1); }

    uint32_t mSize = 0;
    // 0 marks the shared empty tuple. Wider than the 16 bits it is reported
    // at, so that it never wraps.
    uint32_t mRefCnt = 0;
    uint64_t mAlign = 0;
};

class VALUE_STACK
{
public:
    explicit VALUE_STACK(int32_t capacity = 0);
    ~VALUE_STACK();
    VALUE_STACK(const VALUE_STACK&) = delete;
    VALUE_STACK& operator=(const VALUE_STACK&) = delete;

    int32_t GetCount() const { return nCount; }
    int32_t GetCapacity() const { return nAllocNum; }
    // Valid until the stack grows.
    VALUE& operator[](int32_t i) { return pItems[i]; }
    const VALUE& operator[](int32_t i) const { return pItems[i]; }
    VALUE* begin() { return pItems; }
    VALUE* end() { return pItems + nCount; }

    void SetCapacity(int32_t n);
    // Appends an empty value; its index.
    int32_t PushEmpty();
    int32_t Push(const VALUE& value);
    int32_t Push(VALUE&& value);
    int32_t PushInt(int32_t n);
    int32_t PushObject(OBJECT* object);
    void RemoveAt(int32_t index);
    void RemoveRange(int32_t from, int32_t to);
    void Clear();
    void MakeOwnedFrom(int32_t position);
    // Cuts [first, last) out into a new tuple.
    TUPLE* ExtractToTuple(int32_t first, int32_t last);
    TUPLE* DetachAllToTuple();
    // Moves [first, last) of source here at position; source loses them.
    bool InsertRange(int32_t position, VALUE_STACK& source, int32_t first, int32_t last);

private:
    void Grow(int32_t needed);

    VALUE* pItems = nullptr;
    int32_t nCount = 0;
    int32_t nAllocNum = 0;
};
