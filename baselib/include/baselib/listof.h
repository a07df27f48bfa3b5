// LISTOF: the base library's small growable array of item pointers.
//
// The object is one pointer and two 16-bit words, so a list holds fewer than
// 32768 items. An owning list deletes its items when it is cleared or
// destroyed; a non-owning one never touches them. Items are plain words
// (pointers, or small numbers stored in the pointer slot), so growing and
// inserting move words only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "baselib/debugtools/assert.h"

// How an owning list releases an item: `delete` for pointers, nothing for
// numbers kept in the pointer slot.
struct LISTOF_DELETE
{
    template <class T> void operator()(T item) const
    {
        if constexpr (std::is_pointer_v<T>)
            delete item;
    }
};

// For items that are blocks from malloc (the C-level text copies).
struct LISTOF_FREE
{
    template <class T> void operator()(T item) const
    {
        std::free(const_cast<void*>(static_cast<const void*>(item)));
    }
};

template <class T, class ITEM_DELETER = LISTOF_DELETE> class LISTOF
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(void*),
                  "LISTOF holds words: pointers or small numbers");

public:
    // Capacity and count stay below this.
    static constexpr int MAX_ITEMS = (1 << 15) - 1;

    // An empty list that owns its items.
    LISTOF() : LISTOF(1) {}
    // An empty list; bit 0 of bOwnsItems says whether it owns its items.
    explicit LISTOF(unsigned bOwnsItems) : mWord(uint16_t(bOwnsItems & 1)) {}
    ~LISTOF() { Clear(); }

    // Copying would hand the same items to two owners.
    LISTOF(const LISTOF&) = delete;
    LISTOF& operator=(const LISTOF&) = delete;

    // Appends item; returns its index, or -1 (reported, nothing added, the
    // item stays the caller's) when the list is at its limit.
    int Add(T item) { return Insert(item, int(nCount)); }

    // Inserts item before nPos (nPos == GetCount() appends); returns nPos, or
    // -1 (reported, nothing inserted) for a position outside [0, GetCount()]
    // or at the limit.
    int Insert(T item, int nPos)
    {
        if (nPos < 0 || !(nPos <= nCount))
        {
            ASSERT(nPos >= 0);
            ASSERT(nPos <= nCount);
            return -1;
        }
        if (!Grow())
            return -1;
        std::memmove(pItems + nPos + 1, pItems + nPos, size_t(nCount - nPos) * sizeof(T));
        pItems[nPos] = item;
        ++nCount;
        return nPos;
    }

    // Appends the item pointers of *pLst (the items are not copied). Returns
    // false (reported, nothing appended) when the sum would reach the limit.
    // When both lists own their items, the caller makes one non-owning.
    bool AddList(const LISTOF* pLst)
    {
        if (pLst == nullptr)
        {
            ASSERT(pLst != 0);
            return false;
        }
        if (!(size_t(nCount + pLst->GetCount()) < (1 << 15)))
        {
            ASSERT_AS(false, "size_t(nCount + pLst->GetCount()) < (1<<15)");
            return false;
        }
        const int nOther = pLst->GetCount(); // pLst may be this list
        const int nSum = nCount + nOther;
        if (GetCapacity() < nSum)
            SetAllocNum(nSum);
        if (nOther > 0)
            std::memmove(pItems + nCount, pLst->pItems, size_t(nOther) * sizeof(T));
        nCount = uint16_t(nSum);
        return true;
    }

    // Sets the capacity to n slots. Never drops items: n <= GetCount() does
    // nothing; n above MAX_ITEMS is reported and changes nothing.
    void SetAllocNum(int nNewAllocNum)
    {
        if ((nCount == 0 && nNewAllocNum == 0) || nNewAllocNum <= nCount || nNewAllocNum == GetCapacity())
            return;
        if (!(nNewAllocNum < (1 << 15)))
        {
            ASSERT_AS(false, "nNewAllocNum < (1<<15)");
            return;
        }
        Reallocate(nNewAllocNum);
    }

    // The item at n. Outside [0, GetCount()) it is reported and the result is
    // a null item not in the list.
    T& operator[](int n)
    {
        if (n < 0 || !(n < nCount))
        {
            ASSERT(n >= 0);
            ASSERT(n < nCount);
            return Dummy();
        }
        return pItems[n];
    }
    const T& operator[](int n) const { return const_cast<LISTOF&>(*this)[n]; }

    // The item at Id, checked like operator[].
    T GetItem(int Id) const
    {
        if (Id < 0 || !(Id < nCount))
        {
            ASSERT(Id >= 0);
            ASSERT(Id < nCount);
            return T{};
        }
        return pItems[Id];
    }

    // The last item, or a null item when the list is empty.
    T GetLast() const { return nCount == 0 ? T{} : pItems[nCount - 1]; }

    // Removes the item at Id (deleted when the list owns it) and moves the
    // following items down. An index outside the list is reported and
    // changes nothing.
    void RemoveAt(int Id)
    {
        if (Id < 0 || !(Id < nCount))
        {
            ASSERT(Id >= 0);
            ASSERT(Id < nCount);
            return;
        }
        const T item = pItems[Id];
        std::memmove(pItems + Id, pItems + Id + 1, size_t(nCount - Id - 1) * sizeof(T));
        --nCount;
        if (OwnsItems() && item != T{})
            ITEM_DELETER()(item);
    }

    // Takes the last item out (never deleted) and returns it; a null item
    // when the list is empty.
    T TakeLast()
    {
        if (nCount == 0)
            return T{};
        return pItems[--nCount];
    }

    int GetCount() const { return nCount; }
    bool IsEmpty() const { return nCount == 0; }
    int GetCapacity() const { return mWord >> 1; }

    bool OwnsItems() const { return (mWord & 1) != 0; }
    void SetOwnsItems(bool bOwns) { mWord = uint16_t((mWord & ~1u) | (bOwns ? 1u : 0u)); }

    // Sorts the items with qsort; compare receives pointers to two items.
    void Sort(int (*compare)(const void*, const void*))
    {
        if (nCount > 1)
            std::qsort(pItems, nCount, sizeof(T), compare);
    }

    // An owning list deletes every non-null item; then the array is freed.
    void Clear()
    {
        if (OwnsItems())
        {
            // Detach first so an item's destructor never sees a half-cleared list.
            T* items = pItems;
            const int n = nCount;
            pItems = nullptr;
            nCount = 0;
            mWord &= 1;
            for (int i = 0; i < n; ++i)
                if (items[i] != T{})
                    ITEM_DELETER()(items[i]);
            std::free(items);
            return;
        }
        std::free(pItems);
        pItems = nullptr;
        nCount = 0;
        mWord &= 1;
    }

private:
    // Makes room for one more item: capacity + capacity / 4 + 2 when full.
    bool Grow()
    {
        const int capacity = GetCapacity();
        if (nCount + 1 <= capacity)
            return true;
        const int new_capacity = capacity + capacity / 4 + 2;
        if (!(new_capacity < (1 << 15)))
        {
            ASSERT_AS(false, "new_capacity < (1<<15)");
            return false;
        }
        Reallocate(new_capacity);
        return true;
    }

    // Out of memory leaves the list as it was.
    void Reallocate(int nSlots)
    {
        void* p = std::realloc(static_cast<void*>(pItems), size_t(nSlots) * sizeof(T));
        if (p == nullptr)
            throw std::bad_alloc();
        pItems = static_cast<T*>(p);
        mWord = uint16_t((nSlots << 1) | (mWord & 1));
    }

    static T& Dummy()
    {
        thread_local T dummy{};
        dummy = T{};
        return dummy;
    }

    T* pItems = nullptr;
    uint16_t nCount = 0;
    uint16_t mWord = 0; // bit 0 owns items, bits 1-15 capacity
};
