/*
 * Writes seed text for the machine registry and checks through the Windows registry calls which
 * keys and values come out of it. Each test builds its seed as a string, passes it to
 * WriteMachineSeed and only then opens the keys. The good and bad lines are mixed in one seed, so
 * a refused line must not disturb the ones after it. Names lists what a key holds, and its
 * "<missing>" answer keeps an absent key apart from an empty one.
 */
#include "temp_registry.h"

#include <string>
#include <vector>

namespace
{

using RegistrySeed = TempRegistry;

// The names of a machine key's values (sub-keys), or {"<missing>"}.
std::vector<std::u16string> Names(const char16_t* path, bool subKeys)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {u"<missing>"};
    std::vector<std::u16string> names;
    // Room for the longest value name, 16383 characters, and its terminating zero.
    std::vector<char16_t> name(20000);
    for (DWORD i = 0;; ++i)
    {
        // The call overwrites this with the length it found, so it is set to the full size again
        // for each name.
        DWORD chars = DWORD(name.size());
        LONG rc = subKeys ? RegEnumKeyExW(key, i, name.data(), &chars, nullptr, nullptr, nullptr, nullptr)
                          : RegEnumValueW(key, i, name.data(), &chars, nullptr, nullptr, nullptr, nullptr);
        // Running out of entries ends the loop here, and so does any other error.
        if (rc != ERROR_SUCCESS)
            break;
        // The returned length leaves out the terminating zero.
        names.emplace_back(name.data(), chars);
    }
    RegCloseKey(key);
    return names;
}

TEST_F(RegistrySeed, ValuesUnderARefusedKeyLineAreSkippedWithIt)
{
    // One character more than the 255 a key name may have.
    const std::string longName(256, 'k');
    WriteMachineSeed("\"early\"=dword:1\n" // before any key
                     "[Software\\Long\\" +
                     longName +
                     "]\n" // a name too long
                     "\"lost\"=dword:2\n"
                     "[Software\\Bad\\\xC0\xAFx]\n" // not UTF-8
                     "\"lost\"=dword:3\n"
                     "[Software\\Good]\n"
                     "\"kept\"=dword:4\n");
    // The value before any key line has no key to belong to and must be dropped.
    EXPECT_EQ(Names(u"", false), std::vector<std::u16string>{}) << "nothing lands in the root";
    EXPECT_EQ(Names(u"Software", true), std::vector<std::u16string>{u"Good"})
        << "a refused path makes none of its keys";
    // The values after the refused lines must not land in the parent key either.
    EXPECT_EQ(Names(u"Software", false), std::vector<std::u16string>{});
    EXPECT_EQ(Names(u"Software\\Good", false), std::vector<std::u16string>{u"kept"});
}

TEST_F(RegistrySeed, LinesThatDoNotFitTheApiOrAreNotUtf8AreRefused)
{
    // Exactly the limit for a value name; the second case adds one letter and must be refused.
    const std::string longest(16383, 'n');
    struct Case
    {
        std::string line;
        std::u16string name; // the value it gives, empty when refused
    } const cases[] = {
        {"\"" + longest + "\"=dword:1", std::u16string(16383, u'n')},
        {"\"" + longest + "n\"=dword:1", u""}, // longer than a value name may be
        {"\"ok\"=sz:\"caf\xC3\xA9\"", u"ok"},
        {"\"text\"=sz:\"caf\xE9\"", u""},           // Latin-1, not UTF-8
        {"\"over\xE0\x80\xAF\"=dword:1", u""},      // an overlong form
        {"\"surrogate\xED\xA0\x80\"=dword:1", u""}, // an encoded surrogate
        {"\"high\xF4\x90\x80\x80\"=dword:1", u""},  // above U+10FFFF
    };
    std::string seed = "[Software\\Names]\n";
    std::vector<std::u16string> expected;
    for (const Case& c : cases)
    {
        seed += c.line + "\n";
        if (!c.name.empty())
            expected.push_back(c.name);
    }
    WriteMachineSeed(seed);
    // Only the accepted names are left, in seed order, which here is alphabetical order too.
    EXPECT_EQ(Names(u"Software\\Names", false), expected);
}

TEST_F(RegistrySeed, DwordsAreDecimalOrHexadecimal)
{
    // The largest value that fits is 4294967295, or 0xFFFFFFFF; one more is refused in either
    // notation and not wrapped to 0. Signs, inner spaces, stray letters and a prefix without
    // digits are refused as well.
    struct Case
    {
        const char* number;
        bool taken;
        DWORD value;
    } const cases[] = {
        {"010", true, 10}, // a leading zero is no octal
        {"0", true, 0},           {"4294967295", true, 0xFFFFFFFF},
        {"0x10", true, 16},       {"0X1f", true, 31},
        {"4294967296", false, 0}, {"0x100000000", false, 0},
        {"-1", false, 0},         {"+5", false, 0},
        {"0x", false, 0},         {"12a", false, 0},
        {"1 2", false, 0},        {"", false, 0},
    };
    std::string seed = "[Software\\Numbers]\n";
    // The index makes the name, so the loop below can find each case again.
    for (size_t i = 0; i < std::size(cases); ++i)
        seed += "\"n" + std::to_string(i) + "\"=dword:" + cases[i].number + "\n";
    WriteMachineSeed(seed);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Numbers", 0, KEY_READ, &key), ERROR_SUCCESS);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        std::string name = "n" + std::to_string(i);
        // Copying byte by byte is enough because the names are plain ASCII.
        std::u16string wide(name.begin(), name.end());
        // The size is both input and output, so it starts at 4 for each query.
        DWORD value = 0, size = 4;
        LONG rc =
            RegQueryValueExW(key, wide.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        // A refused number leaves no value behind, so the query must fail for it.
        EXPECT_EQ(rc == ERROR_SUCCESS, cases[i].taken) << cases[i].number;
        if (cases[i].taken)
        {
            EXPECT_EQ(value, cases[i].value) << cases[i].number;
        }
    }
    RegCloseKey(key);
}

} // namespace
