// The JSON reader and writer: what is accepted, how values are typed and merged,
// and the writer's exact bytes.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "baselib/debugtools/assert.h"
#include "skin/json_parser.h"
#include "temp_dir.h"

using json::JsonDocument;
using json::JsonValue;

namespace
{
// The outer object counts as one level, so both loops start at 1: Nested(3) gives {"a":[[1]]}.
// This lets the limit test pass kMaxDepth and kMaxDepth + 1 directly.
std::string Nested(int depth)
{
    std::string text = "{\"a\":";
    for (int k = 1; k < depth; ++k)
        text += "[";
    text += "1";
    for (int k = 1; k < depth; ++k)
        text += "]";
    return text + "}";
}

// A missing member gives the shared empty value, so a wrong name shows up as a failed expectation
// and not as a null access. The reference otherwise points into the document and must not outlive
// it.
const JsonValue& Root(const JsonDocument& doc, const char* name)
{
    const JsonValue* value = doc.GetSection(name);
    return value ? *value : JsonValue::Empty();
}

std::string ReadBytes(const std::filesystem::path& path)
{
    // Binary mode keeps each \r\n as two bytes, which the exact layout checks depend on. A file
    // that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
} // namespace

TEST(JsonParse, AcceptsOnlyOneObjectWithTheAllowedTrailingRuns)
{
    struct Case
    {
        std::string text;
        bool accepted;
    };
    // After the closing brace the accepted texts have spaces, then line ends, then spaces again; a
    // tab there, or line ends resuming after a space, is refused. Inside the object, vertical tab
    // and form feed pass as white space. Integers must fit 32 bits: -2147483648 is read,
    // 2147483648 is not. Raw line breaks and control bytes are accepted within strings.
    const Case cases[] = {
        {"{}", true},
        {" \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } }", true},
        {"{}\r\n", true},
        {"{}\n\n", true},
        {"{} \n\r\n ", true},
        {"{}\t", false},
        {"{\v\"a\" :\f1 }", true},
        {"{\xA0}", false},
        {"{}\n \n", false},
        {"{} x", false},
        {"{}{}", false},
        {"", false},
        {"[1]", false},
        {"3", false},
        {"\xEF\xBB\xBF{}", false},
        {"{\"a\":1,}", false},
        {"{\"a\"}", false},
        {"{\"a\":1 \"b\":2}", false},
        {"{\"a\":[1,2,]}", false},
        {"{\"a\":2147483648}", false},
        {"{\"a\":-2147483648}", true},
        {"{\"a\":tru}", false},
        {"{\"a\":Null}", false},
        {"{\"a\":\"\\x\"}", false},
        {"{\"a\":\"\\u12g4\"}", false},
        {"{\"a\":\"line\nbreak\x01\"}", true},
        {"{1:2}", false},
        {Nested(json::kMaxDepth), true},
        {Nested(json::kMaxDepth + 1), false},
    };
    for (const Case& c : cases)
    {
        // Declared inside the loop, so a message from a refused text cannot be taken for one about
        // the next.
        std::string error;
        const json::node result = json::parse(c.text.data(), c.text.data() + c.text.size(), &error);
        // A refused text still yields a node that can be dereferenced, but it holds no object.
        // Tree and message are checked together: an accepted text must leave the message empty,
        // and a refused one must fill it.
        EXPECT_EQ(result->type() == typeid(json::jsonobject), c.accepted) << c.text;
        EXPECT_EQ(error.empty(), c.accepted) << c.text;
    }
}

TEST(JsonParse, RefusesHostileInputWithAClearError)
{
    // Far deeper than the stack would allow if nesting were unbounded.
    const std::string deep = "{\"a\":" + std::string(200000, '[');
    // Shared by both calls below; the second search works only because parse puts its new message
    // in place of the depth message.
    std::string error;
    EXPECT_TRUE(json::parse(deep.data(), deep.data() + deep.size(), &error)->empty());
    EXPECT_NE(error.find("nesting deeper than 64"), std::string::npos) << error;

    const std::string broken = "{\n  \"a\": 1,\n  \"b\": ]\n}";
    json::parse(broken.data(), broken.data() + broken.size(), &error);
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;

    // Every prefix of a valid text is refused, none crashes.
    const std::string valid =
        "{\"s\":\"a\\u00e9\\n\",\"n\":[1,-2.5e3,true,null,{\"x\":{}}],\"o\":{\"k\":false}}";
    // Stops one short of the full size, so each text tried lacks at least the final brace. The
    // cuts fall inside escapes, numbers, literals and nested values, and the end pointer alone
    // marks where reading must stop.
    for (std::size_t length = 0; length < valid.size(); ++length)
        EXPECT_TRUE(json::parse(valid.data(), valid.data() + length)->empty()) << length;
    // The complete text has to be accepted, which shows that the refusals above come from the cut
    // and not from something else in the text.
    EXPECT_FALSE(json::parse(valid.data(), valid.data() + valid.size())->empty());
}

TEST(JsonParse, TreesMayOutliveAndLeaveTheThreadThatParsedThem)
{
    // Nodes are recycled per thread: trees made on one thread and dropped on
    // another, while others parse at the same time, must stay whole.
    const std::string text = R"({"a":[1,2,3],"b":{"c":"a string longer than the small buffer"},"d":null})";
    std::vector<std::thread> workers;
    // Sized before any thread starts and not resized later, so each worker can fill its own slot
    // without a lock.
    std::vector<json::node> made(8);
    for (std::size_t t = 0; t < made.size(); ++t)
        workers.emplace_back(
            [&, t]
            {
                // These trees are dropped at once on the worker, which gives its recycling
                // something to hand out before the tree that is kept gets built.
                for (int k = 0; k < 200; ++k)
                    json::parse(text.data(), text.data() + text.size());
                made[t] = json::parse(text.data(), text.data() + text.size());
            });
    // Joining first makes the workers' writes to the slots visible here and ends their per-thread
    // state before a tree is touched.
    for (std::thread& worker : workers)
        worker.join();
    // The threads that made them have ended; the trees are dropped here.
    for (json::node& tree : made)
    {
        ASSERT_FALSE(tree->empty());
        // The cast to a reference throws if the type differs, so the emptiness check comes first.
        // Integers are stored as std::int32_t, and the casts below must name exactly that type.
        auto& object = boost::any_cast<json::jsonobject&>(*tree);
        ASSERT_EQ(object.size(), 3u);
        EXPECT_EQ(boost::any_cast<std::int32_t>(*boost::any_cast<json::jsonarray&>(*object["a"]).at(2)), 3);
        EXPECT_TRUE(object["d"]->empty());
        // The tree is released on this thread and a new document is parsed straight away, so a
        // node damaged by crossing threads has a chance to show in the text read next.
        tree.reset();
        JsonDocument doc(text, true);
        EXPECT_EQ(doc.GetSection("b")->Member("c").GetString(0), "a string longer than the small buffer");
    }
}

TEST(JsonDocument, TypesLiteralsAsIntegersRealsAndTheRest)
{
    // Several of these literals go beyond standard JSON: a leading plus sign, a point with no
    // digit after it and a point with none before it.
    JsonDocument doc(R"({"i":3,"p":+3,"n":-7,"r1":3.0,"r2":3.,"r3":.5,"r4":3e2,"r5":-1.5E-2,)"
                     R"("t":true,"f":false,"s":"x","z":null,"dup":1,"dup":2})",
                     true);
    ASSERT_TRUE(doc.IsLoaded());
    EXPECT_EQ(Root(doc, "i").GetType(), json::JSON_INTEGER);
    EXPECT_EQ(Root(doc, "i").GetInt(0), 3);
    EXPECT_EQ(Root(doc, "p").GetInt(0), 3);
    EXPECT_EQ(Root(doc, "n").GetInt(0), -7);
    // A point or an exponent is enough to make a number real, even when its value is whole: 3.0
    // and 3e2 are reals, while 3 and +3 are integers.
    const std::pair<const char*, double> reals[] = {
        {"r1", 3.0}, {"r2", 3.0}, {"r3", 0.5}, {"r4", 300.0}, {"r5", -0.015}};
    for (const auto& [name, value] : reals)
    {
        EXPECT_EQ(Root(doc, name).GetType(), json::JSON_REAL) << name;
        EXPECT_DOUBLE_EQ(Root(doc, name).GetReal(0), value) << name;
    }
    EXPECT_EQ(Root(doc, "t").GetBool(0), 1);
    EXPECT_EQ(Root(doc, "f").GetBool(0), 0);
    EXPECT_EQ(Root(doc, "s").GetString(0), "x");
    // A repeated name does not build a list here; the later value replaces the earlier one, so
    // element 0 is 2.
    EXPECT_EQ(Root(doc, "dup").GetInt(0), 2);

    // A null member exists with no element; its type is none, with a report.
    ASSERT_NE(doc.GetSection("z"), nullptr);
    EXPECT_FALSE(Root(doc, "z").HasAny());
    // Opened just before GetType, so the single report counted is the one for asking a null member
    // its type.
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(Root(doc, "z").GetType(), json::JSON_NONE);
    EXPECT_EQ(capture.Count(), 1u);

    // Missing elements answer the marker values.
    EXPECT_EQ(Root(doc, "s").GetInt(0), json::kMissingInt);
    // There is no conversion between the numeric lists: an integer 3 asked for as a real is
    // missing, not 3.0. Callers that accept both forms must ask for both.
    EXPECT_EQ(Root(doc, "i").GetReal(0), json::kMissingReal);
    EXPECT_EQ(Root(doc, "i").GetBool(0), json::kMissingBool);
    EXPECT_EQ(Root(doc, "i").GetInt(1), json::kMissingInt);
    // Objects have no marker value; a missing one is a null pointer, to be checked before use.
    EXPECT_EQ(Root(doc, "i").GetObject(0), nullptr);
}

TEST(JsonDocument, DecodesEscapes)
{
    JsonDocument doc(R"({"e":"\u00e9","smile":"\ud83d\ude00","a":"\u0041\u07FF","c":"\"\\\/\b\f\n\r\t"})",
                     true);
    ASSERT_TRUE(doc.IsLoaded());
    // Text is kept as UTF-8 bytes, so code point E9 becomes the two bytes C3 A9.
    EXPECT_EQ(Root(doc, "e").GetString(0), "\xC3\xA9");
    // The two halves of a surrogate pair are encoded separately and not joined: D83D gives ED A0
    // BD and DE00 gives ED B8 80. The result is six bytes where standard UTF-8 would use four.
    EXPECT_EQ(Root(doc, "smile").GetString(0), "\xED\xA0\xBD\xED\xB8\x80");
    // 07FF is the highest code point that fits two bytes, giving DF BF; 0041 needs one.
    EXPECT_EQ(Root(doc, "a").GetString(0), "A\xDF\xBF");
    EXPECT_EQ(Root(doc, "c").GetString(0), "\"\\/\b\f\n\r\t");
}

