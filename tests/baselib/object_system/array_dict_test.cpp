/*
 * Exercises the script-visible array and dictionary objects: their methods, properties,
 * enumerators and merging, and the range rule that array methods rely on. Methods are called by
 * token through CallMethod, which collects the results, while ASSERTION_CAPTURE records the
 * reports that bad arguments cause. Contents and Joined flatten arrays and result lists to text so
 * that the tables can state expectations as short strings. Both object kinds are reference
 * counted, and whoever creates one with new gives it up with Release.
 */
#include <gtest/gtest.h>

#include <string>

#include "baselib/object_system/array_dict.h"
#include "baselib/text/tokenizer.h"
#include "object_test_support.h"

namespace
{
// The array's elements as one text: "a,b,c".
std::string Contents(const ARRAY_OBJECT& array)
{
    std::string out;
    for (int32_t i = 0; i < array.GetLength(); ++i)
    {
        CSTRING text;
        array.GetAt(i).toCSTRING(text);
        out += (i > 0 ? "," : "") + std::string(text.c_str());
    }
    return out;
}

// An empty value is shown as "_", which keeps it apart from a call that returned nothing at all
// and gives "".
std::string Joined(const std::vector<VALUE>& values)
{
    std::string out;
    for (size_t i = 0; i < values.size(); ++i)
    {
        CSTRING text;
        values[i].toCSTRING(text);
        out += (i > 0 ? "," : "") + std::string(values[i].isEmpty() ? "_" : text.c_str());
    }
    return out;
}

struct ArrayObject : ::testing::Test
{
    ArrayObject()
    {
        for (const char* s : {"a", "b", "c"})
            array->Append(Text(s));
    }
    ~ArrayObject() override { array->Release(); }
    ARRAY_OBJECT* array = new ARRAY_OBJECT();
};

// One call on a fresh array a,b,c: the values it returns, the array afterwards, and the report it
// must cause.
struct METHOD_CASE
{
    const char* name;
    TOKEN method;
    std::vector<VALUE> args;
    const char* results;
    const char* after;
    const char* report; // null: none expected
};

TEST_F(ArrayObject, Methods)
{
    const VALUE none{};
    // The rows show how the methods differ. remove(1) takes one element, while splice(1) takes
    // everything from there on. In remove(0,-1) the negative length counts back from the end: 3 -
    // 0 - 1 = 2 elements. __splice has no length argument, so what follows the offset is inserted.
    // A bad offset leaves the array alone, but remove(0,x) reports the bad length and still
    // removes one element, and clear(1) reports its extra argument and still clears.
    const METHOD_CASE cases[] = {
        {"remove(1)", TOKENS::remove, {VALUE(1)}, "b", "a,c", nullptr},
        {"remove(-1,)", TOKENS::remove, {VALUE(-1), none}, "c", "a,b", nullptr},
        {"remove(0,-1)", TOKENS::remove, {VALUE(0), VALUE(-1)}, "a,b", "c", nullptr},
        {"remove(x)",
         TOKENS::remove,
         {Text("x")},
         "",
         "a,b,c",
         "(\"arg != last && arg->isInteger()\", false)"},
        {"remove(0,x)",
         TOKENS::remove,
         {VALUE(0), Text("x")},
         "a",
         "b,c",
         "(\"arg[1].isEmpty() || arg[1].isInteger()\", false)"},
        {"splice(1)", TOKENS::splice, {VALUE(1)}, "b,c", "a", nullptr},
        {"splice(1,0,x,y)",
         TOKENS::splice,
         {VALUE(1), VALUE(0), Text("x"), Text("y")},
         "",
         "a,x,y,b,c",
         nullptr},
        {"splice(0,1,z)", TOKENS::splice, {VALUE(0), VALUE(1), Text("z")}, "a", "z,b,c", nullptr},
        {"__splice(2,y,z)", TOKENS::__splice, {VALUE(2), Text("y"), Text("z")}, "c", "a,b,y,z", nullptr},
        {"__getitem(5)", TOKENS::__getitem, {VALUE(5)}, "", "a,b,c", "(\"offset + length <= size\", false)"},
        {"__getitem(-2,)", TOKENS::__getitem, {VALUE(-2), none}, "b,c", "a,b,c", nullptr},
        {"__getitem(x)",
         TOKENS::__getitem,
         {Text("x")},
         "",
         "a,b,c",
         "(\"arg != last && (arg->isInteger() || arg->isEmpty())\", false)"},
        {"insert(,x)", TOKENS::insert, {none, Text("x")}, "", "a,b,c,x", nullptr},
        {"insert(0,x,y)", TOKENS::insert, {VALUE(0), Text("x"), Text("y")}, "", "x,y,a,b,c", nullptr},
        {"append(x,y)", TOKENS::append, {Text("x"), Text("y")}, "", "a,b,c,x,y", nullptr},
        {"resize(5)", TOKENS::resize, {VALUE(5)}, "", "a,b,c,,", nullptr},
        {"resize(1)", TOKENS::resize, {VALUE(1)}, "", "a", nullptr},
        {"resize(-1)", TOKENS::resize, {VALUE(-1)}, "", "a,b,c", "(\"count >= 0\", false)"},
        {"clear()", TOKENS::clear, {}, "", "", nullptr},
        {"clear(1)", TOKENS::clear, {VALUE(1)}, "", "", "arg == last"},
    };
    for (const METHOD_CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own array, because most methods change it; the fixture's array is not
        // touched here.
        ARRAY_OBJECT* a = new ARRAY_OBJECT();
        for (const char* s : {"a", "b", "c"})
            a->Append(Text(s));
        // Created after the array is filled and destroyed with each pass, so the count covers this
        // one call.
        ASSERTION_CAPTURE capture;
        const std::vector<VALUE> results = CallMethod(*a, c.method, c.args);
        EXPECT_EQ(Joined(results), c.results);
        EXPECT_EQ(Contents(*a), c.after);
        if (c.report != nullptr)
        {
            EXPECT_TRUE(Reported(capture, c.report));
        }
        else
        {
            EXPECT_EQ(capture.Count(), 0u);
        }
        a->Release();
    }
}

TEST_F(ArrayObject, ResizeWithoutACountIsNotHandled)
{
    ASSERTION_CAPTURE capture;
    int n = 0;
    CallMethod(*array, TOKENS::resize, {Text("x")}, &n);
    // A count of -2 means the object did not handle the call. That differs from resize(-1), which
    // is handled, reports and changes nothing. length is not a method either.
    EXPECT_EQ(n, -2);
    CallMethod(*array, TOKENS::length, {}, &n);
    EXPECT_EQ(n, -2);
}

TEST_F(ArrayObject, IndexReadsAndWrites)
{
    VALUE out;
    // Index tokens may be negative and then count from the end, so -1 reads "c".
    EXPECT_TRUE(array->GetProperty(TOKENIZER::NumberToken(-1), &out));
    EXPECT_STREQ(out.getText(), "c");
    EXPECT_TRUE(array->GetProperty(TOKENS::size, &out));
    EXPECT_EQ(out.getInt(), 3);
    EXPECT_TRUE(array->GetProperty(TOKENS::__len, &out));
    EXPECT_EQ(out.getInt(), 3);
    // An array answers to size and __len for its count, but not to length.
    EXPECT_FALSE(array->GetProperty(TOKENS::length, &out));
    EXPECT_TRUE(array->GetProperty(OBJECT_TYPE_TAG_ID, &out));
    EXPECT_EQ(out.getInt(), 1);
    EXPECT_EQ(array->QueryInterface(ARRAY_INTERFACE_ID), array);

    // Writing at index 3, equal to the length, appends. The -1 on the next line then means the new
    // element, so "d" becomes "D".
    EXPECT_TRUE(array->SetProperty(TOKENIZER::NumberToken(3), Text("d")));
    EXPECT_TRUE(array->SetProperty(TOKENIZER::NumberToken(-1), Text("D")));
    EXPECT_EQ(Contents(*array), "a,b,c,D");
    ASSERTION_CAPTURE capture;
    EXPECT_FALSE(array->SetProperty(TOKENIZER::NumberToken(9), Text("x")));
    EXPECT_FALSE(array->GetProperty(TOKENIZER::NumberToken(9), &out));
    // One report for the failed write and one for the failed read. Index 9 lies beyond the
    // position where a write would append.
    EXPECT_EQ(capture.Count(), 2u);
    EXPECT_FALSE(array->SetProperty(TOKENS::size, VALUE(1)));
}

TEST_F(ArrayObject, BorrowedValuesAreOwnedOnceInside)
{
    VALUE source = Text("kept");
    VALUE_STACK stack;
    stack.PushEmpty();
    // The view refers to the text of source without a share of its own. Append has to turn it into
    // an owned value, or the array would be left with text that goes away when source is cleared
    // below.
    VALUE view = VALUE::Borrow(source);
    stack[0].take(view);
    FRAME frame(stack, 1);
    FinishFrame(frame, array->Call(TOKENS::append, frame));
    source.clear(); // the array holds its own share
    EXPECT_STREQ(array->GetAt(3).getText(), "kept");
    EXPECT_TRUE(array->GetAt(3).isOwned());
}

TEST_F(ArrayObject, EnumeratorAndAppendFrom)
{
    std::unique_ptr<PROPERTY_ENUMERATOR> e(array->CreateEnumerator());
    TOKEN key = 0;
    e->GetKey(key);
    EXPECT_EQ(key, TOKENIZER::NumberToken(0));
    ARRAY_OBJECT* copy = new ARRAY_OBJECT();
    // AppendFrom walks the enumerator to its end, which is why the GetValue further down finds no
    // element, reports that and gives an empty value.
    copy->AppendFrom(e.get());
    EXPECT_EQ(Contents(*copy), "a,b,c");
    ASSERTION_CAPTURE capture;
    VALUE past;
    e->GetValue(past);
    EXPECT_TRUE(past.isEmpty());
    EXPECT_TRUE(Reported(capture, "(\"curr_idx < mArrayObj->GetLength()\", false)"));
    e.reset();
    copy->Release();
}

struct DictObject : ::testing::Test
{
    ~DictObject() override { dict->Release(); }
    DICT_OBJECT* dict = new DICT_OBJECT();
    // Names as the object system registers them at run time.
    TOKENIZER& tokens = STATIC_TOKENIZER::Instance();
};

TEST_F(DictObject, KeysInAscendingOrder)
{
    // The keys go in unsorted. 0x80000001 has to come out last, which holds only for an unsigned
    // comparison; as a signed number it would be negative and come first.
    for (TOKEN key : {TOKEN(900), TOKEN(3), TOKEN(0x80000001u), TOKEN(40)})
        dict->SetProperty(key, VALUE(int32_t(key & 0xFFFF)));
    std::unique_ptr<PROPERTY_ENUMERATOR> e(dict->CreateEnumerator());
    std::vector<TOKEN> keys;
    for (; e->IsValid(); e->Next())
    {
        TOKEN key = 0;
        e->GetKey(key);
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<TOKEN>{3, 40, 900, 0x80000001u}));
    VALUE out;
    EXPECT_TRUE(dict->GetProperty(TOKENS::__len, &out));
    EXPECT_EQ(out.getInt(), 4);
    EXPECT_TRUE(dict->GetProperty(OBJECT_TYPE_TAG_ID, &out));
    EXPECT_EQ(out.getInt(), 2);
    EXPECT_EQ(dict->QueryInterface(DICT_INTERFACE_ID), dict);
}

