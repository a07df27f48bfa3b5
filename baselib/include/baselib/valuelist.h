// VALUELIST: a growable array of plain 32-bit values with a full-size count.
//
// Kept apart from the string lists so that the strings themselves can use it
// (they collect match positions in one).
#pragma once

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "baselib/debugtools/assert.h"

template <class T> class VALUELIST
{
    static_assert(std::is_trivially_copyable_v<T>, "VALUELIST holds plain values");

public:
    VALUELIST() = default;
    ~VALUELIST() { std::free(pItems); }

    VALUELIST(const VALUELIST&) = delete;
    VALUELIST& operator=(const VALUELIST&) = delete;

    // Appends value and returns its index. Growth is capacity + capacity / 4
    // + 2; a capacity that would pass INT_MAX raises std::bad_alloc.
    int Add(T value)
    {
        if (nCount == nCapacity)
        {
            const int64_t wanted = int64_t(nCapacity) + nCapacity / 4 + 2;
            if (wanted > INT_MAX || size_t(wanted) > SIZE_MAX / sizeof(T))
                throw std::bad_alloc();
            void* p = std::realloc(static_cast<void*>(pItems), size_t(wanted) * sizeof(T));
            if (p == nullptr)
                throw std::bad_alloc();
            pItems = static_cast<T*>(p);
            nCapacity = int(wanted);
        }
        pItems[nCount] = value;
        return nCount++;
    }

    // The item at n; outside [0, GetCount()) it is reported and the result is
    // a zero value not in the list.
    T& operator[](int n)
    {
        if (!(n >= 0 && n < nCount))
        {
            ASSERT(n >= 0 && n < nCount);
            thread_local T dummy{};
            dummy = T{};
            return dummy;
        }
        return pItems[n];
    }
    const T& operator[](int n) const { return const_cast<VALUELIST&>(*this)[n]; }

    int GetCount() const { return nCount; }

private:
    T* pItems = nullptr;
    int32_t nCount = 0;
    int32_t nCapacity = 0;
};
