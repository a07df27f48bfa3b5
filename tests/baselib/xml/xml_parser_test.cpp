/*
 * Parses, edits and writes small XML documents, then checks the tree, the error code or the
 * written text. Unformatted output is the usual probe after edits, because one string shows order,
 * attributes and escaping together. One test loads a fixture file, saves it and loads it again;
 * others cover base64, number conversion and entity encoding. Parser options are set through a
 * static call and outlive a single parse, so a test that changes them has to set them again before
 * it ends.
 */
#include "baselib/text/xml_parser.h"

#include "baselib/buffers/string_tmpl.h"
#include "baselib/debugtools/assert.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Null becomes a visible marker, so a missing value differs from an empty one and can be compared
// without building a string from null.
std::u16string Str(const char16_t* s)
{
    return s ? std::u16string(s) : std::u16string(u"<null>");
}

std::u16string ToText(const XmlNode& node, bool format = true)
{
    // The caller owns the returned block, so it is copied first and then released with free.
    char16_t* text = node.ToText(format);
    std::u16string result(text);
    std::free(text);
    return result;
}

std::string FixturePath()
{
    // Without the variable the path is relative, and the tests must then run from the source root.
    const char* source = std::getenv("QUORVEX_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/baselib/xml/data/catalogue.xml";
}
} // namespace

TEST(XmlParserTest, ParseResultsAndErrors)
{
    // An error does not imply an empty node: an unclosed <b> still yields a usable tree, while a
    // stray </b> yields none. That is why both are listed for each input.
    const struct
    {
        const char16_t* text;
        int error;
        bool empty;
    } cases[] = {
        {u"<a><b></a>", eXMLErrorUnmatchedEndTagWarning, false},
        {u"just words", eXMLErrorNoXMLTagFound, false},
        {u"<a></b>", eXMLErrorUnmatchedEndTag, true},
        {u"", eXMLErrorEmpty, true},
        {u"< >", eXMLErrorMissingTagName, true},
        {u"<a></>", eXMLErrorMissingEndTagName, true},
        {u"<a><!-- open", eXMLErrorUnmatchedEndClearTag, true},
        {u"<a =x>", eXMLErrorUnexpectedToken, true},
        {u"<a>&#65</a>", eXMLErrorUnknownCharacterEntity, true},
        {u"<a>&#x4G;</a>", eXMLErrorUnknownCharacterEntity, true},
        {u"<a><b/></a>", eXMLErrorNone, false},
    };
    for (const auto& c : cases)
    {
        XmlResults results;
        const XmlNode node = XmlNode::Parse(c.text, nullptr, &results);
        EXPECT_EQ(results.error, c.error) << Str(c.text).size();
        EXPECT_EQ(node.IsEmpty(), c.empty);
    }
    XmlResults results;
    const XmlNode a = XmlNode::Parse(u"<a><b></a>", nullptr, &results);
    EXPECT_EQ(Str(a.GetName()), u"a");
    EXPECT_EQ(Str(a.GetChildNode(0).GetName()), u"b");
    EXPECT_EQ(results.line, 1);
    // Columns count from 1: <a><b> fills 1 to 6, so 7 is the '<' of the end tag that does not
    // match b.
    EXPECT_EQ(results.column, 7);
    EXPECT_EQ(std::u16string(XmlErrorText(6)), u"Error: Unmatched end tag");
    EXPECT_EQ(std::u16string(XmlErrorText(99)), u"Unknown");
}

TEST(XmlParserTest, FirstTagIsFoundInsideTheDeclaration)
{
    XmlResults results;
    const XmlNode r = XmlNode::Parse(u"<?xml version=\"1.0\"?><r/>", u"r", &results);
    EXPECT_EQ(results.error, eXMLErrorNone);
    EXPECT_EQ(Str(r.GetName()), u"r");
    // The declaration around it went with the parse; r does not point at it.
    EXPECT_TRUE(r.GetParentNode().IsEmpty());
    const XmlNode missing = XmlNode::Parse(u"<a/>", u"zz", &results);
    // The document itself is well formed; only the requested tag is absent, which has its own
    // error code.
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_EQ(results.error, eXMLErrorFirstTagNotFound);
}