TEST(JsonDocument, ArraysSpreadOverTheListsOfTheirTypes)
{
    // Each type has its own list and its own index. In "mix" the number 2 is the third element of
    // the text but the second integer, so it is read with GetInt(1), while "a", the only string,
    // is at index 0.
    JsonDocument doc(R"({"mix":[1,"a",2,true,{"k":1},{"k":2}],"nested":[1,2,[7]]})", true);
    const JsonValue& mix = Root(doc, "mix");
    // One object among the elements is enough for the value to report itself as an object,
    // although the array starts with an integer.
    EXPECT_EQ(mix.GetType(), json::JSON_OBJECT);
    EXPECT_EQ(mix.Count(), 2);
    EXPECT_EQ(mix.GetInt(1), 2);
    EXPECT_EQ(mix.GetString(0), "a");
    EXPECT_EQ(mix.GetBool(0), 1);
    // GetMember without an index looks in the first object; the second has to be reached through
    // GetObject(1).
    EXPECT_EQ(mix.GetMember("k").GetInt(0), 1);
    EXPECT_EQ(mix.GetObject(1)->at("k").GetInt(0), 2);
    // An inner array starts again at element 0 and replaces what the outer one wrote.
    EXPECT_EQ(Root(doc, "nested").Count(), 1);
    // The outer array wrote 1 and 2; the inner one leaves a single integer, 7, so the earlier 2 is
    // gone as well.
    EXPECT_EQ(Root(doc, "nested").GetInt(0), 7);

    // A lookup never adds a member.
    EXPECT_FALSE(mix.GetMember("absent").HasAny());
    EXPECT_EQ(mix.GetObject(0)->count("absent"), 0u);
}

