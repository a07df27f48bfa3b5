/*
 * Follows a log line from DebugLog to the sinks and on to the bytes in the files. The logger picks
 * the sinks whose level and channel filter accept the line and hands each the finished record;
 * RECORDING_SINK keeps the records in memory for the tests to read. Sinks given to AddSink belong
 * to the logger, which deletes them in Stop, so a raw pointer kept by a test is valid only until
 * then. Tests on the process-wide logger rely on TearDown to empty it before the temporary folder
 * is removed. Others build a DEBUG_LOGGER or a sink of their own.
 */
#include "baselib/config/config_section.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/thread/counted_lock.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The line with every digit shown as 9, so clock fields compare as a shape.
std::string Shape(const std::string& line)
{
    // Works on a copy, so the caller keeps the real text. Digits in the message change as well:
    // "first 1" is compared as "first 9".
    std::string shape = line;
    for (char& c : shape)
        if (c >= '0' && c <= '9')
            c = '9';
    return shape;
}

// Holds its own copies of the record's fields, so a test can read them after Write has returned.
struct CAPTURED_LINE
{
    int level;
    std::string channel;
    std::string text;
    std::string sourceFile;
};

// What a recording sink received; shared, since the sink may outlive the test body.
using LINES = std::shared_ptr<std::vector<CAPTURED_LINE>>;
LINES NewLines()
{
    return std::make_shared<std::vector<CAPTURED_LINE>>();
}

// A sink that keeps what it receives; optionally filtered like the library's sinks.
class RECORDING_SINK : public FILTERED_LOG_SINK
{
public:
    // The defaults accept each channel at levels 1 to 5. A test passes deletions only when it
    // wants to count destroyed sinks.
    explicit RECORDING_SINK(LINES lines, const char* filter = "", int level = 5,
                            std::shared_ptr<int> deletions = nullptr)
        : FILTERED_LOG_SINK(level, filter), mLines(std::move(lines)), mDeletions(std::move(deletions))
    {
    }
    ~RECORDING_SINK() override
    {
        // The counter is shared with the test, which can therefore read it after the sink is gone.
        if (mDeletions != nullptr)
            ++*mDeletions;
    }
    void Write(const LOG_RECORD& record) override
    {
        // The mutex belongs to one sink. Where two sinks share one LINES, the tests log from a
        // single thread.
        std::lock_guard<std::mutex> lock(mMutex);
        mLines->push_back({record.level, record.channel, record.text, record.sourceFile});
        // Runs with mMutex held. If this line came back to the same sink, the thread would lock a
        // std::mutex it already owns, so the logger has to drop it first.
        if (mLogFromWrite)
            DebugLog({"main", 1, __FILE__}, "written from inside a sink");
    }
    const char* GetName() const override { return "recording"; }
    // Set it before the sink is added, while no other code can call Write.
    bool mLogFromWrite = false;

private:
    std::mutex mMutex;
    LINES mLines;
    std::shared_ptr<int> mDeletions;
};

// A logger of the test's own, or the process-wide one emptied after the test.
class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mTemp = std::make_unique<TempDir>("quorvex-logger");
        mDir = mTemp->String();
    }
    void TearDown() override
    {
        // Deletes the sinks while their folder still exists and leaves none behind for the next
        // test. A test that has already called Stop is fine, since stopping an empty logger is
        // repeatable.
        DEBUG_LOGGER::GetInstance()->Stop();
        mTemp.reset();
    }
    std::string PathOf(const char* name) const { return (fs::path(mDir) / name).string(); }
    static std::vector<std::string> ReadLines(const std::string& path, char end = '\n')
    {
        // Binary mode keeps the '\r' before each '\n', which the cached sink test looks for. A
        // file that does not exist gives an empty list.
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line, end))
            lines.push_back(line);
        return lines;
    }
    static std::string ReadAll(const std::string& path)
    {
        // A missing file reads as an empty string, so a later find fails instead of throwing.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<TempDir> mTemp;
    std::string mDir;
};

