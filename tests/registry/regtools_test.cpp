/*
 * Checks a registry component and the free functions beside it by writing values, reading them
 * back through the same or another layer, and comparing the results. Most tests go through the
 * component object held by the fixture. Some use the Win32-style calls, the byte writer or the
 * typed templates, either to make states the component's setters do not offer or to see that the
 * layers agree on one store. Two tests move that store to another path: they set the environment
 * variable first and then ask for a reopen, and only after that do they use the store again.
 */
#include "registry/regtools.h"
#include "registry/win32_registry.h"
#include "temp_registry.h"

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

class RegistryComponent : public TempRegistry
{
protected:
    // googletest builds a new fixture object for each test, so whatever this object remembers
    // between calls never passes from one test to the next.
    WIN32_REGISTRY registry;
};

// Copies the text out of the pointers, so that EXPECT_EQ compares contents instead of addresses.
// The order of the list is kept and therefore is part of what a comparison checks.
std::vector<std::u16string> Names(const LISTOF<WSTRING*>& list)
{
    std::vector<std::u16string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.emplace_back(list[i]->c_str());
    return names;
}

TEST_F(RegistryComponent, EachSetterReadsBackWithItsGetter)
{
    const BYTE blob[] = {9, 8, 7};
    ASSERT_TRUE(registry.SetDWORD(u"Software\\New\\Key", u"number", 42)) << "the key is created on the way";
    ASSERT_TRUE(registry.SetString(u"Software\\New\\Key", u"text", u"hello"));
    ASSERT_TRUE(registry.SetBinary(u"Software\\New\\Key", u"blob", blob, sizeof blob));

    DWORD number = 0;
    // Path and name are spelled in another case than when they were written: lookups must ignore
    // case for both.
    EXPECT_TRUE(registry.GetDWORD(u"software\\new\\key", u"NUMBER", &number));
    EXPECT_EQ(number, 42u);
    char16_t text[16];
    EXPECT_TRUE(registry.GetString(u"Software\\New\\Key", u"text", text, 16));
    EXPECT_EQ(std::u16string(text), u"hello");
    BYTE bytes[8];
    // The size works both ways: it goes in as the room in the buffer (8) and comes back as the
    // bytes stored (3), which the comparison below uses as the end of the data.
    DWORD size = sizeof bytes;
    EXPECT_TRUE(registry.GetBinary(u"Software\\New\\Key", u"blob", bytes, &size));
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + size), std::vector<BYTE>(blob, blob + 3));

    // A value of another size is no DWORD: the out value stays as it was.
    number = 5;
    EXPECT_FALSE(registry.GetDWORD(u"Software\\New\\Key", u"blob", &number));
    // A missing value and a missing key must leave the output alone too. Starting from 5 and not
    // from 0 lets the last check notice a reader that clears its output before it fails.
    EXPECT_FALSE(registry.GetDWORD(u"Software\\New\\Key", u"missing", &number));
    EXPECT_FALSE(registry.GetDWORD(u"Software\\Nothing", u"number", &number));
    EXPECT_EQ(number, 5u);
}

TEST_F(RegistryComponent, WritesTheStoreRefusesReportFailure)
{
    // A store that cannot be created: every write must say so.
    ::setenv("QUORVEX_REGISTRY_FILE", "/proc/no-such-dir/registry.sqlite3", 1);
    // The changed variable is meant to count from this reopen on; the writes below must then meet
    // the path that cannot be created and not the store used before.
    win32::RegistryStoreReopen();
    const BYTE blob[] = {1};
    EXPECT_FALSE(registry.SetDWORD(u"Software\\X", u"v", 1));
    EXPECT_FALSE(registry.SetString(u"Software\\X", u"v", u"t"));
    EXPECT_FALSE(registry.SetBinary(u"Software\\X", u"v", blob, 1));
    // The typed template does not pass through the component, so its own failure report is checked
    // separately.
    EXPECT_FALSE(WriteRegistryValue<int32_t>(HKEY_CURRENT_USER, u"Software\\X", u"v", 1));
}