TEST(XmlParserTest, EntitiesAttributesAndWriting)
{
    // Both numeric references give A, &AMP; is recognised despite its case, and the unknown
    // &bogus; stays as literal text.
    const XmlNode a = XmlNode::Parse(u"<a x k='v&lt;' n=\"&AMP;\">&#65;&#x41;&amp;&bogus;</a>");
    ASSERT_FALSE(a.IsEmpty());
    EXPECT_EQ(a.nAttribute(), 3);
    // An attribute without a value counts and is set, but its value is null.
    EXPECT_EQ(a.GetAttributeValue(0), nullptr);
    EXPECT_EQ(Str(a.GetAttribute(u"K")), u"v<");
    EXPECT_EQ(Str(a.GetAttribute(u"n")), u"&");
    EXPECT_TRUE(a.IsAttributeSet(u"x"));
    EXPECT_EQ(Str(a.GetText()), u"AA&&bogus;");
    // Writing normalises the source: quotes become double, and the literal & of &bogus; is escaped
    // so that it reads back as the same text.
    EXPECT_EQ(ToText(a, false), u"<a x k=\"v&lt;\" n=\"&amp;\">AA&amp;&amp;bogus;</a>");

    XmlNode root = XmlNode::CreateRoot(u"a");
    root.AddText(u"t");
    // A lone text stays on its parent's line; formatting adds only the final newline.
    EXPECT_EQ(ToText(root), u"<a>t</a>\n");
    EXPECT_EQ(ToText(XmlNode::CreateRoot(u"b")), u"<b/>\n");
}

TEST(XmlParserTest, BuildEditAndFormat)
{
    XmlNode root = XmlNode::CreateRoot(u"r");
    XmlNode child = root.AddChild(u"c");
    child.AddAttribute(u"id", u"1");
    root.AddText(u"between");
    root.AddClear(u"x<y");
    // Position 0 puts the new child ahead of the existing content and shifts it by one. The handle
    // to c, taken earlier, must keep working.
    XmlNode first = root.AddChild(u"first", false, 0);
    EXPECT_EQ(Str(root.GetChildNode(0).GetName()), u"first");
    // The root has no attributes yet, so enumeration indexes equal content positions: 1 is c, 2
    // the text, 3 the clear section.
    EXPECT_EQ(root.Enumerate(1).kind, 0);
    EXPECT_EQ(root.Enumerate(2).kind, 2);
    EXPECT_EQ(root.Enumerate(3).kind, 3);
    EXPECT_EQ(ToText(root), u"<r>\n\t<first/>\n\t<c id=\"1\"/>\n\tbetween\n\t<![CDATA[x<y]]>\n</r>\n");

    root.UpdateAttribute(u"mode", u"fast");
    // The name matches regardless of case, so the value is replaced and no second attribute
    // appears; an absent name, such as mode above, is added.
    child.UpdateAttribute(u"ID", u"2");
    EXPECT_EQ(Str(child.GetAttribute(u"id")), u"2");
    EXPECT_EQ(Str(root.GetChildNodeWithAttribute(u"c", u"id", u"2").GetName()), u"c");
    // Copied before the deletion, so the copy must still have two children when the root has one.
    const XmlNode copy = root.DeepCopy();
    first.DeleteNodeContent();
    EXPECT_EQ(root.nChildNode(), 1);
    EXPECT_EQ(copy.nChildNode(), 2);
    root.DeleteText(0);
    root.DeleteClear(0);
    EXPECT_EQ(ToText(root, false), u"<r mode=\"fast\"><c id=\"2\"/></r>");

    // Moving a child within its parent keeps every other element in order.
    XmlNode list = XmlNode::Parse(u"<l><a/><b/><c/></l>");
    // The child already belongs to this list, so adding it moves it; -1 means the end.
    list.AddChild(list.GetChildNode(0), -1);
    EXPECT_EQ(ToText(list, false), u"<l><b/><c/><a/></l>");
}

TEST(XmlParserTest, CommentsInTextJoinTheText)
{
    const XmlNode a = XmlNode::Parse(u"<a>one<!-- note -->two</a>");
    // The comment between two texts is dropped and they merge into one. In the positions test, a
    // comment that follows a tag stays as a clear section.
    EXPECT_EQ(a.nText(), 1);
    EXPECT_EQ(a.nClear(), 0);
    EXPECT_EQ(Str(a.GetText()), u"onetwo");
}

TEST(XmlParserTest, DeepNestingIsRefused)
{
    std::u16string deep;
    // None of these tags is closed; the parse must end in an error and an empty node, not a
    // partial tree.
    for (int i = 0; i < 5000; ++i)
        deep += u"<n>";
    XmlResults results;
    EXPECT_TRUE(XmlNode::Parse(deep.c_str(), nullptr, &results).IsEmpty());
    EXPECT_EQ(results.error, eXMLErrorUnexpectedToken);
}

