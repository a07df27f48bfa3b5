// packed_ptr_w_flags: a pointer and two flag bits in one word (a typed model's
// "valid" child with its read-only flag, a call model's valid child with its
// not-owned mark).
#pragma once

#include <cstdint>

#include "baselib/debugtools/assert.h"

template <class T> class packed_ptr_w_flags
{
public:
    packed_ptr_w_flags() = default;
    // The pointer must be 4-byte aligned (reported otherwise; its low bits
    // are then dropped).
    packed_ptr_w_flags(T* pointer, bool flag0, bool flag1)
        : mWord((reinterpret_cast<uintptr_t>(pointer) & ~uintptr_t(3)) | (flag0 ? 1 : 0) | (flag1 ? 2 : 0))
    {
        ASSERT(pointer == get());
    }

    T* get() const { return reinterpret_cast<T*>(mWord & ~uintptr_t(3)); }
    // Keeps both flags.
    void set(T* x)
    {
        mWord = (reinterpret_cast<uintptr_t>(x) & ~uintptr_t(3)) | (mWord & 3);
        ASSERT(x == get());
    }

    bool get_flag0() const { return (mWord & 1) != 0; }
    void set_flag0(bool on) { mWord = on ? (mWord | 1) : (mWord & ~uintptr_t(1)); }
    bool get_flag1() const { return (mWord & 2) != 0; }
    void set_flag1(bool on) { mWord = on ? (mWord | 2) : (mWord & ~uintptr_t(2)); }

private:
    uintptr_t mWord = 0;
};