TEST(FilteredLogSink, AcceptFollowsLevelIncludeAndExcludeLists)
{
    // The configured level is an upper bound: 3 takes levels 1 to 3. Empty names between commas
    // are ignored, and a leading '!' excludes a channel.
    const struct
    {
        int configured;
        const char* filter;
        int level;
        const char* channel;
        bool accepted;
    } rows[] = {
        {3, "", 3, "main", true},
        {3, "", 4, "main", false},
        {3, "!network", 1, "network", false},
        {3, "!network", 1, "main", true},
        {3, "main,file", 1, "file", true},
        {3, "main,file", 1, "network", false},
        {3, "main,!main", 1, "main", true}, // with an include list the exclude list is not consulted
        {3, ",,main,,", 1, "main", true},
        {3, "Main", 1, "main", false}, // exact names
        {7, "", 5, "main", true},      // above 5 means 5
        {-1, "", 5, "main", true},     // negative means 5 as well
        {0, "", 1, "main", false},     // 0 takes nothing
    };
    for (const auto& row : rows)
    {
        // This sink is never given to a logger, so it can live on the stack and is asked directly.
        RECORDING_SINK sink(NewLines(), row.filter, row.configured);
        EXPECT_EQ(row.accepted, sink.Accept(row.level, row.channel))
            << row.configured << " '" << row.filter << "' " << row.level << " " << row.channel;
    }
}

TEST_F(LoggerTest, LineIsFormattedOnceAndReachesEveryAcceptingSink)
{
    LINES all = NewLines(), network = NewLines();
    DEBUG_LOGGER::GetInstance()->AddSink(new RECORDING_SINK(all));
    DEBUG_LOGGER::GetInstance()->AddSink(new RECORDING_SINK(network, "network"));
    DebugLog({"main", 2, "src/app/main.cpp"}, "%s has %d items", "list", 3);
    DebugLog({"network", 4, "net.cpp"}, "socket %u", 7u);
    // The first sink has no filter and gets both lines; the second names only "network" and gets
    // one.
    ASSERT_EQ(2u, all->size());
    EXPECT_EQ(2, (*all)[0].level);
    EXPECT_EQ("main", (*all)[0].channel);
    EXPECT_EQ("list has 3 items", (*all)[0].text);
    EXPECT_EQ("src/app/main.cpp", (*all)[0].sourceFile);
    ASSERT_EQ(1u, network->size());
    EXPECT_EQ("socket 7", (*network)[0].text);
}

TEST_F(LoggerTest, LongMessagesAreWrittenWhole)
{
    LINES lines = NewLines();
    DEBUG_LOGGER::GetInstance()->AddSink(new RECORDING_SINK(lines));
    // The lengths step across 1000: 999 characters and a closing zero just fill a buffer of that
    // size, 1000 no longer fit. Text cut at such a limit would differ from what was sent.
    for (size_t length : {999u, 1000u, 5000u})
    {
        const std::string text(length, 'x');
        DebugLog({"main", 1, ""}, "%s", text.c_str());
        ASSERT_FALSE(lines->empty());
        EXPECT_EQ(text, lines->back().text);
    }
}

TEST_F(LoggerTest, AtMostTenSinksReceiveALine)
{
    LINES lines[11];
    for (auto& target : lines)
    {
        target = NewLines();
        DEBUG_LOGGER::GetInstance()->AddSink(new RECORDING_SINK(target));
    }
    // One slot more than the limit, because the selection is closed by a null pointer: ten sinks
    // fill 0 to 9 and the null goes to 10.
    DEBUG_LOG_SINK* selected[DEBUG_LOGGER::MAX_SELECTED_SINKS + 1];
    EXPECT_EQ(10, DEBUG_LOGGER::GetInstance()->SelectSinks({"main", 1, ""}, selected));
    EXPECT_EQ(nullptr, selected[10]);
    DebugLog({"main", 1, ""}, "to ten");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(1u, lines[i]->size()) << i;
    // The eleventh sink was added normally but is not selected, so the order of adding decides who
    // goes without.
    EXPECT_TRUE(lines[10]->empty());
}

