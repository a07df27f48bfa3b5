/*
 * Turns log calls into formatted lines and passes them to the registered sinks: standard error,
 * standard output, syslog, and plain, cached or size-limited files. Configuration strings of
 * target, channels and level are parsed into sinks, which the logger then owns until Stop deletes
 * them. For a line, Log asks the sinks in list order whether they accept its level and channel,
 * formats the text once and calls Write on those selected, holding the sink list's lock in shared
 * mode. A per-thread depth counter drops lines logged from inside a write, a flush or Stop. The
 * first sink added to the process-wide logger also diverts assertion reports into the log.
 */
#include "baselib/debugtools/debug_logger.h"

#include "baselib/config/config_section.h"
#include "baselib/debugtools/assert.h"
#include "baselib/strlist.h"
#include "baselib/thread/ticks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const LEVEL_NAMES[6] = {"-", "error", "warning", "notice", "info", "debug"};

// Depth of sink writes on this thread: a line logged from inside a write is dropped,
// which keeps a failing sink from recursing into itself or waiting on its own lock.
thread_local int tWriteDepth = 0;

// The file name of a source path: after the last "/", then after the last "\".
const char* FileNameOf(const char* path)
{
    if (path == nullptr)
        return "";
    const char* name = path;
    if (const char* slash = std::strrchr(name, '/'))
        name = slash + 1;
    // Searching from the name already found matters for mixed paths: "a\b/c.cpp" gives "c.cpp",
    // where a search of the whole path for the backslash would give "b/c.cpp".
    if (const char* backslash = std::strrchr(name, '\\'))
        name = backslash + 1;
    return name;
}

struct CLOCK_FIELDS
{
    int hour, minute, second;
    long milliseconds;
};

// UTC time of day; the milliseconds are the tick count's, as the platform's log prefix has them.
CLOCK_FIELDS Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The _r form fills the caller's structure, so threads logging at the same time do not share a
    // static result.
    gmtime_r(&now, &utc);
    return {utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long>(THREAD::GetTickCount() % 1000u)};
}

// Configuration paths may be written with "\": the file system wants "/".
CSTRING NativePath(const char* path)
{
    CSTRING result(path != nullptr ? path : "");
    result.Replace('\\', '/', 0);
    return result;
}

// The fields between the separators, empty and blank ones kept.
class FIELDS : public CSTRLIST
{
public:
    FIELDS(const CSTRING& text, const char* separator) : CSTRLIST(text, separator, true, false, true)
    {
        // A text without any character is still one (empty) field.
        if (GetCount() == 0)
            Add(new CSTRING());
    }
    // There is no range check here: callers test GetCount() first, and the constructor guarantees
    // that index 0 exists.
    const CSTRING& Field(int index) const { return *(*this)[index]; }
};

// Reads the leading number only: "12abc" gives 12, while empty or non-numeric text gives 0 without
// an error.
long DecimalOf(const CSTRING& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

// The assertion reports, once the logger has a sink.
void ReportToLog(const char* entry)
{
    if (DEBUG_LOGGER::IsWritingOnThisThread() || !DEBUG_LOGGER::GetInstance()->HasSinks())
    {
        // A check failed inside a sink, or the log has no sink (any more): the log cannot take
        // it, standard error can.
        ASSERTION_HANDLER::DefaultReport(entry);
        return;
    }
    // The report goes through "%s" because its text may contain percent signs, which must not be
    // read as format directives.
    DebugLog({"main", 1, "assert.cpp"}, "%s", entry);
}

// The process-wide logger is never destroyed (threads may log up to the very end), but
// what its sinks hold back is written out when the process exits normally.
void FlushAtExit()
{
    DebugLogFlushAll();
}
} // namespace

// Level 0 and values outside 0 to 5 share the name "-", so the table is never indexed out of
// range.
const char* DebugLogLevelName(int level)
{
    return level >= 0 && level <= 5 ? LEVEL_NAMES[level] : LEVEL_NAMES[0];
}

