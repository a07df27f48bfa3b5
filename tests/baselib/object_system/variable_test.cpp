/*
 * Checks how a VARIABLE passes on a change of its content: to viewers of its value model, to a
 * change callback and to a bound model, and how typed views read and write that same content. The
 * tests change the value largely through Content(), and a setter that leaves the value as it was
 * sets nothing off. COUNTING_VIEWER counts the notifications, and TEST_BINDING::live shows whether
 * a binding was destroyed. A variable in a VARIABLE_HOLDER is declared first and so outlives the
 * viewers and callbacks of its test, which are therefore taken off it by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "baselib/datamodel/model_type.h"
#include "baselib/object_system/value_model.h"
#include "baselib/object_system/variable.h"
#include "object_test_support.h"

namespace
{
// Declared first in a test, it gives the variable back last, also when a failed ASSERT leaves
// early.
struct VARIABLE_HOLDER
{
    VARIABLE* v = new VARIABLE();
    ~VARIABLE_HOLDER() { v->Release(); }
};

// Binds to a model it does not own.
struct TEST_BINDING : VARIABLE_BINDING
{
    explicit TEST_BINDING(MODEL* model) : model(model) { ++live; }
    ~TEST_BINDING() override { --live; }
    MODEL* GetBoundModel() override { return model; }
    MODEL* model;
    static inline int live = 0;
};

TEST(Variable, PropertiesAndAssignment)
{
    VARIABLE_HOLDER h;
    EXPECT_EQ(h.v->GetKind(), OBJECT::KIND_VARIABLE);
    // Written as value and read as VALUE: both names reach the content.
    EXPECT_TRUE(h.v->SetProperty(TOKENS::value, VALUE(4)));
    VALUE out;
    EXPECT_TRUE(h.v->GetProperty(TOKENS::VALUE, &out));
    EXPECT_EQ(out.getInt(), 4);
    EXPECT_FALSE(h.v->GetProperty(TOKENS::size, &out));
    EXPECT_TRUE(VALUE(h.v).isVariable());

    VALUE_STACK stack;
    stack.Push(VALUE("set", VALUE::T_TEXT));
    FRAME frame(stack, 1);
    EXPECT_EQ(h.v->Call(TOKENS::__assign, frame), 0);
    EXPECT_STREQ(h.v->Content().getText(), "set");

    ASSERTION_CAPTURE capture;
    FRAME none(stack, 0);
    // Without an argument the call only reports: it still answers 0 and the content stays as it
    // was.
    EXPECT_EQ(h.v->Call(TOKENS::SET, none), 0);
    EXPECT_TRUE(Reported(capture, "Variable forced set has gone, rewise whether it is really needed"));
    EXPECT_STREQ(h.v->Content().getText(), "set");
    EXPECT_EQ(h.v->Call(TOKENS::append, none), -2);
}

TEST(Variable, ValueModelHearsOnlyRealChanges)
{
    VARIABLE_HOLDER h;
    COUNTING_VIEWER viewer;
    viewer.Attach(h.v->GetValueModel());
    // Attaching may already notify, so counting starts afresh here.
    viewer.count = 0;
    h.v->Content().setInt(3);
    EXPECT_EQ(viewer.count, 1);
    h.v->Content().setInt(3);
    EXPECT_EQ(viewer.count, 1);
    VALUE moved(std::move(h.v->Content())); // emptied by a move: a change
    EXPECT_EQ(viewer.count, 2);
    viewer.Detach(nullptr);
}

TEST(Variable, CallbackIsNotReenteredByItsOwnChange)
{
    VARIABLE_HOLDER h;
    COUNTED_OBJECT callback;
    int calls = 0;
    callback.onCall = [&](FRAME& frame)
    {
        ++calls;
        EXPECT_EQ(frame.NumParams, 1);
        EXPECT_EQ(frame.Arg(0).getObject(), h.v);
        // This change comes from inside the callback. Without the guard it would call back once
        // more and calls would be 2; the viewer still hears of both changes.
        frame.Arg(0).getObject()->SetProperty(TOKENS::value, VALUE(100));
        return 0;
    };
    h.v->SetChangeCallback(&callback);
    COUNTING_VIEWER viewer;
    viewer.Attach(h.v->GetValueModel());
    viewer.count = 0;
    h.v->Content().setInt(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(viewer.count, 2); // the outer change and the callback's
    EXPECT_EQ(h.v->Content().getInt(), 100);
    EXPECT_FALSE(h.v->HasFlag(VARIABLE::FLAG_IN_CALLBACK));
    viewer.Detach(nullptr);
    // callback is destroyed before the variable, so its reference has to be given back here.
    h.v->SetChangeCallback(nullptr);
    EXPECT_EQ(callback.GetRefCount(), 1u);
}

TEST(Variable, BindingWithoutWriteBack)
{
    VARIABLE_HOLDER h;
    TYPED_MODEL<int32_t> number(8);
    int handlerCalls = 0;
    COUNTING_VIEWER modelViewer;
    modelViewer.Attach(&number);
    modelViewer.count = 0;
    h.v->SetBinding(new TEST_BINDING(&number));
    // The value comes from the model, so the content changes to 8 without being written back. The
    // updating flag must be down again afterwards, or the 9 below would not reach the model.
    h.v->UpdateFromModel(&number);
    EXPECT_EQ(h.v->Content().getInt(), 8);
    EXPECT_EQ(modelViewer.count, 0); // nothing written back
    EXPECT_FALSE(h.v->HasFlag(VARIABLE::FLAG_UPDATING));
    h.v->Content().setInt(9); // a change of the content goes to the model
    EXPECT_EQ(number.GetValue(), 9);
    EXPECT_EQ(modelViewer.count, 1);
    (void)handlerCalls;
    modelViewer.Detach(nullptr);

    h.v->Unbind();
    EXPECT_FALSE(h.v->HasExtension());
    EXPECT_EQ(TEST_BINDING::live, 0);
    h.v->Content().setInt(10);
    EXPECT_EQ(number.GetValue(), 9);
}

TEST(Variable, BooleanBindingInverts)
{
    VARIABLE_HOLDER h;
    TYPED_MODEL<bool> flag(true);
    // Inversion works both ways: true in the model is read as 0, and writing 1 stores false.
    h.v->SetFlag(VARIABLE::FLAG_INVERT_BOOL, true);
    h.v->SetBinding(new TEST_BINDING(&flag));
    h.v->UpdateFromModel(&flag);
    EXPECT_TRUE(h.v->Content().isInteger());
    EXPECT_EQ(h.v->Content().getInt(), 0);
    h.v->Content().setInt(1);
    EXPECT_FALSE(flag.GetValue());
}

TEST(Variable, RecordGoesWithTheVariable)
{
    auto* v = new VARIABLE();
    v->SetBinding(new TEST_BINDING(nullptr));
    COUNTED_OBJECT callback;
    v->SetChangeCallback(&callback);
    v->GetValueModel();
    // Nothing was detached before: releasing the variable has to destroy the binding and give back
    // the callback's reference.
    v->Release();
    EXPECT_EQ(TEST_BINDING::live, 0);
    EXPECT_EQ(callback.GetRefCount(), 1u);
}

TEST(ValueModel, ViewsAreMadeOnceAndChained)
{
    VARIABLE_HOLDER h;
    VALUE_MODEL* model = h.v->GetValueModel();
    EXPECT_EQ(model->GetRealModel(GENERIC_MODEL_TYPE), model);
    MODEL* asBool = model->GetRealModel(BOOL_MODEL_TYPE);
    ASSERT_NE(asBool, nullptr);
    EXPECT_EQ(model->GetRealModel(BOOL_MODEL_TYPE), asBool);
    MODEL* asInt = model->GetRealModel(INT_MODEL_TYPE);
    ASSERT_NE(asInt, nullptr);
    EXPECT_EQ(asInt->GetType(), INT_MODEL_TYPE);
    // A view asked for its own type returns itself and makes no new one.
    EXPECT_EQ(asInt->GetModel(INT_MODEL_TYPE, NAME_VIEW()), asInt);
    // The chain runs one way: the integer view makes a boolean view of its own.
    MODEL* intsBool = asInt->GetModel(BOOL_MODEL_TYPE, NAME_VIEW());
    ASSERT_NE(intsBool, nullptr);
    EXPECT_EQ(asInt->GetModel(BOOL_MODEL_TYPE, NAME_VIEW()), intsBool);
    // A name that is not empty finds nothing, even for a type that views exist for.
    EXPECT_EQ(asBool->GetModel(INT_MODEL_TYPE, NAME_VIEW("x")), nullptr);
    for (ModelType unsupported : {DATE_MODEL_TYPE, CALL_MODEL_TYPE, MULTI_MODEL_TYPE, DATETIME_MODEL_TYPE})
    {
        EXPECT_EQ(asInt->GetModel(unsupported, NAME_VIEW()), nullptr);
        EXPECT_EQ(CreateTypedValueView(unsupported, model), nullptr);
    }

    static_cast<BOOL_MODEL*>(asBool)->SetValue(true);
    EXPECT_TRUE(h.v->Content().isInteger());
    EXPECT_EQ(static_cast<INT_MODEL*>(asInt)->GetValue(), 1);
}

TEST(ValueModel, ConversionsThroughTheViews)
{
    VARIABLE_HOLDER h;
    VALUE_MODEL* model = h.v->GetValueModel();
    h.v->Content().setText("2.5");
    auto* asDouble = static_cast<DOUBLE_MODEL*>(model->GetRealModel(DOUBLE_MODEL_TYPE));
    EXPECT_EQ(asDouble->GetValue(), 2.5);
    auto* asQword = static_cast<QWORD_MODEL*>(model->GetRealModel(QWORD_MODEL_TYPE));
    {
        ASSERTION_CAPTURE capture;
        // The text "2.5" reads as a double but not as a QWORD, which gives 0 and one report.
        EXPECT_EQ(asQword->GetValue(), 0);
        EXPECT_EQ(CountReports(capture, "Cannot convert parameter"), 1);
    }
    auto* asCoordinate = static_cast<GCOOR_MODEL*>(model->GetRealModel(GCOOR_MODEL_TYPE));
    // Both coordinates share one 64-bit integer; the negative one shows that its sign does not
    // spill into the other.
    asCoordinate->SetValue(GCOOR{5, -1});
    EXPECT_EQ(h.v->Content().nType(), VALUE::T_INT64);
    EXPECT_EQ(asCoordinate->GetValue(), (GCOOR{5, -1}));
    auto* asSpan = static_cast<TIMESPAN_MODEL*>(model->GetRealModel(TIMESPAN_MODEL_TYPE));
    asSpan->SetValue(TIMESPANTYPE(-20));
    EXPECT_EQ(h.v->Content().getInt64(), -20);
    auto* asWide = static_cast<WSTR_MODEL*>(model->GetRealModel(WSTR_MODEL_TYPE));
    asWide->SetValue(WSTRING(u"w"));
    auto* asText = static_cast<STR_MODEL*>(model->GetRealModel(STR_MODEL_TYPE));
    EXPECT_STREQ(asText->GetValue().c_str(), "w");
}

TEST(ValueModel, ChangeReachesTheModelThenEachViewInChainOrder)
{
    VARIABLE_HOLDER h;
    VALUE_MODEL* model = h.v->GetValueModel();
    MODEL* first = model->GetRealModel(INT_MODEL_TYPE);
    MODEL* second = first->GetModel(BOOL_MODEL_TYPE, NAME_VIEW());
    std::vector<COUNTING_VIEWER*> order;
    COUNTING_VIEWER onModel(&order), onFirst(&order), onSecond(&order);
    // Viewers attach in the reverse of the expected order, so the result must come from the chain:
    // model, first view, then the view made by that view.
    onSecond.Attach(second);
    onFirst.Attach(first);
    onModel.Attach(model);
    order.clear();
    h.v->Content().setInt(5);
    EXPECT_EQ(order, (std::vector<COUNTING_VIEWER*>{&onModel, &onFirst, &onSecond}));
    onModel.Detach(nullptr);
    onFirst.Detach(nullptr);
    onSecond.Detach(nullptr);
}
} // namespace