TEST_F(LoggerTest, StopLogsItsLineThenDeletesEverySink)
{
    LINES lines = NewLines();
    auto deletions = std::make_shared<int>(0);
    DEBUG_LOGGER::GetInstance()->AddSink(new RECORDING_SINK(lines, "", 5, deletions));
    DEBUG_LOGGER::GetInstance()->AddSink(new RECORDING_SINK(lines, "", 5, deletions));
    DEBUG_LOGGER::GetInstance()->Stop();
    EXPECT_EQ(2, *deletions);
    // There is one closing line, but both sinks write into the same list, hence two entries.
    // Reading them here is possible because the list outlives the sinks.
    ASSERT_EQ(2u, lines->size());
    EXPECT_EQ("---------------------- Log Stopped ------------------------", (*lines)[0].text);
    EXPECT_EQ("DEBUG_LOGGER", (*lines)[0].channel);
    EXPECT_EQ(1, (*lines)[0].level);
    EXPECT_FALSE(DEBUG_LOGGER::GetInstance()->HasSinks());
    DebugLog({"main", 1, ""}, "after the stop"); // nowhere to go, nothing happens
}

TEST_F(LoggerTest, SinkLoggingFromItsDestructorDoesNotBlockStop)
{
    struct CLOSING_SINK : RECORDING_SINK
    {
        using RECORDING_SINK::RECORDING_SINK;
        // Runs inside Stop, before the base destructor counts the deletion. If Stop held a lock
        // that logging also needs, the thread would wait for itself here.
        ~CLOSING_SINK() override { DebugLog({"main", 1, __FILE__}, "sink closed"); }
    };
    LINES lines = NewLines();
    auto deletions = std::make_shared<int>(0);
    DEBUG_LOGGER::GetInstance()->AddSink(new CLOSING_SINK(lines, "", 5, deletions));
    DEBUG_LOGGER::GetInstance()->AddSink(new RECORDING_SINK(lines, "", 5, deletions));
    DEBUG_LOGGER::GetInstance()->Stop();
    EXPECT_EQ(2, *deletions);
    EXPECT_FALSE(DEBUG_LOGGER::GetInstance()->HasSinks());
}

TEST_F(LoggerTest, LineLoggedFromInsideASinkIsDroppedNotLooped)
{
    LINES lines = NewLines();
    auto* sink = new RECORDING_SINK(lines);
    sink->mLogFromWrite = true;
    DEBUG_LOGGER::GetInstance()->AddSink(sink);
    DebugLog({"main", 1, ""}, "outer");
    // A second entry would be the line logged from inside Write, and each delivery of it would
    // cause another.
    ASSERT_EQ(1u, lines->size());
    EXPECT_EQ("outer", (*lines)[0].text);
}

TEST_F(LoggerTest, AssertionReportsGoToTheLogOnceItHasASink)
{
    LINES lines = NewLines();
    DEBUG_LOGGER::GetInstance()->AddSink(new RECORDING_SINK(lines));
    // This is the library's macro, not one of gtest's: the failed condition is reported and the
    // test goes on. The report quotes the condition as written, so the spacing here matters to the
    // last check.
    ASSERT_MSG(1 + 1 == 3, "arithmetic");
    ASSERT_EQ(1u, lines->size());
    EXPECT_EQ("main", (*lines)[0].channel);
    EXPECT_EQ(1, (*lines)[0].level);
    EXPECT_NE(std::string::npos, (*lines)[0].text.find("Assertion failed!"));
    EXPECT_NE(std::string::npos, (*lines)[0].text.find("arithmetic\nCondition: 1 + 1 == 3"));
}

