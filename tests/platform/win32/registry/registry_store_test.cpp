/*
 * Exercises a Win32-style registry kept in an SQLite file, on POSIX: values, names, rights,
 * deletion, enumeration, classes, write times, damaged files and writers in several processes.
 * Tests build keys with Create, SetDword and SetText, then read them back through the API or
 * through SubKeys, ValueNames, LastWrite and QueryClass. The store is shared by the whole process,
 * so a test that wants another file sets the environment variable first and then calls
 * RegistryStoreReopen. That call drops the store and its handles, and the next registry call opens
 * the file anew. A few tests go round the API and write the file with sqlite3 or plain streams, to
 * stage states the API itself would not produce.
 */
#include "temp_registry.h"

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{

using RegistryStore = TempRegistry;

// Makes the key, or opens it if it exists, with full access; the caller closes the handle. The
// root may be any open key, which is how tests build children below a parent. A failure is
// recorded with EXPECT because ASSERT cannot be used in a function that returns a value, so the
// test goes on with whatever handle it got.
HKEY Create(const char16_t* path, HKEY root = HKEY_CURRENT_USER)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

// Hands the code back instead of checking it, because many tests expect the write to be refused.
LONG SetDword(HKEY key, const char16_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// The size counts the terminator and is in bytes: "x" is (1 + 1) * 2 = 4, and the empty text is 2.
// Tests about uncounted terminators must call RegSetValueExW themselves.
LONG SetText(HKEY key, const char16_t* name, const std::u16string& text)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * 2));
}

