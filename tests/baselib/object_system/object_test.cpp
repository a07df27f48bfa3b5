/*
 * Checks what the base object promises on naming, reference counts, equality, calls and
 * destruction, then the watcher list, the singleton holder and the tokenizer. Two static live
 * counters show when an object or watcher is really deleted. They are compared with absolute
 * numbers, so a test that leaks one upsets those that follow. Global watchers and the singleton
 * are shared by the whole process, and the tests that use them clear them again before they
 * return.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/object_system/destroy_handler.h"
#include "baselib/object_system/object.h"
#include "baselib/object_system/property_enumerator.h"
#include "baselib/object_system/singleton.h"
#include "baselib/object_system/tuple.h"
#include "baselib/text/tokenizer.h"
#include "object_test_support.h"

namespace
{
TEST(Object, NamesFallBackToClassThenUnnamed)
{
    COUNTED_OBJECT object;
    EXPECT_STREQ(object.GetNameText(), "[Unnamed]");
    object.SetName("lamp");
    EXPECT_STREQ(object.GetName().c_str(), "lamp");
    EXPECT_EQ(object.GetNameToken(), STATIC_TOKENIZER::Instance().FindToken("lamp"));
    // Clearing the name sets the token to 0, and the text falls back to the placeholder instead of
    // keeping "lamp".
    object.SetName("");
    EXPECT_EQ(object.GetNameToken(), 0u);
    object.SetName(CSTRING());
    EXPECT_STREQ(object.GetNameText(), "[Unnamed]");
}

TEST(Object, ReferenceCountAndItsLimit)
{
    auto* object = new COUNTED_OBJECT();
    ASSERTION_CAPTURE capture;
    // Creation already counts as one reference, so starting at 1 brings the count to exactly
    // MAX_REFERENCES, which is still allowed and reports nothing.
    for (uint32_t i = 1; i < OBJECT::MAX_REFERENCES; ++i)
        object->AddRef();
    EXPECT_EQ(capture.Count(), 0u);
    object->AddRef(); // the 4096th: reported, and still counted
    EXPECT_EQ(CountReports(capture, "0<RefCnt"), 1);
    EXPECT_EQ(object->GetRefCount(), OBJECT::MAX_REFERENCES + 1);
    // The reference over the limit was counted, so it has to be released as well: this loop leaves
    // one, and the object must still be alive until the last Release.
    for (uint32_t i = 0; i < OBJECT::MAX_REFERENCES; ++i)
        object->Release();
    EXPECT_EQ(COUNTED_OBJECT::live, 1);
    object->Release();
    EXPECT_EQ(COUNTED_OBJECT::live, 0);
}

TEST(Object, EqualityThroughIdentity)
{
    // Objects compare by the value they answer for __WHICH. Here a and b are two objects with
    // equal text, so they are equal, while c answers with an identifier. An object with no such
    // value equals only itself.
    COUNTED_OBJECT a, b, c;
    a.which = VALUE("same", VALUE::T_TEXT);
    b.which = VALUE("same", VALUE::T_TEXT);
    c.which = VALUE::Identifier(3);
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_FALSE(a.Equals(&c)); // different tags
    COUNTED_OBJECT plain, other;
    EXPECT_TRUE(plain.Equals(&plain));
    EXPECT_FALSE(plain.Equals(&other));
}

TEST(Object, CallingConventionLeavesOnlyTheResults)
{
    COUNTED_OBJECT callee;
    callee.onCall = [](FRAME& frame)
    {
        // A callee pushes its results on top of the arguments and returns how many it pushed. The
        // caller's side then removes the arguments from below them.
        frame.Stack.PushInt(frame.NumParams * 10);
        frame.Stack.PushInt(99);
        return 2;
    };
    VALUE_STACK stack;
    stack.PushInt(1);
    stack.PushInt(2);
    stack.PushInt(3);
    // One result is wanted, so of the pushed 30 and 99 the first is kept: [1, 2, 3] becomes [30].
    EXPECT_EQ(callee.CallAsFunction(stack, 1), 1);
    ASSERT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack[0].getInt(), 30);

    VALUE_STACK all;
    all.PushInt(1);
    // With -1 every result is kept, so the single argument gives way to [10, 99].
    EXPECT_EQ(callee.CallAsFunction(all, -1), 2);
    ASSERT_EQ(all.GetCount(), 2);
    EXPECT_EQ(all[1].getInt(), 99);

    // An unhandled call must still clear its arguments, or they would be left for the caller to
    // mistake for results.
    COUNTED_OBJECT deaf; // answers -2
    VALUE_STACK unhandled;
    unhandled.PushInt(1);
    unhandled.PushInt(2);
    EXPECT_EQ(deaf.CallAsFunction(unhandled, -1), 0);
    EXPECT_EQ(unhandled.GetCount(), 0);

    ASSERTION_CAPTURE capture;
    VALUE_STACK shallow;
    // Two parameters are claimed on an empty stack, so the first would lie below its start. The
    // frame reports this and falls back to zero parameters, which keeps loops over the arguments
    // from running.
    FRAME frame(shallow, 2);
    EXPECT_EQ(CountReports(capture, "FirstParam >= 0 && NumParams >= 0"), 1);
    EXPECT_EQ(frame.NumParams, 0);
}

TEST(Object, QueryInterfaceReadsARawPointer)
{
    struct PROBE : COUNTED_OBJECT
    {
        bool GetProperty(TOKEN key, VALUE* out) override
        {
            if (key != ARRAY_INTERFACE_ID)
                return false;
            // The interface id serves as a property key, and the answer is the object's own
            // address stored as a number. QueryInterface turns it back into a pointer, and into
            // null when the property isn't answered.
            out->setRaw(uintptr_t(this), VALUE::T_INTERFACE);
            return true;
        }
    } probe;
    EXPECT_EQ(probe.QueryInterface(ARRAY_INTERFACE_ID), &probe);
    EXPECT_EQ(probe.QueryInterface(DICT_INTERFACE_ID), nullptr);
}

// Records destructions in one shared order.
struct RECORDING_WATCHER : OBJECT_WATCHER
{
    // The vector and the key are borrowed. The key is only compared by address and never read
    // through.
    RECORDING_WATCHER(std::vector<int>* order, int id, const void* key = nullptr)
        : order(order), id(id), key(key)
    {
        ++live;
    }
    ~RECORDING_WATCHER() override { --live; }
    void OnObjectDestroyed(OBJECT*) override { order->push_back(id); }
    // A watcher made without a key matches a null key and nothing else.
    bool IsBoundTo(const void* k) override { return k == key; }
    static inline int live = 0;
    std::vector<int>* order;
    int id;
    const void* key;
};

TEST(Object, WatchersHearOfTheDestructionNewestFirst)
{
    std::vector<int> order;
    // Global watchers hear of every object's destruction, and these two are locals, so no other
    // object should be destroyed while they are hooked in.
    RECORDING_WATCHER global1(&order, 10), global2(&order, 20);
    OBJECT::AddGlobalWatcher(&global1);
    OBJECT::AddGlobalWatcher(&global2);
    auto* object = new COUNTED_OBJECT();
    OBJECT::AddWatcher(object, new RECORDING_WATCHER(&order, 1), true);
    OBJECT::AddWatcher(object, new RECORDING_WATCHER(&order, 2), true);
    int removedKey = 0;
    OBJECT::AddWatcher(object, new RECORDING_WATCHER(&order, 3, &removedKey), true);
    // Removal goes by key, so only watcher 3 leaves. It is not notified, which is why 3 is missing
    // from the order, and it is deleted, as the live count shows later.
    OBJECT::RemoveWatchers(object, &removedKey);
    EXPECT_TRUE(object->HasWatchers());
    object->Release();
    // The object's own watchers come before the global ones, newest first within each group: 2, 1,
    // then 20, 10.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 20, 10}));
    EXPECT_EQ(RECORDING_WATCHER::live, 2); // the owned ones are gone
    // Both global watchers must be unhooked before this function returns, or the next object
    // destroyed would call watchers that no longer exist.
    OBJECT::RemoveGlobalWatchers(nullptr);
    OBJECT::DestroyWatchRegistry();
}

TEST(DestroyHandler, FormsAndOwnership)
{
    std::vector<int> order;
    {
        OBJECT_DESTROY_HANDLER list;
        EXPECT_TRUE(list.IsEmpty());
        auto* owned = new RECORDING_WATCHER(&order, 1);
        RECORDING_WATCHER borrowed(&order, 2);
        list.Add(owned, true);
        EXPECT_EQ(list.GetCount(), 1);
        list.Add(&borrowed, false);
        EXPECT_EQ(list.GetCount(), 2);
        EXPECT_TRUE(list.IsOwnedAt(0));
        EXPECT_FALSE(list.IsOwnedAt(1));
        EXPECT_EQ(list.GetAt(1), &borrowed);
        // Both entries leave the list, but only the owned one is deleted. The pointer owned is
        // dead from here on, while borrowed stays the single live watcher.
        list.DestroyAll();
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(RECORDING_WATCHER::live, 1); // only the owned one deleted
    }
    {
        OBJECT_DESTROY_HANDLER list;
        RECORDING_WATCHER a(&order, 1);
        list.Add(&a, false);
        list.Add(new RECORDING_WATCHER(&order, 2), true);
        list.Add(new RECORDING_WATCHER(&order, 3), true);
        // The list goes from [a, 2, 3] to [a, 3], and the returned 1 is the index where the next
        // element now stands.
        EXPECT_EQ(list.EraseAt(1), 1); // deletes the owned element
        EXPECT_EQ(list.GetCount(), 2);
        list.RemoveAt(0); // back to one element
        EXPECT_EQ(list.GetCount(), 1);
        // The ownership mark has to move along with its element: the survivor was at index 2 and
        // is now at 0. Live are a and this one.
        EXPECT_TRUE(list.IsOwnedAt(0));
        EXPECT_EQ(RECORDING_WATCHER::live, 2);
    } // the destructor deletes the owned survivor
    EXPECT_EQ(RECORDING_WATCHER::live, 0);

    ASSERTION_CAPTURE capture;
    OBJECT_DESTROY_HANDLER source;
    RECORDING_WATCHER w(&order, 9);
    source.Add(&w, false);
    // Copying a list with entries is reported and yields an empty one, so two lists never own the
    // same watcher.
    OBJECT_DESTROY_HANDLER copy(source);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(CountReports(capture, "aOther.IsEmpty()"), 1);
    OBJECT_DESTROY_HANDLER emptyCopy{OBJECT_DESTROY_HANDLER()};
    EXPECT_TRUE(emptyCopy.IsEmpty());
}

struct HELD
{
    int n = 7;
};

TEST(Singleton, InitedGetBeforeGetIsReportedAndStillGivesTheInstance)
{
    // Destroying first gives a known start, whatever ran before in this process.
    SINGLETON<HELD>::Destroy();
    ASSERTION_CAPTURE capture;
    HELD* early = SINGLETON<HELD>::InitedGet();
    EXPECT_EQ(CountReports(capture, "Instance != 0"), 1);
    EXPECT_TRUE(Reported(capture, "InitedGet(): before initializing with Get()"));
    ASSERT_NE(early, nullptr);
    // The early call created the real instance, so Get returns the same one and a second InitedGet
    // adds no report.
    EXPECT_EQ(SINGLETON<HELD>::Get(), early);
    EXPECT_EQ(SINGLETON<HELD>::InitedGet(), early);
    EXPECT_EQ(CountReports(capture, "Instance != 0"), 1);
    SINGLETON<HELD>::Destroy();
}

TEST(Tokens, NamesNumbersAndPredefinedIds)
{
    STATIC_TOKENIZER& tokenizer = STATIC_TOKENIZER::Instance();
    EXPECT_EQ(tokenizer.FindToken("__call"), TOKENS::__call);
    EXPECT_EQ(tokenizer.FindToken("undefined"), 3u);
    // The empty name has token 0, the same value an object without a name answers.
    EXPECT_EQ(tokenizer.GetDynamicToken(""), 0u);
    const TOKEN t = tokenizer.GetDynamicToken("some_new_name");
    EXPECT_EQ(tokenizer.GetDynamicToken("some_new_name"), t);
    EXPECT_STREQ(tokenizer.GetTokenName(t), "some_new_name");
    // Number tokens are centred on 0x60000000, so 5 becomes 0x60000005 and negative numbers lie
    // below the centre.
    EXPECT_EQ(TOKENIZER::NumberToken(5), 0x60000005u);
    EXPECT_EQ(TokenNumber(TOKENIZER::NumberToken(-3)), -3);
    ASSERTION_CAPTURE capture;
    // Numbers too large for the token range are clamped to its ends, 0x7FFFFFFF and 0x40000000,
    // and each is reported.
    EXPECT_EQ(TOKENIZER::NumberToken(INT32_MAX), 0x7FFFFFFFu);
    EXPECT_EQ(TOKENIZER::NumberToken(INT32_MIN), 0x40000000u);
    EXPECT_EQ(CountReports(capture, "IsNumberTokenId(tokenId)"), 2);
    // A name token has no number. The answer is 0 plus a report, so 0 alone doesn't prove that the
    // token stood for zero.
    EXPECT_EQ(TokenNumber(t), 0);
    EXPECT_EQ(CountReports(capture, "IsNumberTokenId(tokenId_)"), 1);
}

// The ids the object system compares without a look-up are the tokenizer's
// ids for these names, both ways.
TEST(Tokens, PredefinedIdsMatchTheTokenizer)
{
    // These constants are compared directly in code, so a mismatch would make a property or method
    // silently unknown. Add a row for each new constant. Names are case-sensitive, as VALUE and
    // value show, and register_ has its underscore only because register is a C++ keyword.
    const struct
    {
        TOKEN id;
        const char* name;
    } cases[] = {
        {TOKENS::SET, "SET"},
        {TOKENS::VALUE, "VALUE"},
        {TOKENS::value, "value"},
        {TOKENS::__WHICH, "__WHICH"},
        {TOKENS::__call, "__call"},
        {TOKENS::__len, "__len"},
        {TOKENS::__assign, "__assign"},
        {TOKENS::__getitem, "__getitem"},
        {TOKENS::__splice, "__splice"},
        {TOKENS::trigger, "trigger"},
        {TOKENS::register_, "register"},
        {TOKENS::unregister, "unregister"},
        {TOKENS::pause, "pause"},
        {TOKENS::resume, "resume"},
        {TOKENS::prevent_default, "prevent_default"},
        {TOKENS::stop_propagation, "stop_propagation"},
        {TOKENS::CANCELLABLE, "CANCELLABLE"},
        {TOKENS::CANCELABLE, "CANCELABLE"},
        {TOKENS::DEFAULT, "DEFAULT"},
        {TOKENS::append, "append"},
        {TOKENS::insert, "insert"},
        {TOKENS::remove, "remove"},
        {TOKENS::resize, "resize"},
        {TOKENS::clear, "clear"},
        {TOKENS::splice, "splice"},
        {TOKENS::size, "size"},
        {TOKENS::length, "length"},
        {TOKENS::current, "current"},
        {TOKENS::index, "index"},
    };
    const STATIC_TOKENIZER& tokenizer = STATIC_TOKENIZER::Instance();
    for (const auto& c : cases)
    {
        EXPECT_EQ(tokenizer.FindToken(c.name), c.id) << c.name;
        EXPECT_STREQ(tokenizer.GetTokenName(c.id), c.name) << c.name;
    }
}

// Names that arrive as run-time text are registered as copies: the text may
// change or go right after.
TEST(Tokens, RunTimeNamesAreCopied)
{
    std::string buffer = "transient_name";
    COUNTED_OBJECT object;
    object.SetName(CSTRING(buffer.c_str()));
    const TOKEN named = object.GetNameToken();
    // Both texts are 14 characters long, so the string can reuse its memory. A tokenizer that had
    // kept only the pointer would now show the new text under the old token.
    buffer = "other_text_now";
    const TOKEN key = ToIndexKey(Text(buffer.c_str()));
    // Overwrites the second name in place, so neither name is left in the buffer when the tokens
    // are checked.
    buffer.assign(buffer.size(), '#');

    EXPECT_TRUE(IsDynamicTokenId(named));
    EXPECT_TRUE(IsDynamicTokenId(key));
    EXPECT_STREQ(object.GetNameText(), "transient_name");
    EXPECT_STREQ(STATIC_TOKENIZER::Instance().GetTokenName(key), "other_text_now");
    // The look-up by name must work as well as the one by id, since a damaged copy would give the
    // name a second token.
    EXPECT_EQ(STATIC_TOKENIZER::Instance().FindToken("transient_name"), named);
    EXPECT_EQ(ToIndexKey(Text("other_text_now")), key);
}
} // namespace
