/*
 * Pins down who owns what in a VALUE: when copies share a text block, which forms hold a reference
 * to an object and which only look at one, and what setters and comparisons answer. Texts are
 * followed by share count and pointer equality, objects by GetRefCount and the static
 * COUNTED_OBJECT::live, so a lost or doubled release shows as a wrong number. The tests share that
 * live count, so an object left behind by one would spoil the checks of later ones. Where misuse
 * should be reported, an ASSERTION_CAPTURE is set up before the call.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "baselib/object_system/value.h"
#include "object_test_support.h"

namespace
{
// One block serves at most 255 values: the source and copies 0 to 253. From copy 254 on, each copy
// gets a block of its own with a count of 1.
TEST(Value, TextIsSharedUpToItsCountThenCopied)
{
    std::vector<VALUE> copies;
    copies.reserve(300);
    {
        VALUE source("shared", VALUE::T_TEXT);
        for (int i = 0; i < 300; ++i)
            copies.emplace_back(source);
        EXPECT_EQ(VALUE::TextShareCount(source.getText()), 255u);
        for (int i = 0; i < 254; ++i)
            EXPECT_EQ(copies[i].getText(), source.getText()) << i;
        for (int i = 254; i < 300; ++i)
        {
            EXPECT_NE(copies[i].getText(), source.getText()) << i;
            EXPECT_EQ(VALUE::TextShareCount(copies[i].getText()), 1u);
            EXPECT_STREQ(copies[i].getText(), "shared");
        }
    }
    // The source went first; the shares still hold the block.
    EXPECT_EQ(VALUE::TextShareCount(copies[0].getText()), 254u);
    copies.clear(); // the leak check sees every block freed
}

TEST(Value, EmptyAndNullTextsAreTheStaticText)
{
    VALUE a("", VALUE::T_TEXT);
    VALUE b(static_cast<const char*>(nullptr), VALUE::T_TEXT);
    VALUE c(u"");
    EXPECT_EQ(VALUE::TextShareCount(a.getText()), 0u);
    EXPECT_EQ(a.getText(), b.getText());
    EXPECT_EQ(VALUE::WideTextShareCount(c.getWideText()), 0u);
    EXPECT_EQ(a.compare(b), 0);
    VALUE d;
    // Going from empty to a text is a change of tag, so the first call answers 1 even without
    // characters; the second finds nothing new.
    EXPECT_EQ(d.setText(""), 1);
    EXPECT_EQ(d.setText(""), 0);
    EXPECT_EQ(VALUE::TextShareCount(d.getText()), 0u);
    EXPECT_FALSE(a.toBool());
}

TEST(Value, BorrowedViewsReleaseNothing)
{
    {
        VALUE source("text", VALUE::T_TEXT);
        {
            VALUE view = VALUE::Borrow(source);
            EXPECT_FALSE(view.isOwned());
            EXPECT_EQ(view.getText(), source.getText());
        }
        EXPECT_EQ(VALUE::TextShareCount(source.getText()), 1u);
        EXPECT_STREQ(source.getText(), "text");
    }
    {
        auto* source = new VALUE("text", VALUE::T_TEXT);
        VALUE view = VALUE::Borrow(*source);
        // The text block goes with its only owner, so the view's pointer dangles from here. The
        // test may read the tag but not the text.
        delete source;
        view.reset(); // a borrowed value keeps its tag and payload
        EXPECT_EQ(view.nType(), VALUE::T_TEXT);
    }
}

TEST(Value, ObjectReferencesFollowCopiesMovesAndResets)
{
    auto* object = new COUNTED_OBJECT();
    {
        VALUE a(object, /*adopt=*/true);
        VALUE b(a);
        EXPECT_EQ(object->GetRefCount(), 2u);
        VALUE c(std::move(b));
        EXPECT_TRUE(b.isEmpty());
        EXPECT_EQ(object->GetRefCount(), 2u);
        VALUE d;
        // Assigning from a borrowed view takes a real reference, so the count goes from 2 to 3 and
        // d is owned.
        d.assign(VALUE::Borrow(a));
        EXPECT_TRUE(d.isOwned());
        EXPECT_EQ(object->GetRefCount(), 3u);
        d.swap(c);
        EXPECT_EQ(object->GetRefCount(), 3u);
        VALUE e;
        // e and its copy f take one reference each, which makes five with a, c and d.
        e.setObjectWord(object, 7);
        VALUE f(e);
        EXPECT_EQ(f.getObjectWordWord(), 7u);
        EXPECT_EQ(object->GetRefCount(), 5u);
    }
    EXPECT_EQ(COUNTED_OBJECT::live, 0);
}