// The copy comes from malloc, so it must be released with free, not delete. The result is null for
// a null text and also when memory runs out.
char* StrDup(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

// Gives the sink to the process-wide logger, which deletes it in Stop, so it must have been
// created with new.
void DEBUG_LOG_SINK::Register()
{
    DEBUG_LOGGER::GetInstance()->AddSink(this);
}

// ---------------------------------------------------------------------------
// FILTERED_LOG_SINK

FILTERED_LOG_SINK::FILTERED_LOG_SINK(int level, const char* channelFilter)
    : mLevel(static_cast<unsigned>(level) > 5u ? 5u : static_cast<unsigned>(level))
{
    // The filter is a comma-separated list: "main,!net" puts "main" into mInclude and "net" into
    // mExclude. A null or empty filter leaves both lists empty, and Accept then takes any channel.
    // The initializer's unsigned cast turns a negative level into a huge number, so -1 is clamped
    // to 5 just as 9 is.
    const char* p = channelFilter != nullptr ? channelFilter : "";
    while (*p != 0)
    {
        const char* end = std::strchr(p, ',');
        if (end == nullptr)
            end = p + std::strlen(p);
        const bool exclude = *p == '!';
        const char* name = exclude ? p + 1 : p;
        // Skips empty names, as between two commas or after a lone "!"; an empty entry would
        // otherwise match lines that have no channel.
        if (end > name)
            (exclude ? mExclude : mInclude).emplace_back(name, static_cast<int>(end - name));
        // Steps over a comma but stays on the terminator, which ends the loop.
        p = *end == ',' ? end + 1 : end;
    }
}

// Names must match exactly, including case; a null channel is compared as the empty name.
bool FILTERED_LOG_SINK::Contains(const std::vector<CSTRING>& list, const char* channel)
{
    if (channel == nullptr)
        channel = "";
    for (const CSTRING& name : list)
    {
        if (std::strcmp(name.c_str(), channel) == 0)
            return true;
    }
    return false;
}

// Lower numbers are more severe: a sink at level 3 takes 0 to 3 and refuses 4 and 5. Negative
// levels become huge when cast and are refused. As soon as one channel is included, the exclusion
// list is no longer consulted.
bool FILTERED_LOG_SINK::Accept(int level, const char* channel)
{
    if (static_cast<unsigned>(level) > mLevel)
        return false;
    if (mInclude.empty())
        return !Contains(mExclude, channel);
    return Contains(mInclude, channel);
}

// The widths are minimums that keep columns aligned; a longer channel or file name pushes the rest
// to the right. The %s arguments rely on Log having replaced null pointers in the record with
// empty strings.
void FILTERED_LOG_SINK::FormatFilePrefix(char (&prefix)[PREFIX_SIZE], const LOG_RECORD& record)
{
    const CLOCK_FIELDS now = Now();
    FormatToBuffer(prefix, PREFIX_SIZE, "[%02d:%02d:%02d(%03ld) %15s %6s - %30s] ", now.hour, now.minute,
                   now.second, now.milliseconds, record.channel, DebugLogLevelName(record.level),
                   FileNameOf(record.sourceFile));
}

// For channel "main" and level 1 the result looks like "[09:05:07(042)   main  error] ".
void FILTERED_LOG_SINK::FormatShortPrefix(char (&prefix)[PREFIX_SIZE], const LOG_RECORD& record)
{
    const CLOCK_FIELDS now = Now();
    FormatToBuffer(prefix, PREFIX_SIZE, "[%02d:%02d:%02d(%03ld) %6s %6s] ", now.hour, now.minute, now.second,
                   now.milliseconds, record.channel, DebugLogLevelName(record.level));
}

// Joins prefix, text and line end in one buffer so that a single fwrite emits them; with separate
// calls, lines from threads sharing stdout or stderr could mix. Returns false on a short write or
// when memory runs out; in the latter case bytesWritten is left untouched, so callers set it
// beforehand.
bool FILTERED_LOG_SINK::WriteLine(std::FILE* file, const char* prefix, const char* text, const char* lineEnd,
                                  size_t* bytesWritten)
{
    const size_t prefixLength = std::strlen(prefix);
    const size_t textLength = std::strlen(text);
    const size_t endLength = std::strlen(lineEnd);
    const size_t total = prefixLength + textLength + endLength;
    char stackLine[1400];
    std::unique_ptr<char[]> heapLine;
    char* line = stackLine;
    // A line of exactly 1400 bytes still fits the stack buffer, because fwrite gets a length and
    // no terminator is stored.
    if (total > sizeof stackLine)
    {
        heapLine.reset(new (std::nothrow) char[total]);
        if (!heapLine)
            return false;
        line = heapLine.get();
    }
    std::memcpy(line, prefix, prefixLength);
    std::memcpy(line + prefixLength, text, textLength);
    std::memcpy(line + prefixLength + textLength, lineEnd, endLength);
    const size_t written = std::fwrite(line, 1, total, file);
    if (bytesWritten != nullptr)
        *bytesWritten = written;
    return written == total;
}

// ---------------------------------------------------------------------------
// Console sinks

namespace
{
// Writes of the debugger sink in progress in the process; the tenth concurrent or nested
// one is dropped.
std::atomic<int> gMsvcWritesInProgress{0};
} // namespace

void MSVC_LOG_SINK::Write(const LOG_RECORD& record)
{
    // fetch_add returns the count before this call, so values 0 to 8 pass, which is nine writes at
    // once.
    if (gMsvcWritesInProgress.fetch_add(1) < 9)
    {
        char prefix[PREFIX_SIZE];
        FormatShortPrefix(prefix, record);
        // The debugger channel takes at most 1,023 bytes of a message.
        char text[1024];
        FormatToBuffer(text, sizeof text, "%s", record.text);
        WriteLine(stderr, prefix, text, "\n");
    }
    // Runs for a dropped line too, since that line was counted before the test; otherwise the
    // count would stay raised and in time block the sink.
    gMsvcWritesInProgress.fetch_sub(1);
}

void STDOUT_LOG_SINK::Write(const LOG_RECORD& record)
{
    char prefix[PREFIX_SIZE];
    FormatShortPrefix(prefix, record);
    WriteLine(stdout, prefix, record.text, "\n");
}

// ---------------------------------------------------------------------------
// FILE_LOG_SINK

FILE_LOG_SINK::FILE_LOG_SINK(int level, const char* channelFilter, const char* path)
    : FILTERED_LOG_SINK(level, channelFilter), mPath(NativePath(path))
{
}

void FILE_LOG_SINK::Write(const LOG_RECORD& record)
{
    // Opening and closing for each line hands it to the system before Write returns, and lets the
    // file be moved away between lines, as the next open creates it again. Append mode keeps
    // threads writing at the same time from overwriting each other. If the file cannot be opened,
    // the line is dropped.
    std::FILE* file = std::fopen(mPath.c_str(), "a");
    if (file == nullptr)
        return;
    char prefix[PREFIX_SIZE];
    FormatFilePrefix(prefix, record);
    WriteLine(file, prefix, record.text, "\n");
    std::fclose(file);
}

// ---------------------------------------------------------------------------
// CACHED_FILE_LOG_SINK

CACHED_FILE_LOG_SINK::CACHED_FILE_LOG_SINK(int level, const char* channelFilter, const char* path,
                                           int capacity)
    : FILTERED_LOG_SINK(level, channelFilter), mPath(NativePath(path)),
      mCapacity(capacity > 0 ? static_cast<size_t>(capacity) : static_cast<size_t>(DEFAULT_CAPACITY))
{
    // Without memory for the cache the capacity becomes 0, so no line ever fits and Write sends
    // each one straight to the file.
    mCache.reset(new (std::nothrow) char[mCapacity]);
    if (!mCache)
        mCapacity = 0;
}

CACHED_FILE_LOG_SINK::~CACHED_FILE_LOG_SINK()
{
    // Stop deletes the sinks, so this is where text still held in the cache reaches the file.
    Flush();
}

// The caller must hold mLock. The cached text goes out before the line that did not fit, which
// keeps the file in logging order.
void CACHED_FILE_LOG_SINK::WriteOutLocked(const char* prefix, const char* text)
{
    std::FILE* file = std::fopen(mPath.c_str(), "ab");
    if (file != nullptr)
    {
        if (mUsed > 0)
            std::fwrite(mCache.get(), 1, mUsed, file);
        if (text != nullptr)
            WriteLine(file, prefix, text, "\r\n");
        std::fclose(file);
    }
    // Reset even when the file could not be opened: the cached text is then given up, so that the
    // cache can take new lines.
    mUsed = 0;
}

void CACHED_FILE_LOG_SINK::Flush()
{
    std::lock_guard<std::mutex> lock(mLock);
    // An empty cache is skipped, so flushing alone neither opens nor creates the file.
    if (mUsed > 0)
        WriteOutLocked(nullptr, nullptr);
}

void CACHED_FILE_LOG_SINK::Write(const LOG_RECORD& record)
{
    char prefix[PREFIX_SIZE];
    FormatFilePrefix(prefix, record);
    const size_t prefixLength = std::strlen(prefix);
    const size_t textLength = std::strlen(record.text);
    std::lock_guard<std::mutex> lock(mLock);
    // The 2 is for the "\r\n". With a capacity of 1024, 900 bytes used and a prefix of 72, a text
    // of 50 makes exactly 1024 and is cached; a text of 51 makes 1025, so the cache and this line
    // are written out together.
    if (mCapacity < prefixLength + textLength + mUsed + 2)
    {
        WriteOutLocked(prefix, record.text);
        return;
    }
    char* end = mCache.get() + mUsed;
    std::memcpy(end, prefix, prefixLength);
    std::memcpy(end + prefixLength, record.text, textLength);
    std::memcpy(end + prefixLength + textLength, "\r\n", 2);
    mUsed += prefixLength + textLength + 2;
}

// ---------------------------------------------------------------------------
// LIMITED_FILE_LOG_SINK

LIMITED_FILE_LOG_SINK::LIMITED_FILE_LOG_SINK(int level, const char* channelFilter, const char* path,
                                             uint32_t maxSize, int fileCount)
    : FILTERED_LOG_SINK(level, channelFilter), mMaxSize(maxSize)
{
    // Files are told apart by one letter, A to Z, hence at most 26. At least two are needed
    // because a change of file empties the next one: with a single file the whole log would go
    // each time.
    if (fileCount < 2 || fileCount > 26)
    {
        ASSERT_AS(false, "(\"mFileCount < 2 || mFileCount > 26\", false)");
        fileCount = 3;
    }
    // base = directory and title (name without extension); file i is base_<letter>.<extension>.
    const CSTRING full = NativePath(path);
    const char* text = full.c_str();
    const char* name = FileNameOf(text);
    // The dot is looked for in the name only, so one in a directory is not taken for an extension.
    // "logs/app.log" gives base "logs/app" and extension "log", hence "logs/app_A.log",
    // "logs/app_B.log" and so on. A name without a dot gives files ending in a bare dot, such as
    // "app_A.".
    const char* dot = std::strrchr(name, '.');
    const CSTRING base(text, static_cast<int>((dot != nullptr ? dot : name + std::strlen(name)) - text));
    const char* extension = dot != nullptr ? dot + 1 : "";

    int64_t newest = 0;
    bool anyExisting = false;
    mFiles.resize(static_cast<size_t>(fileCount));
    for (int i = 0; i < fileCount; ++i)
    {
        LIMITED_FILE& file = mFiles[static_cast<size_t>(i)];
        file.path = Format("%s_%c.%s", base, static_cast<char>('A' + i), extension);
        struct stat info
        {
        };
        if (::stat(file.path.c_str(), &info) == 0)
        {
            // Counting starts from the size on disk, so the size limit also holds for a file
            // continued from an earlier run.
            file.bytesWritten = static_cast<uint64_t>(info.st_size);
            const int64_t written =
                static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
            // Logging resumes in the file modified last. On equal times the earlier letter stays
            // current, and anyExisting lets the first file found win whatever its time.
            if (!anyExisting || written > newest)
            {
                newest = written;
                mCurrent = i;
                anyExisting = true;
            }
        }
        else
        {
            ::unlink(file.path.c_str());
            file.bytesWritten = 0;
        }
    }
}

const char* LIMITED_FILE_LOG_SINK::GetName() const
{
    // The lock is for mCurrent, which Write may change. The returned pointer outlives the lock
    // because paths are set in the constructor and not changed by Write.
    std::lock_guard<std::mutex> lock(mLock);
    return mFiles[static_cast<size_t>(mCurrent)].path.c_str();
}

int LIMITED_FILE_LOG_SINK::GetCurrentIndex() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mCurrent;
}