TEST_F(DictObject, RemoveGivesOneResultPerArgument)
{
    const TOKEN b = tokens.GetDynamicToken("b");
    dict->SetProperty(b, Text("bee"));
    dict->SetProperty(TOKENIZER::NumberToken(4), Text("four"));
    ASSERTION_CAPTURE capture;
    const std::vector<VALUE> results =
        CallMethod(*dict, TOKENS::remove, {Text("a"), VALUE::Identifier(b), VALUE(4), VALUE(1.5)});
    EXPECT_EQ(Joined(results), "_,bee,four,_");
    EXPECT_EQ(dict->GetLength(), 0);
    EXPECT_TRUE(Reported(capture, "false && \"obj[], Indexing only works with strings, ids and integers\""));
}

TEST_F(DictObject, PropertiesFlagsAndClear)
{
    const TOKEN k = tokens.GetDynamicToken("k");
    // An absent key can be written but not read; storing a value adds the read flag.
    EXPECT_EQ(dict->GetPropertyFlags(k), OBJECT::PROPERTY_WRITE);
    dict->SetProperty(k, VALUE(1));
    EXPECT_EQ(dict->GetPropertyFlags(k), OBJECT::PROPERTY_WRITE | OBJECT::PROPERTY_READ);
    EXPECT_EQ(dict->GetPropertyFlags(TOKENS::remove), OBJECT::PROPERTY_WRITE | OBJECT::PROPERTY_CALLABLE);
    EXPECT_EQ(dict->GetPropertyFlags(TOKENS::__len), OBJECT::PROPERTY_READ);
    {
        ASSERTION_CAPTURE capture;
        // The write is reported but still stores an entry. Reading __len afterwards gives 2, for k
        // and that entry, and not 99.
        dict->SetProperty(TOKENS::__len, VALUE(99));
        EXPECT_TRUE(Reported(capture, "Property != LCUI___len"));
    }
    VALUE out;
    dict->GetProperty(TOKENS::__len, &out);
    EXPECT_EQ(out.getInt(), 2); // the count, not the stored entry
    // In a dictionary size is an ordinary key, unlike in an array, where it is the count and
    // cannot be written.
    dict->SetProperty(TOKENS::size, VALUE(5));
    EXPECT_TRUE(dict->GetProperty(TOKENS::size, &out));
    EXPECT_EQ(out.getInt(), 5);
    int n = 0;
    CallMethod(*dict, TOKENS::clear, {}, &n);
    // Zero means handled without results, while append, which a dictionary does not have, gives
    // -2.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dict->GetLength(), 0);
    CallMethod(*dict, TOKENS::append, {}, &n);
    EXPECT_EQ(n, -2);
}

