/*
 * Checks the small containers and ownership helpers by driving them through short sequences and
 * looking at the state left behind. The map tests read back the sorted order, the list tests look
 * straight at the link fields inside the items, and the pointer tests watch a reference count and
 * a counter raised on destruction. Misuse is expected to be reported and survived, so an
 * ASSERTION_COUNTER is created ahead of the calls that should report. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/allocless_list.h"
#include "baselib/buffers/string_tmpl.h"
#include "baselib/debugtools/assert.h"
#include "baselib/flatmap.h"
#include "baselib/functor.h"
#include "baselib/utils.h"

namespace
{

TEST(Flatmap, InsertsMissingKeysInOrder)
{
    FLATMAP<uint32_t, int> map;
    EXPECT_EQ(map[5], 0); // inserted with 0
    EXPECT_EQ(map.size(), 1);
    map[5] = 50;
    EXPECT_EQ(map[5], 50); // found, not inserted again
    map[1] = 10;
    map[3] = 30;
    EXPECT_EQ(map.size(), 3);

    std::vector<uint32_t> keys;
    for (const auto& pair : map)
        keys.push_back(pair.first);
    // Insertion order was 5, 1, 3, so this passes only if new keys are placed by value.
    EXPECT_EQ(keys, (std::vector<uint32_t>{1, 3, 5}));
}

TEST(Flatmap, ComparesKeysUnsigned)
{
    FLATMAP<uint32_t, bool> map;
    map[0xFFFFFFFFu] = true;
    map[0] = true;
    map[0x80000000u] = true;
    EXPECT_EQ(map.begin()->first, 0u);
    EXPECT_EQ((map.begin() + 2)->first, 0xFFFFFFFFu);
    // LowerBound gives an index and whether the key is there. The sorted keys are 0, 0x80000000
    // and 0xFFFFFFFF, so 0x80000000 is found at 1, and the absent 7 also gives 1, the place where
    // it would be inserted. Compared as signed values, 0x80000000 would come first.
    EXPECT_EQ(map.LowerBound(0x80000000u), (std::pair<int, bool>{1, true}));
    EXPECT_EQ(map.LowerBound(7), (std::pair<int, bool>{1, false}));
}

TEST(Flatmap, StringKeysOrderByCharactersThenLength)
{
    FLATMAP<CSTRING, int> map;
    map[CSTRING("beta")] = 2;
    map[CSTRING("alpha")] = 1;
    // "al" is a prefix of "alpha", so no character differs and the shorter length decides.
    map[CSTRING("al")] = 0;
    std::vector<std::string> keys;
    for (const auto& pair : map)
        keys.emplace_back(pair.first.c_str());
    EXPECT_EQ(keys, (std::vector<std::string>{"al", "alpha", "beta"}));
    EXPECT_EQ(map.find(CSTRING("alpha"))->second, 1);
}

TEST(Flatmap, FindOfAMissingKeyGivesTheEnd)
{
    FLATMAP<uint32_t, int> map;
    EXPECT_EQ(map.find(4), map.end());
    map[4] = 1;
    map[8] = 2;
    EXPECT_EQ(map.find(6), map.end());
    ASSERT_NE(map.find(8), map.end());
    EXPECT_EQ(map.find(8)->second, 2);
    map.clear();
    EXPECT_TRUE(map.empty());
}

struct LINKED_ITEM
{
    // Being the first member, value is what LINKED_ITEM a{1} sets, and both links stay null. Null
    // links mark an item that is in no list.
    int value = 0;
    LINKED_ITEM* mALL_Next = nullptr;
    LINKED_ITEM* mALL_Prev = nullptr;
};

// A different item type keeps its links elsewhere.
struct OTHER_ITEM
{
    OTHER_ITEM* mALL_Prev = nullptr;
    double payload = 0;
    OTHER_ITEM* mALL_Next = nullptr;
};

TEST(AlloclessList, PopFrontOfAnEmptyListGivesTheEndMarker)
{
    ALLOCLESS_LIST<LINKED_ITEM> list;
    EXPECT_EQ(list.pop_front(), ALLOCLESS_LIST<LINKED_ITEM>::End());
    // The end marker is the address -1 and not null, so the link of an item at the edge of a list
    // differs from that of an unlinked item.
    EXPECT_EQ(reinterpret_cast<intptr_t>(ALLOCLESS_LIST<LINKED_ITEM>::End()), -1);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.begin(), list.end());
}

TEST(AlloclessList, PushAndPopKeepTheLinksRight)
{
    using LIST = ALLOCLESS_LIST<LINKED_ITEM>;
    LIST list;
    LINKED_ITEM a{1}, b{2};
    list.push_back(&a);
    list.push_back(&b);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(a.mALL_Prev, LIST::End());
    EXPECT_EQ(a.mALL_Next, &b);
    EXPECT_EQ(b.mALL_Prev, &a);
    EXPECT_EQ(b.mALL_Next, LIST::End());

    EXPECT_EQ(list.pop_front(), &a);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(b.mALL_Prev, LIST::End());
    // Leaving a list resets both links to null, which is what lets the same item be pushed again
    // further down.
    EXPECT_EQ(a.mALL_Next, nullptr);
    EXPECT_EQ(a.mALL_Prev, nullptr);

    std::vector<int> seen;
    for (LINKED_ITEM* item : list)
        seen.push_back(item->value);
    EXPECT_EQ(seen, std::vector<int>{2});

    EXPECT_EQ(list.pop_front(), &b);
    EXPECT_EQ(list.begin(), list.end());
    list.push_back(&a); // back in after it left
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(AlloclessList, AnItemStillLinkedIsReportedAndNotLinkedAgain)
{
    ALLOCLESS_LIST<OTHER_ITEM> list, other;
    OTHER_ITEM a, b;
    list.push_back(&a);
    list.push_back(&b);

    ASSERTION_COUNTER counter;
    list.push_back(&a);  // would make the list a loop
    other.push_back(&b); // would cut b out of list
    list.push_back(nullptr);
    // One report each for the item already in this list, the item held by another list, and the
    // null pointer.
    EXPECT_EQ(counter.GetCount(), 3);

    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(other.GetCount(), 0);
    int walked = 0;
    for (auto it = list.begin(); it != list.end(); ++it)
        ++walked;
    EXPECT_EQ(walked, 2);
}

// Raises the caller's counter when destroyed, so a test can see the deletion without touching
// freed memory. The counter must outlive the object.
class COUNTED_OBJECT : public REFCOUNTED
{
public:
    explicit COUNTED_OBJECT(int* deleted) : mDeleted(deleted) {}
    ~COUNTED_OBJECT() override { ++*mDeleted; }
    int Value() const { return 42; }

private:
    int* mDeleted;
};

TEST(Refptr, ReleasingTheLastReferenceDeletesTheObject)
{
    int deleted = 0;
    auto* object = new COUNTED_OBJECT(&deleted);
    {
        REFPTR<COUNTED_OBJECT> first(object);
        EXPECT_EQ(object->mRefCount, 1);
        {
            REFPTR<COUNTED_OBJECT> second(first);
            REFPTR<COUNTED_OBJECT> third;
            third = second;
            EXPECT_EQ(object->mRefCount, 3);
            // The alias refers to third itself, so the assignment below has the same source and
            // target. The count must end at 3, for first, second and third.
            const REFPTR<COUNTED_OBJECT>& same = third;
            third = same; // self-assignment keeps the count
            EXPECT_EQ(object->mRefCount, 3);
            EXPECT_EQ(third->Value(), 42);
        }
        EXPECT_EQ(object->mRefCount, 1);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(Refptr, TakingWithoutAddRefAdoptsAnExistingReference)
{
    int deleted = 0;
    auto* object = new COUNTED_OBJECT(&deleted);
    // Set by hand to act as a reference someone already holds. Passing false takes that one over,
    // so the count stays 1 and the destructor brings it to 0. Adding a reference would give 2, and
    // the object would outlive the scope.
    object->mRefCount = 1;
    {
        REFPTR<COUNTED_OBJECT> adopted(object, false);
        EXPECT_EQ(object->mRefCount, 1);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(Refptr, DereferencingANullPointerIsReported)
{
    REFPTR<COUNTED_OBJECT> empty;
    ASSERTION_COUNTER counter;
    // Called by name to get the raw pointer back, since writing empty->Value() would go on to use
    // the null.
    EXPECT_EQ(empty.operator->(), nullptr);
    EXPECT_EQ(counter.GetCount(), 1);
    EXPECT_EQ(empty.get(), nullptr);
}

TEST(SafeDelete, DeletesAndNullsEveryKindOfOwningPointer)
{
    int deleted = 0;
    COUNTED_OBJECT* object = new COUNTED_OBJECT(&deleted);
    SafeDelete(&object);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(deleted, 1);
    SafeDelete(&object); // null: nothing
    // The type is spelled out because it can't be deduced from nullptr. A null address is accepted
    // as well as the address of a null pointer.
    SafeDelete<COUNTED_OBJECT>(nullptr);

    REFCOUNTED* base = new COUNTED_OBJECT(&deleted); // through the virtual destructor
    DeleteAndNull(&base);
    EXPECT_EQ(base, nullptr);
    EXPECT_EQ(deleted, 2);

    // Each helper matches one way of allocating: new[] here needs the array form, and malloc below
    // needs SafeFree.
    int* array = new int[4];
    SafeDeleteArray(&array);
    EXPECT_EQ(array, nullptr);

    char* block = static_cast<char*>(std::malloc(16));
    SafeFree(&block);
    EXPECT_EQ(block, nullptr);
}

int Twice(uintptr_t argument)
{
    return int(argument) * 2;
}

TEST(FunctionFunctor, CallsTheFunctionWithItsArgument)
{
    FUNCTION_FUNCTOR functor(&Twice, 21);
    FUNCTOR_BASE& base = functor;
    EXPECT_EQ(base.Call(), 42);
    // The argument is what is compared here, not the function: 21 matches and 22 doesn't, although
    // both checks use the same functor.
    EXPECT_TRUE(base.IsBoundTo(reinterpret_cast<const void*>(uintptr_t(21))));
    EXPECT_FALSE(base.IsBoundTo(reinterpret_cast<const void*>(uintptr_t(22))));
    EXPECT_EQ(base.GetTarget(), (FUNCTOR_TARGET{reinterpret_cast<uintptr_t>(&Twice), 21}));

    FUNCTION_FUNCTOR empty(nullptr, 0);
    // With no function to call, the result is 0.
    EXPECT_EQ(empty.Call(), 0);
}

TEST(FunctionFunctor, TheBaseTargetIsZero)
{
    // Overrides nothing but Call and IsBoundTo, so GetTarget runs the base version.
    struct PLAIN : FUNCTOR_BASE
    {
        int Call() override { return 0; }
        bool IsBoundTo(const void*) const override { return false; }
    } plain;
    EXPECT_EQ(plain.GetTarget(), (FUNCTOR_TARGET{0, 0}));
}

} // namespace