TEST(XmlParserTest, FixtureFileRoundTrip)
{
    XmlResults results;
    const XmlNode catalogue = XmlNode::LoadFile(FixturePath().c_str(), u"catalogue", &results);
    ASSERT_EQ(results.error, eXMLErrorNone);
    EXPECT_EQ(Str(catalogue.GetAttribute(u"version")), u"3");
    EXPECT_EQ(catalogue.nChildNode(u"region"), 2);
    EXPECT_EQ(catalogue.nClear(), 1); // the comment stays as a clear section
    const XmlNode north = catalogue.GetChildNode(u"region", 0);
    EXPECT_EQ(Str(north.GetAttribute(u"name")), u"North & East");
    EXPECT_EQ(Str(north.GetChildNode(u"note").GetText()), u"Fast <roads> only");
    const XmlNode south = catalogue.GetChildNode(u"region", 1);
    // A null value alone cannot tell a valueless attribute from a missing one, so the next check
    // is needed too.
    EXPECT_EQ(south.GetAttribute(u"preview"), nullptr);
    EXPECT_TRUE(south.IsAttributeSet(u"preview"));
    EXPECT_EQ(Str(south.GetClear().value), u"raw <text> kept as is");

    TempDir dir;
    const std::string saved = (dir.Path() / "saved.xml").string();
    ASSERT_EQ(catalogue.SaveFile(saved.c_str()), eXMLErrorNone);
    std::ifstream in(saved, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4u);
    // The saved file is UTF-16, low byte first: the byte order mark FF FE, then '<' as 3C 00.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
    EXPECT_EQ(bytes[2], '<');
    EXPECT_EQ(bytes[3], 0);

    const XmlNode again = XmlNode::LoadFile(saved.c_str(), u"catalogue", &results);
    ASSERT_EQ(results.error, eXMLErrorNone);
    EXPECT_EQ(ToText(again), ToText(catalogue));

    EXPECT_TRUE(XmlNode::LoadFile((dir.Path() / "none.xml").string().c_str(), nullptr, &results).IsEmpty());
    EXPECT_EQ(results.error, eXMLErrorFileNotFound);
    // Closing the temporary stream at once leaves a zero-byte file, which must be reported as
    // empty and not as missing.
    std::ofstream((dir.Path() / "empty.xml").string()).close();
    XmlNode::LoadFile((dir.Path() / "empty.xml").string().c_str(), nullptr, &results);
    EXPECT_EQ(results.error, eXMLErrorEmpty);
    // Saving does not create missing directories; it reports that the file cannot be opened.
    EXPECT_EQ(catalogue.SaveFile((dir.Path() / "no/such/dir.xml").string().c_str()),
              eXMLErrorCannotOpenWriteFile);
}

TEST(XmlBase64Test, EncodeAndDecode)
{
    XmlBase64 base64;
    EXPECT_EQ(std::u16string(base64.Encode(reinterpret_cast<const unsigned char*>("abc"), 3)), u"YWJj");
    EXPECT_EQ(std::u16string(base64.Encode(reinterpret_cast<const unsigned char*>("a"), 1)), u"YQ==");
    unsigned char bytes[55];
    // The multiples wrap at 256, so the data holds zero and bytes above 127 as well as plain ones.
    for (int i = 0; i < 55; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    // 54 bytes are 18 groups of three, giving 18 * 4 = 72 characters. Formatting adds a newline
    // after 72 even when nothing follows, hence 73.
    EXPECT_EQ(std::u16string(base64.Encode(bytes, 54)).size(), 72u);
    EXPECT_EQ(std::u16string(base64.Encode(bytes, 54, true)).size(), 73u);
    const std::u16string formatted = base64.Encode(bytes, 55, true);
    // 55 bytes need 19 groups, so 76 characters plus one newline. EncodedLength gives one more,
    // which leaves room for the terminator.
    EXPECT_EQ(formatted.size(), 77u);
    EXPECT_EQ(formatted[72], u'\n');
    EXPECT_EQ(XmlBase64::EncodedLength(55, true), 78);

    int error = -1;
    // The newline is skipped: 76 / 4 * 3 = 57, less two padding characters, is 55.
    EXPECT_EQ(XmlBase64::DecodedSize(formatted.c_str(), &error), 55u);
    EXPECT_EQ(error, eXMLErrorNone);
    unsigned char out[55];
    EXPECT_TRUE(XmlBase64::Decode(formatted.c_str(), out, 55, &error));
    // The explicit length matters because the data starts with a zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 55), std::string(reinterpret_cast<char*>(bytes), 55));

    EXPECT_FALSE(XmlBase64::Decode(formatted.c_str(), out, 10, &error));
    EXPECT_EQ(error, eXMLErrorBase64DecodeBufferTooSmall);
    EXPECT_FALSE(XmlBase64::Decode(u"YW*j", out, 10, &error));
    EXPECT_EQ(error, eXMLErrorBase64DecodeIllegalCharacter);
    XmlBase64::DecodedSize(u"YWJ", &error);
    EXPECT_EQ(error, eXMLErrorBase64DataSizeIsNotMultipleOf4);
    // Truncated input still returns true with the two whole bytes it holds, so a caller must look
    // at the error as well as the result.
    EXPECT_TRUE(XmlBase64::Decode(u"YWJ", out, 10, &error));
    EXPECT_EQ(error, eXMLErrorBase64DecodeTruncatedData);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "ab");
}