struct KEEP_EXISTING : MERGE_HANDLER
{
    // Returning 1 makes FillFrom keep the value already in the target when both sides have the
    // key.
    int Resolve(const VALUE&, const VALUE&) override { return 1; }
};

TEST_F(DictObject, FillFromMergesThroughTheHandler)
{
    const TOKEN x = tokens.GetDynamicToken("x");
    dict->SetProperty(x, VALUE(1));
    DICT_OBJECT* source = new DICT_OBJECT();
    source->SetProperty(x, VALUE(2));
    source->SetProperty(tokens.GetDynamicToken("y"), VALUE(3));
    KEEP_EXISTING keep;
    {
        // Filling uses up the enumerator, so each merge creates a new one, and the block ends its
        // life before source is released.
        std::unique_ptr<PROPERTY_ENUMERATOR> e(source->CreateEnumerator());
        dict->FillFrom(e.get(), &keep);
    }
    VALUE out;
    dict->GetProperty(x, &out);
    EXPECT_EQ(out.getInt(), 1);
    EXPECT_EQ(dict->GetLength(), 2);
    {
        std::unique_ptr<PROPERTY_ENUMERATOR> e(source->CreateEnumerator());
        // Without a handler the incoming value wins: x changes from 1 to 2.
        dict->FillFrom(e.get(), nullptr);
    }
    dict->GetProperty(x, &out);
    EXPECT_EQ(out.getInt(), 2);
    source->Release();
}

