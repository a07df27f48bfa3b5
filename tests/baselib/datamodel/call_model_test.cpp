/*
 * Checks how a call model turns a list of arguments into a call on a C++ target. A list (empty,
 * one text or integers) goes to Call, the model compares its count with the range of its binder,
 * and the binder fetches each argument and invokes the target. Count and type errors are reported
 * through the assertion capture, but the call still takes place, so the tests look at both the
 * reports and what TARGET recorded. The later tests cover the "valid" child, a parent model and
 * the argument lists alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/datamodel/call_model.h"
#include "baselib/datamodel/multi_model.h"
#include "datamodel_test_support.h"

namespace
{
struct TARGET
{
    std::vector<std::string> strings;
    std::vector<int32_t> ints;
    int calls = 0;

    void Go() { ++calls; }
    int32_t Answer() const { return 42; }
    void Three(const CSTRING& a, const CSTRING& b, const CSTRING& c)
    {
        strings = {a.c_str(), b.c_str(), c.c_str()};
    }
    int32_t Take(int32_t v)
    {
        // The argument is stored and its double returned, so a test can tell what was passed in
        // from what came back.
        ints.push_back(v);
        return v * 2;
    }
};

int32_t WithContext(TARGET* target, int32_t v)
{
    target->ints.push_back(v);
    return -v;
}

// A list of integers, for the count checks.
class INT_CALL_ARGS : public CALL_ARGS
{
public:
    explicit INT_CALL_ARGS(std::vector<int32_t> values) : mValues(std::move(values)) {}
    // An index outside the list answers false and leaves out untouched, so the caller's starting
    // value stays in place.
    bool GetArg(int32_t index, int32_t& out) override
    {
        if (index < 0 || size_t(index) >= mValues.size())
            return false;
        out = mValues[size_t(index)];
        return true;
    }
    int32_t GetCount() override { return int32_t(mValues.size()); }

private:
    std::vector<int32_t> mValues;
};
} // namespace

TEST(CallModels, NoArgumentMemberWithAnEmptyList)
{
    TARGET target;
    std::unique_ptr<BOUND_CALL_MODEL> go(MakeCallModel(&target, &TARGET::Go));
    std::unique_ptr<BOUND_CALL_MODEL> answer(MakeCallModel(&target, &TARGET::Answer));
    EMPTY_CALL_ARGS none;
    ASSERTION_CAPTURE capture;
    // A member without a result answers 0, while the result of Answer is passed through. The
    // capture is already open here, so the count of 0 below covers both calls.
    EXPECT_EQ(go->Call(none), 0);
    EXPECT_EQ(answer->Call(none), 42);
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_EQ(go->GetType(), CALL_MODEL_TYPE);
    EXPECT_EQ(go->GetMaxArgs(), 0);
    EXPECT_EQ(go->GetMinArgs(), 0);
    EXPECT_EQ(go->GetDefaultArg(0), nullptr);

    // Asking for the type of an argument that does not exist answers 0, but unlike GetDefaultArg
    // above it is also reported.
    EXPECT_EQ(go->GetArgType(0), 0);
    EXPECT_TRUE(Reported(capture, "Condition: false"));

    // A maximum of 0 and one argument: reported, and still called.
    TEXT_CALL_ARGS one(CSTRING("x"));
    go->Call(one);
    EXPECT_TRUE(Reported(capture, "Too many parameters for EXPFUNC"));
    EXPECT_EQ(target.calls, 2);
}

TEST(CallModels, ArgumentCountAndTypeChecksReportAndGoAhead)
{
    TARGET target;
    std::unique_ptr<BOUND_CALL_MODEL> three(MakeCallModel(&target, &TARGET::Three));
    std::unique_ptr<BOUND_CALL_MODEL> take(MakeCallModel(&target, &TARGET::Take));
    EXPECT_EQ(three->GetArgType(2), CALL_ARG_CSTRING);
    EXPECT_EQ(take->GetArgType(0), CALL_ARG_INT32);
    EXPECT_EQ(take->GetMaxArgs(), 1);
    EXPECT_EQ(take->GetMinArgs(), 1);

    TEXT_CALL_ARGS one(CSTRING("first"));
    {
        // Each block opens its own capture, so a report from one call cannot satisfy the check of
        // another.
        ASSERTION_CAPTURE capture;
        // Three wants three texts and gets one. The missing two arrive as empty strings.
        three->Call(one);
        EXPECT_TRUE(Reported(capture, "Not enough parameters for EXPFUNC"));
        EXPECT_EQ(target.strings, (std::vector<std::string>{"first", "", ""}));
    }
    {
        ASSERTION_CAPTURE capture;
        // The list holds a text where Take wants an integer. The fetch fails, Take runs with 0,
        // and 0 * 2 gives the result 0.
        EXPECT_EQ(take->Call(one), 0);
        EXPECT_TRUE(Reported(capture, "Wrong argument type"));
        EXPECT_EQ(target.ints, (std::vector<int32_t>{0}));
    }
    {
        ASSERTION_CAPTURE capture;
        INT_CALL_ARGS two({1, 2});
        // Only the first value reaches Take, so 1 * 2 gives 2 and the surplus argument is dropped
        // after the report.
        EXPECT_EQ(take->Call(two), 2);
        EXPECT_TRUE(Reported(capture, "Too many parameters for EXPFUNC"));
    }
}

TEST(CallModels, OptionalIntegerUsesItsPresetWhenNothingIsPassed)
{
    TARGET target;
    // The preset 7 makes the argument optional, which lowers the minimum from 1 to 0 while the
    // maximum stays 1.
    BOUND_CALL_MODEL model(MakeCallBinder(&target, &TARGET::Take, 7), false);
    EXPECT_FALSE(model.IsValid()); // the list models make it invalid at first
    EXPECT_EQ(model.GetMinArgs(), 0);
    EXPECT_EQ(model.GetMaxArgs(), 1);
    ASSERT_NE(model.GetDefaultArg(0), nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(model.GetDefaultArg(0)), 7);

    ASSERTION_CAPTURE capture;
    EMPTY_CALL_ARGS none;
    // With nothing passed Take receives the preset 7, and with a list of one it receives 5.
    // Neither count is outside the range, so nothing is reported.
    model.Call(none);
    INT_CALL_ARGS five({5});
    model.Call(five);
    EXPECT_EQ(target.ints, (std::vector<int32_t>{7, 5}));
    EXPECT_EQ(capture.Count(), 0u); // invalid does not stop the call
}

TEST(CallModels, ContextFunctionGetsItsContext)
{
    TARGET target;
    std::unique_ptr<BOUND_CALL_MODEL> model(MakeCallModel(&target, &WithContext));
    INT_CALL_ARGS three({3});
    // The bound target becomes the first parameter of the function and the list supplies the
    // second: 3 goes in and -3 comes back.
    EXPECT_EQ(model->Call(three), -3);
    EXPECT_EQ(target.ints, (std::vector<int32_t>{3}));
}

TEST(CallModels, CallWithTextPassesNoArgumentForAnEmptyText)
{
    // A binder that reports the count it was given.
    class COUNT_BINDER : public CALL_BINDER
    {
    public:
        ARG_RANGE GetArgRange() override { return {1, 0}; }
        int32_t Invoke(CALL_ARGS& arguments) override
        {
            CSTRING text;
            // The marker tells a missing argument from an empty one, which would be stored as an
            // empty string.
            lastText = arguments.GetArg(0, text) ? text.c_str() : "<none>";
            return arguments.GetCount();
        }
        int32_t GetArgType(int32_t) override { return CALL_ARG_CSTRING; }
        std::string lastText;
    };
    // The raw pointer is kept to read lastText between the calls. The test does not delete the
    // binder itself.
    auto* binder = new COUNT_BINDER();
    BOUND_CALL_MODEL model(binder);
    EXPECT_EQ(model.CallWithText(CSTRING()), 0);
    EXPECT_EQ(binder->lastText, "<none>");
    EXPECT_EQ(model.CallWithText(CSTRING("go")), 1);
    EXPECT_EQ(binder->lastText, "go");
}

TEST(CallModels, ValidChildOwnedOrExternal)
{
    TARGET target;
    SIMPLE_BOOL_MODEL external(true);
    {
        // With an external child the model stores no validity of its own: SetValid writes to
        // external, and IsValid follows it.
        BOUND_CALL_MODEL model(MakeCallBinder(&target, &TARGET::Take, 0), &external);
        EXPECT_EQ(model.GetModel(GENERIC_MODEL_TYPE, "valid"), &external);
        model.SetValid(false);
        EXPECT_FALSE(external.GetValue());
        EXPECT_FALSE(model.IsValid());
    }
    // The external child outlives the call model.
    external.SetValue(true);
    EXPECT_TRUE(external.GetValue());

    std::unique_ptr<BOUND_CALL_MODEL> model(MakeCallModel(&target, &TARGET::Go));
    EXPECT_TRUE(model->IsValid());
    model->SetValid(true);
    MODEL* own = model->GetModel(GENERIC_MODEL_TYPE, "valid");
    ASSERT_NE(own, nullptr);
    // The viewer is attached to the model's own child before that child is replaced. After
    // SetExternalValid the pointer own dangles, so the test asks the viewer instead: its data
    // model must have been reset to null.
    COUNTING_VIEWER viewer;
    viewer.Attach(own);
    model->SetExternalValid(&external); // deletes the own child
    EXPECT_EQ(viewer.GetDataModel(), nullptr);
    EXPECT_EQ(model->GetModel(GENERIC_MODEL_TYPE, "valid"), &external);
    EXPECT_EQ(model->GetModel(GENERIC_MODEL_TYPE, "other"), nullptr);
    EXPECT_EQ(model->CreateEnumerator(), nullptr);
}

TEST(CallModels, AddedToAParentWithoutOwnership)
{
    TARGET target;
    MULTI_MODEL parent;
    {
        BOUND_CALL_MODEL model(new MEMBER_CALL_BINDER0<TARGET, void (TARGET::*)()>(&target, &TARGET::Go),
                               &parent, "go");
        // The cast relies on the requested type, CALL_MODEL_TYPE, and the next check confirms that
        // the parent handed back this very object.
        CALL_MODEL* found = static_cast<CALL_MODEL*>(parent.GetModel(CALL_MODEL_TYPE, "go"));
        ASSERT_EQ(found, &model);
        EMPTY_CALL_ARGS none;
        found->Call(none);
        EXPECT_EQ(target.calls, 1);
        // The parent holds only a pointer to this local model. It has to be removed before the
        // block ends, or the parent would be left pointing to a destroyed object.
        parent.RemoveModel("go");
    }
}

TEST(CallArgs, EmptyAndTextListsAnswerOnlyWhatTheyHold)
{
    EMPTY_CALL_ARGS none;
    CSTRING s;
    int32_t i = 5;
    EXPECT_FALSE(none.GetArg(0, s));
    EXPECT_FALSE(none.GetArg(0, i));
    EXPECT_EQ(none.GetCount(), 0);

    TEXT_CALL_ARGS one(CSTRING("hello"));
    EXPECT_TRUE(one.GetArg(0, s));
    EXPECT_STREQ(s.c_str(), "hello");
    EXPECT_FALSE(one.GetArg(1, s));
    ASSERTION_CAPTURE capture;
    double d = 0;
    // A wrong type at an index the list does not hold is no error. The same type at index 0, where
    // a text does exist, is reported.
    EXPECT_FALSE(one.GetArg(1, d));
    EXPECT_EQ(capture.Count(), 0u); // another index: just false
    EXPECT_FALSE(one.GetArg(0, d));
    EXPECT_TRUE(Reported(capture, "Wrong argument type"));
    one.SetArg(0, int32_t(1));
    EXPECT_TRUE(Reported(capture, "Setting arg not implemented"));
}
