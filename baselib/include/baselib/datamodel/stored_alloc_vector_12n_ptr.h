// stored_alloc_vector_12n_ptr: a vector of pointers kept in one word, for lists
// that are usually empty or hold one entry (every model's viewer list).
//
// The low two bits of the word tell the form; the rest is a pointer, so only
// 4-byte aligned pointers can be stored:
//   0  empty, the word is 0
//   1  one element, held inline with bit 0 set
//   2  two elements, in a separate array of exactly 2 pointers
//   3  n >= 3 elements, in a block of n + 1 words: the count, then the entries
// The form always matches the size, and there is no spare capacity: every
// insertion or removal reshapes the storage to its exact size. The vector
// does not own the pointed-to objects, only its array or block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "baselib/debugtools/assert.h"

template <class T> class stored_alloc_vector_12n_ptr
{
public:
    // Walks the entries; dereferencing gives the element with the form bits
    // cleared.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = ptrdiff_t;
        using pointer = T* const*;
        using reference = T*;

        const_iterator() = default;
        explicit const_iterator(const uintptr_t* p) : mAt(p) {}
        T* operator*() const { return reinterpret_cast<T*>(*mAt & ~uintptr_t(3)); }
        const_iterator& operator++()
        {
            ++mAt;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++mAt;
            return old;
        }
        const_iterator operator+(ptrdiff_t n) const { return const_iterator(mAt + n); }
        ptrdiff_t operator-(const_iterator o) const { return mAt - o.mAt; }
        bool operator==(const const_iterator&) const = default;

    private:
        const uintptr_t* mAt = nullptr;
    };

    stored_alloc_vector_12n_ptr() = default;
    ~stored_alloc_vector_12n_ptr() { clear(); }
    stored_alloc_vector_12n_ptr(const stored_alloc_vector_12n_ptr&) = delete;
    stored_alloc_vector_12n_ptr& operator=(const stored_alloc_vector_12n_ptr&) = delete;

    int size() const
    {
        const uintptr_t flags = get_flags();
        return flags == 3 ? int(block()[0]) : int(flags);
    }
    bool empty() const { return mWord == 0; }

    const_iterator begin() const
    {
        switch (get_flags())
        {
        case 3:
            return const_iterator(block() + 1);
        case 2:
            return const_iterator(array());
        default:
            return const_iterator(&mWord);
        }
    }
    const_iterator end() const { return begin() + size(); }

    // The element at index; null (reported) past the end.
    T* at(int index) const
    {
        if (index < 0 || !(index < size()))
        {
            const int at = index;
            ASSERT(at < size());
            return nullptr;
        }
        return *(begin() + index);
    }

    // Appends p; a pointer that is not 4-byte aligned is reported and not stored.
    void push_back(T* p)
    {
        const uintptr_t word = reinterpret_cast<uintptr_t>(p);
        // Its low bits would be taken for the form: refused.
        if (!ASSERT((word & 3) == 0))
            return;
        switch (get_flags())
        {
        case 0:
            mWord = word | 1;
            return;
        case 1:
        {
            uintptr_t* a = new uintptr_t[2];
            a[0] = mWord & ~uintptr_t(3);
            a[1] = word;
            mWord = reinterpret_cast<uintptr_t>(a) | 2;
            return;
        }
        default:
        {
            const int n = size();
            ASSERT(2 <= n);
            stored_alloc_vector_12n_ptr grown(n + 1);
            uintptr_t* to = grown.entries();
            const uintptr_t* from = entries();
            for (int i = 0; i < n; ++i)
                to[i] = from[i];
            to[n] = word;
            swap(grown);
        }
        }
    }

    // Removes the element at it; nothing (reported) for an iterator outside
    // the vector.
    void erase(const_iterator it)
    {
        const uintptr_t flags = get_flags();
        if (flags == 0)
        {
            ASSERT(flags);
            return;
        }
        const ptrdiff_t where = it - begin();
        const int n = size();
        if (flags == 1)
        {
            const const_iterator at = it;
            ASSERT(at == begin());
            if (at == begin())
                mWord = 0;
            return;
        }
        if (flags == 2)
        {
            const ptrdiff_t which = where;
            if (which < 0 || !(which < 2))
            {
                ASSERT(which < 2);
                return;
            }
            uintptr_t* a = array();
            const uintptr_t other = a[1 - which];
            delete[] a;
            mWord = other | 1;
            return;
        }
        ASSERT(n >= 3);
        if (where < 0 || !(where < n))
        {
            ASSERT(where < n);
            return;
        }
        stored_alloc_vector_12n_ptr shrunk(n - 1);
        uintptr_t* to = shrunk.entries();
        const uintptr_t* from = entries();
        for (int i = 0, j = 0; i < n; ++i)
            if (i != where)
                to[j++] = from[i];
        swap(shrunk);
    }

    void clear()
    {
        switch (get_flags())
        {
        case 2:
            delete[] array();
            break;
        case 3:
            delete[] block();
            break;
        default:
            break;
        }
        mWord = 0;
    }

    void swap(stored_alloc_vector_12n_ptr& other) { std::swap(mWord, other.mWord); }

private:
    // Storage for exactly size elements, all null (the inline one with its
    // form bit).
    explicit stored_alloc_vector_12n_ptr(int size)
    {
        if (size == 1)
            mWord = 1;
        else if (size == 2)
            mWord = reinterpret_cast<uintptr_t>(new uintptr_t[2]{}) | 2;
        else if (size >= 3)
        {
            uintptr_t* b = new uintptr_t[size_t(size) + 1]{};
            b[0] = uintptr_t(size);
            mWord = reinterpret_cast<uintptr_t>(b) | 3;
        }
    }

    uintptr_t get_flags() const { return mWord & 3; }
    uintptr_t* array() const { return reinterpret_cast<uintptr_t*>(mWord & ~uintptr_t(3)); }
    uintptr_t* block() const { return reinterpret_cast<uintptr_t*>(mWord & ~uintptr_t(3)); }
    // The entry words of the array or block forms.
    uintptr_t* entries() const { return get_flags() == 3 ? block() + 1 : array(); }

    uintptr_t mWord = 0;
};