TEST(XmlParserTest, ValuesFromTextsWithDefaults)
{
    EXPECT_EQ(XmlToInt(nullptr, 7), 7);
    EXPECT_EQ(XmlToInt(u"", 7), 7);
    // Leading space is skipped and reading stops at the first character that is not a digit.
    EXPECT_EQ(XmlToInt(u" -12x", 7), -12);
    // Too large a value is clamped here, whereas the byte conversion below wraps: 258 - 256 = 2.
    EXPECT_EQ(XmlToLong(u"99999999999", 0), INT32_MAX);
    EXPECT_EQ(XmlToByte(u"258", 0), 2);
    EXPECT_DOUBLE_EQ(XmlToDouble(u"2.5", 1.0), 2.5);
    // Created just before the bad conversion, so the one captured assertion belongs to it; the
    // default is still returned.
    ASSERTION_CAPTURE capture;
    EXPECT_DOUBLE_EQ(XmlToDouble(u"abc", 1.0), 1.0);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_NE(capture.Entries()[0].find("Condition: succ == 1"), std::string::npos);
    // Empty text counts as a value here, unlike in XmlToInt, where it gives the default.
    EXPECT_EQ(std::u16string(XmlToText(u"", u"d")), u"");
    EXPECT_EQ(std::u16string(XmlToText(nullptr, u"d")), u"d");
}

namespace
{
// Makes a malloc block that a take-over call can own. The text must not be null, and the + 1
// copies its terminator too.
char16_t* MallocCopy(const char16_t* text)
{
    const std::size_t n = std::char_traits<char16_t>::length(text) + 1;
    auto* copy = static_cast<char16_t*>(std::malloc(n * sizeof(char16_t)));
    std::memcpy(copy, text, n * sizeof(char16_t));
    return copy;
}
} // namespace