TEST_F(RegistryComponent, GetStringStaysInsideItsBufferAndAlwaysTerminates)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\T", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // Stored without its terminator: the character past the count is no 0.
    const char16_t bare[] = {u'a', u'b', u'c', u'd'};
    // The length is in bytes: 6 bytes are the three characters a, b and c. The d stays out of the
    // store, and no zero is stored after the c.
    ASSERT_EQ(RegSetValueExW(key, u"bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare), 6), ERROR_SUCCESS);
    const char16_t odd[] = u"xy";
    // 3 bytes are the whole x and the first half of the y, a length that is no whole number of
    // characters.
    ASSERT_EQ(RegSetValueExW(key, u"odd", 0, REG_SZ, reinterpret_cast<const BYTE*>(odd), 3), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(registry.SetString(u"Software\\T", u"long", u"abcdefgh"));

    // The chars field is the capacity told to GetString, which is smaller than the real array, so
    // that the cells behind it can be inspected afterwards.
    struct Case
    {
        const char16_t* name;
        DWORD chars;
        bool ok;
        std::u16string text;
    };
    // The capacity includes the terminator: the eight characters of "abcdefgh" fit into 9 but not
    // into 8, and "abc" does not fit into 3. A text that does not fit is refused as a whole, not
    // cut short.
    const Case cases[] = {
        {u"bare", 8, true, u"abc"}, // read up to its length
        {u"bare", 3, false, u""},   // no room for the terminator
        {u"odd", 8, true, u"x"},    // the odd byte is dropped
        {u"long", 9, true, u"abcdefgh"}, {u"long", 8, false, u""}, {u"missing", 8, false, u""},
    };
    for (const Case& c : cases)
    {
        char16_t buffer[12];
        // A filler that is not zero exposes a missing terminator as well as a write past the
        // capacity; a buffer of zeros would hide the first.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(registry.GetString(u"Software\\T", c.name, buffer, c.chars), c.ok) << c.chars;
        // Refused reads are compared too: they must leave an empty string, so the first cell has
        // to become zero even when nothing is delivered.
        EXPECT_EQ(std::u16string(buffer), c.text);
        for (DWORD i = c.chars; i < 12; ++i)
            EXPECT_EQ(buffer[i], u'#') << "written past the buffer at " << i;
    }
}

TEST_F(RegistryComponent, EnumerationsListValuesOrSubKeysOnly)
{
    registry.SetDWORD(u"Software\\E", u"v1", 1);
    registry.SetDWORD(u"Software\\E", u"v2", 2);
    // The value x sits one level down and must not show up among the values of E. Likewise
    // "deeper" must not show up among its sub keys, because only direct children are listed.
    registry.SetDWORD(u"Software\\E\\k1", u"x", 1);
    registry.SetDWORD(u"Software\\E\\k2\\deeper", u"x", 1);

    LISTOF<WSTRING*> values, keys, none;
    EXPECT_TRUE(registry.EnumValueNames(u"Software\\E", values));
    EXPECT_TRUE(registry.EnumSubKeys(u"Software\\E", keys));
    // Enumerating a key that does not exist counts as success with nothing added, unlike the
    // getters, which report a missing key as failure.
    EXPECT_TRUE(registry.EnumKeys(u"Software\\Missing", none));
    EXPECT_EQ(Names(values), (std::vector<std::u16string>{u"v1", u"v2"}));
    EXPECT_EQ(Names(keys), (std::vector<std::u16string>{u"k1", u"k2"}));
    EXPECT_TRUE(none.IsEmpty());
    // Appends to what the list holds.
    registry.EnumValues(u"Software\\E", values);
    // The list already held v1 and v2, and the second enumeration adds the same two names again
    // without looking for duplicates: 2 + 2 = 4.
    EXPECT_EQ(values.GetCount(), 4);
}

TEST_F(RegistryComponent, DeleteTreeRemovesTheWholeTreeAndKeepsTheParent)
{
    // The tree has a nested branch (B with C below it) and a sibling whose name merely starts like
    // B, so the deletion has to go down as well as sideways. The value directly under P must
    // survive.
    registry.SetDWORD(u"Software\\P\\A\\B\\C", u"x", 1);
    registry.SetDWORD(u"Software\\P\\A\\B2", u"x", 1);
    registry.SetDWORD(u"Software\\P\\A", u"x", 1);
    registry.SetDWORD(u"Software\\P", u"keep", 1);
    // The trailing backslash must not matter: the path means the key A, just as it would without
    // it.
    EXPECT_TRUE(registry.DeleteTree(u"Software\\P\\A\\"));
    LISTOF<WSTRING*> keys;
    registry.EnumSubKeys(u"Software\\P", keys);
    // A was the only sub key of P, so an empty list shows that A is gone, while reading "keep"
    // below shows that P itself was not taken along.
    EXPECT_TRUE(keys.IsEmpty());
    DWORD keep = 0;
    EXPECT_TRUE(registry.GetDWORD(u"Software\\P", u"keep", &keep));
    // A key that is not there is nothing to delete, and no news on the program's standard output.
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(registry.DeleteTree(u"Software\\Never\\There"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(registry.DeleteValue(u"Software\\P", u"keep"));
    // Deleting a value is stricter than deleting a tree: the second attempt finds no value and has
    // to report failure.
    EXPECT_FALSE(registry.DeleteValue(u"Software\\P", u"keep"));
}

TEST_F(RegistryComponent, DeleteTreeOfTheRootItselfDeletesNothing)
{
    ASSERT_TRUE(registry.SetDWORD(u"Software\\Kept", u"x", 1));
    // Nothing is left of these paths once the backslashes are taken off, so they would stand for
    // the root key. They must be refused, not treated as a missing key, which would count as
    // success.
    for (const char16_t* root : {u"", u"\\", u"\\\\"})
        EXPECT_FALSE(registry.DeleteTree(root)) << "the whole user registry is no sub key";
    // The free function needs the same refusal for a null sub key, since callers can reach it
    // without the component.
    EXPECT_FALSE(DeleteKeyTree(HKEY_CURRENT_USER, nullptr));
    DWORD kept = 0;
    EXPECT_TRUE(registry.GetDWORD(u"Software\\Kept", u"x", &kept));
}

TEST_F(RegistryComponent, DeleteTreeHandlesPathsLongerThanAFixedBuffer)
{
    std::u16string path = u"Software\\Deep";
    // Each round adds a backslash and 40 characters, so the path grows to 13 + 30 * 41 = 1243
    // characters while each single key name stays short.
    for (int i = 0; i < 30; ++i)
        path += u"\\" + std::u16string(40, char16_t(u'a' + i % 26));
    ASSERT_GT(path.size(), 1000u);
    ASSERT_TRUE(registry.SetDWORD(path.c_str(), u"x", 1));
    EXPECT_TRUE(registry.DeleteTree(u"Software\\Deep"));
    LISTOF<WSTRING*> keys;
    // The listing is taken one level above the deleted key, so it is empty only if Deep itself
    // went too and nothing else lives under Software.
    registry.EnumSubKeys(u"Software", keys);
    EXPECT_TRUE(keys.IsEmpty());
}

TEST_F(RegistryComponent, MachineVersionDecidesTheCopy)
{
    WriteMachineSeed("[Software\\Vendor\\engine]\n"
                     "\"version\"=sz:\"2.0\"\n"
                     "\"service_url\"=sz:\"https://example.invalid\"\n"
                     "[Software\\Vendor\\engine\\services]\n"
                     "\"count\"=dword:3\n"
                     "[Software\\Vendor\\unversioned]\n"
                     "\"x\"=dword:1\n");
    const char16_t* engine = u"Software\\Vendor\\engine";
    // Without a version on the machine's side there is nothing to compare, so a key lacking one
    // and a key that does not exist both answer "no difference".
    EXPECT_FALSE(registry.MachineVersionDiffers(u"Software\\Vendor\\unversioned"));
    EXPECT_FALSE(registry.MachineVersionDiffers(u"Software\\Vendor\\none"));
    EXPECT_TRUE(registry.MachineVersionDiffers(engine)) << "the user's key lacks it";
    registry.SetString(engine, u"version", u"1.0");
    EXPECT_TRUE(registry.MachineVersionDiffers(engine));

    ASSERT_TRUE(registry.CopyMachineToUser(engine));
    // The user's 1.0 was replaced by the machine's 2.0, so the copy overwrites values that already
    // exist.
    EXPECT_FALSE(registry.MachineVersionDiffers(engine));
    char16_t url[64];
    EXPECT_TRUE(registry.GetString(engine, u"service_url", url, 64));
    EXPECT_EQ(std::u16string(url), u"https://example.invalid");
    DWORD count = 0;
    // The count lives in a sub key, so finding it on the user's side proves that the copy takes
    // the keys below along.
    EXPECT_TRUE(registry.GetDWORD(u"Software\\Vendor\\engine\\services", u"count", &count));
    EXPECT_EQ(count, 3u);
    EXPECT_FALSE(registry.CopyMachineToUser(u"Software\\Vendor\\none"));
}

TEST_F(RegistryComponent, TypedValuesRoundTrip)
{
    const char16_t* key = u"Software\\Typed";
    EXPECT_TRUE(WriteRegistryValue<int32_t>(HKEY_CURRENT_USER, key, u"n", -7));
    EXPECT_TRUE(WriteRegistryValue(HKEY_CURRENT_USER, key, u"s", WSTRING(u"text")));
    int32_t n = 0;
    // Two forms share this name: this one fills a variable and returns whether it worked, the one
    // used further down returns the value itself or the default passed in.
    EXPECT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, key, u"n", n));
    EXPECT_EQ(n, -7);
    WSTRING s;
    EXPECT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, key, u"s", s));
    EXPECT_EQ(s, WSTRING(u"text"));
    // The typed text is an ordinary REG_SZ to the other readers.
    char16_t buffer[8];
    EXPECT_TRUE(GetStringValue(HKEY_CURRENT_USER, key, u"s", buffer, 8));
    EXPECT_EQ(std::u16string(buffer), u"text");

    EXPECT_EQ(ReadRegistryValue<int32_t>(HKEY_CURRENT_USER, key, u"missing", 11), 11);
    EXPECT_EQ(ReadRegistryValue<int32_t>(HKEY_CURRENT_USER, key, u"s", 12), 12) << "8 bytes are no DWORD";
    EXPECT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, u"Software\\None", u"s", WSTRING(u"dflt")),
              WSTRING(u"dflt"));
}