void LIMITED_FILE_LOG_SINK::Write(const LOG_RECORD& record)
{
    if (!mEnabled)
        return;
    char prefix[PREFIX_SIZE];
    FormatFilePrefix(prefix, record);
    std::lock_guard<std::mutex> lock(mLock);
    std::FILE* file = nullptr;
    // The size is tested before the write, so the last line may exceed the limit: with a maximum
    // of 1000 and 990 bytes written, a line of 100 brings the file to 1090, and the next line
    // changes files. A maximum of 0 changes files on every line.
    if (mFiles[static_cast<size_t>(mCurrent)].bytesWritten < mMaxSize)
    {
        file = std::fopen(mFiles[static_cast<size_t>(mCurrent)].path.c_str(), "a");
    }
    else
    {
        // Wraps round: with three files, index 2 is followed by (2 + 1) % 3 = 0. Mode "w" then
        // discards what that file held.
        mCurrent = (mCurrent + 1) % static_cast<int>(mFiles.size());
        file = std::fopen(mFiles[static_cast<size_t>(mCurrent)].path.c_str(), "w");
        mFiles[static_cast<size_t>(mCurrent)].bytesWritten = 0;
    }
    if (file == nullptr)
        return;
    size_t written = 0;
    WriteLine(file, prefix, record.text, "\n", &written);
    // Adds what was really written, so a short write counts in part and a failed allocation in
    // WriteLine counts as 0.
    mFiles[static_cast<size_t>(mCurrent)].bytesWritten += written;
    std::fclose(file);
}

