/*
 * Checks a configuration section that stores its values in the registry under the current user.
 * The fixture sets up a temporary registry and a writable section in it, and RawText reads the
 * stored value around the section, so both the stored form and the value read back can be
 * verified. The section remembers failed reads and its subsections, so the order of reads, writes
 * and outside changes matters. Getters report success by their result and leave the out value
 * alone when they fail.
 */
#include "baselib/config/registry_config_section.h"
#include "temp_registry.h"

#include <cmath>
#include <string>

namespace
{

class RegistrySection : public TempRegistry
{
protected:
    void SetUp() override
    {
        TempRegistry::SetUp();
        section = std::make_unique<REGISTRY_CONFIG_SECTION>(WSTRING(u"SOFTWARE"), WSTRING(u"Ako8"));
        // A new section refuses writes until this call.
        section->SetReadOnly(false);
    }
    void TearDown() override
    {
        // The section goes first, while the temporary registry it works on still exists.
        section.reset();
        TempRegistry::TearDown();
    }
    // Reads a value straight from the registry, bypassing the section.
    static std::u16string RawText(const char16_t* key, const char16_t* name)
    {
        HKEY h = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
            return u"<no key>";
        char16_t buffer[64] = {};
        // Two bytes are held back, so the zeroed buffer always ends the text, even if it was
        // stored without a terminator. Up to 63 characters fit; a longer value is reported as
        // missing.
        DWORD size = sizeof buffer - 2, type = 0;
        LONG rc = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        // Closed before the result is examined, so neither return path leaks the key.
        RegCloseKey(h);
        if (rc != ERROR_SUCCESS)
            return u"<no value>";
        // A value that is not text is shown by its type number, such as "<type 4>" for a DWORD;
        // the single digit covers types 0 to 9.
        return type == REG_SZ ? std::u16string(buffer)
                              : u"<type " + std::u16string(1, char16_t(u'0' + type)) + u">";
    }
    std::unique_ptr<REGISTRY_CONFIG_SECTION> section;
};

TEST_F(RegistrySection, ReadOnlyUntilToldOtherwise)
{
    REGISTRY_CONFIG_SECTION fresh(WSTRING(u"SOFTWARE"), WSTRING(u"Ako8"));
    EXPECT_FALSE(fresh.SetString(WSTRING(u"a"), WSTRING(u"x")));
    EXPECT_FALSE(fresh.SetDWORD(WSTRING(u"b"), 1));
    // A refused write must not create the key either.
    EXPECT_EQ(RawText(u"SOFTWARE\\Ako8", u"a"), u"<no key>");
    fresh.SetReadOnly(false);
    EXPECT_TRUE(fresh.SetString(WSTRING(u"a"), WSTRING(u"x")));
    EXPECT_EQ(RawText(u"SOFTWARE\\Ako8", u"a"), u"x");
}

TEST_F(RegistrySection, AFailedReadIsRememberedUntilAWrite)
{
    WSTRING text;
    EXPECT_FALSE(section->GetString(WSTRING(u"late"), text));
    // Written behind the section's back: the section still answers from its cache.
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Ako8", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &h, nullptr),
              ERROR_SUCCESS);
    // The size counts bytes with the terminator: two characters of two bytes each.
    RegSetValueExW(h, u"late", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"v"), 4);
    RegCloseKey(h);
    EXPECT_FALSE(section->GetString(WSTRING(u"late"), text));
    // A write through the section replaces the remembered failure, so the next read succeeds.
    EXPECT_TRUE(section->SetString(WSTRING(u"late"), WSTRING(u"w")));
    EXPECT_TRUE(section->GetString(WSTRING(u"late"), text));
    EXPECT_EQ(text, WSTRING(u"w"));
}

TEST_F(RegistrySection, KeysWithBackslashesReachIntoSubKeys)
{
    // The name is appended to the section's path as it stands, and the last backslash separates
    // the value name. With a leading backslash it reaches key Ako8\a, without one the text runs
    // together into key Ako8a.
    EXPECT_TRUE(section->SetString(WSTRING(u"\\a\\b"), WSTRING(u"deep")));
    EXPECT_TRUE(section->SetString(WSTRING(u"a\\b"), WSTRING(u"glued")));
    EXPECT_EQ(RawText(u"SOFTWARE\\Ako8\\a", u"b"), u"deep");
    EXPECT_EQ(RawText(u"SOFTWARE\\Ako8a", u"b"), u"glued");
    WSTRING text;
    EXPECT_TRUE(section->GetString(WSTRING(u"\\a\\b"), text));
    EXPECT_EQ(text, WSTRING(u"deep"));
}

