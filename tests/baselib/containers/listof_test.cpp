/*
 * Checks LISTOF, a growing list of word-sized items that may own what its pointers refer to, and
 * VALUELIST, its counterpart for plain values. Bit 0 of the constructor argument decides ownership
 * and is set by default; an owning list deletes items on removal, on Clear and in its destructor.
 * Misuse is reported as an assertion and answered with -1, false, null or zero, and the tests
 * count those reports with an ASSERTION_COUNTER created after the valid calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "baselib/debugtools/assert.h"
#include "baselib/listof.h"
#include "baselib/valuelist.h"

namespace
{

// Counts its own destructions, so a test sees what an owning list deletes.
struct COUNTED_ITEM
{
    // The counter belongs to the test and must outlive the item, as the destructor writes to it.
    explicit COUNTED_ITEM(int* deleted) : mDeleted(deleted) {}
    ~COUNTED_ITEM() { ++*mDeleted; }
    int* mDeleted;
};

using WORD_LIST = LISTOF<intptr_t>;

TEST(Listof, GrowsByAQuarterPlusTwo)
{
    WORD_LIST list(0);
    std::vector<int> capacities;
    for (int i = 0; i < 70; ++i)
    {
        const int before = list.GetCapacity();
        ASSERT_EQ(list.Add(i), i);
        if (list.GetCapacity() != before)
            capacities.push_back(list.GetCapacity());
    }
    // The new capacity is the old one plus a quarter, rounded down, plus 2: 7 gives 7 + 1 + 2 =
    // 10, and 55 gives 55 + 13 + 2 = 70.
    EXPECT_EQ(capacities, (std::vector<int>{2, 4, 7, 10, 14, 19, 25, 33, 43, 55, 70}));
}

TEST(Listof, AddStopsAtTheLastCapacityBelowTheLimit)
{
    WORD_LIST list(0);
    // At 31,582 items the next step would be 31582 + 7895 + 2 = 39479, above the largest capacity
    // of 32,767, so the following Add fails.
    for (int i = 0; i < 31582; ++i)
        ASSERT_EQ(list.Add(i), i);
    EXPECT_EQ(list.GetCapacity(), 31582);

    ASSERTION_COUNTER counter;
    EXPECT_EQ(list.Add(7), -1);
    EXPECT_EQ(counter.GetCount(), 1);
    EXPECT_EQ(list.GetCount(), 31582);
    EXPECT_EQ(list.GetLast(), 31581);
}

TEST(Listof, PresizedListTakesTheFullLimit)
{
    WORD_LIST list(0);
    // Reserving up front avoids the growth steps, so all 32,767 places can be used.
    list.SetAllocNum(32767);
    for (int i = 0; i < 32767; ++i)
        ASSERT_EQ(list.Add(i), i);

    ASSERTION_COUNTER counter;
    EXPECT_EQ(list.Add(1), -1);
    EXPECT_EQ(list.Insert(1, 0), -1);
    EXPECT_EQ(counter.GetCount(), 2);
    EXPECT_EQ(list.GetCount(), 32767);
    EXPECT_EQ(list[0], 0);
}

TEST(Listof, InsertPlacesItemsAndRejectsPositionsOutside)
{
    WORD_LIST list(0);
    EXPECT_EQ(list.Insert(2, 0), 0);
    EXPECT_EQ(list.Insert(3, 1), 1); // at the count: appends
    EXPECT_EQ(list.Insert(1, 0), 0);
    // The list goes from 1, 2, 3 to 1, 9, 2, 3. Valid positions run from 0 to the count.
    EXPECT_EQ(list.Insert(9, 1), 1);

    ASSERTION_COUNTER counter;
    EXPECT_EQ(list.Insert(5, 5), -1);
    EXPECT_EQ(list.Insert(5, -1), -1);
    EXPECT_EQ(counter.GetCount(), 2);

    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[1], 9);
    EXPECT_EQ(list[2], 2);
    EXPECT_EQ(list[3], 3);
}

TEST(Listof, AccessPastTheEndIsReportedAndReadsNull)
{
    LISTOF<int*> list(0);
    int a = 1;
    list.Add(&a);

    ASSERTION_COUNTER counter;
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(list[-1], nullptr);
    EXPECT_EQ(list.GetItem(3), nullptr);
    list[5] = &a; // lands in the scratch slot, not in the list
    EXPECT_EQ(counter.GetCount(), 4);
    // The stray write must not affect valid places: index 0 still gives the real item.
    EXPECT_EQ(list[1 - 1], &a);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetItem(0), &a);
}

TEST(Listof, GetLastOfAnEmptyListIsNull)
{
    LISTOF<int*> list;
    EXPECT_EQ(list.GetLast(), nullptr);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(Listof, ClearDeletesOnlyOwnedItems)
{
    int deleted = 0;
    {
        LISTOF<COUNTED_ITEM*> owning;
        owning.Add(new COUNTED_ITEM(&deleted));
        // A null entry is allowed in an owning list and adds nothing to the deletion count.
        owning.Add(nullptr);
        owning.Add(new COUNTED_ITEM(&deleted));
        owning.Clear();
        EXPECT_EQ(deleted, 2);
        EXPECT_EQ(owning.GetCount(), 0);
        EXPECT_EQ(owning.GetCapacity(), 0);
        owning.Add(new COUNTED_ITEM(&deleted)); // usable again; destructor deletes it
    }
    EXPECT_EQ(deleted, 3);

    // Lives on the stack, so a list that deleted it would destroy it twice.
    COUNTED_ITEM kept(&deleted);
    {
        LISTOF<COUNTED_ITEM*> borrowing(0);
        borrowing.Add(&kept);
        borrowing.Clear();
        EXPECT_EQ(borrowing.GetCapacity(), 0);
        borrowing.Add(&kept);
    }
    EXPECT_EQ(deleted, 3);
}

TEST(Listof, RemoveAtDeletesOwnedItemsAndTakeLastHandsThemOver)
{
    int deleted = 0;
    LISTOF<COUNTED_ITEM*> list;
    COUNTED_ITEM* items[4];
    // The loop variable is a reference, so the array keeps the pointers for the comparisons below.
    for (auto*& item : items)
    {
        item = new COUNTED_ITEM(&deleted);
        list.Add(item);
    }
    list.RemoveAt(1);
    EXPECT_EQ(deleted, 1);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list[1], items[2]);

    ASSERTION_COUNTER counter;
    list.RemoveAt(3);
    list.RemoveAt(-1);
    EXPECT_EQ(counter.GetCount(), 2);
    EXPECT_EQ(list.GetCount(), 3);

    // TakeLast removes the item without deleting it, so the caller must. The delete below brings
    // the count to 2, and Clear adds the remaining two.
    COUNTED_ITEM* last = list.TakeLast();
    EXPECT_EQ(last, items[3]);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(deleted, 1);
    delete last;
    list.Clear();
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(list.TakeLast(), nullptr);
}

TEST(Listof, AddListAppendsPointersAndRespectsTheLimit)
{
    int a = 1, b = 2, c = 3;
    // Both lists borrow: after AddList they share pointers, and two owners would delete the same
    // items.
    LISTOF<int*> first(0), second(0);
    first.Add(&a);
    second.Add(&b);
    second.Add(&c);
    EXPECT_TRUE(first.AddList(&second));
    ASSERT_EQ(first.GetCount(), 3);
    EXPECT_EQ(first[2], &c);
    EXPECT_EQ(second.GetCount(), 2);

    // The number of items to copy must be fixed before appending, or the list would chase its own
    // end.
    EXPECT_TRUE(first.AddList(&first)); // appending itself doubles it
    ASSERT_EQ(first.GetCount(), 6);
    EXPECT_EQ(first[3], &a);
    EXPECT_EQ(first[5], &c);

    WORD_LIST big(0), more(0);
    big.SetAllocNum(32000);
    for (int i = 0; i < 32000; ++i)
        big.Add(i);
    for (int i = 0; i < 768; ++i)
        more.Add(i);
    ASSERTION_COUNTER counter;
    // 32000 + 768 = 32768 is one too many, and the whole call is refused, with no partial append.
    EXPECT_FALSE(big.AddList(&more)); // 32768 would reach the limit
    EXPECT_FALSE(big.AddList(nullptr));
    EXPECT_EQ(counter.GetCount(), 2);
    EXPECT_EQ(big.GetCount(), 32000);
    more.Clear();
    more.Add(1);
    // The list is full at 32,000, and a quarter step would pass the limit. AddList still succeeds,
    // so it is not bound to that step.
    EXPECT_TRUE(big.AddList(&more));
    EXPECT_EQ(big.GetCount(), 32001);
}

TEST(Listof, SetAllocNumNeverDropsItems)
{
    WORD_LIST list(0);
    for (int i = 0; i < 5; ++i)
        list.Add(i);
    const int capacity = list.GetCapacity();
    // A request below the current capacity is ignored without a report; one above the limit is
    // reported and changes nothing.
    list.SetAllocNum(3);
    EXPECT_EQ(list.GetCapacity(), capacity);
    list.SetAllocNum(100);
    EXPECT_EQ(list.GetCapacity(), 100);
    EXPECT_EQ(list[4], 4);

    ASSERTION_COUNTER counter;
    list.SetAllocNum(32768);
    EXPECT_EQ(counter.GetCount(), 1);
    EXPECT_EQ(list.GetCapacity(), 100);
}

TEST(Listof, OwnsFlagComesFromBitZero)
{
    EXPECT_TRUE(LISTOF<int*>().OwnsItems());
    // 3 has bit 0 set, 2 has not; other bits do not affect ownership.
    EXPECT_TRUE(LISTOF<int*>(3).OwnsItems());
    EXPECT_FALSE(LISTOF<int*>(2).OwnsItems());
    LISTOF<int*> list(0);
    list.SetAllocNum(10);
    list.SetOwnsItems(true);
    EXPECT_TRUE(list.OwnsItems());
    EXPECT_EQ(list.GetCapacity(), 10);
}

TEST(Valuelist, AddsValuesAndChecksPositions)
{
    VALUELIST<int> values;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(values.Add(i * 3), i);
    EXPECT_EQ(values.GetCount(), 1000);
    EXPECT_EQ(values[999], 2997);
    values[1] = 7;
    EXPECT_EQ(values[1], 7);

    ASSERTION_COUNTER counter;
    // Outside positions read as 0, for negative indexes as well, and each access is reported.
    EXPECT_EQ(values[1000], 0);
    EXPECT_EQ(values[-1], 0);
    EXPECT_EQ(counter.GetCount(), 2);
}

} // namespace
