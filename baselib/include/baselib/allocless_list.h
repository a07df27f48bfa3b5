// ALLOCLESS_LIST: a doubly linked list whose links live in the items.
//
// Each item type carries two fields, `mALL_Next` and `mALL_Prev` (pointers to
// its own type), wherever it likes. A link holds the neighbour, the end
// marker END at either end of the list, and null while the item is in no
// list. The list never allocates and never owns its items.
#pragma once

#include <cstdint>

#include "baselib/debugtools/assert.h"

template <class T> class ALLOCLESS_LIST
{
public:
    // The end marker (the word -1); never dereferenced.
    static T* End() { return reinterpret_cast<T*>(~uintptr_t(0)); }

    class iterator
    {
    public:
        explicit iterator(T* p) : mItem(p) {}
        T* operator*() const { return mItem; }
        T* operator->() const { return mItem; }
        iterator& operator++()
        {
            mItem = mItem->mALL_Next;
            return *this;
        }
        bool operator==(const iterator& o) const { return mItem == o.mItem; }
        bool operator!=(const iterator& o) const { return mItem != o.mItem; }

    private:
        T* mItem;
    };

    ALLOCLESS_LIST() = default;
    ALLOCLESS_LIST(const ALLOCLESS_LIST&) = delete;
    ALLOCLESS_LIST& operator=(const ALLOCLESS_LIST&) = delete;

    int GetCount() const { return mCount; }
    iterator begin() const { return iterator(mFirst); }
    iterator end() const { return iterator(End()); }

    // Appends an item that is in no list. An item that is still linked (its
    // links are not null) is reported and left where it is: linking it again
    // would cut it out of its list or make this one a loop.
    void push_back(T* Item)
    {
        if (Item == nullptr || Item == End())
        {
            ASSERT(Item != 0);
            return;
        }
        if (!(Item->mALL_Next == 0 && Item->mALL_Prev == 0))
        {
            ASSERT_AS(false, "Item->mALL_Next==0&&Item->mALL_Prev==0");
            return;
        }
        ++mCount;
        Item->mALL_Next = End();
        if (mLast == End())
        {
            Item->mALL_Prev = End();
            mFirst = Item;
        }
        else
        {
            Item->mALL_Prev = mLast;
            mLast->mALL_Next = Item;
        }
        mLast = Item;
    }

    // Removes and returns the first item (its links become null), or End()
    // when the list is empty.
    T* pop_front()
    {
        if (mFirst == End())
            return End();
        T* item = mFirst;
        --mCount;
        mFirst = item->mALL_Next;
        if (mFirst == End())
            mLast = End();
        else
            mFirst->mALL_Prev = End();
        item->mALL_Next = nullptr;
        item->mALL_Prev = nullptr;
        return item;
    }

private:
    T* mFirst = End();
    T* mLast = End();
    int32_t mCount = 0;
};