TEST(XmlParserTest, PositionsInTheDocumentOrder)
{
    // Order: t0 a <!--c0--> t1 b
    const XmlNode r = XmlNode::Parse(u"<r k='v'>t0<a/><!--c0-->t1<b/></r>");
    // One attribute plus five pieces of content.
    ASSERT_EQ(r.nElement(), 6);
    const XmlNode other = XmlNode::CreateRoot(u"x");
    // An index past the end gives the last item of that kind, so child 7 is b at position 4. With
    // no item of the kind the answer is -1. Pointers are matched by address.
    const struct
    {
        int got;
        int want;
    } cases[] = {
        {r.PositionOfText(0), 0},
        {r.PositionOfText(1), 3},
        {r.PositionOfText(9), 3}, // clamped to the last text
        {r.PositionOfChildNode(0), 1},
        {r.PositionOfChildNode(7), 4},
        {r.PositionOfClear(2), 2},
        {r.PositionOfText(r.GetText(1)), 3},
        {r.PositionOfChildNode(r.GetChildNode(1)), 4},
        {r.PositionOfClear(r.GetClear(0).value), 2},
        {r.PositionOfText(u"t1"), -1}, // an equal text the node does not hold
        {r.PositionOfChildNode(other), -1},
        {other.PositionOfText(0), -1},
        {XmlNode().PositionOfClear(0), -1},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    // Position p is element p + nAttribute() of the enumeration.
    EXPECT_EQ(Str(r.Enumerate(r.PositionOfText(1) + r.nAttribute()).text), u"t1");

    // A text keeps its address while the node grows around it.
    XmlNode grown = XmlNode::CreateRoot(u"g");
    const char16_t* first = grown.AddText(u"first");
    for (int i = 0; i < 100; ++i)
        grown.AddText(u"x", 0);
    // Each of the 100 insertions at position 0 pushed it back by one.
    EXPECT_EQ(grown.PositionOfText(first), 100);
    EXPECT_EQ(Str(first), u"first");
}

TEST(XmlParserTest, UpdateAndDeleteByIndexAndPointer)
{
    XmlNode r = XmlNode::Parse(u"<r a='1' b='2' c='3'>one<![CDATA[c1]]>two<![CDATA[c2]]></r>");
    ASSERT_EQ(r.nText(), 2);
    // This pointer identifies the text in the update below, so it has to come from the node
    // itself.
    const char16_t* two = r.GetText(1);
    r.UpdateText(u"TWO", two);
    r.UpdateText(u"ignored", u"one"); // not the node's own pointer
    r.UpdateClear(u"C1", 0);
    r.UpdateClear(u"C2", r.GetClear(1).value);
    r.UpdateAttribute(u"B", nullptr, 1); // renamed, now without a value
    r.UpdateAttribute(nullptr, u"x", 2); // name kept
    r.UpdateAttribute(u"z", u"9", 5);    // out of range: nothing
    EXPECT_EQ(ToText(r, false), u"<r a=\"1\" B c=\"x\">one<![CDATA[C1]]>TWO<![CDATA[C2]]></r>");

    const XmlAttribute b = r.GetAttribute(1);
    const XmlAttribute copy{u"a", u"1"}; // same text, not the node's
    r.DeleteAttribute(&copy);
    // b is a local struct, but it holds the node's own name and value pointers, which is enough to
    // match; the copy above has equal text at other addresses.
    r.DeleteAttribute(&b);
    r.DeleteText(r.GetText(0));
    r.DeleteClear(r.GetClear(1).value);
    r.DeleteText(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(ToText(r, false), u"<r a=\"1\" c=\"x\"><![CDATA[C1]]>TWO</r>");
    // What remains is the clear section at 0, then the text at 1.
    EXPECT_EQ(r.PositionOfText(0), 1);
}

TEST(XmlParserTest, TakeOverFormsKeepTheGivenBlocks)
{
    XmlNode root = XmlNode::CreateRootTakeOver(MallocCopy(u"r"));
    char16_t* text = MallocCopy(u"t&");
    // Equal pointers show that the node kept the block and made no copy.
    EXPECT_EQ(root.AddTextTakeOver(text), text);
    char16_t* value = MallocCopy(u"raw");
    // Null markers select CDATA, and position 0 puts the section before the text added earlier.
    EXPECT_EQ(root.AddClearTakeOver(value, nullptr, nullptr, 0).value, value);
    const XmlAttribute attribute = root.AddAttributeTakeOver(MallocCopy(u"k"), MallocCopy(u"v"));
    EXPECT_EQ(Str(attribute.value), u"v");
    root.AddAttributeTakeOver(MallocCopy(u"flag"), nullptr);
    XmlNode child = root.AddChildTakeOver(MallocCopy(u"c"));
    EXPECT_EQ(Str(child.GetName()), u"c");
    EXPECT_EQ(ToText(root, false), u"<r k=\"v\" flag><![CDATA[raw]]>t&amp;<c/></r>");
    // The empty node cannot take them: they are freed (the leak check sees it).
    XmlNode empty;
    EXPECT_EQ(empty.AddTextTakeOver(MallocCopy(u"lost")), nullptr);
    EXPECT_EQ(empty.AddClearTakeOver(MallocCopy(u"lost")).value, nullptr);
    EXPECT_EQ(empty.AddAttributeTakeOver(MallocCopy(u"n"), MallocCopy(u"v")).name, nullptr);
    EXPECT_TRUE(empty.AddChildTakeOver(MallocCopy(u"c")).IsEmpty());
}

TEST(XmlParserTest, EntityEncoderObject)
{
    XmlEntityEncoder encoder;
    EXPECT_EQ(Str(encoder.Encode(u"a<b&\"c'\u00a0")), u"a&lt;b&amp;&quot;c&apos;&nbsp;");
    EXPECT_EQ(encoder.Length(), XmlEncodedLength(u"a<b&\"c'\u00a0"));
    // Its own last result may be encoded again.
    EXPECT_EQ(Str(encoder.Encode(encoder.Encode(u"<"))), u"&amp;lt;");
    EXPECT_EQ(Str(encoder.Encode(nullptr)), u"");
}

TEST(XmlParserTest, OpenFileOrExitKeepsTheOptions)
{
    TempDir dir;
    const std::string path = (dir.Path() / "spaced.xml").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is opened.
    std::ofstream(path) << "<a> x </a>";
    // These options keep the spaces around x. They must be set before the file is opened, since
    // parsing uses the options in force.
    XmlNode::SetParserOptions(0, true, false, true);
    const XmlNode a = XmlNode::OpenFileOrExit(path.c_str(), u"a");
    XmlNode::SetParserOptions(1, true, true, true);
    EXPECT_EQ(Str(a.GetText()), u" x ");
}
