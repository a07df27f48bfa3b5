/*
 * Parses small texts held in memory and checks what the getters return. Parsed() turns a text into
 * little-endian UTF-16 with a byte order mark and hands back the filled reader, which the tables
 * of cases then ask for one key each. References and section copies can multiply a text, so
 * further tests compare the length of a value and the sum of everything held with the reader's own
 * limits. A text refused for its size must leave the reader empty.
 */
#include "baselib/text/inireader.h"

#include <gtest/gtest.h>

#include <string>

#include "hostile_ini.h"
#include "utf16_text.h"

namespace
{

// Refusal is only recorded as a failure, because a function with a return value cannot use ASSERT;
// the caller still gets a reader.
IniReader Parsed(const std::u16string& text, bool caseSensitive = true)
{
    IniReader reader(caseSensitive);
    std::vector<uint8_t> bytes = Utf16LeWithBom(text);
    EXPECT_TRUE(reader.Parse(bytes.data(), bytes.size()));
    return reader;
}

// An expected value of "-" is the default handed to GetString, so it means that no such key was
// stored.
struct LINE_CASE
{
    const char* what;
    std::u16string text;
    std::u16string key; // asked with GetString
    std::u16string expected;
};

TEST(IniReader, LinesAndValues)
{
    // With three '=' the second is the middle one, so a=b=c=d gives a=b and c=d; two have no
    // middle. That is also why LF alone yields nothing: the line then runs on and holds two '='.
    // References are resolved while reading, in line order, so a key defined further down is still
    // unknown and inserts nothing.
    const LINE_CASE cases[] = {
        {"plain pair", u"a=b\r\n", u"a", u"b"},
        {"blanks belong to key and value", u"a = b\r\n", u"a ", u" b"},
        {"two '=' is no pair", u"a=b=c\r\n", u"a", u"-"},
        {"three '=' split at the middle", u"a=b=c=d\r\n", u"a=b", u"c=d"},
        {"quoted value keeps inner quotes", u"a=\"x \"y\" z\"\r\n", u"a", u"x \"y\" z"},
        {"empty quoted value is skipped", u"a=\"\"\r\n", u"a", u"-"},
        {"plain empty value is skipped", u"a=\r\n", u"a", u"-"},
        {"one quote skips the line", u"a=\"x\r\n", u"a", u"-"},
        {"quoted key", u"\"k k\"=v\r\n", u"k k", u"v"},
        {"escapes", u"a=\"x\\ny\\tz\\\"\\\\\"\r\n", u"a", u"x\ny\tz\"\\"},
        {"escaped backslash then n", u"a=\\\\n\r\n", u"a", u"\\n"},
        {"unknown escape stays", u"a=\\q\r\n", u"a", u"\\q"},
        {"comment ;", u";a=b\r\n", u"a", u"-"},
        {"comment //", u"//a=b\r\n", u"//a", u"-"},
        {"comment #", u"#a=b\r\n", u"#a", u"-"},
        {"bad key character", u"a|b=c\r\n", u"a|b", u"-"},
        {"LF alone does not end a line", u"a=b\nc=d\r\n", u"a", u"-"},
        {"last line without CR LF", u"x=1\r\na=b", u"a", u"b"},
        {"text ends at a zero character", std::u16string(u"a=b\r\n") + u'\0' + u"c=d\r\n", u"c", u"-"},
        {"default key found with its slash", u"a=b\r\n", u"/a", u"b"},
        {"reference to an earlier key", u"n=Bob\r\ng=Hi ${n}!\r\n", u"g", u"Hi Bob!"},
        {"reference to a later key is empty", u"g=Hi ${n}!\r\nn=Bob\r\n", u"g", u"Hi !"},
        {"reference across sections", u"[s]\r\nn=Bob\r\n[]\r\ng=${s/n}\r\n", u"g", u"Bob"},
        {"unterminated reference stays", u"g=a${n\r\n", u"g", u"a${n"},
        {"section prefix", u"[Sec]\r\nk=v\r\n", u"Sec/k", u"v"},
        {"empty header returns to default", u"[s]\r\n[]\r\nk=v\r\n", u"k", u"v"},
        {"bad section name changes nothing", u"[s]\r\n[a b]\r\nk=v\r\n", u"s/k", u"v"},
        {"section copy", u"[s]\r\nk=v\r\n[s:t]\r\n", u"t/k", u"v"},
    };
    for (const LINE_CASE& c : cases)
        EXPECT_EQ(Parsed(c.text).GetString(c.key, u"-"), c.expected) << c.what;
}

TEST(IniReader, CaseInsensitiveReaderFoldsSectionsAndKeys)
{
    IniReader reader = Parsed(u"[INFO]\r\nLanguageKey=ENG\r\n", false);
    EXPECT_EQ(reader.GetString(u"info/languagekey", u""), u"ENG");
    EXPECT_EQ(reader.GetString(u"Info/LANGUAGEKEY", u""), u"ENG");
    // The same lookup on a case-sensitive reader finds nothing.
    EXPECT_EQ(Parsed(u"[INFO]\r\nk=v\r\n", true).GetString(u"info/k", u"-"), u"-");
}

TEST(IniReader, NumbersAreHexadecimalIntegersAndDecimalDoubles)
{
    IniReader reader = Parsed(u"lcid=809\r\nhex=0x40C\r\nword=abc\r\nname=zz\r\nd=2.5\r\n");
    // Digits are read as hexadecimal even without 0x: 809 is 8 * 256 + 9 = 2057.
    EXPECT_EQ(reader.GetInt(u"lcid", 0), 2057);
    EXPECT_EQ(reader.GetInt(u"hex", 0), 0x40C);
    EXPECT_EQ(reader.GetInt(u"word", 7), 0xABC);
    // The default stands in for a missing key only. A value that is present but no number gives 0,
    // not 7.
    EXPECT_EQ(reader.GetInt(u"name", 7), 0);
    EXPECT_EQ(reader.GetInt(u"missing", 7), 7);
    EXPECT_DOUBLE_EQ(reader.GetDouble(u"d", 0), 2.5);
    EXPECT_DOUBLE_EQ(reader.GetDouble(u"name", 1.0), 0.0);
    EXPECT_DOUBLE_EQ(reader.GetDouble(u"missing", 1.5), 1.5);
}

TEST(IniReader, RefusesTextWithoutByteOrderMark)
{
    IniReader reader(true);
    const uint8_t utf8[] = {'a', '=', 'b', '\r', '\n'};
    EXPECT_FALSE(reader.Parse(utf8, sizeof utf8));
    // Half a byte order mark is not enough, while the whole mark with nothing after it is a valid
    // empty text.
    const uint8_t one[] = {0xFF};
    EXPECT_FALSE(reader.Parse(one, 1));
    EXPECT_FALSE(reader.Parse(nullptr, 0));
    EXPECT_TRUE(reader.GetValues().empty());
    const uint8_t markOnly[] = {0xFF, 0xFE};
    EXPECT_TRUE(reader.Parse(markOnly, 2));
}

TEST(IniReader, ExpansionIsBounded)
{
    // Each line doubles the one before: without a bound 40 lines would ask
    // for 2^40 characters.
    std::u16string text = u"a0=xxxxxxxx\r\n";
    for (int i = 1; i < 40; ++i)
    {
        std::u16string previous = u"k" + std::u16string(1, char16_t(u'A' + i - 1));
        // The first line has no k key before it, so the chain starts from a0.
        if (i == 1)
            previous = u"a0";
        std::u16string name = u"k" + std::u16string(1, char16_t(u'A' + i));
        text += name + u"=${" + previous + u"}${" + previous + u"}\r\n";
    }
    IniReader reader = Parsed(text);
    // kZ is written at i = 25 and would have 8 * 2^25 = 268435456 characters without the limit.
    EXPECT_LE(reader.GetString(u"kZ", u"").size(), IniReader::MAX_EXPANDED_LENGTH);

    // A stored, unterminated reference that a later value completes would
    // otherwise expand into itself for ever.
    IniReader loop = Parsed(u"b=${b\r\na=${b}}\r\n");
    // b holds the text ${b as it stands. In a, the reference ${b} inserts that text in front of
    // the remaining }, which makes ${b} again, and so on.
    EXPECT_LE(loop.GetString(u"a", u"").size(), IniReader::MAX_EXPANDED_LENGTH);
}

TEST(IniReader, WholeTextExpansionIsBoundedOrRefused)
{
    struct CASE
    {
        const char* what;
        HOSTILE_INI shape;
        size_t count;
        bool refused;
    } cases[] = {
        {"lines each inserting a long value", HOSTILE_INI::FAN_OUT, 200, true},
        {"headers each copying a large section", HOSTILE_INI::SECTION_COPY, 200, true},
        {"lines each doubling the one before", HOSTILE_INI::CHAIN, 40, false},
        {"a value of escapes", HOSTILE_INI::ESCAPES, 100000, false},
        {"many sections", HOSTILE_INI::MANY_SECTIONS, 20000, false},
        {"many keys below a long section name", HOSTILE_INI::LONG_SECTION, 2000, true},
    };
    for (const CASE& c : cases)
    {
        const std::u16string text = HostileIni(c.shape, c.count);
        const std::vector<uint8_t> bytes = Utf16LeWithBom(text);
        IniReader reader(false);
        const bool parsed = reader.Parse(bytes.data(), bytes.size());
        // The doubling chain is accepted although its values are cut off, whereas three of the
        // shapes have the whole text refused.
        EXPECT_EQ(parsed, !c.refused) << c.what;
        // What a reader holds never passes the bound, and a refused text leaves nothing.
        size_t held = 0;
        for (const auto& [key, value] : reader.GetValues())
            held += key.size() + value.size();
        // The bound grows in proportion to the input: the text itself, a fixed allowance and a
        // fixed number of added characters for each one read.
        EXPECT_LE(held,
                  text.size() + IniReader::MAX_ADDED_BASE + IniReader::MAX_ADDED_PER_CHARACTER * text.size())
            << c.what;
        if (!parsed)
        {
            EXPECT_TRUE(reader.GetValues().empty() && reader.GetSections().empty()) << c.what;
        }
    }
    // Each escape becomes one line feed, so a long value without references is kept whole.
    EXPECT_EQ(Parsed(HostileIni(HOSTILE_INI::ESCAPES, 100000)).GetString(u"a", u""),
              std::u16string(100000, u'\n'));
    EXPECT_EQ(Parsed(HostileIni(HOSTILE_INI::MANY_SECTIONS, 20000)).GetSections().size(), 20000u);
    // Within the bound the same shapes read whole.
    EXPECT_EQ(Parsed(HostileIni(HOSTILE_INI::FAN_OUT, 4)).GetString(u"k3", u"").size(), 65536u);
    EXPECT_EQ(Parsed(HostileIni(HOSTILE_INI::SECTION_COPY, 4)).GetString(u"t3/k499", u""),
              std::u16string(100, u'v'));
}

TEST(IniReader, ReferencesFormedByInsertedTextExpandAsARescanWould)
{
    // Inserted text is scanned again together with what surrounds it. In the first case $${b}
    // becomes ${c} and then C. In the third the name ends at the first '}', so it is ${b, which is
    // unknown; it inserts nothing and the last } remains.
    const LINE_CASE cases[] = {
        {"a '$' before an inserted '{'", u"b={c}\r\nc=C\r\na=$${b}\r\n", u"a", u"C"},
        {"an inserted '${' closed after it", u"b=${\r\nc=C\r\na=${b}c}\r\n", u"a", u"C"},
        {"a reference inside an inserted name", u"b=c\r\nc=C\r\na=${${b}}\r\n", u"a", u"}"},
        {"first '}' ends the name", u"x=X\r\na=${x}}${x\r\n", u"a", u"X}${x"},
    };
    for (const LINE_CASE& c : cases)
        EXPECT_EQ(Parsed(c.text).GetString(c.key, u"-"), c.expected) << c.what;
}

TEST(IniReader, RefusesArchiveNamesThatLeaveTheArchive)
{
    IniReader reader(true);
    // One name climbs upwards and the other starts at the root; both are reported by a plain
    // false.
    EXPECT_FALSE(reader.LoadFromArchive(PATH(u"pack.zip"), u"../info.ini"));
    EXPECT_FALSE(reader.LoadFromArchive(PATH(u"pack.zip"), u"/etc/info.ini"));
}

} // namespace