TEST_F(LoggerTest, AssertionReportsAreNotLostWhenTheLoggerStopsInsideACapture)
{
    LINES lines = NewLines();
    DEBUG_LOGGER::GetInstance()->AddSink(new RECORDING_SINK(lines));
    {
        ASSERTION_CAPTURE capture;
        // The capture is the receiver of reports at this moment. Stop must leave that in place, or
        // the count below would be 0.
        DEBUG_LOGGER::GetInstance()->Stop();
        ASSERT_MSG(false, "inside the capture");
        EXPECT_EQ(1u, capture.Count()); // the capture installed later keeps its reports
    }
    // The capture hands back to the logger, which has no sink left: standard error takes it.
    testing::internal::CaptureStderr();
    ASSERT_MSG(false, "after the capture");
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("after the capture"));
}

TEST_F(LoggerTest, ScopeTracerLogsEntryAndExitAtLevelFive)
{
    LINES lines = NewLines();
    DEBUG_LOGGER::GetInstance()->AddSink(new RECORDING_SINK(lines));
    {
        // The inner block ends the tracer's life, and its destructor logs the exit line. The list
        // is therefore read only after the block.
        LOG_SCOPE_TRACER tracer("main", "tracer.cpp", "Load");
    }
    ASSERT_EQ(2u, lines->size());
    EXPECT_EQ("Load <--", (*lines)[0].text);
    EXPECT_EQ(5, (*lines)[0].level);
    // A position of 0 means the text starts this way. The elapsed time between the two fragments
    // varies and is not compared.
    EXPECT_EQ(0u, (*lines)[1].text.find("Load ("));
    EXPECT_NE(std::string::npos, (*lines)[1].text.find(" ms) -->"));
    EXPECT_EQ(5, (*lines)[1].level);
}

TEST_F(LoggerTest, FileSinkWritesThePrefixedLineAndDropsLinesItCannotWrite)
{
    const std::string path = PathOf("plain.log");
    DEBUG_LOGGER::GetInstance()->AddSink(new FILE_LOG_SINK(5, "", path.c_str()));
    // The folder does not exist yet, so the first line cannot be written. Creating it between the
    // two lines shows that one failure does not disable the sink for good.
    const std::string missingDir = PathOf("later/x.log");
    DEBUG_LOGGER::GetInstance()->AddSink(new FILE_LOG_SINK(5, "", missingDir.c_str()));
    // The path mixes both kinds of slash, and only the part after the last one may appear in the
    // line.
    DebugLog({"main", 1, "C:\\src\\app/dir\\logger_user.cpp"}, "first %d", 1);
    fs::create_directory(PathOf("later"));
    DebugLog({"a_very_long_channel_name", 3, "x.cpp"}, "second");

    const auto lines = ReadLines(path);
    ASSERT_EQ(2u, lines.size());
    // Short channel, level and file names are padded on the left to line up. A longer channel is
    // kept whole and pushes the rest to the right, as the second line shows.
    EXPECT_EQ("[99:99:99(999)            main  error -                logger_user.cpp] first 9",
              Shape(lines[0]));
    EXPECT_EQ("[99:99:99(999) a_very_long_channel_name notice -                          x.cpp] second",
              Shape(lines[1]));
    EXPECT_EQ(1u, ReadLines(missingDir).size()); // the first line was dropped, the second written
}

TEST_F(LoggerTest, CachedSinkHoldsLinesUntilFullOrFlushed)
{
    const std::string path = PathOf("cached.log");
    // The last argument is the cache size in bytes. Two short lines take about 150, and the third
    // adds more than 200, which goes past 300.
    auto* sink = new CACHED_FILE_LOG_SINK(5, "", path.c_str(), 300);
    DEBUG_LOGGER::GetInstance()->AddSink(sink);
    DebugLog({"main", 1, "a.cpp"}, "one");
    EXPECT_FALSE(fs::exists(path));
    DebugLog({"main", 1, "a.cpp"}, "two"); // ~75 bytes a line: still fits
    EXPECT_FALSE(fs::exists(path));
    DebugLog({"main", 1, "a.cpp"}, "%s", std::string(200, 'z').c_str()); // overflows: all out
    auto lines = ReadLines(path);
    ASSERT_EQ(3u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("] one\r"));
    EXPECT_NE(std::string::npos, lines[1].find("] two\r"));
    DebugLog({"main", 1, "a.cpp"}, "three");
    // The cache started afresh after the overflow, so "three" waits in memory and the file still
    // has three lines.
    EXPECT_EQ(3u, ReadLines(path).size());
    DebugLogFlushAll();
    lines = ReadLines(path);
    ASSERT_EQ(4u, lines.size());
    EXPECT_NE(std::string::npos, lines[3].find("] three\r"));
    DebugLogFlushAll(); // an empty cache writes nothing more
    EXPECT_EQ(4u, ReadLines(path).size());
}