TEST_F(RegistrySection, TypedValuesReadBackWithTheirGetters)
{
    // One name serves for the whole test, so each setter also has to replace the type and data
    // left by the one before.
    const WSTRING k(u"k");
    int64_t i64 = 0;
    // Too large for 32 bits; the unsigned value below also exceeds the signed 64-bit range.
    ASSERT_TRUE(section->SetInt64(k, -9000000000LL));
    EXPECT_TRUE(section->GetInt64(k, i64));
    EXPECT_EQ(i64, -9000000000LL);
    uint64_t u64 = 0;
    ASSERT_TRUE(section->SetUInt64(k, 18000000000000000000ULL));
    EXPECT_TRUE(section->GetUInt64(k, u64));
    EXPECT_EQ(u64, 18000000000000000000ULL);
    double d = 0;
    ASSERT_TRUE(section->SetDouble(k, 2.5));
    EXPECT_EQ(RawText(u"SOFTWARE\\Ako8", u"k"), u"2.500000");
    EXPECT_TRUE(section->GetDouble(k, d));
    EXPECT_EQ(d, 2.5);
    // SetInt writes text; GetInt still reads it back.
    int i = 0;
    ASSERT_TRUE(section->SetInt(k, -42));
    EXPECT_EQ(RawText(u"SOFTWARE\\Ako8", u"k"), u"-42");
    EXPECT_TRUE(section->GetInt(k, i));
    EXPECT_EQ(i, -42);
    ASSERT_TRUE(section->SetInt(k, 7)); // a text of one character and its 0: four bytes
    // Four bytes is also the size of a DWORD, so size alone cannot tell them apart: the bytes of
    // the text "7" taken as a number would give 55.
    EXPECT_TRUE(section->GetInt(k, i));
    EXPECT_EQ(i, 7);
    uint32_t dw = 0;
    // The top bit is set, so a detour through a signed or text form would show.
    ASSERT_TRUE(section->SetDWORD(k, 0xFFFFFFF0u));
    EXPECT_EQ(RawText(u"SOFTWARE\\Ako8", u"k"), u"<type 4>");
    EXPECT_TRUE(section->GetDWORD(k, dw));
    EXPECT_EQ(dw, 0xFFFFFFF0u);
    bool b = false;
    ASSERT_TRUE(section->SetBool(k, true));
    EXPECT_TRUE(section->GetBool(k, b));
    EXPECT_TRUE(b);
    CSTRING c;
    // The single byte E9 is stored as the character U+00E9 and comes back as the same byte.
    ASSERT_TRUE(section->SetCString(k, CSTRING("caf\xe9")));
    EXPECT_EQ(RawText(u"SOFTWARE\\Ako8", u"k"), u"caf\u00e9");
    EXPECT_TRUE(section->GetCString(k, c));
    EXPECT_EQ(c, CSTRING("caf\xe9"));
    TIMESPANTYPE span;
    // One day, one hour, one minute, one second and one millisecond, so a lost part changes the
    // total.
    ASSERT_TRUE(section->SetTimeSpan(k, TIMESPANTYPE(90061001)));
    EXPECT_TRUE(section->GetTimeSpan(k, span));
    EXPECT_EQ(span.GetTotalMilliseconds(), 90061001);
}

TEST_F(RegistrySection, MissingValuesLeaveOutValuesAlone)
{
    int i = 5;
    bool b = true;
    uint32_t dw = 6;
    EXPECT_FALSE(section->GetInt(WSTRING(u"none"), i));
    EXPECT_FALSE(section->GetBool(WSTRING(u"none"), b));
    EXPECT_FALSE(section->GetDWORD(WSTRING(u"none"), dw));
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(b);
    EXPECT_EQ(dw, 6u);
    REGISTRY_CONFIG_SECTION noRoot(WSTRING(u"NoSuchRoot"), WSTRING(u"S"));
    noRoot.SetReadOnly(false);
    EXPECT_FALSE(noRoot.SetString(WSTRING(u"a"), WSTRING(u"x")));
    WSTRING text;
    EXPECT_FALSE(noRoot.GetString(WSTRING(u"a"), text));
}

TEST_F(RegistrySection, CoordinatesAreFixedPointPairs)
{
    const WSTRING k(u"pos");
    section->SetString(k, WSTRING(u"1.5,-2.25"));
    CONFIG_COORDINATE c{0, 0};
    ASSERT_TRUE(section->GetCoordinate(k, c));
    // The text lists second before first: "1.5,-2.25" gives first -18874368 and second 12582912,
    // with 23 fraction bits.
    EXPECT_EQ(c.first, int32_t(-2.25 * 8388608));
    EXPECT_EQ(c.second, int32_t(1.5 * 8388608));
    ASSERT_TRUE(section->SetCoordinate(k, c));
    EXPECT_EQ(RawText(u"SOFTWARE\\Ako8", u"pos"), u"1.500000,-2.250000");

    // In the first row 0.0000001 times 8388608 is about 0.84, which rounds to 1. The value 300
    // fails because the whole part must stay below 256.
    const struct
    {
        const char16_t* text;
        bool ok;
        int32_t first, second;
    } cases[] = {
        {u"0.0000001,-0.0000001", true, -1, 1}, // rounded half away from zero
        {u" 10 , 20", false, 0, 0},             // the comma must follow the number
        {u"10,", false, 0, 0},
        {u"abc", false, 0, 0},
        {u"300,0", false, 0, 0}, // does not fit 8.23 fixed point
        {u"+1,-1", true, -8388608, 8388608},
    };
    for (const auto& t : cases)
    {
        section->SetString(k, WSTRING(t.text));
        // Recognisable start values show that a refused text writes neither half.
        CONFIG_COORDINATE out{77, 77};
        EXPECT_EQ(section->GetCoordinate(k, out), t.ok) << std::string(t.text, t.text + 5).c_str();
        EXPECT_EQ(out, t.ok ? CONFIG_COORDINATE(t.first, t.second) : CONFIG_COORDINATE(77, 77));
    }
}