// A damaged store can hold a value under its name with another type: its bytes are no value of the
// type asked for, and it reads as missing (the reader's default), even when it has the size.
TEST_F(RegistryComponent, AValueOfAnotherTypeReadsAsMissing)
{
    const char16_t* key = u"Software\\Damaged";
    // The four test values have 4 bytes each, so the size cannot tell them apart and only the
    // stored type can decide. Read as a little-endian DWORD, these bytes are 1.
    const BYTE four[] = {1, 0, 0, 0};
    const BYTE text[] = {'1', 0, 0, 0}; // "1" as UTF-16 with its terminator: 4 bytes
    ASSERT_TRUE(WriteRegistryBytes(HKEY_CURRENT_USER, key, u"binary", REG_BINARY, four, 4));
    ASSERT_TRUE(WriteRegistryBytes(HKEY_CURRENT_USER, key, u"text", REG_SZ, text, 4));
    ASSERT_TRUE(WriteRegistryBytes(HKEY_CURRENT_USER, key, u"number", REG_DWORD, four, 4));
    ASSERT_TRUE(WriteRegistryBytes(HKEY_CURRENT_USER, key, u"none", REG_NONE, text, 4));
    const struct
    {
        const char16_t* name;
        bool dword;  // reads as a DWORD
        bool string; // reads as text
    } cases[] = {
        {u"binary", false, false},
        {u"text", false, true},
        {u"number", true, false},
        {u"none", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        DWORD number = 77;
        EXPECT_EQ(registry.GetDWORD(key, c.name, &number), c.dword);
        // A refused read must leave the 77 in place, whereas a refused string read below must
        // replace the x with an empty string.
        EXPECT_EQ(number, c.dword ? 1u : 77u);
        EXPECT_EQ(ReadRegistryValue<int32_t>(HKEY_CURRENT_USER, key, c.name, 9), c.dword ? 1 : 9);
        char16_t buffer[8] = {u'x'};
        EXPECT_EQ(registry.GetString(key, c.name, buffer, 8), c.string);
        EXPECT_EQ(std::u16string(buffer), c.string ? u"1" : u"");
        EXPECT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, key, c.name, WSTRING(u"dflt")),
                  WSTRING(c.string ? u"1" : u"dflt"));
    }
}