TEST(JsonDocument, ColourPointAndRectGetters)
{
    JsonDocument doc(R"({"rgb":[10,20,30,266,-1,0],"none":[-1],"short":[1,2],"four":[1,2,3,4],"one":[5]})",
                     true);
    const JsonValue& rgb = Root(doc, "rgb");
    // The index counts groups of three and the second argument is the default. Red goes in the
    // lowest byte, green in the next and blue above it.
    EXPECT_EQ(rgb.GetColorRef(0, 7), 10u | (20u << 8) | (30u << 16));
    // Only the low 8 bits of each channel count.
    EXPECT_EQ(rgb.GetColorRef(1, 7), 10u | (0xFFu << 8));
    // A third group would need elements 6 to 8, but the array ends at 5, so the default 7 is
    // returned.
    EXPECT_EQ(rgb.GetColorRef(2, 7), 7u);
    // A lone -1 is an explicit "no colour" and is returned as all bits set; any other incomplete
    // group, such as the two values in "short", gives the default.
    EXPECT_EQ(Root(doc, "none").GetColorRef(0, 7), 0xFFFFFFFFu);
    EXPECT_EQ(Root(doc, "short").GetColorRef(0, 7), 7u);

    const json::JsonRect four = Root(doc, "four").GetRect(0, 9, 9, 9, 9);
    EXPECT_EQ((std::array{four.left, four.top, four.right, four.bottom}), (std::array{1, 2, 3, 4}));
    // Two values fill right and bottom, and left and top become 0 instead of taking the defaults.
    // A single value is not enough, so all four defaults are used.
    const json::JsonRect two = Root(doc, "short").GetRect(0, 9, 9, 9, 9);
    EXPECT_EQ((std::array{two.left, two.top, two.right, two.bottom}), (std::array{0, 0, 1, 2}));
    const json::JsonRect one = Root(doc, "one").GetRect(0, 9, 8, 7, 6);
    EXPECT_EQ((std::array{one.left, one.top, one.right, one.bottom}), (std::array{9, 8, 7, 6}));

    // The index counts pairs: pair 1 of [1,2,3,4] starts at element 2, so x is 3. In "one" the
    // pair is incomplete and both defaults apply.
    EXPECT_EQ(Root(doc, "four").GetPoint(1, 0, 0).x, 3);
    EXPECT_EQ(Root(doc, "one").GetPoint(0, 5, 6).y, 6);
}

