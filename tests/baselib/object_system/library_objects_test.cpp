/*
 * Drives the argument reader, event hook, filename registry and property enumerators through their
 * public calls, and checks results, side effects and the text of reported assertions. The argument
 * tests work straight on a value stack. The hook tests go mainly through CallMethod, which pushes
 * the arguments on a fresh stack, calls by token and hands back what is left as results. Handlers
 * append their ids to one vector, so its content shows who ran and in what order. An
 * ASSERTION_CAPTURE is created only once the calls to be watched are near, because its counts
 * cover what was reported since then.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/object_system/event_hook.h"
#include "baselib/object_system/filename_registry.h"
#include "baselib/object_system/property_enumerator.h"
#include "baselib/object_system/varargs.h"
#include "baselib/object_system/variable.h"
#include "baselib/text/tokenizer.h"
#include "object_test_support.h"

namespace
{
// ---------------------------------------------------------------- VARARGS

TEST(Varargs, FinishCompactsTheWrittenResults)
{
    // Base 1 makes argument 0 the stack's entry 1, so 99 stays out of reach. Positions 0 and 2 are
    // written and position 1 is only read. The stack goes from [99, 1, 2] to [99, "first", 2,
    // 0.5], and Finish closes the gap to leave [99, "first", 0.5] and the result count 2.
    VALUE_STACK stack;
    stack.PushInt(99); // below the call
    stack.PushInt(1);
    stack.PushInt(2);
    VARARGS args(stack, 1);
    int32_t n = 0;
    EXPECT_TRUE(args.GetInt(1, n));
    EXPECT_EQ(n, 2);
    // A read past the last argument fails without touching the output, so a caller can preset a
    // default in n.
    EXPECT_FALSE(args.GetInt(5, n));
    EXPECT_EQ(n, 2);
    args.SetCString(0, CSTRING("first"));
    args.SetDouble(2, 0.5);
    EXPECT_EQ(args.Finish(), 2);
    ASSERT_EQ(stack.GetCount(), 3);
    EXPECT_EQ(stack[0].getInt(), 99);
    EXPECT_STREQ(stack[1].getText(), "first");
    EXPECT_EQ(stack[2].getDouble(), 0.5);
}

TEST(Varargs, ResultPositionLimit)
{
    VALUE_STACK stack;
    stack.PushInt(1);
    stack.PushInt(2);
    VARARGS args(stack, 0);
    // Position 31 is the highest a result may take. Writing it grows the stack from 2 entries to
    // 32, but the filler between is not a result: Finish later keeps the single written value and
    // moves it down to entry 0.
    EXPECT_EQ(args.SetInt(31, 7), 1);
    EXPECT_EQ(stack.GetCount(), 32);
    ASSERTION_CAPTURE capture;
    // A refused write answers 0 where an accepted one answers 1, and it must leave the stack
    // alone, since the later Finish still counts one result.
    EXPECT_EQ(args.SetInt(32, 7), 0);
    EXPECT_EQ(args.SetInt(-1, 7), 0);
    EXPECT_EQ(CountReports(capture, "(\"offset < 0 || offset >= 32\", false)"), 2);
    int32_t n = 0;
    EXPECT_FALSE(args.GetInt(-1, n));
    EXPECT_EQ(CountReports(capture, "(\"offset >= 0\", false)"), 1);
    EXPECT_EQ(args.Finish(), 1);
    ASSERT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack[0].getInt(), 7);
}

TEST(Varargs, BooleansAndVariables)
{
    // The creator's reference is given up once the stack has its own, so this raw pointer is good
    // only while the stack holds the object. Finish empties the stack, so no use of the variable
    // may follow it.
    auto* variable = new VARIABLE();
    variable->Content().setInt(5);
    VALUE_STACK stack;
    stack.PushInt(2);
    stack.PushInt(-1);
    stack.PushObject(variable);
    variable->Release(); // the stack holds it
    VARARGS args(stack, 0);
    ASSERTION_CAPTURE capture;
    bool b = false;
    // Integers other than 0 and 1 are reported but still accepted, and 2 reads as true. The check
    // casts to unsigned, which turns -1 into a huge number, so one comparison covers both ends.
    EXPECT_TRUE(args.GetBool(0, b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(args.GetBool(1, b));
    EXPECT_TRUE(Reported(capture, "BOOL parameter for EXPFUNC must be 0 or 1"));
    EXPECT_EQ(CountReports(capture, "(unsigned)iarg <= 1"), 2);

    int32_t n = 0;
    EXPECT_TRUE(args.GetInt(2, n));
    EXPECT_EQ(n, 5); // the variable's content
    // A write to a position that holds a variable goes through to its content and does not replace
    // the stack entry. That is why it adds nothing to the results that Finish counts.
    args.SetInt(2, 8);
    EXPECT_EQ(variable->Content().getInt(), 8);
    // False here means that nothing changed: out already holds the 8 just written through position
    // 2. A caller must not take it for a missing argument.
    VALUE out(8);
    EXPECT_FALSE(args.GetValue(2, out)); // already equal
    MODEL* model = nullptr;
    EXPECT_FALSE(args.GetModel(0, model));
    EXPECT_TRUE(Reported(capture, "Not supported!"));
    EXPECT_EQ(args.Finish(), 0); // the variable's position is not a result
    EXPECT_EQ(stack.GetCount(), 0);
}

TEST(Varargs, TypedWrites)
{
    // With an empty stack and base 0, each write lands one past the end and extends the stack. The
    // bool is stored as the integer 1, and the negative time span keeps its sign.
    VALUE_STACK stack;
    VARARGS args(stack, 0);
    args.SetGcoor(0, GCOOR{5, -1});
    args.SetDate(1, DATETYPE(2020, 2, 3));
    args.SetTimeSpan(2, TIMESPANTYPE(-7));
    args.SetBool(3, true);
    GCOOR c;
    EXPECT_TRUE(args.GetGcoor(0, c));
    EXPECT_EQ(c, (GCOOR{5, -1}));
    DATETYPE d;
    EXPECT_TRUE(args.GetDate(1, d));
    EXPECT_EQ(d, DATETYPE(2020, 2, 3));
    TIMESPANTYPE t;
    EXPECT_TRUE(args.GetTimeSpan(2, t));
    EXPECT_EQ(t.GetTotalMilliseconds(), -7);
    EXPECT_EQ(stack[3].getInt(), 1);
    EXPECT_EQ(args.Finish(), 4);
}

// ---------------------------------------------------------------- EVENT_HOOK

// A handler that records its id and runs an action with the call's frame.
struct HANDLER : COUNTED_OBJECT
{
    // The callback captures this, so a handler must stay at its address: a copy would still record
    // through the first object. The vector is borrowed and must outlive the handler.
    HANDLER(std::vector<int>* order, int id) : order(order), id(id)
    {
        onCall = [this](FRAME& frame)
        {
            // The id is recorded before the action runs, so the order stays right even when the
            // action calls back into the hook.
            this->order->push_back(this->id);
            if (action)
                action(frame);
            // No values were pushed, so the handler reports zero results.
            return 0;
        };
    }
    std::vector<int>* order;
    int id;
    std::function<void(FRAME&)> action;
};

OBJECT* HookOf(FRAME& frame)
{
    // The hook passes itself as argument 0 and the trigger's own arguments follow from 1. The
    // pointer is borrowed from the frame, so no release is due.
    return frame.Arg(0).getObject();
}

int CallInt(OBJECT& object, TOKEN method, const std::vector<VALUE>& args)
{
    // Any result count other than one becomes -1000, which no test expects, so a missing answer
    // can't pass for a real 0.
    const std::vector<VALUE> results = CallMethod(object, method, args);
    return results.size() == 1 ? results[0].toInt() : -1000;
}

// One row of the trigger table. The two orders differ only where the first trigger changes the
// registrations.
struct HookCase
{
    const char* name;
    bool cancellable;
    bool stopInSecond;
    bool preventInSecond;
    bool unregisterThirdInFirst;
    std::vector<int> first, second; // orders of two triggers
};

TEST(EventHook, TriggerScenarios)
{
    // Id 0 is the default handler, which runs after the registered ones. Stopping in handler 2
    // skips 3 but not the default, giving {1, 2, 0}; preventing the default gives {1, 2, 3}. A
    // handler unregistered during a trigger still runs in that one and is gone from the next. The
    // stop does not carry over either, as handlers 1 and 2 run again in the second trigger.
    const HookCase cases[] = {
        {"plain", false, false, false, false, {1, 2, 3, 0}, {1, 2, 3, 0}},
        {"stop, cancellable", true, true, false, false, {1, 2, 0}, {1, 2, 0}},
        {"stop, not cancellable", false, true, false, false, {1, 2, 3, 0}, {1, 2, 3, 0}},
        {"prevent default", true, false, true, false, {1, 2, 3}, {1, 2, 3}},
        {"unregister mid-trigger", false, false, false, true, {1, 2, 3, 0}, {1, 2, 0}},
    };
    for (const HookCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<int> order;
        EVENT_HOOK* hook = new EVENT_HOOK(c.cancellable);
        // These handlers live on the C++ stack, so the hook has to give back its references before
        // they go out of scope. The vector is declared first because they point to it.
        HANDLER h1(&order, 1), h2(&order, 2), h3(&order, 3), fallback(&order, 0);
        int stopAnswer = -1;
        if (c.stopInSecond)
            h2.action = [&](FRAME& f) { stopAnswer = CallInt(*HookOf(f), TOKENS::stop_propagation, {}); };
        if (c.preventInSecond)
            h2.action = [&](FRAME& f) { CallInt(*HookOf(f), TOKENS::prevent_default, {}); };
        if (c.unregisterThirdInFirst)
            h1.action = [&](FRAME& f) { CallInt(*HookOf(f), TOKENS::unregister, {VALUE(&h3)}); };
        EXPECT_EQ(CallInt(*hook, TOKENS::register_, {VALUE(&h1)}), 1);
        EXPECT_EQ(CallInt(*hook, TOKENS::register_, {VALUE(&h2)}), 2);
        EXPECT_EQ(CallInt(*hook, TOKENS::register_, {VALUE(&h3)}), 3);
        hook->SetProperty(TOKENS::DEFAULT, VALUE(&fallback));
        ASSERTION_CAPTURE capture;
        EXPECT_EQ(CallInt(*hook, TOKENS::trigger, {VALUE(7)}), 1);
        EXPECT_EQ(order, c.first);
        order.clear();
        // Calling the hook itself must act like trigger, so the second round uses this other way
        // in.
        CallInt(*hook, TOKENS::__call, {});
        EXPECT_EQ(order, c.second);
        // A hook that isn't cancellable refuses the stop: it answers 0, reports it and goes on to
        // handler 3.
        if (c.stopInSecond && !c.cancellable)
        {
            EXPECT_EQ(stopAnswer, 0);
            EXPECT_TRUE(Reported(capture, "(\"!mCancellable\", false)"));
        }
        hook->Release();
        // Back to the creation reference alone: releasing the hook dropped its hold on registered
        // and default handlers.
        EXPECT_EQ(h1.GetRefCount(), 1u);
        EXPECT_EQ(fallback.GetRefCount(), 1u);
    }
}

TEST(EventHook, HandlersSeeTheHookAndTheArguments)
{
    std::vector<int> order;
    EVENT_HOOK* hook = new EVENT_HOOK();
    HANDLER h(&order, 1);
    std::vector<int32_t> seen;
    h.action = [&](FRAME& f)
    {
        EXPECT_EQ(HookOf(f), hook);
        // NumParams counts the hook too, so two trigger arguments make it 3 and the loop reads
        // positions 1 and 2.
        for (int32_t i = 1; i < f.NumParams; ++i)
            seen.push_back(f.Arg(i).toInt());
    };
    hook->Register(&h);
    CallInt(*hook, TOKENS::trigger, {VALUE(4), VALUE(5)});
    EXPECT_EQ(seen, (std::vector<int32_t>{4, 5}));
    hook->Release();
}

TEST(EventHook, RegistrationsPauseResumeAndReentry)
{
    std::vector<int> order;
    EVENT_HOOK* hook = new EVENT_HOOK();
    HANDLER h1(&order, 1), h2(&order, 2);
    // Numbers start at 1. Registering an equal handler answers 0 and uses up no number, so h2
    // still gets 2.
    EXPECT_EQ(hook->Register(&h1), 1);
    EXPECT_EQ(hook->Register(&h1), 0); // equal handler
    EXPECT_EQ(hook->Register(&h2), 2);
    // Pause is given the registration number here and resume the handler object; either names a
    // registration.
    EXPECT_EQ(CallInt(*hook, TOKENS::pause, {VALUE(1)}), 1);
    CallInt(*hook, TOKENS::trigger, {});
    EXPECT_EQ(order, (std::vector<int>{2}));
    EXPECT_EQ(CallInt(*hook, TOKENS::resume, {VALUE(&h1)}), 1);
    order.clear();
    CallInt(*hook, TOKENS::trigger, {});
    EXPECT_EQ(order, (std::vector<int>{1, 2})); // back in its old place
    EXPECT_EQ(CallInt(*hook, TOKENS::unregister, {VALUE(2)}), 1);
    EXPECT_EQ(CallInt(*hook, TOKENS::unregister, {VALUE(2)}), 0);
    EXPECT_EQ(hook->Register(&h2), 3); // numbers are never reused

    ASSERTION_CAPTURE capture;
    int inner = -1;
    // A trigger from inside a handler is refused with 0 and a report, while the outer one carries
    // on to handler 2. The -1 start value shows that the inner call did answer.
    h1.action = [&](FRAME& f) { inner = CallInt(*HookOf(f), TOKENS::trigger, {}); };
    order.clear();
    EXPECT_EQ(CallInt(*hook, TOKENS::trigger, {}), 1);
    EXPECT_EQ(inner, 0);
    EXPECT_TRUE(Reported(capture, "(\"mTriggering\", false)"));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // Bad arguments make register, pause and resume push no result at all, hence the check of n.
    // In contrast, prevent_default outside a trigger does push one result, a 0.
    capture.Clear();
    int n = 0;
    CallMethod(*hook, TOKENS::register_, {VALUE(3)}, &n);
    EXPECT_EQ(n, 0);
    CallMethod(*hook, TOKENS::pause, {}, &n);
    EXPECT_EQ(n, 0);
    CallMethod(*hook, TOKENS::resume, {Text("x")}, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(CallInt(*hook, TOKENS::prevent_default, {}), 0); // outside a trigger
    EXPECT_TRUE(Reported(capture, "(\"arg != last && arg->isCallableObject()\", false)"));
    EXPECT_TRUE(Reported(capture, "(\"arg != last\", false)"));
    EXPECT_TRUE(Reported(capture, "(\"!mTriggering\", false)"));
    hook->Release();
}

TEST(EventHook, Properties)
{
    EVENT_HOOK* hook = new EVENT_HOOK();
    VALUE out;
    ASSERTION_CAPTURE capture;
    // Both spellings reach the same flag: it is set through one and read through the other. Text
    // is refused and leaves 0, while the integer 5 is stored as 1.
    EXPECT_FALSE(hook->SetProperty(TOKENS::CANCELLABLE, Text("yes")));
    EXPECT_TRUE(Reported(capture, "(\"!aValue.isInteger()\", false)"));
    hook->GetProperty(TOKENS::CANCELABLE, &out);
    EXPECT_EQ(out.getInt(), 0);
    EXPECT_TRUE(hook->SetProperty(TOKENS::CANCELABLE, VALUE(5)));
    hook->GetProperty(TOKENS::CANCELLABLE, &out);
    EXPECT_EQ(out.getInt(), 1);
    // The default handler can't be a plain number, and method names can't be overwritten as
    // properties.
    EXPECT_FALSE(hook->SetProperty(TOKENS::DEFAULT, VALUE(1)));
    EXPECT_FALSE(hook->SetProperty(TOKENS::trigger, VALUE(1)));
    EXPECT_EQ(hook->GetPropertyFlags(TOKENS::pause), 0u);
    EXPECT_TRUE(Reported(capture, "Methods are not properties."));
    EXPECT_TRUE(hook->IsCallable());
    // A name the hook has no meaning for is kept as an ordinary property and reads back unchanged.
    const TOKEN color = STATIC_TOKENIZER::Instance().GetDynamicToken("color");
    EXPECT_TRUE(hook->SetProperty(color, Text("red")));
    EXPECT_TRUE(hook->GetProperty(color, &out));
    EXPECT_STREQ(out.getText(), "red");
    EXPECT_EQ(hook->QueryInterface(EVENT_HOOK_INTERFACE_ID), hook);
    hook->Release();
}

// ---------------------------------------------------------------- FILENAME_REGISTRY

TEST(FilenameRegistry, Numbering)
{
    FILENAME_REGISTRY registry;
    // Number 0 belongs to the placeholder from the start, so real names begin at 1. An unassigned
    // number such as 77 reads back as that same placeholder.
    EXPECT_EQ(registry.Register(CSTRING("[Unknown file]")), 0);
    EXPECT_EQ(registry.Register(CSTRING("a.cpp")), 1);
    CSTRING caller("b.cpp");
    EXPECT_EQ(registry.Register(caller), 2);
    // Changing the caller's string must not alter the stored name: "b.cpp" still finds number 2
    // and adds no entry.
    caller = CSTRING("changed");
    EXPECT_EQ(registry.Register(CSTRING("b.cpp")), 2);
    EXPECT_EQ(registry.GetCount(), 3);
    EXPECT_STREQ(registry.GetName(2).c_str(), "b.cpp");
    EXPECT_STREQ(registry.GetName(77).c_str(), "[Unknown file]");
    // Many more names force the registry to grow, and numbers given out earlier must survive that.
    for (int i = 0; i < 200; ++i)
        registry.Register(Format("f%d", i));
    EXPECT_EQ(registry.Register(CSTRING("a.cpp")), 1);
    EXPECT_EQ(FILENAME_REGISTRY::Get(), FILENAME_REGISTRY::Get());
    FILENAME_REGISTRY::Teardown();
}

// ---------------------------------------------------------------- property enumeration

// Yields one key p1 with the value 7.
struct ONE_KEY_ENUMERATOR : PROPERTY_ENUMERATOR
{
    bool valid = true;
    bool IsValid() override { return valid; }
    void GetKey(TOKEN& out) override { out = 500; }
    void GetValue(VALUE& out) override { out.setInt(7); }
    // The assignment is also the answer: the single key is used up, so the first step ends the
    // enumeration.
    bool Next() override { return valid = false; }
};

TEST(PropertyEnumerator, OwnKeysThenTheParent)
{
    COUNTED_OBJECT object;
    object.which = VALUE(42);
    const std::vector<TOKEN> keys{TOKENS::__WHICH, TOKENS::size};
    // The enumerator walks the object's own keys and then goes on to the parent, which is handed
    // over and not deleted here. The keys come out as __WHICH, size and 500.
    SIMPLE_PROPERTY_ENUMERATOR e(&object, keys, new ONE_KEY_ENUMERATOR());
    TOKEN key = 0;
    VALUE value;
    EXPECT_TRUE(e.IsValid());
    e.GetKey(key);
    e.GetValue(value);
    EXPECT_EQ(key, TOKENS::__WHICH);
    EXPECT_EQ(value.getInt(), 42);
    EXPECT_TRUE(e.Next());
    e.GetValue(value);
    // The object doesn't answer size, so the output is emptied and the 42 from the previous key
    // can't linger.
    EXPECT_TRUE(value.isEmpty()); // not answered
    EXPECT_TRUE(e.Next());
    e.GetKey(key);
    EXPECT_EQ(key, 500u);
    EXPECT_FALSE(e.Next());
    // One reference is from creation and one is held by e. This is checked before a second
    // enumerator on the same object exists.
    EXPECT_EQ(object.GetRefCount(), 2u);

    const std::vector<TOKEN> none;
    // With neither keys nor a parent it is invalid from the start, and asking for a key is
    // reported.
    SIMPLE_PROPERTY_ENUMERATOR empty(&object, none, nullptr);
    EXPECT_FALSE(empty.IsValid());
    ASSERTION_CAPTURE capture;
    empty.GetKey(key);
    EXPECT_TRUE(Reported(capture, "mParentEnumerator.get()"));
}

TEST(PropertyEnumerator, IndexKeys)
{
    // Text and identifier lead to the same name token, and an integer to a number token. A double
    // is refused with 0 even when it is whole, as with 3.0.
    EXPECT_EQ(ToIndexKey(Text("length")), TOKENS::length);
    EXPECT_EQ(ToIndexKey(VALUE::Identifier(TOKENS::length)), TOKENS::length);
    EXPECT_EQ(ToIndexKey(VALUE(3)), TOKENIZER::NumberToken(3));
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(ToIndexKey(VALUE(3.0)), 0u);
    EXPECT_EQ(capture.Count(), 1u);
}
} // namespace
