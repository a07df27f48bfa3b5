// The framework's own components as the program calls them: the cipher, the
// system model and the script proxy.
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/datamodel/model_ref.h"
#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/multi_model.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/iblowfish_factory.h"
#include "baselib/lumcore/ilumcore_proxy.h"
#include "baselib/lumcore/irootdir_factory.h"
#include "baselib/lumcore/isysmodel.h"
#include "framework/gcom_init.h"
#include "temp_dir.h"

namespace
{

template <class I> I* Component()
{
    return GCOMInit()->Get<I>();
}

// Makes a cipher that the caller owns. It is null when the factory refuses the key, so tests check
// it before use.
std::unique_ptr<IBLOWFISH> Cipher(const std::vector<uint8_t>& key)
{
    return std::unique_ptr<IBLOWFISH>(
        Component<IBLOWFISHFACTORY>()->CreateCipher(key.data(), static_cast<uint32_t>(key.size())));
}

TEST(BlowfishFactory, BlockCipherMeetsKnownVectors)
{
    // Key and plain text are each a single byte repeated to eight, so the row {0xFF, 0xFF} means
    // eight bytes of 0xFF for both.
    struct CASE
    {
        uint8_t key, plain;
        uint8_t expected[8];
    };
    const CASE cases[] = {
        {0x00, 0x00, {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78}},
        {0xFF, 0xFF, {0x51, 0x86, 0x6F, 0xD5, 0xB8, 0x5E, 0xCB, 0x8A}},
    };
    for (const CASE& c : cases)
    {
        auto cipher = Cipher(std::vector<uint8_t>(8, c.key));
        ASSERT_NE(cipher, nullptr);
        uint8_t block[8];
        std::memset(block, c.plain, sizeof(block));
        cipher->EncipherBlock(block);
        EXPECT_EQ(std::memcmp(block, c.expected, 8), 0) << int(c.key);
        // Works in place on the enciphered block, so the plain bytes must come back in the same
        // buffer.
        cipher->DecipherBlock(block);
        EXPECT_EQ(block[0], c.plain);
        EXPECT_EQ(block[7], c.plain);
    }
}

// The session log enciphers records of any length in place and its reader
// must get them back, also across block boundaries.
TEST(BlowfishFactory, StreamChangesExactlyTheGivenBytesAndRoundTrips)
{
    auto cipher = Cipher({'s', 'e', 's', 's', 'i', 'o', 'n', '-', 'k', 'e', 'y', '-', '0', '0', '0', '1'});
    ASSERT_NE(cipher, nullptr);
    // Lengths around the 8-byte block: below one, exactly one, one byte over, and 1023, which is
    // 127 blocks and 7 bytes.
    for (uint32_t length : {1u, 7u, 8u, 9u, 1023u})
    {
        std::string text(length, 'a');
        for (uint32_t i = 0; i < length; ++i)
            text[i] = char('a' + i % 26);
        // The two extra characters lie just past the given length; they would change if a partial
        // last block were filled up in the buffer.
        std::string buffer = text + "##";
        cipher->Encipher(buffer.data(), length, 0);
        EXPECT_NE(buffer.substr(0, length), text);
        EXPECT_EQ(buffer.substr(length), "##");
        cipher->Decipher(buffer.data(), length, 0);
        EXPECT_EQ(buffer.substr(0, length), text);
    }
    // A stream position continues the stream: two halves equal one whole.
    std::string whole(20, 'x'), halves(20, 'x');
    cipher->Encipher(whole.data(), 20, 0);
    cipher->Encipher(halves.data(), 11, 0);
    // The third argument is the number of bytes already enciphered. 11 lies inside the second
    // block, bytes 8 to 15, so the stream has to resume in the middle of a block.
    cipher->Encipher(halves.data() + 11, 9, 11);
    EXPECT_EQ(whole, halves);
}

TEST(BlowfishFactory, RefusesKeysOutsideItsRange)
{
    IBLOWFISHFACTORY* factory = Component<IBLOWFISHFACTORY>();
    // One byte longer than the largest accepted key, so the call with 57 has real memory behind it
    // and is refused for its length alone.
    const uint8_t key[57] = {};
    EXPECT_EQ(factory->CreateCipher(nullptr, 16), nullptr);
    EXPECT_EQ(factory->CreateCipher(key, 0), nullptr);
    EXPECT_EQ(factory->CreateCipher(key, 57), nullptr);
    delete factory->CreateCipher(key, 56);
}

TEST(SystemModel, FindsScriptObjectModelsByDottedName)
{
    ISYSMODEL* system = Component<ISYSMODEL>();
    ASSERT_NE(system, nullptr);
    // Builds the tree from the inside out: root, "testproduct", "selfupdate", "download_progress".
    // Each AddOwnedModel passes ownership to the parent, so nothing is deleted here, and the
    // branch stays in the shared system model after the test.
    auto* object = new MULTI_MODEL();
    auto* progress = new TYPED_MODEL<double>(0.5);
    object->AddOwnedModel(progress, "download_progress");
    auto* product = new MULTI_MODEL();
    product->AddOwnedModel(object, "selfupdate");
    system->GetRoot()->AddOwnedModel(product, "testproduct");

    // Names are passed with an explicit length; "testproduct.unknown" below is 11 + 1 + 7 = 19
    // characters.
    const char name[] = "testproduct.selfupdate";
    EXPECT_EQ(system->FindModel(MULTI_MODEL_TYPE, name, int32_t(std::strlen(name)), 0), object);
    EXPECT_EQ(system->FindModel(MULTI_MODEL_TYPE, "testproduct.unknown", 19, 0), nullptr);
    // A null name gives null even with a length above zero.
    EXPECT_EQ(system->FindModel(MULTI_MODEL_TYPE, nullptr, 3, 0), nullptr);
    // The length bounds the name: the rest of the text is not read.
    EXPECT_EQ(system->FindModel(GENERIC_MODEL_TYPE, "testproduct.selfupdate.download_progressXYZ", 40, 0),
              progress);
}

TEST(SystemModel, HoldsThePreliminaryDownloadFromItsStartSwitchedOff)
{
    // Windows made before any component runs (the status line) look it up.
    ISYSMODEL* system = Component<ISYSMODEL>();
    ASSERT_NE(system, nullptr);
    const char name[] = "pellora.precaching";
    MODEL* found = system->FindModel(MULTI_MODEL_TYPE, name, int32_t(std::strlen(name)), 0);
    ASSERT_NE(found, nullptr);
    MODEL_REF precaching(found);
    // Comparing with an optional tells a stored false from a model that holds no bool at all.
    EXPECT_EQ(precaching.GetChild("enabled", 7)->GetBool(), std::optional<bool>(false));
    // The status line watches these two.
    EXPECT_NE(dynamic_cast<TYPED_MODEL<double>*>(precaching.GetChild("download_progress", 17)->GetModel()),
              nullptr);
    EXPECT_TRUE(precaching.GetChild("download_file", 13)->GetText().has_value());
    EXPECT_TRUE(precaching.GetChild("enabled", 7)->SetBool(true));
    EXPECT_EQ(precaching.GetChild("enabled", 7)->GetBool(), std::optional<bool>(true));
    // The system model is shared by the whole process, so the switch goes back to off for whatever
    // runs next.
    EXPECT_TRUE(precaching.GetChild("enabled", 7)->SetBool(false));
}

// A file object over a text, as a root hands one out.
class TEXT_FILE final : public IROOT_FILE
{
public:
    explicit TEXT_FILE(std::string text) : mText(std::move(text)) {}
    // Hands out at most what is left of the text. At the end the count becomes 0, which tells the
    // reader to stop.
    int64_t Read(void* buffer, uint32_t count) override
    {
        const size_t n = std::min<size_t>(count, mText.size() - mPosition);
        std::memcpy(buffer, mText.data() + mPosition, n);
        mPosition += n;
        return int64_t(n);
    }
    int64_t Write(const void*, uint32_t) override { return -1; }
    // The offset counts only from the beginning; any other origin goes to the end of the text.
    int64_t Seek(int64_t offset, int origin) override
    {
        mPosition = origin == ROOT_SEEK_BEGIN ? size_t(offset) : mText.size();
        return int64_t(mPosition);
    }
    int64_t GetSize() override { return int64_t(mText.size()); }
    bool Flush() override { return true; }
    int ReadLine(CSTRING&) override { return 0; }
    int ReadLineWide(WSTRING&) override { return 0; }

private:
    std::string mText;
    size_t mPosition = 0;
};

class LINE_RECORDER final : public DEBUG_LOG_SINK
{
public:
    explicit LINE_RECORDER(std::vector<std::string>* lines) : mLines(lines) {}
    // Keeps only records of the "lua" channel, because the logger passes on messages from other
    // parts too. The text is copied into the vector, so it does not depend on the record
    // afterwards.
    void Write(const LOG_RECORD& record) override
    {
        if (std::strcmp(record.channel, "lua") == 0)
            mLines->push_back(record.text);
    }
    const char* GetName() const override { return "lua-recorder"; }

private:
    std::vector<std::string>* mLines;
};

TEST(LumcoreProxy, RunsAScriptAndReportsItsFailures)
{
    // Both are static because the sink stays with the logger after the test and keeps the vector's
    // address. The flag stops a repeated run in the same process from adding a second sink, which
    // would record each line twice.
    static std::vector<std::string> lines;
    static bool added = false;
    if (!added)
    {
        DEBUG_LOGGER::GetInstance()->AddSink(new LINE_RECORDER(&lines));
        added = true;
    }
    ILUMCORE_PROXY* proxy = Component<ILUMCORE_PROXY>();
    ASSERT_NE(proxy, nullptr);
    struct CASE
    {
        const char* script;
        bool runs;
        const char* logged; // part of the last "lua" line
    };
    // Failures are told apart by the logged text: a runtime error carries its own message, text
    // that does not parse gives the general one, and calls to io, os or dofile must name what was
    // missing. The last script begins with the mark of a precompiled Lua chunk, so binary code is
    // refused too. In the first row, print separates its arguments with a tab.
    const CASE cases[] = {
        {"local t = {} for i = 1, 3 do t[#t + 1] = i * i end print('squares', table.concat(t, ','))", true,
         "squares\t1,4,9"},
        {"error('stop here')", false, "stop here"},
        {"this is not lua", false, "The script failed"},
        // What a script from an open folder must not reach.
        {"io.open('x', 'w')", false, "io"},
        {"os.execute('true')", false, "os"},
        {"dofile('other.lua')", false, "dofile"},
        {"\x1bLua", false, "The script failed"},
    };
    for (const CASE& c : cases)
    {
        // Emptied for each case, so the last line can only come from the script just run.
        lines.clear();
        TEXT_FILE file(c.script);
        EXPECT_EQ(proxy->RunScript(&file), c.runs) << c.script;
        // A fatal check, because back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty()) << c.script;
        EXPECT_NE(lines.back().find(c.logged), std::string::npos) << lines.back();
    }
    EXPECT_FALSE(proxy->RunScript(nullptr));
}

// The way the program hands a script over: a file opened in a folder root.
TEST(LumcoreProxy, RunsAScriptFileOfAFolderRoot)
{
    TempDir folder("lumcore");
    // The stream is a temporary that closes at the end of this statement, so the script is
    // completely on disk before the root opens it. The numbers 1 to 10 add up to 55; any other sum
    // would fail the assert and make RunScript return false.
    std::ofstream(folder / "test.lua") << "local n = 0\nfor i = 1, 10 do n = n + i end\nassert(n == 55)\n";
    IROOTDIR_FACTORY* factory = Component<IROOTDIR_FACTORY>();
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<IROOTDIR> root(
        factory->OpenDirectory(ToWSTRING(CSTRING(folder.String().c_str())), 1, 0, 0));
    ASSERT_NE(root, nullptr);
    // Opened through the factory with the root as an argument, instead of through the root itself.
    // Being declared after the root, the file is destroyed first.
    std::unique_ptr<IROOT_FILE> file(
        factory->OpenFile(root.get(), UTF8_PATH("test.lua"), ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(Component<ILUMCORE_PROXY>()->RunScript(file.get()));
}

} // namespace