TEST(Value, TakeKeepsTheSourcesOwnership)
{
    VALUE source("x", VALUE::T_TEXT);
    VALUE view = VALUE::Borrow(source);
    VALUE target(5);
    // take hands over the payload with its ownership as it is: the view was borrowed, so target is
    // borrowed too.
    EXPECT_EQ(target.take(view), 1);
    EXPECT_TRUE(view.isEmpty());
    EXPECT_FALSE(target.isOwned());
    EXPECT_EQ(target.getText(), source.getText());
    target.makeOwned();
    EXPECT_TRUE(target.isOwned());
    EXPECT_EQ(target.getText(), source.getText()); // now a share of its own
    EXPECT_EQ(VALUE::TextShareCount(source.getText()), 2u);
}

TEST(Value, SetObjectRefHoldsNoReference)
{
    auto* object = new COUNTED_OBJECT();
    VALUE v(object);
    EXPECT_EQ(object->GetRefCount(), 2u);
    // Same object, same tag: no change, hence 0. Yet v gives back the reference it held, and only
    // the one from new is left.
    EXPECT_EQ(v.setObjectRef(object), 0);
    EXPECT_FALSE(v.isOwned());
    EXPECT_EQ(object->GetRefCount(), 1u);
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(v.setObjectRef(nullptr), 1);
    EXPECT_EQ(CountReports(capture, "_oValue"), 1);
    EXPECT_TRUE(v.isEmpty());
    object->Release();
    EXPECT_EQ(COUNTED_OBJECT::live, 0);
}

TEST(Value, SettersAnswerWhetherTheContentChanged)
{
    VALUE v;
    EXPECT_EQ(v.clear(), 0);
    EXPECT_EQ(v.setInt64(5), 1);
    EXPECT_EQ(v.setInt64(5), 0);
    EXPECT_EQ(v.setDouble(0.5), 1);
    EXPECT_EQ(v.setDouble(0.5), 0);
    EXPECT_EQ(v.setText("a"), 1);
    EXPECT_EQ(v.setText(CSTRING("a")), 0);
    EXPECT_EQ(v.setText("a", VALUE::T_MODELPATH), 1); // same text, other tag
    EXPECT_EQ(v.setWideText(u"w"), 1);
    EXPECT_EQ(v.setWideText(WSTRING(u"w")), 0);
    EXPECT_EQ(v.setRaw(7, VALUE::T_IDENTIFIER), 1);
    EXPECT_EQ(v.setRaw(7, VALUE::T_IDENTIFIER), 0);
    const uint32_t words[] = {1, 2};
    EXPECT_EQ(v.setWordArray(words, words + 2), 1);
    EXPECT_EQ(v.setWordArray(words, words + 2), 1); // never compared
    VALUE copy(v);
    EXPECT_NE(copy.getWordArray(), v.getWordArray());
    EXPECT_EQ(copy.getWordArray()[0], 2u);
}

TEST(Value, SetTextMayTakeItsOwnCharacters)
{
    VALUE v("abc", VALUE::T_TEXT);
    // The argument points into the block v holds, so the new text must be secured before the old
    // one is released.
    EXPECT_EQ(v.setText(v.getText(), VALUE::T_MODELPATH), 1);
    EXPECT_STREQ(v.getText(), "abc");
}

