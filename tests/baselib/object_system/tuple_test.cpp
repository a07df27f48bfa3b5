/*
 * Checks tuples together with the value stack that builds them: values are pushed, then moved off
 * the stack into a counted tuple that a VALUE can share. Whoever detaches a tuple owns one
 * reference and has to release it. Share counts and the live object count show whether that
 * balance holds, and later tests cover the stack's growth and its half-open ranges.
 */
#include <gtest/gtest.h>

#include "baselib/object_system/tuple.h"
#include "object_test_support.h"

namespace
{
// The caller receives one reference. Tests pass the tuple to a VALUE, which takes its own, and
// then release this one.
TUPLE* TupleOf(std::initializer_list<int> numbers)
{
    VALUE_STACK stack;
    for (int n : numbers)
        stack.PushInt(n);
    return stack.DetachAllToTuple();
}

TEST(Tuple, TextForm)
{
    VALUE_STACK stack;
    stack.PushInt(1);
    stack.Push(VALUE("a", VALUE::T_TEXT));
    stack.PushObject(new COUNTED_OBJECT());
    stack[2].getObject()->Release(); // the stack's value holds the only reference
    VALUE tuple;
    TUPLE* t = stack.DetachAllToTuple();
    tuple.setTuple(t);
    t->Release();
    ASSERTION_CAPTURE capture;
    CSTRING text;
    // An element without a text form is written as [undef] and reported once, and the rest of the
    // tuple is still printed.
    tuple.getTuple()->ToText(text);
    EXPECT_STREQ(text.c_str(), "(1, a, [undef])");
    EXPECT_EQ(CountReports(capture, "Cannot convert parameter"), 1);
    TUPLE::Empty()->ToText(text);
    EXPECT_STREQ(text.c_str(), "()");
    // The VALUE held the last reference to the tuple, and the tuple the last one to the object, so
    // clearing it destroys both.
    tuple.clear();
    EXPECT_EQ(COUNTED_OBJECT::live, 0);
}

TEST(Tuple, Order)
{
    struct CASE
    {
        std::initializer_list<int> a, b;
        int expected;
    };
    // The first differing element decides: {1, 3} beats the longer {1, 2, 9} because 3 > 2. Length
    // counts only when one is a prefix of the other, and then the shorter comes first.
    const CASE cases[] = {
        {{1, 2}, {1, 2, 0}, -1},
        {{1, 3}, {1, 2, 9}, 1},
        {{1, 2}, {1, 2}, 0},
        {{}, {0}, -1},
    };
    for (const CASE& c : cases)
    {
        VALUE a, b;
        TUPLE* ta = TupleOf(c.a);
        TUPLE* tb = TupleOf(c.b);
        a.setTuple(ta);
        b.setTuple(tb);
        ta->Release();
        tb->Release();
        EXPECT_EQ(a.compare(b), c.expected);
        EXPECT_EQ(b.compare(a), -c.expected);
    }
}

TEST(Tuple, SharesAndTheEmptyTuple)
{
    TUPLE* t = TupleOf({4, 5});
    {
        VALUE a;
        a.setTuple(t);
        VALUE b(a);
        // One share is the test's own and a and b hold one each. The block's end takes it back to
        // 1.
        EXPECT_EQ(t->GetShareCount(), 3u);
        EXPECT_TRUE(a.toBool());
    }
    EXPECT_EQ(t->GetShareCount(), 1u);
    EXPECT_EQ(t->GetItem(1).getInt(), 5);
    ASSERTION_CAPTURE capture;
    EXPECT_TRUE(t->GetItem(2).isEmpty());
    EXPECT_EQ(CountReports(capture, "i < mSize"), 1);
    t->Release();

    TUPLE* empty = TUPLE::Empty();
    // The empty tuple is shared and not counted, so unbalanced releases must neither destroy it
    // nor move its count from 0.
    for (int i = 0; i < 5; ++i)
        empty->Release();
    empty->AddRef();
    EXPECT_EQ(TUPLE::Empty()->GetSize(), 0u);
    EXPECT_EQ(TUPLE::Empty()->GetShareCount(), 0u);
    VALUE e;
    e.setTuple(TUPLE::Empty());
    EXPECT_FALSE(e.toBool());
}

TEST(Tuple, MakeOwnedReachesTheElements)
{
    VALUE source("text", VALUE::T_TEXT);
    VALUE_STACK stack;
    stack.PushEmpty();
    VALUE view = VALUE::Borrow(source);
    stack[0].take(view);
    TUPLE* t = stack.DetachAllToTuple();
    EXPECT_FALSE(t->GetItem(0).isOwned());
    VALUE holder;
    holder.setTuple(t);
    t->Release();
    VALUE borrowedHolder = VALUE::Borrow(holder);
    // Makes the elements of the shared tuple owned too, so the change shows through t. The text
    // then has two shares, source and the element.
    borrowedHolder.makeOwned();
    EXPECT_TRUE(t->GetItem(0).isOwned());
    EXPECT_EQ(VALUE::TextShareCount(source.getText()), 2u);
}

TEST(ValueStack, GrowthAndRanges)
{
    VALUE_STACK stack;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 10; ++i)
    {
        stack.PushInt(i);
        if (capacities.empty() || capacities.back() != stack.GetCapacity())
            capacities.push_back(stack.GetCapacity());
    }
    // Capacity grows to the needed count plus half, rounded up: needing 1, 3, 6 and 10 gives 2, 5,
    // 9 and 15.
    EXPECT_EQ(capacities, (std::vector<int32_t>{2, 5, 9, 15}));