TEST(JsonDocument, LoadMergesOverWhatItHoldsAndRefusalChangesNothing)
{
    JsonDocument doc(R"({"c":{"x":[1,2,3],"y":"keep"},"k":5})", true);
    // The second load replaces the elements of "x" in place, so its count stays 3 and does not
    // grow to 6, and "y", which the new text does not name, is left alone.
    ASSERT_TRUE(doc.Load(R"({"c":{"x":[4,5,6]},"k":"text","new":true})", true));
    const JsonValue& x = Root(doc, "c").Member("x");
    EXPECT_EQ(x.Count(), 3);
    EXPECT_EQ((std::array{x.GetInt(0), x.GetInt(1), x.GetInt(2)}), (std::array{4, 5, 6}));
    EXPECT_EQ(Root(doc, "c").Member("y").GetString(0), "keep");
    // A value of another type adds its own list; the integer still decides the type.
    EXPECT_EQ(Root(doc, "k").GetType(), json::JSON_INTEGER);
    EXPECT_EQ(Root(doc, "k").GetInt(0), 5);
    EXPECT_EQ(Root(doc, "k").GetString(0), "text");
    EXPECT_EQ(Root(doc, "new").GetBool(0), 1);

    // Comparing the whole written text shows any change, including in members that this test does
    // not read one by one.
    const std::string before = doc.Write();
    // The last text holds a complete object that would set "x" to 7 before the trailing word is
    // reached. It would show a reader that merged while still parsing.
    for (const char* bad : {"", "{\"c\":", "[1]", "{\"c\":{\"x\":[7]}} trailing"})
    {
        // A new capture for each text, so exactly one report per refusal is counted.
        ASSERTION_CAPTURE capture;
        EXPECT_FALSE(doc.Load(bad, true)) << bad;
        EXPECT_EQ(capture.Count(), 1u);
        EXPECT_FALSE(doc.GetLastError().empty());
        EXPECT_TRUE(doc.IsLoaded());
        EXPECT_EQ(doc.Write(), before);
    }

    // Load on an empty document makes the root.
    JsonDocument fresh;
    // A document built without text has no root, which is what IsLoaded reports; it is not the
    // same as one loaded from {}.
    EXPECT_FALSE(fresh.IsLoaded());
    EXPECT_TRUE(fresh.Load("{\"a\":1}", true));
    EXPECT_TRUE(fresh.IsLoaded());
    EXPECT_EQ(Root(fresh, "a").GetInt(0), 1);
}