// ---------------------------------------------------------------------------
// DEBUG_LOGGER

DEBUG_LOGGER::~DEBUG_LOGGER()
{
    Stop();
}

DEBUG_LOGGER* DEBUG_LOGGER::GetInstance()
{
    // Initialization of a local static runs once even if threads arrive together, so the exit
    // handler is registered a single time.
    static DEBUG_LOGGER* const instance = []
    {
        std::atexit(&FlushAtExit);
        return new DEBUG_LOGGER;
    }();
    return instance;
}

// Takes ownership of the sink. Sinks are expected before LoadConfiguration finishes, or again
// after Stop.
void DEBUG_LOGGER::AddSink(DEBUG_LOG_SINK* sink)
{
    if (sink == nullptr)
    {
        ASSERT(sink != nullptr);
        return;
    }
    // Checked before the lock is taken: a failing assertion may be reported through Log, which
    // locks mSinksLock itself and would wait for this thread forever.
    ASSERT(!mInited);
    std::unique_lock<std::shared_mutex> lock(mSinksLock);
    mSinks.push_back(sink);
    mSinkCount.store(mSinks.GetCount(), std::memory_order_release);
    // Only the process-wide logger takes the reports, since ReportToLog writes to that one. The
    // flag makes this happen once; a second exchange would save ReportToLog as its own predecessor
    // and lose the real one.
    if (this == GetInstance() && !mTookAssertionReports)
    {
        mTookAssertionReports = true;
        mPreviousReport = ASSERTION_HANDLER::SetReportFunction(&ReportToLog);
    }
}

