// Small pointer helpers: the intrusive REFPTR and the delete-and-null helpers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "baselib/debugtools/assert.h"

// A reference-counted object for REFPTR: a virtual destructor, then a plain
// (not interlocked) 32-bit count. A new object starts at 0; the first REFPTR
// made with bAddRef takes it to 1.
class REFCOUNTED
{
public:
    virtual ~REFCOUNTED() = default;
    int32_t mRefCount = 0;
};

// An intrusive counted pointer to a REFCOUNTED object (or any type with a
// virtual destructor and an `mRefCount`). One thread at a time.
template <class T> class REFPTR
{
public:
    // Takes p; counts a reference when p is not null and bAddRef is set.
    explicit REFPTR(T* p = nullptr, bool bAddRef = true) : p_(p)
    {
        if (p_ != nullptr && bAddRef)
            ++p_->mRefCount;
    }
    REFPTR(const REFPTR& o) : p_(o.p_)
    {
        if (p_ != nullptr)
            ++p_->mRefCount;
    }
    REFPTR& operator=(REFPTR o)
    {
        std::swap(p_, o.p_);
        return *this;
    }
    // Deletes the object when this was its last reference. (GCC cannot see
    // the count when several REFPTRs to one object are inlined together and
    // warns of a use after free that cannot happen.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
    ~REFPTR()
    {
        if (p_ != nullptr && --p_->mRefCount == 0)
            delete p_;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    // A null pointer is reported; callers that may hold none test get().
    T* operator->() const
    {
        ASSERT(p_ != 0);
        return p_;
    }
    T& operator*() const
    {
        ASSERT(p_ != 0);
        return *p_;
    }
    T* get() const
    {
        return p_;
    }

private:
    T* p_;
};

// Delete the object an owning pointer holds and set the pointer to null.
// Each accepts a null address or a null pointer.
template <class T> void SafeDelete(T** pp)
{
    if (pp != nullptr && *pp != nullptr)
    {
        T* p = *pp;
        *pp = nullptr;
        delete p;
    }
}

template <class T> void DeleteAndNull(T** pp)
{
    SafeDelete(pp);
}

// For arrays from new[].
template <class T> void SafeDeleteArray(T** pp)
{
    if (pp != nullptr && *pp != nullptr)
    {
        T* p = *pp;
        *pp = nullptr;
        delete[] p;
    }
}

// For blocks from malloc.
template <class T> void SafeFree(T** pp)
{
    if (pp != nullptr && *pp != nullptr)
    {
        T* p = *pp;
        *pp = nullptr;
        std::free(const_cast<void*>(static_cast<const void*>(p)));
    }
}
