// The session log on real files: written through the framework's roots and
// cipher, read back by a decoder of the file format, pruned.
#include "baselib/debugtools/session_logger.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/lumcore/gcom.h"
#include "baselib/lumcore/iblowfish_factory.h"
#include "baselib/lumcore/ithread_server.h"
#include "baselib/lumcore/module_services.h"
#include "framework/gcom_init.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace
{

// What a reader of a ".zvl" file sees. A header block is the length 16 and a
// key; a record is never that short (its fixed columns alone are longer), so
// a length of 16 always starts a header.
struct DECODED
{
    std::vector<SESSION_LOG_KEY> headers;
    std::vector<std::string> records;
    bool complete = true; // no trailing partial block
};

uint32_t ReadU32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

DECODED Decode(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    IBLOWFISHFACTORY* factory = GCOMInit()->Get<IBLOWFISHFACTORY>();
    DECODED decoded;
    std::unique_ptr<IBLOWFISH> cipher;
    size_t at = 0;
    while (at + 4 <= bytes.size())
    {
        const uint32_t length = ReadU32(bytes, at);
        at += 4;
        if (at + length > bytes.size())
        {
            decoded.complete = false;
            break;
        }
        std::string block = bytes.substr(at, length);
        at += length;
        if (length == 16)
        {
            SESSION_LOG_KEY key;
            std::memcpy(key.data(), block.data(), 16);
            decoded.headers.push_back(key);
            cipher.reset(factory->CreateCipher(key.data(), 16));
            continue;
        }
        if (!cipher)
        {
            decoded.complete = false;
            break;
        }
        cipher->Decipher(block.data(), length, 0);
        decoded.records.push_back(block);
    }
    if (at != bytes.size())
        decoded.complete = false;
    return decoded;
}

// The columns of a record: " tag | MM.DD hh:mm:ss | id name | channel | text\n".
struct COLUMNS
{
    std::string tag, thread, channel, text;
};

bool IsPattern(const std::string& text, const char* pattern)
{
    if (text.size() != std::strlen(pattern))
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
            return false;
    return true;
}

bool SplitRecord(const std::string& record, COLUMNS& columns)
{
    if (record.size() < 26 || record[0] != ' ' || record.compare(5, 3, " | ") != 0 ||
        !IsPattern(record.substr(8, 14), "dd.dd dd:dd:dd") || record.compare(22, 3, " | ") != 0 ||
        record.back() != '\n')
        return false;
    columns.tag = record.substr(1, 4);
    const size_t threadEnd = record.find(" | ", 25);
    if (threadEnd == std::string::npos)
        return false;
    columns.thread = record.substr(25, threadEnd - 25);
    const size_t space = columns.thread.find(' ');
    if (space < 4 || columns.thread.size() - space - 1 < 17 ||
        !IsPattern(columns.thread.substr(0, space), std::string(space, 'd').c_str()))
        return false;
    if (record.size() < threadEnd + 3 + 12 + 4 || record.compare(threadEnd + 15, 3, " | ") != 0)
        return false;
    columns.channel = record.substr(threadEnd + 3, 12);
    columns.text = record.substr(threadEnd + 18, record.size() - threadEnd - 19);
    return true;
}

class SessionLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mPreviousRepository = GetRepositorySlot();
        GetRepositorySlot() = GCOMInit();
        g_pThreadServer = GCOMInit()->Get<ITHREAD_SERVER>();
    }
    void TearDown() override
    {
        mLogger.reset();
        GCOMInit()->Release(g_pThreadServer);
        g_pThreadServer = nullptr;
        GetRepositorySlot() = mPreviousRepository;
    }

    void Log(int level, const char* channel, const std::string& text)
    {
        LOG_RECORD record{level, channel, text.c_str(), __FILE__};
        mLogger->Write(record);
    }
    fs::path LogFile() { return mDir.Path() / "logs" / ToCSTRING(mLogger->GetFileName()).c_str(); }
    WSTRING LogFolder() { return ToWSTRING(CSTRING((mDir.Path() / "logs").string().c_str())); }

    TempDir mDir{"session-log"};
    std::unique_ptr<SESSION_LOGGER> mLogger = std::make_unique<SESSION_LOGGER>();
    IREPOSITORY* mPreviousRepository = nullptr;
};