int DEBUG_LOGGER::SelectSinks(const LOG_CONTEXT& context, DEBUG_LOG_SINK* (&selected)[MAX_SELECTED_SINKS + 1])
{
    std::shared_lock<std::shared_mutex> lock(mSinksLock);
    return SelectSinksLocked(context, selected);
}

// The caller must hold mSinksLock. Log uses this form because it keeps the lock through the
// writes, and a thread may not lock the same shared_mutex twice. The extra array slot holds the
// null that ends the list; once the maximum is reached, later sinks do not get the line.
int DEBUG_LOGGER::SelectSinksLocked(const LOG_CONTEXT& context,
                                    DEBUG_LOG_SINK* (&selected)[MAX_SELECTED_SINKS + 1])
{
    int count = 0;
    for (DEBUG_LOG_SINK* sink : mSinks)
    {
        if (count == MAX_SELECTED_SINKS)
            break;
        if (sink->Accept(context.level, context.channel))
            selected[count++] = sink;
    }
    selected[count] = nullptr;
    return count;
}

bool DEBUG_LOGGER::IsWritingOnThisThread()
{
    return tWriteDepth > 0;
}

void DEBUG_LOGGER::Log(const LOG_CONTEXT& context, const char* format, FORMAT_ARGS args)
{
    // Must come before the lock: a thread inside a sink's Write already holds it, and one inside
    // Stop holds it exclusively.
    if (tWriteDepth > 0 || !HasSinks())
        return;
    // Held until the writes are done so that Stop cannot delete a sink in use. Being shared, it
    // lets several threads write at once, so a sink with changing state needs its own lock.
    std::shared_lock<std::shared_mutex> lock(mSinksLock);
    DEBUG_LOG_SINK* selected[MAX_SELECTED_SINKS + 1];
    if (SelectSinksLocked(context, selected) == 0)
        return;

    char buffer[1000];
    char* text = buffer;
    const size_t length = FormatToBufferV(buffer, sizeof buffer, format, args);
    char* heap = nullptr;
    // The returned length is that of the whole text, not of what fitted. 999 characters fit with
    // their terminator; 1000 do not, so the text is formatted again into 1002 bytes.
    if (length >= sizeof buffer)
    {
        heap = static_cast<char*>(std::malloc(length + 2));
        // Without the memory the line keeps its first 999 characters.
        if (heap != nullptr)
        {
            FormatToBufferV(heap, length + 2, format, args);
            text = heap;
        }
    }
    // Replaces null names with empty strings, so sinks can format and compare them freely. The
    // record points into the local buffer or the heap block, so a sink that keeps the text must
    // copy it before Write returns.
    const LOG_RECORD record{context.level, context.channel != nullptr ? context.channel : "", text,
                            context.sourceFile != nullptr ? context.sourceFile : ""};
    ++tWriteDepth;
    for (int i = 0; selected[i] != nullptr; ++i)
        selected[i]->Write(record);
    --tWriteDepth;
    std::free(heap);
}