TEST(JsonDocument, MemberCopiesStayUsableAfterTheDocumentIsGone)
{
    // Declared outside the block so that it outlives the document. The copy has to keep the nested
    // object alive by itself, since the final line reads two levels below what was copied.
    JsonValue copy;
    {
        JsonDocument doc(R"({"o":{"inner":{"v":42}}})", true);
        copy = Root(doc, "o").GetMember("inner");
    }
    EXPECT_EQ(copy.GetMember("v").GetInt(0), 42);
}

TEST(JsonWriter, WritesTheFixedLayoutByteForByte)
{
    JsonDocument empty;
    // The layout is an opening line, the members, then two line ends and the closing brace. With
    // no members nothing stands between the opening line and those two line ends, hence three in a
    // row. A document without a root is written in the same way.
    EXPECT_EQ(empty.Write(), "{\r\n\r\n\r\n}\r\n");

    JsonDocument one("{\"b\":true}", true);
    EXPECT_EQ(one.Write(), "{\r\n\t\"b\" : true\r\n\r\n}\r\n");

    JsonDocument nested("{\"a\":1,\"b\":{\"c\":true}}", true);
    // An inner object closes after one line end, at its own indentation; only the root gets the
    // blank line before its brace.
    EXPECT_EQ(nested.Write(), "{\r\n\t\"a\" : 1,\r\n\t\"b\" : {\r\n\t\t\"c\" : true\r\n\t}\r\n\r\n}\r\n");

    // The members are given out of order on purpose: they are written sorted by name, not in the
    // order they were read.
    JsonDocument mixed(R"({"s":"q\"b\\\u0001","r":3.0,"e":2.5e-7,"n":null,"arr":[1,2],"o":{}})", true);
    // An array has two spaces before its bracket and one after it, even in front of a comma. An
    // empty inner object still gets its blank line, and the control byte goes out as an escape.
    EXPECT_EQ(mixed.Write(), "{\r\n"
                             "\t\"arr\" :  [ 1, 2 ] ,\r\n"
                             "\t\"e\" : 2.5e-07,\r\n"
                             "\t\"n\" : null,\r\n"
                             "\t\"o\" : {\r\n"
                             "\r\n"
                             "\t},\r\n"
                             "\t\"r\" : 3.0,\r\n"
                             "\t\"s\" : \"q\\\"b\\\\\\u0001\"\r\n"
                             "\r\n"
                             "}\r\n");
    // What it writes reads back with the same values and types.
    JsonDocument again(mixed.Write(), true);
    ASSERT_TRUE(again.IsLoaded());
    EXPECT_EQ(again.Write(), mixed.Write());
    // Depends on the writer keeping ".0" on whole reals; written as a bare 3, the value would come
    // back as an integer.
    EXPECT_EQ(Root(again, "r").GetType(), json::JSON_REAL);
}