TEST_F(RegistryComponent, FactoryIsRegisteredInPhaseZeroAndMakesAWorkingComponent)
{
    PHASE_REGISTRY* phase = FACTORY_MANAGER::GetPhase(0, true);
    ASSERT_NE(phase, nullptr);
    const FACTORY_RECORD* found = nullptr;
    for (int i = 0; i < phase->GetFactoryCount(); ++i)
        if (std::strcmp(phase->GetFactories()[i].name, "WIN32_REGISTRY") == 0)
            found = &phase->GetFactories()[i];
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key, IREGISTRY::NAME());
    EXPECT_EQ(found->kind, 2);
    // The addresses are compared: the record must point to the very factory object that the
    // accessor returns, not to another one of the same kind.
    EXPECT_EQ(found->factory, &GetWin32RegistryFactory());

    auto* component = static_cast<IREGISTRY*>(found->factory->Create());
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->SetDWORD(u"Software\\F", u"v", 3));
    DWORD v = 0;
    EXPECT_TRUE(component->GetDWORD(u"Software\\F", u"v", &v));
    EXPECT_EQ(v, 3u);
    // The component goes back to the factory that created it; the test does not delete it itself.
    found->factory->Destroy(component);
}

// Reads keep their keys open between calls; what they answer must still be
// the store's: keys deleted and made again (here, directly or by another
// process) and a store reopened on another file.
TEST_F(RegistryComponent, ReadsAndWritesFollowTheStoreThroughDeletesAndReopens)
{
    const char16_t* path = u"Software\\Kept\\Key";
    // Folds both outcomes into one number: the stored value, or -1 when the read fails. The values
    // written below are all positive, so -1 cannot be mistaken for one.
    const auto read = [&]() -> int
    {
        DWORD value = 0;
        return registry.GetDWORD(path, u"v", &value) ? int(value) : -1;
    };
    ASSERT_TRUE(registry.SetDWORD(path, u"v", 1));
    EXPECT_EQ(read(), 1);
    // The second read can use the key kept from the first and must give the same answer.
    EXPECT_EQ(read(), 1);

    ASSERT_TRUE(registry.DeleteTree(u"Software\\Kept"));
    EXPECT_EQ(read(), -1);
    ASSERT_TRUE(registry.SetDWORD(path, u"v", 2));
    EXPECT_EQ(read(), 2);

    // Around the tools: the key deleted and made again through the API.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
    ASSERT_TRUE(SetDWORDValue(HKEY_CURRENT_USER, path, u"v", 3));
    EXPECT_EQ(read(), 3);
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
    EXPECT_EQ(read(), -1);
    ASSERT_TRUE(SetDWORDValue(HKEY_CURRENT_USER, path, u"v", 4));
    EXPECT_EQ(read(), 4);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Runs in the child: it deletes the tree, makes the key again with 5 and reports through
        // its exit status whether both steps worked. Leaving by _exit keeps it from running the
        // parent's remaining tests and exit handlers.
        bool ok = DeleteKeyTree(HKEY_CURRENT_USER, u"Software\\Kept") &&
                  SetDWORDValue(HKEY_CURRENT_USER, path, u"v", 5);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // waitpid comes before this check, so the child's changes are finished when the parent reads
    // again.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read(), 5) << "another process's key";
    // The writer's kept key went with the other process's delete.
    ASSERT_TRUE(SetDWORDValue(HKEY_CURRENT_USER, path, u"v", 7));
    EXPECT_EQ(read(), 7);

    ::setenv("QUORVEX_REGISTRY_FILE", (Dir() + "/other.sqlite3").c_str(), 1);
    win32::RegistryStoreReopen();
    // The 7 written before belongs to the old file. A key still held from there would answer 7
    // here instead of failing.
    EXPECT_EQ(read(), -1) << "the other file has no such key";
    ASSERT_TRUE(registry.SetDWORD(path, u"v", 6));
    EXPECT_EQ(read(), 6);
}

} // namespace