// The raised depth makes Log drop a line that a sink logs while flushing, instead of locking
// mSinksLock a second time on this thread.
void DEBUG_LOGGER::FlushAll()
{
    std::shared_lock<std::shared_mutex> lock(mSinksLock);
    ++tWriteDepth;
    for (DEBUG_LOG_SINK* sink : mSinks)
        sink->Flush();
    --tWriteDepth;
}

void DEBUG_LOGGER::Stop()
{
    // Logged before the exclusive lock is taken, because Log needs the same lock in shared mode.
    Log({"DEBUG_LOGGER", 1, ""}, "---------------------- Log Stopped ------------------------", {});
    std::unique_lock<std::shared_mutex> lock(mSinksLock);
    // A line logged by a sink's destructor would wait for the lock held here: it is dropped,
    // as one logged from inside a write.
    ++tWriteDepth;
    while (mSinks.GetCount() > 0)
    {
        // The sink leaves the list and the count before its destructor runs, so neither refers to
        // an object being destroyed.
        DEBUG_LOG_SINK* sink = mSinks.pop_front();
        mSinkCount.store(mSinks.GetCount(), std::memory_order_release);
        delete sink;
    }
    --tWriteDepth;
    // A stopped logger may be configured afresh.
    mInited.store(false);
    if (mTookAssertionReports)
    {
        // With no sink left the reports would vanish; the previous reporter takes them again,
        // unless a reporter installed since (a capture) is in place: it keeps them, and hands
        // them back to this logger when it ends.
        const ASSERTION_REPORT_FUNC current = ASSERTION_HANDLER::SetReportFunction(mPreviousReport);
        // The setter returns the function it replaces, so the exchange itself shows who was
        // installed; a function other than this logger's is put straight back.
        if (current != &ReportToLog)
            ASSERTION_HANDLER::SetReportFunction(current);
        mTookAssertionReports = false;
    }
}