TEST(JsonDocument, RealsReadAsTheNearestDoubleAndWriteBackUnchanged)
{
    // Values whose nearest double a digit-by-digit reading misses, the ends of
    // the range, and many of every magnitude.
    std::vector<double> values = {0.6,
                                  0.1,
                                  0.3,
                                  1.0 / 3,
                                  2.0 / 3,
                                  1e23,
                                  8.5,
                                  123456.789,
                                  9007199254740993.0,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  2.2250738585072009e-308,
                                  1.7976931348623157e308,
                                  -0.6,
                                  1e-300,
                                  4.35,
                                  0.07};
    // The fixed start makes every run test the same values. It must not be zero, because the
    // shifts below turn zero into zero again.
    std::uint64_t bits = 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < 3000; ++k)
    {
        bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
        double value;
        // Using the raw bits as a double spreads the values over the whole exponent range, which
        // drawing from an interval would not do.
        std::memcpy(&value, &bits, sizeof value);
        // Infinities and NaN have no number form in the text, and NaN would also differ from
        // itself in the comparison below.
        if (std::isfinite(value))
            values.push_back(value);
    }
    // Failures are counted and reported once, so a broken reader does not print thousands of
    // lines. Each value adds three checks: two spellings read, and one written and read back.
    std::size_t wrong = 0;
    for (const double value : values)
    {
        // The shortest text, and one with all 17 digits.
        char shortest[32];
        // to_chars adds no terminator, so the next statement stores a zero at the end pointer it
        // returns. The scientific form always has an exponent, so even whole values are read as
        // reals and not as integers.
        char full[40];
        *std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr = 0;
        std::snprintf(full, sizeof full, "%.17e", value);
        for (const char* text : {static_cast<const char*>(shortest), static_cast<const char*>(full)})
        {
            JsonDocument doc(std::string("{\"r\":") + text + "}", true);
            // The comparison is exact on purpose: a result one step away from the nearest double
            // counts as wrong.
            wrong += !doc.IsLoaded() || Root(doc, "r").GetReal(0) != value;
        }
        // What the writer makes of it reads back as the same double.
        JsonDocument read(std::string("{\"r\":") + shortest + "}", true);
        // Goes from text to double to text and back, so a digit lost by the writer shows here even
        // if the reader is exact.
        JsonDocument again(read.Write(), true);
        wrong += !again.IsLoaded() || Root(again, "r").GetReal(0) != value;
    }
    EXPECT_EQ(wrong, 0u) << "of " << values.size() * 3;

    // Long mantissas are read whole.
    JsonDocument third("{\"r\":0." + std::string(400, '3') + ",\"s\":0.6" + std::string(400, '0') + "1}",
                       true);
    ASSERT_TRUE(third.IsLoaded()) << third.GetLastError();
    // Four hundred threes round to the double nearest to one third, and the last digit of "s" is
    // far too small to move it off 0.6. A reader with a fixed digit buffer would have trouble with
    // both lengths.
    EXPECT_EQ(Root(third, "r").GetReal(0), 1.0 / 3);
    EXPECT_EQ(Root(third, "s").GetReal(0), 0.6);
}

TEST(JsonDocument, RealsBeyondTheRangeOfADoubleAreRefused)
{
    // Both ends are refused, not turned into infinity or zero. 2e-324 is less than half the
    // smallest double, about 4.9e-324, so it would round to zero. The long digit string overflows
    // without an exponent, and the last two have exponents that do not fit an integer themselves.
    const std::string reals[] = {"1e400",
                                 "-1e400",
                                 "1.8e308",
                                 "1e-400",
                                 "2e-324",
                                 "1" + std::string(400, '0') + ".0",
                                 "1e99999999999999999999",
                                 "-0.5e-99999999999999999999"};
    for (const std::string& real : reals)
    {
        JsonDocument doc(std::string("{\"a\":1,\n \"r\": [") + real + "]}", true);
        EXPECT_FALSE(doc.IsLoaded()) << real;
        EXPECT_NE(doc.GetLastError().find("beyond the range"), std::string::npos) << doc.GetLastError();
        // On the second line a space, the quoted name, the colon, another space and the bracket
        // take columns 1 to 7, so the number starts at 8. The position is that of its first
        // character, sign included.
        EXPECT_NE(doc.GetLastError().find("line 2, column 8"), std::string::npos) << doc.GetLastError();
    }
    // The forms a real may take, apart from its range, still read.
    JsonDocument forms(R"({"a":+.5,"b":5.e3,"c":-0.0,"d":1.7976931348623157e308,"e":4.9e-324,"f":0e-99999})",
                       true);
    ASSERT_TRUE(forms.IsLoaded()) << forms.GetLastError();
    EXPECT_EQ(Root(forms, "a").GetReal(0), 0.5);
    EXPECT_EQ(Root(forms, "b").GetReal(0), 5000.0);
    // 4.9e-324 and 5e-324 are two spellings of the same smallest double.
    EXPECT_EQ(Root(forms, "e").GetReal(0), 5e-324);
    // A zero mantissa is zero whatever its exponent, so it does not count as falling below the
    // range.
    EXPECT_EQ(Root(forms, "f").GetReal(0), 0.0);
}