// Numbers are true unless zero, texts unless empty, so the text "0" is true; an identifier is true
// even with number 0.
TEST(Value, Truth)
{
    struct CASE
    {
        VALUE value;
        bool truth;
    };
    auto* object = new COUNTED_OBJECT();
    const CASE cases[] = {
        {VALUE(), false},
        {VALUE(0), false},
        {VALUE(-1), true},
        {VALUE::Int64(int64_t(1) << 40), true},
        {VALUE("", VALUE::T_TEXT), false},
        {VALUE("0", VALUE::T_TEXT), true},
        {VALUE(u""), false},
        {VALUE(0.0), false},
        {VALUE(-0.0), false},
        {VALUE(0.1), true},
        {VALUE(object, true), true},
        {VALUE::Identifier(0), true},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c.value.toBool(), c.truth) << int(c.value.nType());

    ASSERTION_CAPTURE capture;
    VALUE model(static_cast<MODEL*>(nullptr));
    EXPECT_TRUE(model.toBool());
    EXPECT_EQ(CountReports(capture, "false"), 1);
}

TEST(Value, Order)
{
    auto* low = new COUNTED_OBJECT();
    auto* high = new COUNTED_OBJECT();
    // Different objects are ordered by address, and new promises no order, so the pair is sorted
    // first.
    if (uintptr_t(low) > uintptr_t(high))
        std::swap(low, high);
    auto* twinA = new COUNTED_OBJECT();
    auto* twinB = new COUNTED_OBJECT();
    // Equal which values make two different objects compare as equal; low and high leave which
    // unset.
    twinA->which = VALUE(42);
    twinB->which = VALUE(42);
    struct CASE
    {
        VALUE a, b;
        int expected;
    };
    const CASE cases[] = {
        {VALUE(2), VALUE(2.5), -1},
        {VALUE(5), VALUE::Int64(5), 0},
        {VALUE(-1), VALUE::Int64(int64_t(1) << 40), -1},
        {VALUE("5", VALUE::T_TEXT), VALUE(5), 1}, // tag 3 above tag 1
        {VALUE("abc", VALUE::T_TEXT), VALUE("abd", VALUE::T_TEXT), -1},
        {VALUE("ab", VALUE::T_TEXT), VALUE("abc", VALUE::T_TEXT), -1},
        {VALUE(u"b"), VALUE(u"a"), 1},
        {VALUE(), VALUE(), 0},
        // Unequal objects: the lower address is the greater.
        {VALUE(low, true), VALUE(high, true), 1},
        {VALUE(twinA, true), VALUE(twinB, true), 0},
        {VALUE::Identifier(3), VALUE::Identifier(4), 1},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(c.a.compare(c.b), c.expected) << int(c.a.nType()) << "/" << int(c.b.nType());
        // Swapping the operands must flip the sign, or sorting by compare would be inconsistent.
        EXPECT_EQ(c.b.compare(c.a), -c.expected);
    }
}

TEST(Value, Negate)
{
    // INT_MIN has no positive counterpart, so negation wraps round to the same number; INT64_MIN
    // does the same.
    VALUE i(INT_MIN);
    i.negate();
    EXPECT_EQ(i.getInt(), INT_MIN);
    VALUE w = VALUE::Int64(INT64_MIN);
    w.negate();
    EXPECT_EQ(w.getInt64(), INT64_MIN);
    VALUE d(2.5);
    d.negate();
    EXPECT_EQ(d.getDouble(), -2.5);

    ASSERTION_CAPTURE capture;
    VALUE t("3", VALUE::T_TEXT);
    t.negate();
    EXPECT_STREQ(t.getText(), "3");
    EXPECT_EQ(CountReports(capture, "isTypeNumeric(nType())"), 1);
    EXPECT_EQ(CountReports(capture, "Unary minus needs numeric"), 1);
}

TEST(Value, IdentifierAccessorReportsOtherTags)
{
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(VALUE::Identifier(65).getIdentifier(), 65u);
    EXPECT_EQ(capture.Count(), 0u);
    // The wrong tag is reported, but the integer 9 still comes back.
    EXPECT_EQ(VALUE(9).getIdentifier(), 9u);
    EXPECT_EQ(CountReports(capture, "isIdentifier()"), 1);
}
} // namespace
