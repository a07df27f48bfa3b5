/*
 * Tests the small building blocks of the data model: a vector that changes its storage form with
 * its size, pointers that carry extra bits, a string view, and change handlers. Most of the
 * pointer types use the low address bits that alignment leaves at zero, so misaligned pointers
 * have to be caught. Wrong use is expected to be reported through the assertion capture and to
 * leave the stored contents unchanged where the test reads them back. The handler tests also count
 * live objects to show who deletes what.
 */
#include <gtest/gtest.h>

#include <vector>

#include "baselib/datamodel/compressed_pointer.h"
#include "baselib/datamodel/model_handlers.h"
#include "baselib/datamodel/model_utils.h"
#include "baselib/datamodel/name_view.h"
#include "baselib/datamodel/packed_ptr_w_flags.h"
#include "baselib/datamodel/stored_alloc_vector_12n_ptr.h"
#include "datamodel_test_support.h"

namespace
{
// An alignment of 4 keeps the two lowest bits of every ITEM address at zero, which leaves room for
// two flags or a value from 0 to 3.
struct alignas(4) ITEM
{
    int id;
};

std::vector<int> Ids(const stored_alloc_vector_12n_ptr<ITEM>& v)
{
    std::vector<int> ids;
    for (ITEM* item : v)
        ids.push_back(item->id);
    return ids;
}
} // namespace