TEST_F(LoggerTest, LimitedSinkNamesItsFilesAndRotatesAtTheMaximumSize)
{
    const std::string base = PathOf("app.log");
    // The arguments end with the maximum size and the number of files. File index 0 to 2 becomes a
    // letter A to C before the extension.
    auto* sink = new LIMITED_FILE_LOG_SINK(5, "", base.c_str(), 0, 3);
    EXPECT_EQ(PathOf("app_A.log"), sink->GetFilePath(0));
    EXPECT_EQ(PathOf("app_C.log"), sink->GetFilePath(2));
    DEBUG_LOGGER::GetInstance()->AddSink(sink);
    // With a maximum of 0 every line goes into the next file, which starts empty.
    DebugLog({"main", 1, ""}, "one");
    // Starting at index 0, "one" goes to B, "two" to C, "three" to A, and "four" comes round to B
    // again.
    DebugLog({"main", 1, ""}, "two");
    DebugLog({"main", 1, ""}, "three");
    DebugLog({"main", 1, ""}, "four");
    // A single line here proves that B was emptied before "four" replaced "one".
    EXPECT_EQ(1u, ReadLines(PathOf("app_B.log")).size());
    EXPECT_NE(std::string::npos, ReadAll(PathOf("app_B.log")).find("four"));
    EXPECT_NE(std::string::npos, ReadAll(PathOf("app_C.log")).find("two"));
    EXPECT_NE(std::string::npos, ReadAll(PathOf("app_A.log")).find("three"));
    EXPECT_EQ(1, sink->GetCurrentIndex());

    // Without an extension the dot is still written, so the names end in one.
    LIMITED_FILE_LOG_SINK noExtension(5, "", PathOf("plain").c_str(), 100, 2);
    EXPECT_EQ(PathOf("plain_A."), noExtension.GetFilePath(0));
    EXPECT_EQ(PathOf("plain_B."), noExtension.GetFilePath(1));
}

TEST_F(LoggerTest, LimitedSinkContinuesTheNewestFileAndFillsItToTheMaximum)
{
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // time is changed below.
    std::ofstream(PathOf("app_A.log")) << "old A\n";
    std::ofstream(PathOf("app_B.log")) << "old B\n";
    // Two files written one after the other may carry the same time, so A is set back an hour to
    // make B clearly the newest.
    fs::last_write_time(PathOf("app_A.log"),
                        fs::last_write_time(PathOf("app_B.log")) - std::chrono::hours(1));
    auto* sink = new LIMITED_FILE_LOG_SINK(5, "", PathOf("app.log").c_str(), 200, 3);
    EXPECT_EQ(1, sink->GetCurrentIndex());
    DEBUG_LOGGER::GetInstance()->AddSink(sink);
    // The size is checked before a line is written, not after, so a file may end up above its
    // maximum. The old text and this line take B past 200, and only the next line moves on to C.
    DebugLog({"main", 1, ""}, "%s", std::string(150, 'y').c_str()); // B reaches 200+
    DebugLog({"main", 1, ""}, "next");                              // goes to C
    EXPECT_EQ(2u, ReadLines(PathOf("app_B.log")).size());
    EXPECT_EQ(1u, ReadLines(PathOf("app_C.log")).size());
    EXPECT_EQ(2, sink->GetCurrentIndex());
}