    TUPLE* none = stack.ExtractToTuple(3, 3);
    EXPECT_EQ(none, TUPLE::Empty());
    EXPECT_EQ(stack.GetCount(), 10);

    // The end is exclusive, so 2, 3 and 4 move out and 5 closes up to index 2.
    TUPLE* middle = stack.ExtractToTuple(2, 5);
    EXPECT_EQ(middle->GetSize(), 3u);
    EXPECT_EQ(middle->GetItem(0).getInt(), 2);
    EXPECT_EQ(stack.GetCount(), 7);
    EXPECT_EQ(stack[2].getInt(), 5);
    middle->Release();

    stack.RemoveRange(0, 2);
    EXPECT_EQ(stack[0].getInt(), 5);
    stack.RemoveAt(0);
    EXPECT_EQ(stack[0].getInt(), 6);

    ASSERTION_CAPTURE capture;
    // Each of these four bad requests is reported and changes nothing, so the values 6 to 9
    // remain.
    stack.RemoveRange(3, 2);
    stack.RemoveAt(40);
    stack.SetCapacity(1);
    EXPECT_TRUE(stack.ExtractToTuple(2, 1) == TUPLE::Empty());
    EXPECT_EQ(CountReports(capture, "0<= From && To <= nCount && From <= To"), 1);
    EXPECT_EQ(CountReports(capture, "Id >= 0 && Id < nCount"), 1);
    EXPECT_EQ(CountReports(capture, "nCount <= nNewAllocNum"), 1);
    EXPECT_EQ(CountReports(capture, "first <= last"), 1);
    EXPECT_EQ(stack.GetCount(), 4);
}

TEST(ValueStack, InsertRangeMovesValuesBetweenStacks)
{
    VALUE_STACK target, source;
    target.PushInt(1);
    target.PushInt(4);
    source.Push(VALUE("x", VALUE::T_TEXT));
    source.PushInt(2);
    source.PushInt(3);
    source.PushInt(9);
    // Entries 1 and 2 of source move in before the 4, giving [1, 2, 3, 4] and leaving ["x", 9]
    // behind.
    EXPECT_TRUE(target.InsertRange(1, source, 1, 3));
    ASSERT_EQ(target.GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(target[i].getInt(), i + 1);
    ASSERT_EQ(source.GetCount(), 2);
    EXPECT_EQ(source[1].getInt(), 9);

    ASSERTION_CAPTURE capture;
    // The range ends past the source's two entries, so it is refused whole and not cut short.
    EXPECT_FALSE(target.InsertRange(0, source, 1, 5));
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(source.GetCount(), 2);
}
} // namespace