// The value has the form target:channels:level. "app.log,limited,1000000,3:!net:4" makes a limited
// sink with three files of about 1,000,000 bytes each, for levels up to 4 and all channels but
// "net". Exactly three fields are required, so a path containing a colon, such as one with a drive
// letter, is refused.
void DEBUG_LOGGER::AddSinkFromConfigValue(const char* value)
{
    const FIELDS fields(CSTRING(value != nullptr ? value : ""), ":");
    if (fields.GetCount() != 3)
    {
        ASSERT(false);
        return;
    }
    const CSTRING& target = fields.Field(0);
    const CSTRING& channels = fields.Field(1);
    const int level = static_cast<int>(DecimalOf(fields.Field(2)));
    DEBUG_LOG_SINK* sink = nullptr;
    if (target.Compare("msvc") == 0)
    {
        sink = new MSVC_LOG_SINK(level, channels.c_str());
    }
    else if (target.Compare("stdout") == 0)
    {
        sink = new STDOUT_LOG_SINK(level, channels.c_str());
    }
    else if (target.Compare("syslog") == 0)
    {
        sink = new SYSLOG_LOG_SINK(level, channels.c_str());
    }
    else
    {
        // A target that is not one of the fixed words is a path, optionally followed by a keyword
        // and its parameters after commas.
        const FIELDS FileNameParts(target, ",");
        if (FileNameParts.GetCount() == 1)
        {
            CSTRING filter(channels);
            // Only the plain file form rewrites the filter, so "net-io" selects the channel
            // "net_io" here; the other forms use the names as written.
            filter.Replace('-', '_', 0);
            sink = new FILE_LOG_SINK(level, filter.c_str(), target.c_str());
        }
        else if (FileNameParts.Field(1).Compare("cached") == 0)
        {
            long kilobytes = FileNameParts.GetCount() > 2 ? DecimalOf(FileNameParts.Field(2)) : 0;
            // "app.log,cached,64" gives 64 * 1024 = 65536 bytes. The upper bound keeps the product
            // within int: the largest value accepted is 2097150. A missing, zero, negative or too
            // large size selects the default.
            const int capacity = kilobytes > 0 && kilobytes < 0x7FFFFFFF / 1024
                                     ? static_cast<int>(kilobytes * 1024)
                                     : CACHED_FILE_LOG_SINK::DEFAULT_CAPACITY;
            sink =
                new CACHED_FILE_LOG_SINK(level, channels.c_str(), FileNameParts.Field(0).c_str(), capacity);
        }
        else if (FileNameParts.Field(1).Compare("limited") == 0)
        {
            if (FileNameParts.GetCount() != 4)
            {
                ASSERT_AS(false, "(\"FileNameParts.GetCount() == 4\", false)");
                return;
            }
            sink = new LIMITED_FILE_LOG_SINK(level, channels.c_str(), FileNameParts.Field(0).c_str(),
                                             static_cast<uint32_t>(DecimalOf(FileNameParts.Field(2))),
                                             static_cast<int>(DecimalOf(FileNameParts.Field(3))));
        }
    }
    // Still null when the keyword after the path is neither "cached" nor "limited"; such a value
    // adds nothing.
    if (sink != nullptr)
        AddSink(sink);
}

void DEBUG_LOGGER::LoadConfiguration(CONFIG_SECTION& configuration)
{
    CONFIG_SECTION* section = configuration.GetSection(u"debug", false);
    if (section != nullptr)
    {
        // Reads log_1 to log_10. An empty entry is skipped and does not end the search, so the
        // numbers may have gaps.
        for (int index = 1; index <= 10; ++index)
        {
            WSTRING value;
            section->GetString(Format(u"log_%d", index), value);
            if (value.IsEmpty())
                continue;
            AddSinkFromConfigValue(WideToUtf8(value).c_str());
        }
    }
    // Set last, because AddSink asserts that it is still false, and set even without a "debug"
    // section. Loading sinks a second time therefore needs a Stop in between.
    mInited.store(true);
}

void DebugLogConfigure(const LOCKED_REFERENCE<CONFIG_SECTION>& configuration)
{
    LOCKED_REFERENCE<CONFIG_SECTION> copy(configuration);
    DEBUG_LOGGER::GetInstance()->LoadConfiguration(*copy);
}

void DebugLogFlushAll()
{
    DEBUG_LOGGER::GetInstance()->FlushAll();
}

// ---------------------------------------------------------------------------
// LOG_SCOPE_TRACER

LOG_SCOPE_TRACER::LOG_SCOPE_TRACER(const char* channel, const char* sourceFile, const char* text)
    : mChannel(channel), mSourceFile(sourceFile), mText(text), mStart(THREAD::GetTickCount())
{
    // Entry and exit are logged at level 5, so only sinks configured for level 5 show them.
    DebugLog({mChannel, 5, mSourceFile}, "%s <--", mText);
}

LOG_SCOPE_TRACER::~LOG_SCOPE_TRACER()
{
    // Ticks of 5000 at entry and 5120 at exit log "load (120 ms) -->" for the text "load".
    const int elapsed = static_cast<int>(THREAD::GetTickCount() - mStart);
    DebugLog({mChannel, 5, mSourceFile}, "%s (%d ms) -->", mText, elapsed);
}