TEST_F(LoggerTest, LimitedSinkWithABadFileCountUsesThree)
{
    ASSERTION_CAPTURE capture;
    // With a single file there is nothing to rotate to, so a count of 1 is reported and replaced.
    // The name for index 2 shows that three are in use.
    LIMITED_FILE_LOG_SINK sink(5, "", PathOf("x.log").c_str(), 100, 1);
    EXPECT_EQ(1u, capture.Count());
    EXPECT_EQ(PathOf("x_C.log"), sink.GetFilePath(2));
}

TEST_F(LoggerTest, ConfigurationValuesBuildTheirSinksAndRejectMalformedOnes)
{
    // A local logger keeps these sinks away from the process-wide one.
    DEBUG_LOGGER logger;
    {
        ASSERTION_CAPTURE capture;
        // A value has three fields separated by colons: target, channels, level. An empty channel
        // field means no filter.
        logger.AddSinkFromConfigValue("stdout:!network:3");
        logger.AddSinkFromConfigValue("syslog::1");
        // A file target can carry a kind and its numbers after commas. The folder path must
        // contain no colon, since that would add a field.
        logger.AddSinkFromConfigValue((mDir + "/app.log,limited,1048576,5:main:5").c_str());
        logger.AddSinkFromConfigValue((mDir + "/c.log,cached,8:main:5").c_str());
        logger.AddSinkFromConfigValue((mDir + "/other.log,unknown:main:5").c_str());
        EXPECT_EQ(0u, capture.Count());
        // Five values give four sinks and no report, so a value can also be passed over silently.
        // That is why both counts are checked.
        EXPECT_EQ(4, logger.GetSinkCount());

        logger.AddSinkFromConfigValue("C:\\logs\\a.log:main:3"); // the drive's colon makes four fields
        logger.AddSinkFromConfigValue("stdout:main");
        // The limited kind needs four parts, namely path, kind, size and number of files, and the
        // last is absent here.
        logger.AddSinkFromConfigValue((mDir + "/x.log,limited,100:main:3").c_str());
        ASSERT_EQ(3u, capture.Count());
        EXPECT_NE(std::string::npos, capture.Entries()[2].find("FileNameParts.GetCount() == 4"));
        // Each rejected value was reported and added nothing.
        EXPECT_EQ(4, logger.GetSinkCount());
    }
    // A plain file sink reads "-" in its channel list as "_".
    logger.AddSinkFromConfigValue((mDir + "/plain.log:my-channel:5").c_str());
    // The filter has become "my_channel" and names must match exactly, so the spelling used in the
    // configuration value is the one that is refused.
    logger.Log({"my_channel", 1, ""}, "taken", {});
    logger.Log({"my-channel", 1, ""}, "not taken", {});
    const auto lines = ReadLines(mDir + "/plain.log");
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("taken"));
}

// A configuration section with values and sub-sections in memory.
class MEMORY_SECTION : public CONFIG_SECTION
{
public:
    std::map<std::u16string, std::u16string> values;
    // The pointers are not owned, so a sub-section must outlive its use through the parent.
    std::map<std::u16string, MEMORY_SECTION*> sections;

    // Lists nothing, so the logger can find its values only by asking for each key by name.
    void EnumValues(std::set<WSTRING>& names) override {}
    void EnumSections(std::set<WSTRING>& names) override {}
    // The create flag is ignored: an unknown name gives null even when creation is requested.
    CONFIG_SECTION* GetSection(const WSTRING& name, bool create) override
    {
        auto found = sections.find(name.c_str());
        return found != sections.end() ? found->second : nullptr;
    }
    bool GetString(const WSTRING& key, WSTRING& out) override
    {
        auto found = values.find(key.c_str());
        // A missing key returns false and leaves out as it was.
        if (found == values.end())
            return false;
        out = found->second.c_str();
        return true;
    }
    bool SetString(const WSTRING& key, const WSTRING& value) override { return false; }
    bool DeleteValue(const WSTRING& key) override { return false; }
};