TEST(NormaliseRange, Rules)
{
    struct CASE
    {
        int32_t offset, length, size;
        int32_t wantOffset, wantLength;
        const char* report;
    };
    // Negative numbers count from the end: offset -1 becomes 3 - 1 = 2, and length -1 at offset 1
    // becomes 3 - 1 - 1 = 1. What still falls outside is reported and clamped: offset -5 gives -2
    // and then 0, and length 5 at offset 1 is cut to 2. TO_END takes the rest without a report.
    const CASE cases[] = {
        {-1, 1, 3, 2, 1, nullptr},
        {-5, 1, 3, 0, 1, "(\"offset >= 0\", false)"},
        {4, 0, 3, 3, 0, "(\"offset <= size\", false)"},
        {1, -1, 3, 1, 1, nullptr},
        {2, -5, 3, 2, 0, "(\"length >= 0\", false)"},
        {1, ARRAY_OBJECT::TO_END, 3, 1, 2, nullptr},
        {1, 5, 3, 1, 2, "(\"offset + length <= size\", false)"},
    };
    for (const CASE& c : cases)
    {
        ASSERTION_CAPTURE capture;
        int32_t offset = c.offset, length = c.length;
        NormaliseRange(offset, length, c.size);
        EXPECT_EQ(offset, c.wantOffset) << c.offset << "," << c.length;
        EXPECT_EQ(length, c.wantLength) << c.offset << "," << c.length;
        EXPECT_EQ(capture.Count(), c.report != nullptr ? 1u : 0u);
        if (c.report != nullptr)
        {
            EXPECT_TRUE(Reported(capture, c.report));
        }
    }
}
} // namespace
