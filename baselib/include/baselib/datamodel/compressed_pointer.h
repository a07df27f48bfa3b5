// compressed_pointer: a pointer and a 2-bit value in one word (a viewer's
// model with its registered flag, a multi model's child with its ownership
// bit).
#pragma once

#include <cstdint>

#include "baselib/debugtools/assert.h"

template <class T> class compressed_pointer
{
public:
    compressed_pointer() = default;
    explicit compressed_pointer(T* p, unsigned value = 0) : mWord(Bits(p) | (value & 3)) {}

    T* get() const { return reinterpret_cast<T*>(mWord & ~uintptr_t(3)); }
    // Keeps the value; a pointer whose low bits are not free is reported.
    void set(T* p)
    {
        ASSERT((reinterpret_cast<uintptr_t>(p) & 3) == 0);
        mWord = Bits(p) | (mWord & 3);
    }

    unsigned get_value() const { return unsigned(mWord & 3); }
    // Values above 3 are reported and leave the word unchanged.
    void set_value(unsigned nVal)
    {
        if (!(nVal < 4))
        {
            ASSERT(nVal < 4);
            return;
        }
        mWord = (mWord & ~uintptr_t(3)) | nVal;
    }

    // Bit 0 or 1 of the value; another index is reported and reads false.
    bool get_bit(int Index) const
    {
        if (!IndexOk(Index))
            return false;
        return (get_value() >> Index) & 1;
    }
    // Another index than 0 or 1 is reported and changes nothing.
    void set_bit(int Index, bool on)
    {
        if (!IndexOk(Index))
            return;
        const unsigned mask = 1u << Index;
        set_value(on ? (get_value() | mask) : (get_value() & ~mask));
    }

private:
    static uintptr_t Bits(T* p) { return reinterpret_cast<uintptr_t>(p) & ~uintptr_t(3); }
    static bool IndexOk(int Index)
    {
        ASSERT(Index >= 0);
        ASSERT(Index <= 1);
        return Index >= 0 && Index <= 1;
    }

    uintptr_t mWord = 0;
};
