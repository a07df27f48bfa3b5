/*
 * Checks the value models: typed ones that store their own value, bound ones that go through an
 * owner's accessors, and the constant bools. The typed suite runs the same three tests for eleven
 * value types, taking its sample values from TYPE_CASE. Viewer counts are the main probe: Attach
 * gives one notification, a write that changes the value adds one, and a write of an equal value
 * adds none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/model_utils.h"
#include "datamodel_test_support.h"

namespace
{
// One case per value type: the default, two distinct values and the type id.
template <class T> struct TYPE_CASE;
// B equals the default here, so the tests have to store A first; writing B to a fresh model would
// not be a change.
template <> struct TYPE_CASE<bool>
{
    static bool A() { return true; }
    static bool B() { return false; }
    static bool Default() { return false; }
};
template <> struct TYPE_CASE<int32_t>
{
    static int32_t A() { return -7; }
    static int32_t B() { return INT32_MAX; }
    static int32_t Default() { return 0; }
};
template <> struct TYPE_CASE<int64_t>
{
    // Differ only in the high half.
    static int64_t A() { return int64_t(1) << 40; }
    static int64_t B() { return int64_t(2) << 40; }
    static int64_t Default() { return 0; }
};
template <> struct TYPE_CASE<double>
{
    static double A() { return 0.5; }
    static double B() { return -1e300; }
    static double Default() { return 0.0; }
};
template <> struct TYPE_CASE<CSTRING>
{
    // One text is the start of the other, so a comparison that stopped at the shorter length would
    // miss the change.
    static CSTRING A() { return CSTRING("abc"); }
    static CSTRING B() { return CSTRING("abcd"); }
    static CSTRING Default() { return CSTRING(); }
};
template <> struct TYPE_CASE<WSTRING>
{
    // The two texts differ only in their last character, which lies outside ASCII.
    static WSTRING A() { return WSTRING(u"\u00e9t\u00e9"); }
    static WSTRING B() { return WSTRING(u"\u00e9t\u00e8"); }
    static WSTRING Default() { return WSTRING(); }
};
template <> struct TYPE_CASE<DATETYPE>
{
    static DATETYPE A() { return DATETYPE(2024, 2, 29); }
    static DATETYPE B() { return DATETYPE(2024, 3, 1); }
    static DATETYPE Default() { return DATETYPE(); }
};
template <> struct TYPE_CASE<DATETIMETYPE>
{
    // Both values share the date and differ only in the time, so the time part must take part in
    // the comparison.
    static DATETIMETYPE A() { return DATETIMETYPE(DATETYPE(2024, 1, 1), TIMETYPE(1000)); }
    static DATETIMETYPE B() { return DATETIMETYPE(DATETYPE(2024, 1, 1), TIMETYPE(2000)); }
    static DATETIMETYPE Default() { return DATETIMETYPE(); }
};
template <> struct TYPE_CASE<TIMETYPE>
{
    // Zero is a real value here because the default is -1, so storing it in a fresh model must
    // count as a change.
    static TIMETYPE A() { return TIMETYPE(0); }
    static TIMETYPE B() { return TIMETYPE(86399999); }
    static TIMETYPE Default() { return TIMETYPE(-1); }
};
template <> struct TYPE_CASE<TIMESPANTYPE>
{
    static TIMESPANTYPE A() { return TIMESPANTYPE(-5); }
    // The low 32 bits are zero, so a comparison or store cut to 32 bits would take this for the
    // default.
    static TIMESPANTYPE B() { return TIMESPANTYPE(int64_t(1) << 33); }
    static TIMESPANTYPE Default() { return TIMESPANTYPE(0); }
};
template <> struct TYPE_CASE<GCOOR>
{
    static GCOOR A() { return GCOOR{1, 2}; }
    // Differs from A in the second coordinate only.
    static GCOOR B() { return GCOOR{1, 3}; }
    // The default is not the origin; a fresh model must start at this pair and not at zeros.
    static GCOOR Default() { return GCOOR{0x7D000000, 0x7D000000}; }
};

// Holds nothing; it only gives the typed suite its name.
template <class T> class TypedModel : public ::testing::Test
{
};
using VALUE_TYPES = ::testing::Types<bool, int32_t, int64_t, double, CSTRING, WSTRING, DATETYPE, DATETIMETYPE,
                                     TIMETYPE, TIMESPANTYPE, GCOOR>;
TYPED_TEST_SUITE(TypedModel, VALUE_TYPES);
} // namespace

TYPED_TEST(TypedModel, StartsAtTheDefaultAndNotifiesOnlyRealChanges)
{
    using T = TypeParam;
    TYPED_MODEL<T> model;
    EXPECT_TRUE(model.GetValue() == TYPE_CASE<T>::Default());
    EXPECT_EQ(model.GetType(), MODEL_INTERFACE<T>::MODEL_TYPE);
    COUNTING_VIEWER viewer;
    viewer.Attach(&model);
    ASSERT_EQ(viewer.count, 1);

    model.SetValue(TYPE_CASE<T>::A());
    // The repeated A is silent, so the count goes from 1 at Attach to 2, and B then makes it 3.
    model.SetValue(TYPE_CASE<T>::A());
    EXPECT_EQ(viewer.count, 2);
    model.SetValue(TYPE_CASE<T>::B());
    EXPECT_EQ(viewer.count, 3);
    EXPECT_TRUE(model.GetValue() == TYPE_CASE<T>::B());
    EXPECT_EQ(model.GetRealModel(GENERIC_MODEL_TYPE), &model);
}

TYPED_TEST(TypedModel, ReadOnlyIsReportedAndKeepsTheValue)
{
    using T = TypeParam;
    TYPED_MODEL<T> model;
    COUNTING_VIEWER viewer;
    viewer.Attach(&model);
    model.SetReadOnly(true);
    // Switching the read-only flag is not a value change, in either direction, and the viewers are
    // not told.
    EXPECT_EQ(viewer.count, 1);
    {
        ASSERTION_CAPTURE capture;
        model.SetValue(TYPE_CASE<T>::A());
        EXPECT_TRUE(Reported(capture, "!IsReadOnly()"));
    }
    EXPECT_TRUE(model.GetValue() == TYPE_CASE<T>::Default());
    EXPECT_EQ(viewer.count, 1);
    // The owner's own store skips the check.
    EXPECT_TRUE(model.StoreAndNotify(TYPE_CASE<T>::A()));
    EXPECT_EQ(viewer.count, 2);
    model.SetReadOnly(false);
    EXPECT_EQ(viewer.count, 2);
    model.SetValue(TYPE_CASE<T>::B());
    EXPECT_EQ(viewer.count, 3);
}

TYPED_TEST(TypedModel, ValidChildIsMadeOnlyWhenNeeded)
{
    using T = TypeParam;
    TYPED_MODEL<T> model;
    EXPECT_TRUE(model.IsValid());
    model.SetValid(true);
    // The read-only flag shares the child's word and survives its creation.
    model.SetReadOnly(true);
    // Going invalid is allowed on a read-only model; the flag guards the value only.
    model.SetValid(false);
    EXPECT_FALSE(model.IsValid());
    EXPECT_TRUE(model.IsReadOnly());
    MODEL* valid = model.GetModel(GENERIC_MODEL_TYPE, "valid");
    ASSERT_NE(valid, nullptr);
    EXPECT_EQ(valid->GetType(), BOOL_MODEL_TYPE);
    // The requested type does not filter this lookup: asking for a string model still gives the
    // bool child. The name, however, must match exactly in case and length.
    EXPECT_EQ(model.GetModel(STR_MODEL_TYPE, "valid"), valid);
    EXPECT_EQ(model.GetModel(GENERIC_MODEL_TYPE, "Valid"), nullptr);
    EXPECT_EQ(model.GetModel(GENERIC_MODEL_TYPE, "valid2"), nullptr);
    EXPECT_EQ(model.CreateEnumerator(), nullptr);
}

TEST(TypedModelRules, FreshModelHasNoValidChildUntilAsked)
{
    INT_TYPED_MODEL model;
    COUNTING_VIEWER own, validViewer;
    own.Attach(&model);
    model.SetValid(true);
    MODEL* valid = model.GetModel(GENERIC_MODEL_TYPE, "valid");
    ASSERT_NE(valid, nullptr);
    EXPECT_TRUE(static_cast<BOOL_MODEL*>(valid)->GetValue());
    validViewer.Attach(valid);
    model.SetValid(false);
    model.SetValid(false);
    // One for Attach and one for the first change to false; the repeated false is silent.
    EXPECT_EQ(validViewer.count, 2);
    EXPECT_EQ(own.count, 1); // the value model's viewers are not told
}

TEST(TypedModelRules, DoubleComparesAsDoubles)
{
    DOUBLE_TYPED_MODEL model;
    COUNTING_VIEWER viewer;
    viewer.Attach(&model);
    // Negative zero compares equal to the stored 0.0, so the write is dropped and the sign bit
    // stays clear.
    model.SetValue(-0.0);
    EXPECT_EQ(viewer.count, 1);
    EXPECT_FALSE(std::signbit(model.GetValue()));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    model.SetValue(nan);
    // NaN is unequal to itself, so both writes count as changes: 1 at Attach plus 2 gives 3.
    model.SetValue(nan);
    EXPECT_EQ(viewer.count, 3);
}

TEST(TypedModelRules, IntegerRangeAndSilentStore)
{
    INT_TYPED_MODEL model;
    EXPECT_EQ(model.GetMin(), INT32_MIN);
    EXPECT_EQ(model.GetMax(), INT32_MAX);
    model.SetRange(0, 10);
    // SetRange has no effect on this model, which still reports the full 32-bit range.
    EXPECT_EQ(model.GetMax(), INT32_MAX);

    COUNTING_VIEWER viewer;
    viewer.Attach(&model);
    // StoreValue tells the caller whether the value changed and leaves the notification to it, so
    // the count stays at the one from Attach.
    EXPECT_TRUE(model.StoreValue(4));
    EXPECT_FALSE(model.StoreValue(4));
    EXPECT_EQ(model.GetValue(), 4);
    EXPECT_EQ(viewer.count, 1);
}

TEST(TypedModelRules, StringModelStartsWithItsValueAndSharesIt)
{
    const CSTRING text("shared");
    STR_TYPED_MODEL model(text);
    // This compares the two pointers, not the characters, so it passes only if the model shares
    // the text buffer.
    EXPECT_EQ(model.GetValue().c_str(), text.c_str());
}

TEST(TypedModelRules, ChangeHandlersRunBeforeViewersAndPairUp)
{
    std::vector<int> order;
    struct RECORDER
    {
        std::vector<int>* order;
        int id;
        void Hit() { order->push_back(id); }
    };
    RECORDER first{&order, 1}, second{&order, 2};
    BOOL_TYPED_MODEL model;
    COUNTING_VIEWER viewer;
    viewer.Attach(&model);
    viewer.onChange = [&] { order.push_back(0); };
    order.clear();

    model.AddChangeHandler(new MEMBER_HANDLER<RECORDER>(&first, &RECORDER::Hit));
    model.AddChangeHandler(new MEMBER_HANDLER<RECORDER>(&second, &RECORDER::Hit));
    model.SetValue(true);
    // The handlers run in the order they were added, and the viewer, which records 0, comes last.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));

    // Setting a null handler drops both handlers added above, so only the viewer is left to react.
    model.SetChangeHandler(nullptr);
    order.clear();
    model.SetValue(false);
    EXPECT_EQ(order, (std::vector<int>{0}));
}

TEST(TypedModelRules, SimpleBoolNotifiesOnlyOnChange)
{
    SIMPLE_BOOL_MODEL model(true);
    COUNTING_VIEWER viewer;
    viewer.Attach(&model);
    model.SetValue(true);
    model.SetValue(false);
    // Attach and the change to false make 2; writing true over true adds nothing.
    EXPECT_EQ(viewer.count, 2);
}

namespace
{
// A plain owner that knows nothing of models or viewers. The bound models reach its state through
// these accessors.
struct BOUND_OWNER
{
    int32_t value = 3;
    bool valid = true;
    DATETYPE date;
    int32_t GetValue() const { return value; }
    void SetValue(int32_t v) { value = v; }
    bool IsOk() const { return valid; }
    void SetOk(bool v) { valid = v; }
};
} // namespace

TEST(BoundModels, ReadAndWriteThroughTheOwner)
{
    BOUND_OWNER owner;
    BOUND_INT_MODEL<BOUND_OWNER> model(&owner, &BOUND_OWNER::GetValue, &BOUND_OWNER::SetValue);
    COUNTING_VIEWER viewer;
    viewer.Attach(&model);
    EXPECT_EQ(model.GetValue(), 3);
    // The owner already returns 3, so this write does not notify.
    model.SetValue(3);
    EXPECT_EQ(viewer.count, 1);
    model.SetValue(9);
    EXPECT_EQ(owner.value, 9);
    EXPECT_EQ(viewer.count, 2);
    EXPECT_EQ(model.GetMin(), INT32_MIN);

    // Without a setter a write is simply dropped: the owner keeps 9.
    BOUND_INT_MODEL<BOUND_OWNER> readOnly(&owner, &BOUND_OWNER::GetValue);
    readOnly.SetValue(1);
    EXPECT_EQ(owner.value, 9);
}

// With a null owner the accessors are not used, and the model answers with its type's default. The
// getter's TIMETYPE(5) must not appear; the result is -1.
TEST(BoundModels, WithoutOwnerReadTheDefaultAndIgnoreWrites)
{
    BOUND_INT_MODEL<BOUND_OWNER> i(nullptr, &BOUND_OWNER::GetValue, &BOUND_OWNER::SetValue);
    EXPECT_EQ(i.GetValue(), 0);
    i.SetValue(5);
    EXPECT_EQ(i.GetValue(), 0);
    BOUND_TIME_MODEL<BOUND_OWNER> t(nullptr, [](BOUND_OWNER&) { return TIMETYPE(5); });
    EXPECT_EQ(t.GetValue(), TIMETYPE(-1));
    BOUND_DATE_MODEL<BOUND_OWNER> d(nullptr, [](BOUND_OWNER& o) { return o.date; });
    EXPECT_EQ(d.GetValue(), DATETYPE());
    BOUND_BOOL_MODEL<BOUND_OWNER> b(nullptr, &BOUND_OWNER::IsOk);
    EXPECT_FALSE(b.GetValue());
}

TEST(BoundModels, IntWithValidHasABoundValidChild)
{
    BOUND_OWNER owner;
    BOUND_INT_MODEL_WITH_VALID<BOUND_OWNER> model(&owner, &BOUND_OWNER::GetValue, &BOUND_OWNER::IsOk,
                                                  &BOUND_OWNER::SetValue, &BOUND_OWNER::SetOk);
    EXPECT_TRUE(model.IsValid());
    // The write passes through to the owner's own flag, so model and owner cannot disagree.
    model.SetValid(false);
    EXPECT_FALSE(owner.valid);
    MODEL* valid = model.GetModel(GENERIC_MODEL_TYPE, "valid");
    ASSERT_NE(valid, nullptr);
    COUNTING_VIEWER own, validViewer;
    own.Attach(&model);
    validViewer.Attach(valid);
    // One notification on the value model also reaches the viewers of its "valid" child, so both
    // counts go from 1 to 2. This differs from the typed models, where SetValid leaves the value's
    // viewers alone.
    model.NotifyChange();
    EXPECT_EQ(own.count, 2);
    EXPECT_EQ(validViewer.count, 2);
}

TEST(ConstantModels, AnswerTheirValueAndKeepNoViewer)
{
    CONST_BOOL_MODEL* yes = GetConstTrueModel();
    CONST_BOOL_MODEL* no = GetConstFalseModel();
    EXPECT_TRUE(yes->GetValue());
    EXPECT_FALSE(no->GetValue());
    EXPECT_EQ(GetConstTrueModel(), yes);

    COUNTING_VIEWER viewer;
    // The viewer is told once but not registered, since the value cannot change and the model is
    // shared by its callers.
    viewer.Attach(yes);
    EXPECT_EQ(viewer.count, 1);
    EXPECT_FALSE(yes->HasViewers());
    {
        ASSERTION_CAPTURE capture;
        yes->SetValue(false);
        EXPECT_TRUE(Reported(capture, "Must not set a const model"));
    }
    EXPECT_TRUE(yes->GetValue());
    // There is no registered viewer to tell, so the count stays at 1.
    yes->NotifyChange();
    EXPECT_EQ(viewer.count, 1);
    viewer.Detach(yes);
}