TEST_F(LoggerTest, LoadConfigurationReadsLogOneToTenUnderTheConfigurationLock)
{
    MEMORY_SECTION debug;
    // Keys 1 and 10 are the two ends of the range that is read. Key 11 lies outside, so two sinks
    // are expected, not three.
    debug.values = {{u"log_1", u"syslog::3"}, {u"log_10", u"stdout:main:2"}, {u"log_11", u"msvc::3"}};
    MEMORY_SECTION config;
    config.sections[u"debug"] = &debug;
    COUNTED_LOCK lock;
    DEBUG_LOGGER* logger = DEBUG_LOGGER::GetInstance();
    // The singleton must not have read a configuration yet, or finding it initialised below would
    // prove nothing.
    EXPECT_FALSE(logger->IsInited());
    DebugLogConfigure(LOCKED_REFERENCE<CONFIG_SECTION>(config, lock));
    // Zero after the call shows that the reference has given up its hold on the lock.
    EXPECT_EQ(0, lock.GetCount());
    EXPECT_TRUE(logger->IsInited());
    EXPECT_EQ(2, logger->GetSinkCount());
    // A sink added once the configuration was read is reported and still added.
    ASSERTION_CAPTURE capture;
    logger->AddSink(new SYSLOG_LOG_SINK(1, ""));
    EXPECT_EQ(1u, capture.Count());
    EXPECT_EQ(3, logger->GetSinkCount());

    DEBUG_LOGGER withoutSection;
    MEMORY_SECTION empty;
    // Without a "debug" section the logger has no sinks but still counts as initialised.
    withoutSection.LoadConfiguration(empty);
    EXPECT_TRUE(withoutSection.IsInited());
    EXPECT_EQ(0, withoutSection.GetSinkCount());
}

TEST_F(LoggerTest, FileSinksKeepLinesWholeWhenManyThreadsWrite)
{
    const std::string plain = PathOf("threads.log");
    const std::string cached = PathOf("threads_cached.log");
    DEBUG_LOGGER::GetInstance()->AddSink(new FILE_LOG_SINK(5, "", plain.c_str()));
    // 1024 bytes hold only about ten of these lines, so the cache overflows many times while other
    // threads are still writing.
    DEBUG_LOGGER::GetInstance()->AddSink(new CACHED_FILE_LOG_SINK(5, "", cached.c_str(), 1024));
    // LINES is a number here and hides the type of the same name until the end of the test.
    constexpr int THREADS = 8, LINES = 200;
    std::vector<std::thread> writers;
    // Each thread copies its own t; a reference would follow the loop variable while it changes.
    for (int t = 0; t < THREADS; ++t)
        writers.emplace_back(
            [t]
            {
                for (int i = 0; i < LINES; ++i)
                    DebugLog({"worker", 3, "threads.cpp"}, "thread %d line %d end", t, i);
            });
    // Joining has to come before the flush, since a line logged later would stay in the cache.
    // Destroying a thread that was not joined would also end the process.
    for (auto& writer : writers)
        writer.join();
    DebugLogFlushAll();
    const std::string prefix =
        "[99:99:99(999)          worker notice -                    threads.cpp] thread 9 line 9";
    for (const std::string& path : {plain, cached})
    {
        const auto lines = ReadLines(path);
        // 8 * 200 = 1600 lines in each file, so a lost or split line changes the count.
        EXPECT_EQ(size_t(THREADS * LINES), lines.size()) << path;
        for (const std::string& line : lines)
        {
            const std::string shape = Shape(line);
            // Only the first digit of the line number is compared, which fits 0 as well as 199.
            ASSERT_EQ(0u, shape.find(prefix)) << path << ": " << line;
            ASSERT_NE(std::string::npos, shape.find(" end", prefix.size())) << path << ": " << line;
            // The opening bracket belongs at position 0 alone; a second one means that two lines
            // ran together.
            ASSERT_EQ(std::string::npos, line.find('[', 1)) << path << ": " << line;
        }
    }
}

TEST(StrDup, CopiesOntoTheHeapAndKeepsNull)
{
    EXPECT_EQ(nullptr, StrDup(nullptr));
    char* copy = StrDup("text");
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("text", copy);
    // The copy belongs to the caller and is released with std::free, not delete.
    std::free(copy);
}

} // namespace