// Walks the indexes from 0 until the store says there are no more, so the result shows the store's
// own order. Another error fails the test but still ends the loop, which has no other bound.
std::vector<std::u16string> SubKeys(HKEY key)
{
    std::vector<std::u16string> names;
    char16_t name[256];
    for (DWORD i = 0;; ++i)
    {
        // The count goes in as the buffer's capacity and comes out as the name's length, so it has
        // to be set again each round. Otherwise a short name would leave too little room for a
        // longer one after it.
        DWORD chars = 256;
        LONG rc = RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
        {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        names.emplace_back(name, chars);
    }
    return names;
}

// The same walk over the values of a key. The unnamed default value appears as an empty string.
std::vector<std::u16string> ValueNames(HKEY key)
{
    std::vector<std::u16string> names;
    char16_t name[256];
    for (DWORD i = 0;; ++i)
    {
        DWORD chars = 256;
        LONG rc = RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
        {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        names.emplace_back(name, chars);
    }
    return names;
}

TEST_F(RegistryStore, ValuesKeepTheirTypeAndBytes)
{
    HKEY key = Create(u"Software\\Test");
    const BYTE blob[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(SetDword(key, u"count", 0xDEADBEEF), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, u"text", u"h\u00e9llo"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    // No data with a size of 0 is a valid value, and it has to be told apart from a missing one:
    // the query below succeeds with size 0.
    ASSERT_EQ(RegSetValueExW(key, u"empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

    struct Case
    {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    DWORD number = 0xDEADBEEF;
    const char16_t text[] = u"h\u00e9llo";
    // The expected bytes of the text include its terminator: five characters and the 0 make 12
    // bytes.
    const Case cases[] = {
        {u"count", REG_DWORD, std::vector<BYTE>((BYTE*)&number, (BYTE*)&number + 4)},
        {u"text", REG_SZ, std::vector<BYTE>((const BYTE*)text, (const BYTE*)text + sizeof text)},
        {u"blob", REG_BINARY, std::vector<BYTE>(blob, blob + sizeof blob)},
        {u"empty", REG_BINARY, {}},
    };
    for (const Case& c : cases)
    {
        BYTE buffer[64];
        // Both are set anew for each case: the size is read as the buffer's capacity, and 99 is a
        // type that no case expects, so a type left unwritten shows.
        DWORD size = sizeof buffer, type = 99;
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, buffer, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::vector<BYTE>(buffer, buffer + size), c.bytes);
    }
    // Overwriting changes type and bytes.
    ASSERT_EQ(SetText(key, u"count", u"x"), ERROR_SUCCESS);
    // The size alone could not prove the overwrite, since "x" with its terminator takes 4 bytes,
    // just as the number did. The type tells them apart.
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(key, u"count", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 4u);
    RegCloseKey(key);
}

TEST_F(RegistryStore, NamesCompareWithoutCaseAndKeepTheirSpelling)
{
    // The accented letter makes the test cover case folding beyond ASCII: the key is made with
    // U+00C9 and opened with U+00E9.
    HKEY key = Create(u"Software\\MixedCase\u00c9");
    SetDword(key, u"ValueName", 1);
    SetDword(key, u"VALUENAME", 2); // the same value
    RegCloseKey(key);

    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\mixedcase\u00e9", 0, KEY_READ, &again),
              ERROR_SUCCESS);
    DWORD value = 0, size = 4;
    ASSERT_EQ(RegQueryValueExW(again, u"valuename", nullptr, nullptr, (BYTE*)&value, &size), ERROR_SUCCESS);
    // The second write replaced the data, while the list below still shows the spelling of the
    // first write. A rewrite must therefore leave the stored name alone.
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(ValueNames(again), std::vector<std::u16string>{u"ValueName"});
    RegCloseKey(again);

    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software", 0, KEY_READ, &software), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(software), std::vector<std::u16string>{u"MixedCase\u00c9"});
    RegCloseKey(software);
}

TEST_F(RegistryStore, TooSmallBufferFailsWithMoreDataAndTheNeededSize)
{
    HKEY key = Create(u"Software\\Test");
    SetText(key, u"text", u"abcdef"); // 14 bytes
    BYTE buffer[32];
    // The fill gives the failed query something to disturb: if part of the text were copied before
    // the size check, the first byte would no longer be 0xAA.
    std::memset(buffer, 0xAA, sizeof buffer);
    // One byte short of the (6 + 1) * 2 = 14 that the text takes.
    DWORD size = 13;
    EXPECT_EQ(RegQueryValueExW(key, u"text", nullptr, nullptr, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(buffer[0], 0xAA) << "a failed query writes nothing";
    // Without a buffer the call is a question about the size, so a capacity of 0 is no error here.
    // The reverse, a buffer without a size, is refused below because the call could not know how
    // much it may write.
    size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"text", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(RegQueryValueExW(key, u"text", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);

    char16_t name[4];
    DWORD chars = 4; // "text" needs 5 with its terminator
    EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // The name does not fit, yet type and size are told so both buffers can be sized.
    DWORD type = 0;
    // The data has no room either, with a capacity of 0, so this one call meets both shortages and
    // must still leave the buffer as it was.
    size = 0;
    buffer[0] = 0xAA;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(buffer[0], 0xAA);
    // Now the name fits exactly, four characters and the terminator, so the error can come from
    // the data alone: 2 bytes of room for 14.
    chars = 5;
    char16_t name5[5];
    size = 2;
    EXPECT_EQ(RegEnumValueW(key, 0, name5, &chars, nullptr, nullptr, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u);
    RegCloseKey(key);
}

// The low bits of the claimed size equal the real array length, 3. Dropping the top bit would
// store three bytes and report success, and a signed 32-bit length would turn negative. The
// refusal also has to come before the data is read, as just three bytes exist. Which error code is
// given is left open.
TEST_F(RegistryStore, ASizeBeyondWhatTheStoreHoldsIsRefusedNotCut)
{
    HKEY key = Create(u"Software\\Test");
    const BYTE bytes[] = {'a', 'b', 0};
    // 2^31 + 3 bytes claimed: must not be taken as a smaller value.
    EXPECT_NE(RegSetValueExW(key, u"huge", 0, REG_BINARY, bytes, 0x80000003u), ERROR_SUCCESS);
    DWORD size = 0;
    // The refused write must not leave an empty or shortened value under the name.
    EXPECT_EQ(RegQueryValueExW(key, u"huge", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryStore, MissingKeysValuesAndHandlesFailWithTheirCodes)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nothing", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // A failed open leaves the caller's handle null, which other tests rely on when they close a
    // handle only if it is set.
    EXPECT_EQ(key, nullptr);
    key = Create(u"Software\\Test");
    // Starts at 99 so that the 0 expected below must have been written by the call.
    DWORD size = 99;
    EXPECT_EQ(RegQueryValueExW(key, u"nothing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(size, 0u) << "a missing value has no size";
    EXPECT_EQ(RegDeleteValueW(key, u"nothing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Nothing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The second close of the same handle has to be noticed, and so does a write through it: a
    // closed handle is forgotten and not merely marked.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(key, u"x", 1), ERROR_INVALID_HANDLE);

    HKEY readOnly = nullptr;
    // The right to write belongs to the handle and not to the key. The same key took an all-access
    // handle above, yet a handle opened for queries cannot set a value.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_QUERY_VALUE, &readOnly),
              ERROR_SUCCESS);
    EXPECT_EQ(SetDword(readOnly, u"x", 1), ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);
}

TEST_F(RegistryStore, DeletingAKeyWithSubKeysFailsAndALeafTakesItsValues)
{
    // One call makes the whole path, so B has the sub-key C and cannot be deleted before it. C
    // holds a value but no sub-key, and values do not stand in the way of a delete.
    HKEY leaf = Create(u"A\\B\\C");
    SetDword(leaf, u"v", 1);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"A\\B"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"a\\b\\c"), ERROR_SUCCESS);
    // A handle to the deleted key fails instead of writing into nowhere.
    EXPECT_EQ(SetDword(leaf, u"v", 2), ERROR_KEY_DELETED);
    RegCloseKey(leaf);
    // Created again, the key holds none of the old values.
    leaf = Create(u"A\\B\\C");
    // A delete that removed the key but left its values behind could let them show up again under
    // the new key of the same name.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(leaf, u"v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(leaf);
    // An empty path means the key of the handle itself, here the root.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED) << "the root stays";
}

TEST_F(RegistryStore, AHandleToADeletedKeyNeverReachesALaterKey)
{
    // Fresh is made straight after the delete, when an identity freed by Gone would be the first
    // to be reused. The handle to Gone stays open throughout, so if it reached its key through
    // such an identity, the write would land in Fresh.
    HKEY gone = Create(u"Software\\Gone");
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Gone"), ERROR_SUCCESS);
    HKEY fresh = Create(u"Software\\Fresh");
    EXPECT_EQ(SetDword(gone, u"v", 1), ERROR_KEY_DELETED);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(fresh, u"v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(gone);
    RegCloseKey(fresh);
}

TEST_F(RegistryStore, EnumerationOrderIsStable)
{
    // Two different orders are fixed here. Sub-keys come sorted by name without regard to case, so
    // "Alpha" stands before "mid" and "zeta" though it was made second. Values come in the order
    // of their first write: z, a, m.
    HKEY key = Create(u"Software\\Order");
    for (const char16_t* name : {u"zeta", u"Alpha", u"mid"})
        RegCloseKey(Create(name, key));
    for (const char16_t* name : {u"z", u"a", u"m"})
        SetDword(key, name, 1);
    SetDword(key, u"A", 2); // rewriting keeps the place
    EXPECT_EQ(SubKeys(key), (std::vector<std::u16string>{u"Alpha", u"mid", u"zeta"}));
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"z", u"a", u"m"}));

    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                               &maxName, &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    // Lengths are in characters without the terminator and data sizes in bytes: "Alpha" gives 5,
    // the one-letter value names give 1 and a DWORD gives 4. The write to "A" went to "a", so the
    // count of values stays at 3.
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(maxSubKey, 5u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxName, 1u);
    EXPECT_EQ(maxData, 4u);
    RegCloseKey(key);
}

TEST_F(RegistryStore, MachineRootIsSeededAndReadOnly)
{
    // The seed covers the text form's variations: a comment, escaped quotes, a hexadecimal number,
    // bytes with uneven case and spacing, and @ for the unnamed value. Its last two lines cannot
    // be parsed and must cost nothing but themselves.
    WriteMachineSeed("# comment\n"
                     "[Software\\Vendor\\engine]\n"
                     "\"version\"=sz:\"2.5 \\\"q\\\"\"\n"
                     "\"count\"=dword:0x1F\n"
                     "\"bytes\"=hex:01,ff, 10\n"
                     "@=sz:\"default\"\n"
                     "this line is broken\n"
                     "\"bad\"=dword:nope\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\vendor\\ENGINE", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char16_t text[32];
    DWORD size = sizeof text, type = 0;
    ASSERT_EQ(RegQueryValueExW(key, u"version", nullptr, &type, (BYTE*)text, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::u16string(text), u"2.5 \"q\"");
    DWORD number = 0;
    size = 4;
    ASSERT_EQ(RegQueryValueExW(key, u"count", nullptr, &type, (BYTE*)&number, &size), ERROR_SUCCESS);
    // 0x1F in the seed is 31.
    EXPECT_EQ(number, 31u);
    BYTE bytes[8];
    size = sizeof bytes;
    ASSERT_EQ(RegQueryValueExW(key, u"bytes", nullptr, &type, bytes, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + size), (std::vector<BYTE>{1, 0xFF, 0x10}));
    // Four names in the order of the seed's lines, with the empty one for @. Neither the broken
    // line nor "bad" has left a value.
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"version", u"count", u"bytes", u""}));

    // This handle was opened for reading, so it would refuse these two changes under any root. The
    // delete through the root and the two calls asking for KEY_ALL_ACCESS below show that the root
    // itself takes no changes.
    EXPECT_EQ(SetDword(key, u"count", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(key, u"count"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Vendor\\engine"), ERROR_ACCESS_DENIED);
    HKEY writable = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vendor\\engine", 0, KEY_ALL_ACCESS, &writable),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &writable, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // The user's root does not see the machine's keys.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Vendor", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryStore, TheStoreIsReadableByItsUserOnly)
{
    HKEY key = Create(u"Software\\Private");
    ASSERT_EQ(SetDword(key, u"v", 1), ERROR_SUCCESS);
    RegCloseKey(key);
    // The write-ahead log holds recently written values, so its mode matters as much as that of
    // the main file. It is checked while the store is still open, because SQLite removes the log
    // when the last connection closes.
    for (const std::string& file : {UserFile(), UserFile() + "-wal"})
    {
        struct stat st;
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        // 077 picks the bits of group and others: 0600 gives 0 and passes, while 0644 gives 044
        // and fails.
        EXPECT_EQ(st.st_mode & 077, 0u) << file << " is open to other users";
    }
}

TEST_F(RegistryStore, ValuesPersistAndACorruptFileIsReportedNotReplaced)
{
    HKEY key = Create(u"Software\\Keep");
    SetDword(key, u"v", 7);
    RegCloseKey(key);
    // Without this the value could come from the open connection, and the test would not show that
    // it reached the file.
    win32::RegistryStoreReopen();
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Keep", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, (BYTE*)&value, &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    RegCloseKey(key);

    std::string garbage = Dir() + "/garbage.sqlite3";
    // The temporary stream is closed at the end of the statement, so all 8192 bytes are in the
    // file before the store looks at it.
    std::ofstream(garbage) << std::string(8192, 'x');
    ::setenv("QUORVEX_REGISTRY_FILE", garbage.c_str(), 1);
    win32::RegistryStoreReopen();
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), ERROR_BADDB);
    // Creating has to fail as opening does. A create that started an empty store here would
    // overwrite the user's file, which the byte comparison below would show.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_BADDB);
    std::ifstream in(garbage);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, std::string(8192, 'x'));
}

// Set aside only a file that is no database: kept byte for byte under a free
// name, and an empty store that keeps what is written next in its place. A
// store that opens, or one that cannot be reached, stays where it is.
TEST_F(RegistryStore, AnUnreadableFileIsKeptAsideAndAFreshStoreTakesItsPlace)
{
    // Returns the whole file as bytes. A file that cannot be opened reads as an empty string.
    auto read = [](const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    HKEY key = Create(u"Software\\Keep");
    SetDword(key, u"v", 7);
    RegCloseKey(key);
    // The result is the path the file was moved to, or an empty string if nothing was moved. A
    // healthy store must come through with its keys still in place.
    EXPECT_EQ(win32::RegistryStoreSetAsideIfUnreadable(), "");
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Keep", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);

    const std::string file = Dir() + "/settings.sqlite3";
    ::setenv("QUORVEX_REGISTRY_FILE", file.c_str(), 1);
    // The file kept in the first pass stays there, so the second pass finds that name taken and
    // must move on to the one with -2 and not overwrite it.
    const std::string keptAs[] = {file + ".unreadable", file + ".unreadable-2"};
    // Both passes use the same path and differ in the damage: first a file that is no database at
    // all, then a real store with a broken page.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        if (i == 0)
            std::ofstream(file, std::ios::binary) << std::string(8192, 'x');
        else
        {
            // A store of the right format whose first page (the table list) is damaged.
            key = Create(u"Software\\Lost");
            RegCloseKey(key);
            // Closing the last connection makes SQLite move the log into the main file. The damage
            // below would otherwise hit an unfinished file, and a page still in the log could hide
            // it.
            win32::RegistryStoreReopen();
            std::fstream damage(file, std::ios::binary | std::ios::in | std::ios::out);
            // An SQLite file starts with a header of 100 bytes. Writing after it leaves a file
            // that still calls itself a database but whose first page cannot be read.
            damage.seekp(100);
            damage << std::string(400, '\xff');
        }
        // Taken after the damage stream has gone out of scope and flushed its bytes, so it is the
        // exact content that has to survive the move.
        const std::string garbage = read(file);
        win32::RegistryStoreReopen();
        // The store must be known to be unreadable before it is set aside; otherwise the move
        // would prove nothing.
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), ERROR_BADDB);
        EXPECT_EQ(win32::RegistryStoreSetAsideIfUnreadable(), keptAs[i]);
        EXPECT_TRUE(read(keptAs[i]) == garbage) << "the kept file differs from the unreadable one";
        key = Create(u"Software\\Fresh");
        // Each pass writes its own number, so data left over from the first pass would be noticed
        // in the second.
        EXPECT_EQ(SetDword(key, u"n", DWORD(i)), ERROR_SUCCESS);
        RegCloseKey(key);
        win32::RegistryStoreReopen();
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Fresh", 0, KEY_READ, &key), ERROR_SUCCESS);
        DWORD value = 99, size = 4;
        EXPECT_EQ(RegQueryValueExW(key, u"n", nullptr, nullptr, (BYTE*)&value, &size), ERROR_SUCCESS);
        EXPECT_EQ(value, DWORD(i));
        RegCloseKey(key);
        // The fresh store is readable now, so a second call must not move it too.
        EXPECT_EQ(win32::RegistryStoreSetAsideIfUnreadable(), "");
        // The store lets go of its files before they are unlinked. The next registry call then
        // finds no file at the path and makes a new one, which is what the second pass damages.
        win32::RegistryStoreReopen();
        ::unlink(file.c_str());
        ::unlink((file + "-wal").c_str());
        ::unlink((file + "-shm").c_str());
    }

    // Under a plain file where a folder should be: no store, and nothing moved.
    const std::string blocker = Dir() + "/blocker";
    // A path below a plain file cannot be opened, which is a different failure from opening a file
    // that is no database. Nothing may be moved, as the blocker is not a store.
    std::ofstream(blocker) << "a file";
    ::setenv("QUORVEX_REGISTRY_FILE", (blocker + "/user.sqlite3").c_str(), 1);
    win32::RegistryStoreReopen();
    EXPECT_EQ(win32::RegistryStoreSetAsideIfUnreadable(), "");
    EXPECT_EQ(read(blocker), "a file");
}

// A writer killed in the middle of its writes leaves a store that opens and
// holds every value it reported as committed.
TEST_F(RegistryStore, KilledWriterLosesNoCommittedValue)
{
    // The pipe carries the writer's promises: each number sent says that both writes of that round
    // were reported as successful.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The test body makes no registry call before this point, since an open SQLite connection must
    // not be carried across a fork. The child leaves through _exit, so it does not run on into the
    // rest of the test or its teardown.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(pipeFds[0]);
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Crash", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            ::_exit(1);
        std::vector<BYTE> payload(3000, 0x5A);
        // There is no end condition: the child writes until it is killed or a call fails. Where
        // the kill lands in a round is left to chance.
        for (DWORD i = 0;; ++i)
        {
            // A letter for i % 26 and then three digits of i / 26, lowest first. For i = 287 that
            // is b, then 11 as 1, 1, 0: "vb110". Names stay distinct below 26000, far above the
            // number of rounds awaited.
            std::u16string name = u"v" + std::u16string(1, char16_t(u'a' + i % 26)) +
                                  char16_t(u'0' + (i / 26) % 10) + char16_t(u'0' + (i / 260) % 10) +
                                  char16_t(u'0' + (i / 2600) % 10);
            // Ties the blob to its round by the low byte of the number, so round 300 would store
            // 44.
            payload[0] = BYTE(i);
            if (SetDword(key, name.c_str(), i) != ERROR_SUCCESS ||
                RegSetValueExW(key, (name + u"b").c_str(), 0, REG_BINARY, payload.data(),
                               DWORD(payload.size())) != ERROR_SUCCESS)
                ::_exit(2);
            // Sent after both writes, never between them. A round cut off by the kill is therefore
            // not reported and nothing is claimed for it.
            if (::write(pipeFds[1], &i, sizeof i) != sizeof i)
                ::_exit(3);
        }
    }
    ::close(pipeFds[1]);
    // The parent has closed its copy of the writing end, so if the child exits early the read
    // below returns 0 and the loop ends. With that copy open it would wait for ever.
    const DWORD wanted = 200;
    DWORD reported = 0, last = 0;
    while (reported < wanted && ::read(pipeFds[0], &last, sizeof last) == sizeof last)
        ++reported;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeFds[0]);
    // Fewer reports mean that the child gave up with one of its own exit codes. The next check
    // makes sure that it was the signal that ended it.
    ASSERT_EQ(reported, wanted);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The child is dead and waited for by now, so the store opens on just what it left behind, log
    // included.
    win32::RegistryStoreReopen();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Crash", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Reports arrive in order from 0, so the last of 200 is 199 and every round up to it was
    // promised. The child may have written more before it died; that is not checked.
    for (DWORD i = 0; i <= last; ++i)
    {
        // Must build the same name as the writer above. A change to one without the other would
        // look like lost values.
        std::u16string name = u"v" + std::u16string(1, char16_t(u'a' + i % 26)) +
                              char16_t(u'0' + (i / 26) % 10) + char16_t(u'0' + (i / 260) % 10) +
                              char16_t(u'0' + (i / 2600) % 10);
        DWORD value = 0, size = 4;
        ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, nullptr, (BYTE*)&value, &size), ERROR_SUCCESS)
            << i;
        EXPECT_EQ(value, i);
        BYTE payload[3000];
        size = sizeof payload;
        ASSERT_EQ(RegQueryValueExW(key, (name + u"b").c_str(), nullptr, nullptr, payload, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(size, 3000u);
        EXPECT_EQ(payload[0], BYTE(i));
    }
    // The store still takes writes.
    RegCloseKey(key);
    // Recovery must give back a store that can be written and not just read, with no lock left by
    // the dead process.
    key = Create(u"Software\\Crash");
    EXPECT_EQ(SetDword(key, u"after", 1), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Two processes writing at the same time both get every write taken.
TEST_F(RegistryStore, ConcurrentWritersEachKeepEveryValue)
{
    // Must stay at or below 676, the number of two-letter names the writers can form.
    const DWORD perWriter = 300;
    pid_t children[2];
    for (int w = 0; w < 2; ++w)
    {
        // Both children are started before either is waited for, so their writes overlap.
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0)
        {
            std::u16string path = u"Software\\Writer" + std::u16string(1, char16_t(u'0' + w));
            // The key is opened and closed in each round, so creating or opening it competes with
            // the other process as well as setting the value.
            for (DWORD i = 0; i < perWriter; ++i)
            {
                HKEY key = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    &key, nullptr) != ERROR_SUCCESS)
                    ::_exit(1);
                // Two capitals, for i % 26 and i / 26: the last round, 299, gives N and L, "vNL".
                // Letters of a single case matter because names that differ by case alone would be
                // one value.
                std::u16string name = u"v" + std::u16string(1, char16_t(u'A' + i % 26)) +
                                      std::u16string(1, char16_t(u'A' + i / 26));
                if (SetDword(key, name.c_str(), i) != ERROR_SUCCESS)
                    ::_exit(2);
                RegCloseKey(key);
            }
            ::_exit(0);
        }
    }
    for (pid_t child : children)
    {
        int status = 0;
        ::waitpid(child, &status, 0);
        // A writer exits with 0 only after all its rounds. A store that reported itself busy, and
        // did not wait for the other process, would show here as exit code 1 or 2.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer saw a write refused";
    }
    for (const char16_t* path : {u"Software\\Writer0", u"Software\\Writer1"})
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS);
        DWORD values = 0;
        // Asks for the number of values alone. The names are distinct, so a write that was
        // reported but lost would make the count fall short.
        ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                   nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(values, perWriter);
        RegCloseKey(key);
    }
}

TEST_F(RegistryStore, AParentOpenedForReadingStillGetsItsChild)
{
    RegCloseKey(Create(u"Software\\Parent"));
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Parent", 0, KEY_READ, &parent), ERROR_SUCCESS);
    HKEY child = nullptr;
    DWORD disposition = 0;
    // Making a sub-key is allowed through a handle opened for reading, and the new handle gets the
    // rights asked for here, not those of its parent.
    ASSERT_EQ(RegCreateKeyExW(parent, u"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    EXPECT_EQ(SetDword(child, u"v", 1), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(parent, u"v", 1), ERROR_ACCESS_DENIED) << "the parent handle itself stays read-only";
    RegCloseKey(child);
    RegCloseKey(parent);
}

// Microseconds are enough: the store keeps whole milliseconds.
uint64_t FileTimeNow()
{
    using namespace std::chrono;
    // A FILETIME counts steps of 100 nanoseconds, so one microsecond is 10 of them.
    const auto unix100ns = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() * 10;
    // Moves the count from the Unix epoch, 1970, to the start of 1601, where FILETIME begins.
    return uint64_t(unix100ns) + 116444736000000000ull;
}

// Joins the two halves into one number so that times can be compared: a high part of 1 and a low
// part of 2 give 4294967298. If the query fails the result is 0, from the zeroed structure.
uint64_t LastWrite(HKEY key)
{
    FILETIME time{};
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, &time),
              ERROR_SUCCESS);
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

TEST_F(RegistryStore, EachKeyKeepsItsLastWriteTime)
{
    // One millisecond in FILETIME steps, the slack that the comparisons below need.
    const uint64_t ms = 10000;
    const uint64_t before = FileTimeNow();
    HKEY parent = Create(u"Software\\Times");
    HKEY a = Create(u"A", parent);
    HKEY b = Create(u"B", parent);
    const uint64_t after = FileTimeNow();
    const uint64_t madeA = LastWrite(a), madeB = LastWrite(b);
    // The store drops the part below a millisecond, so a key made at 12.7 ms after a reading of
    // 12.6 carries the time 12.0. Adding one millisecond keeps that from failing.
    EXPECT_GE(madeA + ms, before);
    EXPECT_LE(madeA, after + ms);

    // Longer than the store's resolution, so a new write time must come out greater and not equal.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(SetDword(a, u"v", 1), ERROR_SUCCESS);
    EXPECT_GT(LastWrite(a), madeA) << "a value written";
    EXPECT_EQ(LastWrite(b), madeB) << "a sibling keeps its time";
    // The listing tells each sub-key's own time.
    char16_t name[8];
    // Index 0 is A, since sub-keys are listed by name.
    DWORD chars = 8;
    FILETIME listed{};
    ASSERT_EQ(RegEnumKeyExW(parent, 0, name, &chars, nullptr, nullptr, nullptr, &listed), ERROR_SUCCESS);
    EXPECT_EQ((uint64_t(listed.dwHighDateTime) << 32) | listed.dwLowDateTime, LastWrite(a));

    // Read after both children exist, as making them may itself have moved the parent's time. What
    // is measured is the delete alone.
    const uint64_t parentTime = LastWrite(parent);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(RegDeleteKeyW(parent, u"B"), ERROR_SUCCESS);
    EXPECT_GT(LastWrite(parent), parentTime) << "a sub-key deleted";
    RegCloseKey(a);
    RegCloseKey(b);
    RegCloseKey(parent);
}

TEST_F(RegistryStore, RootsAnswerToTheirExactValuesOnly)
{
    // The values below need 64 bits. The two valid ones are the 32-bit root constants with their
    // sign extended, which is how Windows defines them, so the upper half is all ones and counts
    // as part of the value.
    if constexpr (sizeof(uintptr_t) == 8)
    {
        struct Case
        {
            uint64_t value;
            LONG answer;
        } const cases[] = {
            {0xFFFFFFFF80000001ull, ERROR_SUCCESS},
            {0xFFFFFFFF80000002ull, ERROR_SUCCESS},
            // The same low bits under other upper bits are no root.
            {0x80000001ull, ERROR_INVALID_HANDLE},
            {0x80000002ull, ERROR_INVALID_HANDLE},
            {0x0000000180000001ull, ERROR_INVALID_HANDLE},
            {0x7FFFFFFF80000002ull, ERROR_INVALID_HANDLE},
            {0xFFFFFFFF80000003ull, ERROR_INVALID_HANDLE},
        };
        for (const Case& c : cases)
        {
            HKEY key = nullptr;
            // The valid roots must both open "Software", though this test makes no such key
            // itself.
            EXPECT_EQ(
                RegOpenKeyExW(reinterpret_cast<HKEY>(uintptr_t(c.value)), u"Software", 0, KEY_READ, &key),
                c.answer)
                << std::hex << c.value;
            if (key)
                RegCloseKey(key);
        }
    }
    // Closing a root succeeds although it was never opened, so callers can treat it like any other
    // key.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

// For text, an odd last byte is dropped first. Then, if something is counted, its last character
// is not 0 and the character just past the count is 0, that terminator is stored too. A size of 6
// for "abc" sees the 0 behind it and stores 8 bytes, while 18 for the longer text sees "j" and
// stores 18. The call thus looks one character past the count, so each case points into an array
// that goes on that far.
TEST_F(RegistryStore, TextGetsTheTerminatorItsCountLeftOut)
{
    HKEY key = Create(u"Software\\Text");
    const char16_t terminated[] = u"abc";        // 0 just past "abc"
    const char16_t cut[] = u"abcdefghij";        // a count of 9 characters leaves "j" past it
    struct Case
    {
        DWORD type;
        const char16_t* text;
        DWORD size;      // bytes of text written
        DWORD readBytes; // bytes read back
    } const cases[] = {
        {REG_SZ, terminated, 6, 8},  // the terminator left out of the count: added
        {REG_SZ, terminated, 7, 8},  // an odd last byte is no character
        {REG_SZ, terminated, 8, 8},  // counted: as written
        {REG_SZ, terminated, 0, 0},  // nothing counted: nothing stored
        {REG_SZ, terminated, 2, 2},  // a count ending inside the text: as written
        {REG_SZ, cut, 18, 18},       // no 0 past the count: stored as counted
        {REG_SZ, cut, 20, 22},       // "j" counted, the 0 past it not: added
        {REG_BINARY, terminated, 6, 6}, // bytes stay bytes
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(RegSetValueExW(key, u"v", 0, c.type, reinterpret_cast<const BYTE*>(c.text), c.size),
                  ERROR_SUCCESS);
        char16_t read[12];
        // Marks the unused part of the buffer, so a terminator that was counted in the size but
        // not written would read as # and fail the comparison.
        std::fill(std::begin(read), std::end(read), u'#');
        DWORD size = sizeof read;
        ASSERT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(read), &size),
                  ERROR_SUCCESS);
        ASSERT_EQ(size, c.readBytes) << c.size;
        // Compares the terminator as well where one was stored, because the source array holds a 0
        // at the same place.
        EXPECT_EQ(std::u16string(read, size / 2), std::u16string(c.text, size / 2)) << c.size;
    }
    // The empty text counted with its terminator is one 0 character.
    ASSERT_EQ(SetText(key, u"empty", u""), ERROR_SUCCESS);
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExW(key, u"empty", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 2u);
    RegCloseKey(key);
}

TEST_F(RegistryStore, APathStartingWithTheSeparatorIsRefused)
{
    RegCloseKey(Create(u"Software\\Here"));
    struct Case
    {
        const char16_t* path;
        LONG answer;
    } const cases[] = {
        {u"\\Software\\Here", ERROR_BAD_PATHNAME},
        {u"\\", ERROR_BAD_PATHNAME},
        {u"\\\\Software", ERROR_BAD_PATHNAME},
        {u"Software\\Here\\", ERROR_SUCCESS}, // a trailing one is skipped
        {u"Software\\\\Here", ERROR_SUCCESS}, // so is an empty one inside
    };
    for (const Case& c : cases)
    {
        // The machine root is included to show that a bad path is refused with the same code under
        // a root that takes no writes. The form of the path is thus judged ahead of the right to
        // create.
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        {
            HKEY opened = nullptr;
            const LONG open = RegOpenKeyExW(root, c.path, 0, KEY_READ, &opened);
            if (opened)
                RegCloseKey(opened);
            HKEY created = nullptr;
            const LONG create =
                RegCreateKeyExW(root, c.path, 0, nullptr, 0, KEY_READ, nullptr, &created, nullptr);
            if (created)
                RegCloseKey(created);
            if (c.answer == ERROR_BAD_PATHNAME)
            {
                EXPECT_EQ(open, c.answer);
                EXPECT_EQ(create, c.answer);
            }
            else if (root == HKEY_CURRENT_USER)
            {
                EXPECT_EQ(open, c.answer);
                EXPECT_EQ(create, c.answer);
            }
        }
    }
    // Both accepted spellings must lead to Here itself. Taking the empty part as a name would have
    // made a nameless sub-key below it.
    EXPECT_EQ(SubKeys(Create(u"Software\\Here")), std::vector<std::u16string>{}) << "nothing was made";
}

// What RegQueryInfoKeyW tells of a key's class: the text, its length in
// characters (without the terminator) and the longest class of its sub-keys.
struct ClassInfo
{
    LONG rc = 0;
    std::u16string text;
    // Goes into the call as the buffer's capacity and comes back as the length of the class.
    DWORD chars = 0;
    DWORD maxSubKeyClass = 0;
};

// A capacity of 0 passes no buffer, which asks for the length alone.
ClassInfo QueryClass(HKEY key, DWORD bufferChars)
{
    ClassInfo info;
    // One more character than the call is told of. With the 0 in it the text can be read even if
    // the call wrote nothing: a capacity of 6 then gives "######", and a capacity of 0 gives an
    // empty string.
    std::vector<char16_t> buffer(bufferChars + 1, u'#');
    buffer.back() = 0; // past what the call may write
    info.chars = bufferChars;
    info.rc = RegQueryInfoKeyW(key, bufferChars ? buffer.data() : nullptr, &info.chars, nullptr, nullptr, nullptr,
                               &info.maxSubKeyClass, nullptr, nullptr, nullptr, nullptr, nullptr);
    info.text = std::u16string(buffer.data());
    return info;
}

TEST_F(RegistryStore, AKeyKeepsTheClassItWasMadeWith)
{
    // Arrays and not literals, because the API takes the class as a pointer to writable
    // characters.
    char16_t className[] = u"Qu\u00e9bec";
    char16_t otherClass[] = u"other";
    HKEY parent = Create(u"Software\\Classes");
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Made does not exist yet and is created on the way. The class goes to Leaf, the last part of
    // the path, and not to Made.
    ASSERT_EQ(RegCreateKeyExW(parent, u"Made\\Leaf", 0, className, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    // Opened again with another class, the key keeps its own.
    HKEY again = nullptr;
    ASSERT_EQ(RegCreateKeyExW(parent, u"made\\leaf", 0, otherClass, 0, KEY_ALL_ACCESS, nullptr, &again,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(again);
    HKEY made = nullptr;
    ASSERT_EQ(RegOpenKeyExW(parent, u"Made", 0, KEY_ALL_ACCESS, &made), ERROR_SUCCESS);

    // The class has 6 characters, so a capacity of 7 is the smallest that fits it with its
    // terminator. The longest sub-key class looks one level down: Made reports the 6 of Leaf,
    // while the parent reports 0, because its direct child has none.
    struct Case
    {
        HKEY key;
        DWORD bufferChars; // 0: no buffer, the length alone
        LONG rc;
        std::u16string text;
        DWORD chars;
        DWORD maxSubKeyClass;
    } const cases[] = {
        {key, 16, ERROR_SUCCESS, u"Qu\u00e9bec", 6, 0},
        {key, 7, ERROR_SUCCESS, u"Qu\u00e9bec", 6, 0},
        {key, 6, ERROR_MORE_DATA, u"######", 6, 0}, // no room for the terminator: nothing written
        {key, 0, ERROR_SUCCESS, u"", 6, 0},
        {made, 16, ERROR_SUCCESS, u"", 0, 6}, // an ancestor made on the way has none
        {parent, 16, ERROR_SUCCESS, u"", 0, 0},
    };
    for (const Case& c : cases)
    {
        const ClassInfo info = QueryClass(c.key, c.bufferChars);
        EXPECT_EQ(info.rc, c.rc) << c.bufferChars;
        EXPECT_EQ(info.text, c.text) << c.bufferChars;
        EXPECT_EQ(info.chars, c.chars) << c.bufferChars;
        EXPECT_EQ(info.maxSubKeyClass, c.maxSubKeyClass) << c.bufferChars;
    }
    // A class buffer without a count gives the call no limit to write within, so it is refused.
    EXPECT_EQ(RegQueryInfoKeyW(key, className, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);

    // The listing tells each sub-key's class; neither buffer is written when one does not fit.
    struct Listed
    {
        DWORD nameChars, classChars;
        LONG rc;
        std::u16string name, keyClass;
        DWORD classOut;
    } const listings[] = {
        {8, 8, ERROR_SUCCESS, u"Leaf", u"Qu\u00e9bec", 6},
        {8, 6, ERROR_MORE_DATA, u"#", u"#", 6},
        {4, 8, ERROR_MORE_DATA, u"#", u"#", 8},
    };
    for (const Listed& l : listings)
    {
        char16_t name[9], keyClass[9];
        std::fill(std::begin(name), std::end(name), u'#');
        std::fill(std::begin(keyClass), std::end(keyClass), u'#');
        // Ends an untouched buffer after one mark, so it reads as "#". A buffer that was written
        // carries its own terminator.
        name[1] = keyClass[1] = 0;
        DWORD nameChars = l.nameChars, classChars = l.classChars;
        EXPECT_EQ(RegEnumKeyExW(made, 0, name, &nameChars, nullptr, keyClass, &classChars, nullptr), l.rc);
        EXPECT_EQ(std::u16string(name), l.name) << l.nameChars << "/" << l.classChars;
        EXPECT_EQ(std::u16string(keyClass), l.keyClass) << l.nameChars << "/" << l.classChars;
        EXPECT_EQ(classChars, l.classOut) << l.nameChars << "/" << l.classChars;
    }
    RegCloseKey(made);
    RegCloseKey(key);
    RegCloseKey(parent);

    // Kept in the file.
    win32::RegistryStoreReopen();
    // The handle was closed and the store reopened, so the class can come from nowhere but the
    // file.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\Made\\Leaf", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryClass(key, 16).text, u"Qu\u00e9bec");
    RegCloseKey(key);
}

// Files an older version made: keys without a write time, then keys with one
// but without a class. Each opens with every key and value it held.
TEST_F(RegistryStore, AnOlderStoreFileKeepsItsKeysAndGainsTheNewerColumns)
{
    // The rows build Software\Old by hand: id 1 is the root with parent 0 and an empty name, 2 is
    // Software below it and 3 is Old below that. The second table already has the write time
    // column, but with 0 in it, which has to be treated like no time at all.
    struct Case
    {
        const char* name;
        const char* keys; // the keys table and its rows
    } const cases[] = {
        {"no-times",
         "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
         " name TEXT NOT NULL, fold TEXT NOT NULL, len INTEGER NOT NULL, UNIQUE(parent, fold));"
         "INSERT INTO keys VALUES(1, 0, '', '', 0), (2, 1, 'Software', 'SOFTWARE', 8),"
         " (3, 2, 'Old', 'OLD', 3);"},
        {"no-classes",
         "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
         " name TEXT NOT NULL, fold TEXT NOT NULL, len INTEGER NOT NULL,"
         " written INTEGER NOT NULL DEFAULT 0, UNIQUE(parent, fold));"
         "INSERT INTO keys VALUES(1, 0, '', '', 0, 0), (2, 1, 'Software', 'SOFTWARE', 8, 0),"
         " (3, 2, 'Old', 'OLD', 3, 0);"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = Dir() + "/" + c.name + ".sqlite3";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.keys, nullptr, nullptr, nullptr), SQLITE_OK);
        // The value belongs to key 3, has type 4, which is REG_DWORD, and holds the bytes 07 00 00
        // 00, lowest first, so it reads as 7.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL,"
                               " fold TEXT NOT NULL, len INTEGER NOT NULL, type INTEGER NOT NULL,"
                               " data BLOB NOT NULL, UNIQUE(key, fold));"
                               "INSERT INTO vals VALUES(1, 3, 'v', 'V', 1, 4, x'07000000');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // The file is finished and released before the store is pointed at it, so the upgrade does
        // not meet a second open connection.
        sqlite3_close(db);
        ::setenv("QUORVEX_REGISTRY_FILE", file.c_str(), 1);
        win32::RegistryStoreReopen();

        // Read before the first registry call on this file, since the store opens and upgrades it
        // at that call. A time given during the upgrade is then no earlier, apart from the
        // millisecond of rounding.
        const uint64_t before = FileTimeNow();
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Old", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        DWORD value = 0, size = 4;
        ASSERT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(value, 7u);
        EXPECT_GE(LastWrite(key) + 10000, before) << "a key without a time gets one";
        const ClassInfo old = QueryClass(key, 8);
        EXPECT_EQ(old.rc, ERROR_SUCCESS);
        EXPECT_EQ(old.chars, 0u) << "an older key has no class";
        // The upgraded tables must take new rows too: a value in the old key, and then a child
        // whose class needs the added column.
        EXPECT_EQ(SetDword(key, u"w", 8), ERROR_SUCCESS);
        char16_t className[] = u"new";
        HKEY child = nullptr;
        ASSERT_EQ(RegCreateKeyExW(key, u"Child", 0, className, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(QueryClass(child, 8).text, u"new");
        RegCloseKey(child);
        RegCloseKey(key);
    }
}

// Handle values are never handed out twice, so a closed handle (or one from
// before the store was reopened) cannot reach a key opened later.
TEST_F(RegistryStore, AClosedHandleNeverReachesALaterKey)
{
    // Closed before Second is opened, so a handle value given back for reuse would go to Second,
    // and the write through the old handle would then succeed.
    HKEY first = Create(u"Software\\First");
    RegCloseKey(first);
    HKEY second = Create(u"Software\\Second");
    EXPECT_EQ(SetDword(first, u"v", 1), ERROR_INVALID_HANDLE);
    win32::RegistryStoreReopen();
    HKEY third = Create(u"Software\\Third");
    // Second was not closed, yet the reopen has ended it. Third is the first handle of the
    // reopened store, so numbering that started over would let the old one reach it.
    EXPECT_EQ(SetDword(second, u"v", 1), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(third, u"v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(third);
}

// Names another writer left malformed read as U+FFFD, never as other characters.
TEST_F(RegistryStore, MalformedStoredNamesReadAsReplacementCharacters)
{
    HKEY key = Create(u"Software\\Foreign");
    ASSERT_EQ(SetDword(key, u"v", 1), ERROR_SUCCESS);
    RegCloseKey(Create(u"Sub", key));
    RegCloseKey(key);
    // The store gives up the file before sqlite3 changes it from outside, and it will read the
    // names afresh afterwards.
    win32::RegistryStoreReopen();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(UserFile().c_str(), &db), SQLITE_OK);
    // The display names are changed while the folded ones stay, so lookups still work. The first
    // statement has no condition, as the test wrote a single value.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "UPDATE vals SET name = CAST(x'61C0AF' AS TEXT);" // an overlong '/'
                     "UPDATE keys SET name = CAST(x'F4908080' AS TEXT) WHERE fold = 'SUB';", // above U+10FFFF
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Foreign", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Each bad byte becomes one replacement character: 61 is a plain "a", and C0 and AF give one
    // each. Decoding the pair loosely would yield a slash, a character that the strict form writes
    // as a single byte.
    EXPECT_EQ(ValueNames(key), std::vector<std::u16string>{u"a\uFFFD\uFFFD"});
    // All four bytes are replaced one by one, because F4 followed by 90 already lies beyond the
    // last code point and the rest cannot start a character.
    EXPECT_EQ(SubKeys(key), std::vector<std::u16string>{u"\uFFFD\uFFFD\uFFFD\uFFFD"});
    RegCloseKey(key);
}

} // namespace