TEST(ConfigSectionText, DWORDTextRule)
{
    // A lowercase x or 0x starts hex digits, and the bare prefix counts as 0. With nine digits the
    // x form keeps the low 32 bits, while the 0x form refuses them. Decimal text must consist of
    // digits to its end.
    const struct
    {
        const char16_t* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {u"x1F", true, 31},
        {u"0x1f", true, 31},
        {u"12", true, 12},
        {u"12a", false, 0},
        {u"0x", true, 0},
        {u"x123456789", true, 0x23456789},
        {u"0x123456789", false, 0},
        {u"X1F", false, 0},
        {u"", false, 0},
        {u"0xg", false, 0},
        {u"4294967295", true, 0xFFFFFFFF},
    };
    for (const auto& c : cases)
    {
        uint32_t out = 99;
        EXPECT_EQ(CONFIG_SECTION::ParseDWORD(WSTRING(c.text), out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : 99u) << "a failed parse leaves the value";
    }
}

TEST_F(RegistrySection, SubSectionsAreKeptAndListed)
{
    // With false as second argument a missing subsection is not created, and the result is null.
    EXPECT_EQ(section->GetSection(WSTRING(u"child"), false), nullptr);
    CONFIG_SECTION* child = section->GetSection(WSTRING(u"child"), true);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(section->GetSection(WSTRING(u"child"), false), child);
    EXPECT_TRUE(child->SetString(WSTRING(u"v"), WSTRING(u"1"))) << "inherits the writable flag";
    section->SetString(WSTRING(u"top"), WSTRING(u"2"));
    std::set<WSTRING> values, sections;
    section->EnumValues(values);
    section->EnumSections(sections);
    // Only the section's own values are listed; the child's value v does not appear.
    EXPECT_EQ(values, std::set<WSTRING>{WSTRING(u"top")});
    EXPECT_EQ(sections, std::set<WSTRING>{WSTRING(u"child")});

    section->SetReadOnly(true);
    EXPECT_TRUE(section->DeleteSection(WSTRING(u"child"))) << "deleting ignores the read-only flag";
    // Emptied first, so a leftover from the earlier listing cannot pass for a result.
    sections.clear();
    section->EnumSections(sections);
    EXPECT_TRUE(sections.empty());
    // Deleting removes the stored key but not the object, so pointers handed out earlier stay
    // valid.
    EXPECT_EQ(section->GetSection(WSTRING(u"child"), false), child);
}

} // namespace

namespace
{

TEST_F(RegistrySection, DatesAndTimesAsText)
{
    const WSTRING k(u"when");
    DATETIMETYPE moment(DATETYPE(2009, 5, 17), TIMETYPE(8, 30, 0, 0));
    ASSERT_TRUE(section->SetDateTime(k, moment));
    EXPECT_EQ(RawText(u"SOFTWARE\\Ako8", u"when"), u"2009.05.17.|08:30:00.000");
    DATETIMETYPE read;
    EXPECT_TRUE(section->GetDateTime(k, read));
    EXPECT_EQ(read, moment);

    // The date alone is no date-time: the out value stays.
    section->SetString(k, WSTRING(u"2009.05.17."));
    DATETIMETYPE untouched(DATETYPE(2000, 1, 1), TIMETYPE(1, 2, 3, 4));
    EXPECT_FALSE(section->GetDateTime(k, untouched));
    EXPECT_EQ(untouched, DATETIMETYPE(DATETYPE(2000, 1, 1), TIMETYPE(1, 2, 3, 4)));
    DATETYPE date;
    // The same text without a time part is still a complete date.
    EXPECT_TRUE(section->GetDate(k, date));
    EXPECT_EQ(date, DATETYPE(2009, 5, 17));

    ASSERT_TRUE(section->SetTime(k, TIMETYPE(23, 59, 58, 7)));
    TIMETYPE time;
    EXPECT_TRUE(section->GetTime(k, time));
    EXPECT_EQ(time, TIMETYPE(23, 59, 58, 7));
    // An empty text is neither a time nor a date.
    section->SetString(k, WSTRING());
    EXPECT_FALSE(section->GetTime(k, time));
    EXPECT_FALSE(section->GetDate(k, date));
}

} // namespace