TEST_F(SessionLog, RecordsReadBackWithTheirColumnsAndTags)
{
    Log(1, "main", "before the log opened");
    EXPECT_EQ(mLogger->GetQueuedCount(), 1u);
    mLogger->Open(LogFolder(), 9);
    EXPECT_EQ(mLogger->GetLogDirectory(), LogFolder());
    EXPECT_TRUE(IsPattern(ToCSTRING(mLogger->GetFileName()).c_str(), "rk_dddd_dddddd.zvl"));
    // Only the next written line takes the queued one out.
    EXPECT_EQ(mLogger->GetQueuedCount(), 1u);
    const struct
    {
        int level;
        const char* tag;
    } levels[] = {{1, "(ee)"}, {2, "(ww)"}, {3, "    "}, {4, "    "},
                  {5, "    "}, {0, " ?? "}, {6, " ?? "}, {-1, " ?? "}};
    for (const auto& level : levels)
        Log(level.level, "install", "level " + std::to_string(level.level));
    EXPECT_EQ(mLogger->GetQueuedCount(), 0u);
    mLogger->Close();

    const DECODED log = Decode(LogFile());
    EXPECT_TRUE(log.complete);
    ASSERT_EQ(log.headers.size(), 1u);
    EXPECT_EQ(log.headers[0], SESSION_LOG_DEFAULT_KEY);
    ASSERT_EQ(log.records.size(), 1u + std::size(levels));
    COLUMNS columns;
    ASSERT_TRUE(SplitRecord(log.records[0], columns)) << log.records[0];
    EXPECT_EQ(columns.tag, "(ee)");
    EXPECT_EQ(columns.channel, "main        ");
    EXPECT_EQ(columns.text, "before the log opened");
    for (size_t i = 0; i < std::size(levels); ++i)
    {
        ASSERT_TRUE(SplitRecord(log.records[i + 1], columns)) << log.records[i + 1];
        EXPECT_EQ(columns.tag, levels[i].tag) << levels[i].level;
        EXPECT_EQ(columns.channel, "install     ");
        EXPECT_EQ(columns.text, "level " + std::to_string(levels[i].level));
    }
    // Lines are enciphered on disk.
    std::ifstream in(LogFile(), std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(raw.find("before the log opened"), std::string::npos);
}

TEST_F(SessionLog, ReopeningAppendsAHeaderToTheSameFile)
{
    mLogger->SetCipherKey({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    mLogger->Open(LogFolder(), 3);
    Log(1, "main", "first session");
    mLogger->Close();
    Log(1, "main", "while closed");
    mLogger->SetCipherKey(SESSION_LOG_DEFAULT_KEY);
    mLogger->Open(LogFolder(), 3);
    Log(1, "main", "second session");
    mLogger->Close();

    EXPECT_EQ(std::distance(fs::directory_iterator(mDir.Path() / "logs"), fs::directory_iterator()), 1);
    const DECODED log = Decode(LogFile());
    EXPECT_TRUE(log.complete);
    ASSERT_EQ(log.headers.size(), 2u);
    EXPECT_EQ(log.headers[1], SESSION_LOG_DEFAULT_KEY);
    ASSERT_EQ(log.records.size(), 3u);
    EXPECT_NE(log.records[0].find("| first session\n"), std::string::npos);
    EXPECT_NE(log.records[1].find("| while closed\n"), std::string::npos);
    EXPECT_NE(log.records[2].find("| second session\n"), std::string::npos);
}

TEST_F(SessionLog, LevelsFilterByChannelAndLongTextsAreCut)
{
    mLogger->Open(LogFolder(), 3);
    mLogger->SetLevel(2, "main");
    EXPECT_EQ(mLogger->GetLevel("main"), 2);
    EXPECT_EQ(mLogger->GetLevel("other"), 3);
    EXPECT_EQ(mLogger->GetLevel(nullptr), 3);
    Log(3, "main", "hidden");
    Log(3, "other", "shown");
    Log(4, "other", "hidden too");
    Log(1, "main", std::string(2000, 'x'));
    mLogger->Close();

    const DECODED log = Decode(LogFile());
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_NE(log.records[0].find("| shown\n"), std::string::npos);
    EXPECT_EQ(log.records[1].size(), SESSION_LOGGER::MAX_RECORD_BYTES);
    EXPECT_EQ(log.records[1].back(), 'x');
}

TEST_F(SessionLog, SecretsALineCarriesNeverReachTheFile)
{
    Log(1, "main", "queued with password=hunter2");
    mLogger->Open(LogFolder(), 3);
    Log(1, "backend", "Authorization: Bearer tok3n-value");
    Log(1, "backend", "login for \"demo\" with pwd=\"two words\"");
    Log(1, "backend", "Service URL: https://demo:p4ss@127.0.0.1:8080/");
    mLogger->Close();

    const DECODED log = Decode(LogFile());
    ASSERT_EQ(log.records.size(), 4u);
    for (const std::string& record : log.records)
    {
        for (const char* secret : {"hunter2", "tok3n", "two words", "p4ss"})
            EXPECT_EQ(record.find(secret), std::string::npos) << record;
        EXPECT_NE(record.find("***"), std::string::npos) << record;
    }
}

TEST_F(SessionLog, LinesWaitingForTheFileAreBoundedAndTheLossNoted)
{
    const size_t extra = 5;
    for (size_t i = 0; i < SESSION_LOGGER::MAX_QUEUED_RECORDS + extra; ++i)
        Log(1, "main", "queued " + std::to_string(i));
    EXPECT_EQ(mLogger->GetQueuedCount(), SESSION_LOGGER::MAX_QUEUED_RECORDS);
    mLogger->Open(LogFolder(), 3);
    Log(1, "main", "after open");
    mLogger->Close();

    const DECODED log = Decode(LogFile());
    ASSERT_EQ(log.records.size(), SESSION_LOGGER::MAX_QUEUED_RECORDS + 2);
    EXPECT_NE(log.records[0].find("| 5 earlier log lines were dropped"), std::string::npos) << log.records[0];
    EXPECT_NE(log.records[1].find("| queued 5\n"), std::string::npos) << log.records[1];
    EXPECT_NE(log.records.back().find("| after open\n"), std::string::npos);
}

TEST_F(SessionLog, WithoutAFolderLinesStayQueued)
{
    // A folder that cannot be made: its parent is a file.
    std::ofstream(mDir.Path() / "file").put('x');
    mLogger->Open(ToWSTRING(CSTRING((mDir.Path() / "file" / "logs").string().c_str())), 3);
    Log(1, "main", "kept");
    EXPECT_EQ(mLogger->GetQueuedCount(), 1u);
    mLogger->DeleteOldLogs(1); // no root: nothing happens
}

TEST_F(SessionLog, PruningKeepsTheNewestFiles)
{
    const fs::path folder = mDir.Path() / "logs";
    fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    const char* names[] = {"rk_0101_000001.zvl", "rk_0101_000002.zvl", "rk_0101_000003.zvl",
                           "rk_0101_000004.zvl", "rk_0101_000005.zvl"};
    // Written out of name order, so the times and not the names decide.
    const int ages[] = {50, 10, 40, 20, 30};
    for (size_t i = 0; i < std::size(names); ++i)
    {
        std::ofstream(folder / names[i]).put('x');
        fs::last_write_time(folder / names[i], now - std::chrono::hours(ages[i]));
    }
    std::ofstream(folder / "notes.txt").put('x');
    std::ofstream(folder / "old.zvl.bak").put('x');
    fs::last_write_time(folder / "notes.txt", now - std::chrono::hours(100));

    mLogger->Open(LogFolder(), 3);
    mLogger->Close();
    mLogger->DeleteOldLogs(3); // closed: no root, nothing goes
    EXPECT_TRUE(fs::exists(folder / names[0]));

    mLogger->Open(LogFolder(), 3);
    mLogger->DeleteOldLogs(0);
    EXPECT_TRUE(fs::exists(folder / names[0]));
    mLogger->DeleteOldLogs(3);
    mLogger->Close();
    // The logger's own file is the newest; of the five, the two newest stay.
    EXPECT_TRUE(fs::exists(LogFile()));
    EXPECT_TRUE(fs::exists(folder / names[1]));
    EXPECT_TRUE(fs::exists(folder / names[3]));
    EXPECT_FALSE(fs::exists(folder / names[0]));
    EXPECT_FALSE(fs::exists(folder / names[2]));
    EXPECT_FALSE(fs::exists(folder / names[4]));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder / "old.zvl.bak"));
}

// Lines from several threads while the log opens and closes: each one lands
// once, whole, in the file.
TEST_F(SessionLog, LinesFromManyThreadsLandOnceEach)
{
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back(
            [this, t]
            {
                for (int i = 0; i < kLines; ++i)
                    Log(1, "worker", std::to_string(t) + ":" + std::to_string(i));
            });
    for (int round = 0; round < 20; ++round)
    {
        mLogger->Open(LogFolder(), 3);
        mLogger->Close();
    }
    for (std::thread& writer : writers)
        writer.join();
    mLogger->Open(LogFolder(), 3);
    Log(1, "main", "last");
    mLogger->Close();

    const DECODED log = Decode(LogFile());
    EXPECT_TRUE(log.complete);
    std::set<std::string> texts;
    COLUMNS columns;
    for (const std::string& record : log.records)
    {
        ASSERT_TRUE(SplitRecord(record, columns)) << record;
        EXPECT_TRUE(texts.insert(columns.text).second) << columns.text;
    }
    EXPECT_EQ(texts.size(), size_t(kThreads * kLines + 1));
}

} // namespace