TEST(JsonWriter, TransferFilterRoundTripThroughAFile)
{
    TempDir dir("json");
    JsonDocument doc;
    JsonDocument::Position category;
    // A null parent means the root, which AddObject creates on a document that has none. It also
    // fills the position that the SetValue calls below need as their parent.
    ASSERT_TRUE(doc.AddObject(nullptr, "Maps", category));
    EXPECT_TRUE(doc.SetValue(&category, "Europe", false));
    // The same name a second time appends a value instead of replacing the first, which is why the
    // file shows [ false, false ].
    EXPECT_TRUE(doc.SetValue(&category, "Europe", false));
    JsonDocument::Position other;
    ASSERT_TRUE(doc.AddObject(nullptr, "Voices", other));
    EXPECT_TRUE(doc.SetValue(&other, "English", false));
    const std::string file = (dir / "trFilter.json").string();
    // Save returns 0 for success and another value for failure, as with the missing folder further
    // down.
    ASSERT_EQ(doc.Save(file), 0);
    EXPECT_EQ(ReadBytes(file), "{\r\n"
                               "\t\"Maps\" : {\r\n"
                               "\t\t\"Europe\" :  [ false, false ] \r\n"
                               "\t},\r\n"
                               "\t\"Voices\" : {\r\n"
                               "\t\t\"English\" : false\r\n"
                               "\t}\r\n"
                               "\r\n"
                               "}\r\n");

    // With one argument the string is a file name; the second argument, true, is what makes it
    // JSON text elsewhere in these tests.
    JsonDocument read(file);
    ASSERT_TRUE(read.IsLoaded());
    std::vector<std::string> seen;
    JsonDocument::Position section;
    // FirstMember and NextMember return false when nothing is left, so an empty object skips the
    // loop. The inner walk uses section as its parent, so section moves on only after that walk
    // has ended.
    for (bool more = read.FirstMember(nullptr, section); more; more = read.NextMember(nullptr, section))
    {
        JsonDocument::Position item;
        for (bool has = read.FirstMember(&section, item); has; has = read.NextMember(&section, item))
            seen.push_back(section->first + "/" + item->first + "=" +
                           std::to_string(item->second.GetBool(0)));
    }
    // Europe is listed once although it holds two values: the walk goes over members, and only
    // element 0 is read.
    EXPECT_EQ(seen, (std::vector<std::string>{"Maps/Europe=0", "Voices/English=0"}));
    // A member that is not an object has no members to walk.
    JsonDocument scalar("{\"a\":1}", true);
    JsonDocument::Position a, item;
    ASSERT_TRUE(scalar.FirstMember(nullptr, a));
    EXPECT_FALSE(scalar.FirstMember(&a, item));

    EXPECT_NE(doc.Save((dir / "missing" / "x.json").string()), 0);
    // A wide name reaches the file system as UTF-8.
    ASSERT_EQ(doc.SaveW((dir.Path() / u"\u00e9t\u00e9.json").u16string()), 0);
    EXPECT_EQ(ReadBytes(dir.Path() / u"\u00e9t\u00e9.json"), ReadBytes(file));
    // SetValue does not make the root.
    JsonDocument none;
    // Unlike AddObject, SetValue fails on a document without a root, so a caller has to create or
    // load one first.
    EXPECT_FALSE(none.SetValue(nullptr, "x", false));
}

TEST(JsonDocument, ReadsFilesAsTextAndBoundsTheirSize)
{
    TempDir dir("json");
    {
        // Binary output makes sure that \r\n reaches the disk, whatever the platform.
        std::ofstream out(dir / "crlf.json", std::ios::binary);
        out << "{\"s\":\"a\r\nb\"}\r\n";
    }
    JsonDocument doc((dir / "crlf.json").string());
    ASSERT_TRUE(doc.IsLoaded());
    // Reading a file turns \r\n into \n even inside a string, so the value is one character
    // shorter than on disk.
    EXPECT_EQ(Root(doc, "s").GetString(0), "a\nb");

    ASSERTION_CAPTURE capture;
    JsonDocument missing((dir / "none.json").string());
    EXPECT_FALSE(missing.IsLoaded());
    // A file that does not exist leaves the document unloaded without a report, while refused text
    // is reported.
    EXPECT_EQ(capture.Count(), 0u);

    {
        std::ofstream out(dir / "big.json", std::ios::binary);
        // Two bytes over the limit. Trailing spaces are allowed after the object, so the size is
        // the only reason to refuse it.
        out << "{}" << std::string(json::kMaxFileSize, ' ');
    }
    JsonDocument big;
    EXPECT_FALSE(big.Load((dir / "big.json").string(), false));
    EXPECT_NE(big.GetLastError().find("larger than"), std::string::npos);
}