TEST(StoredAllocVector, GrowsAndShrinksThroughEveryFormKeepingOrder)
{
    ITEM a{1}, b{2}, c{3}, d{4};
    stored_alloc_vector_12n_ptr<ITEM> v;
    EXPECT_EQ(v.size(), 0);
    v.push_back(&a);
    EXPECT_EQ(Ids(v), (std::vector<int>{1}));
    v.push_back(&b);
    EXPECT_EQ(Ids(v), (std::vector<int>{1, 2}));
    v.push_back(&c);
    v.push_back(&d);
    EXPECT_EQ(Ids(v), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(v.at(3), &d);

    v.erase(v.begin() + 3); // block of 4 -> block of 3
    EXPECT_EQ(Ids(v), (std::vector<int>{1, 2, 3}));
    v.erase(v.begin() + 1); // -> the 2-entry array [A, C]
    EXPECT_EQ(Ids(v), (std::vector<int>{1, 3}));
    v.erase(v.begin()); // -> inline C
    EXPECT_EQ(Ids(v), (std::vector<int>{3}));
    EXPECT_EQ(v.at(0), &c);
    v.erase(v.begin()); // -> empty word
    EXPECT_EQ(v.size(), 0);
    EXPECT_TRUE(v.empty());
}

TEST(StoredAllocVector, OutOfRangeIsReportedAndHarmless)
{
    ITEM a{1}, b{2};
    stored_alloc_vector_12n_ptr<ITEM> v;
    ASSERTION_CAPTURE capture;
    // On an empty vector begin() is also the end, so there is nothing to erase: the call is
    // reported and the size stays 0.
    v.erase(v.begin());
    EXPECT_TRUE(Reported(capture, "Condition: flags"));
    EXPECT_EQ(v.size(), 0);

    v.push_back(&a);
    EXPECT_EQ(v.at(1), nullptr);
    v.erase(v.begin() + 1);
    EXPECT_EQ(v.size(), 1);
    v.push_back(&b);
    v.erase(v.begin() + 2);
    EXPECT_EQ(Ids(v), (std::vector<int>{1, 2}));
    // The address lies 2 bytes into a, so its low bits are not zero. The vector refuses it, and
    // the pointer is never dereferenced.
    v.push_back(reinterpret_cast<ITEM*>(reinterpret_cast<char*>(&a) + 2));
    EXPECT_EQ(Ids(v), (std::vector<int>{1, 2}));
    // The five reports are the erase on the empty vector, at(1) with one entry, the two erases at
    // the end position and the misaligned push_back.
    EXPECT_EQ(capture.Count(), 5u);

    stored_alloc_vector_12n_ptr<ITEM> other;
    other.swap(v);
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(Ids(other), (std::vector<int>{1, 2}));
    other.clear();
    EXPECT_EQ(other.size(), 0);
}

TEST(PackedPointers, FlagsSurviveSettingThePointer)
{
    ITEM a{1}, b{2};
    packed_ptr_w_flags<ITEM> p(&a, true, false);
    EXPECT_EQ(p.get(), &a);
    EXPECT_TRUE(p.get_flag0());
    EXPECT_FALSE(p.get_flag1());
    // Only the address is replaced. Flag 0 was set in the constructor and has to survive.
    p.set(&b);
    EXPECT_EQ(p.get(), &b);
    EXPECT_TRUE(p.get_flag0());
    p.set_flag0(false);
    EXPECT_FALSE(p.get_flag0());
    EXPECT_EQ(p.get(), &b);

    ASSERTION_CAPTURE capture;
    // An odd address overlaps the flag bits, so what get() returns no longer equals what was
    // passed in, and that comparison raises the report.
    p.set(reinterpret_cast<ITEM*>(reinterpret_cast<char*>(&a) + 1));
    EXPECT_TRUE(Reported(capture, "x == get()"));
}

TEST(PackedPointers, CompressedPointerValueAndBits)
{
    ITEM a{1};
    compressed_pointer<ITEM> p(&a);
    // The value 2 is binary 10, so bit 1 is set and bit 0 clear. Setting bit 0 makes it 3, and
    // clearing bit 1 then leaves 1.
    p.set_value(2);
    EXPECT_EQ(p.get(), &a);
    EXPECT_TRUE(p.get_bit(1));
    EXPECT_FALSE(p.get_bit(0));
    p.set_bit(0, true);
    EXPECT_EQ(p.get_value(), 3u);
    p.set_bit(1, false);
    EXPECT_EQ(p.get_value(), 1u);

    ASSERTION_CAPTURE capture;
    // Bits stop at 1 and values at 3. Both calls are reported and ignored, so the value 1 and the
    // address of a remain.
    p.set_bit(2, true);
    EXPECT_TRUE(Reported(capture, "Index <= 1"));
    p.set_value(4);
    EXPECT_TRUE(Reported(capture, "nVal < 4"));
    EXPECT_EQ(p.get_value(), 1u);
    EXPECT_EQ(p.get(), &a);
}

TEST(NameView, ToIntReadsTheNumberGrammar)
{
    // The cases pin down the scan. Anything before the first digit is skipped, but a minus there
    // makes the result negative, as in "x-y9". Blanks between digits are passed over, so "1 2"
    // gives 12, while another character ends the number, so "12a3" gives 12. Without a digit the
    // answer is false.
    struct CASE
    {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"12", true, 12},        {"-3", true, -3},       {"1 2", true, 12}, {"a7b", true, 7},
        {"5-", true, 5},         {"-", false, 99},       {"", false, 99},   {"-0", true, 0},
        {"12a3", true, 12},      {" \t-\n4 ", true, -4}, {"--5", true, -5}, {"x-y9", true, -9},
        {"4294967297", true, 1}, // wraps in 32 bits, like the number it was written for
    };
    for (const CASE& c : cases)
    {
        // The start value 99 shows that a failed conversion leaves the output untouched.
        int32_t value = 99;
        EXPECT_EQ(NAME_VIEW(c.text).ToInt(value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(NameView, CompareFindAndSubstrings)
{
    const char text[] = "alpha.beta";
    // The view covers 5 characters with no terminator behind them, since a dot follows in the
    // array. Compare must therefore go by the length.
    const NAME_VIEW alpha(text, 5);
    EXPECT_EQ(alpha.Compare("alpha"), 0);
    EXPECT_LT(alpha.Compare("alphabet"), 0); // a prefix sorts first
    EXPECT_GT(alpha.Compare("alp"), 0);
    EXPECT_NE(alpha.Compare("Alpha"), 0);

    const NAME_VIEW all(text);
    EXPECT_EQ(all.Find(".", 0, 1), 5);
    // The search starts at position 1 and so misses the "a" at 0. The last argument is the length
    // of the text sought.
    EXPECT_EQ(all.Find("a", 1, 1), 4);
    EXPECT_EQ(all.Find("zz", 0, 2), -1);
    // An empty text is found where the search starts, but not from position 10, the end of the
    // view.
    EXPECT_EQ(all.Find("", 3, 0), 3);
    EXPECT_EQ(all.Find("", 10, 0), -1);
    // A text longer than what is left of the view is not there (and the
    // position arithmetic must not overflow).
    EXPECT_EQ(all.Find("x", 1, INT32_MAX), -1);

    // The length is cut to what is left: 10 characters less the start 6 gives 4, and a start at
    // the end gives 0.
    EXPECT_EQ(all.SubstrLength(6, 100), 4);
    EXPECT_EQ(all.SubstrLength(10, 1), 0);
    EXPECT_EQ(all.SubstrLength(2, 2), 2);
    EXPECT_EQ(all.Substr(6).Compare("beta"), 0);

    EXPECT_EQ(NAME_VIEW(static_cast<const char*>(nullptr)).length(), 0);
    const CSTRING s("gamma");
    EXPECT_EQ(NAME_VIEW(s).Compare("gamma"), 0);
}

TEST(ModelUtils, MaxAnswersTheSecondWhenEqual)
{
    EXPECT_EQ(Max(-1, 0), 0);
    EXPECT_EQ(Max(7, 3), 7);
    EXPECT_EQ(Max(3, 3), 3);
    // The two extremes would overflow if Max compared them by subtraction.
    EXPECT_EQ(Max(INT32_MIN, INT32_MAX), INT32_MAX);
}

namespace
{
int gCalls = 0;
std::vector<int> gOrder;

struct COUNTED_HANDLER : FUNCTOR_BASE
{
    // The shared counter rises here and falls in the destructor, so it shows how many handlers are
    // still alive.
    explicit COUNTED_HANDLER(int id, int* alive) : mId(id), mAlive(alive) { ++*mAlive; }
    ~COUNTED_HANDLER() override { --*mAlive; }
    int Call() override
    {
        gOrder.push_back(mId);
        return mId;
    }
    // Each handler counts as bound to itself, so a pair can be asked about a handler by its
    // address.
    bool IsBoundTo(const void* object) const override { return object == this; }
    int mId;
    int* mAlive;
};

struct OWNER
{
    void Changed() { ++gCalls; }
    void Other() {}
};

void Bump(void* arg)
{
    ++*static_cast<int*>(arg);
}
} // namespace

TEST(ChangeHandlers, MemberAndFunctionHandlersCallAndIdentifyTheirTarget)
{
    OWNER owner, another;
    gCalls = 0;
    MEMBER_HANDLER<OWNER> h(&owner, &OWNER::Changed);
    h.Call();
    EXPECT_EQ(gCalls, 1);
    EXPECT_TRUE(h.IsBoundTo(&owner));
    EXPECT_FALSE(h.IsBoundTo(&another));
    // Two separate handlers for the same method answer equal targets, so the target identifies the
    // method and not the handler object.
    EXPECT_EQ(h.GetTarget(), MEMBER_HANDLER<OWNER>(&owner, &OWNER::Changed).GetTarget());
    EXPECT_NE(h.GetTarget(), MEMBER_HANDLER<OWNER>(&owner, &OWNER::Other).GetTarget());
    // Removing the only handler leaves nothing, hence null. As h is a local object, it must not be
    // deleted by this call.
    EXPECT_EQ(RemoveHandler(&h, &h), nullptr);

    int counter = 0;
    FUNCTION_HANDLER f(&counter, &Bump);
    f.Call();
    EXPECT_EQ(counter, 1);
    EXPECT_TRUE(f.IsBoundTo(&counter));
}

TEST(ChangeHandlers, PairCallsBothInOrderAndHandsBackTheSurvivor)
{
    int alive = 0;
    auto* a = new COUNTED_HANDLER(1, &alive);
    auto* b = new COUNTED_HANDLER(2, &alive);
    auto* c = new COUNTED_HANDLER(3, &alive);
    auto* inner = new PAIR_HANDLER(a, b);
    auto* outer = new PAIR_HANDLER(inner, c);
    gOrder.clear();
    outer->Call();
    EXPECT_EQ(gOrder, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(outer->IsBoundTo(b));

    // b sits in the nested pair: the nested pair is replaced by a.
    EXPECT_EQ(outer->Remove(b), nullptr);
    EXPECT_EQ(outer->GetFirst(), a);
    // Handler b was deleted together with the nested pair, so a and c remain. The null answer
    // means that outer itself stays in use.
    EXPECT_EQ(alive, 2);
    // c is a direct member: a survives, the caller drops the pair (and c).
    FUNCTOR_BASE* survivor = outer->Remove(c);
    EXPECT_EQ(survivor, a);
    // Deleting the pair takes c with it but not a, which Remove has already released to the
    // caller. The survivor needs its own delete.
    delete outer;
    EXPECT_EQ(alive, 1);
    delete survivor;
    EXPECT_EQ(alive, 0);
}
