// The one log call of the system and the logger behind it: each line names a
// channel, a level (1 error .. 5 debug) and its source file; the line is formatted
// once and handed to every registered sink that accepts it.
//
//   DebugLog({"main", 1, __FILE__}, "!!!! CreateThread() failed with error '%u'", error);
//
// A line that cannot be written (no sink, a file that cannot be opened, a line
// logged from inside a sink's own write) is dropped; logging never stops or blocks
// the caller beyond the sinks' own short writes.
#pragma once

#include "baselib/allocless_list.h"
#include "baselib/buffers/string_tmpl.h"
#include "baselib/debugtools/assert.h"
#include "baselib/text/format.h"
#include "baselib/thread/counted_lock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

// Where a line comes from; built in place at each call site.
class CONFIG_SECTION;

struct LOG_CONTEXT
{
    const char* channel;
    int level;
    const char* sourceFile;
};

// The finished line handed to the sinks; it lives for one DebugLog call, sinks copy what they keep.
struct LOG_RECORD
{
    int level;
    const char* channel;
    const char* text;
    const char* sourceFile;
};

// "-", "error", "warning", "notice", "info", "debug" for levels 0..5; "-" for any other.
const char* DebugLogLevelName(int level);

// A heap copy (malloc) of a zero-terminated text; null for null. The caller frees it.
char* StrDup(const char* text);

// The base of every sink. The two links belong to the logger's intrusive list.
class DEBUG_LOG_SINK
{
public:
    DEBUG_LOG_SINK() = default;
    DEBUG_LOG_SINK(const DEBUG_LOG_SINK&) = delete;
    DEBUG_LOG_SINK& operator=(const DEBUG_LOG_SINK&) = delete;
    virtual ~DEBUG_LOG_SINK() = default;

    // Writes out anything held back.
    virtual void Flush() {}
    // Whether the sink takes lines of this level and channel; the base takes every line.
    virtual bool Accept(int level, const char* channel) { return true; }
    virtual void Write(const LOG_RECORD& record) = 0;
    // The file path of a file sink, the keyword of the others.
    virtual const char* GetName() const = 0;

    // Hands the sink to the process-wide logger, which then owns it.
    void Register();

    DEBUG_LOG_SINK* mALL_Next = nullptr;
    DEBUG_LOG_SINK* mALL_Prev = nullptr;
};

// The base of the library's sinks: a level threshold and channel include / exclude lists.
class FILTERED_LOG_SINK : public DEBUG_LOG_SINK
{
public:
    static constexpr int PREFIX_SIZE = 200;

    // level: the highest level taken (above 5, and negative, mean 5; 0 takes nothing).
    // channelFilter: comma-separated names, "!name" excludes; empty names are skipped.
    FILTERED_LOG_SINK(int level, const char* channelFilter);

    // False above the threshold; with an include list only its channels pass (the exclude
    // list is then not consulted), else every channel not excluded. Names compare exactly.
    bool Accept(int level, const char* channel) override;

    // "[hh:mm:ss(ms) channel level - file] " (UTC time, milliseconds from the tick count).
    static void FormatFilePrefix(char (&prefix)[PREFIX_SIZE], const LOG_RECORD& record);
    // "[hh:mm:ss(ms) channel level] ".
    static void FormatShortPrefix(char (&prefix)[PREFIX_SIZE], const LOG_RECORD& record);

protected:
    // Writes prefix, text and line end with one call, so lines of several threads do not mix.
    static bool WriteLine(std::FILE* file, const char* prefix, const char* text, const char* lineEnd,
                          size_t* bytesWritten = nullptr);

private:
    static bool Contains(const std::vector<CSTRING>& list, const char* channel);

    unsigned mLevel;
    std::vector<CSTRING> mInclude;
    std::vector<CSTRING> mExclude;
};

// The debugger output: standard error here.
class MSVC_LOG_SINK : public FILTERED_LOG_SINK
{
public:
    using FILTERED_LOG_SINK::FILTERED_LOG_SINK;
    void Write(const LOG_RECORD& record) override;
    const char* GetName() const override { return "msvc"; }
};

class STDOUT_LOG_SINK : public FILTERED_LOG_SINK
{
public:
    using FILTERED_LOG_SINK::FILTERED_LOG_SINK;
    void Write(const LOG_RECORD& record) override;
    const char* GetName() const override { return "stdout"; }
};

// A placeholder that writes nothing.
class SYSLOG_LOG_SINK : public FILTERED_LOG_SINK
{
public:
    using FILTERED_LOG_SINK::FILTERED_LOG_SINK;
    void Write(const LOG_RECORD& record) override {}
    const char* GetName() const override { return "syslog"; }
};

// A plain file, opened for appending and closed again for every line.
class FILE_LOG_SINK : public FILTERED_LOG_SINK
{
public:
    FILE_LOG_SINK(int level, const char* channelFilter, const char* path);
    void Write(const LOG_RECORD& record) override;
    const char* GetName() const override { return mPath.c_str(); }

private:
    CSTRING mPath;
};

// A file written in blocks: lines are cached until the cache is full or flushed.
class CACHED_FILE_LOG_SINK : public FILTERED_LOG_SINK
{
public:
    static constexpr int DEFAULT_CAPACITY = 4096;

    CACHED_FILE_LOG_SINK(int level, const char* channelFilter, const char* path,
                         int capacity = DEFAULT_CAPACITY);
    ~CACHED_FILE_LOG_SINK() override;
    void Flush() override;
    void Write(const LOG_RECORD& record) override;
    const char* GetName() const override { return mPath.c_str(); }

private:
    // Appends the cache (and the given line) to the file and empties the cache, written or not.
    void WriteOutLocked(const char* prefix, const char* text);

    CSTRING mPath;
    std::mutex mLock;
    std::unique_ptr<char[]> mCache;
    size_t mCapacity;
    size_t mUsed = 0;
};

// A set of files written in turn: name_A.ext, name_B.ext, ...; a file that reached the
// maximum size hands over to the next, which starts empty.
class LIMITED_FILE_LOG_SINK : public FILTERED_LOG_SINK
{
public:
    // fileCount outside 2..26 is reported and replaced by 3. The newest existing file
    // continues; files whose state cannot be read are removed.
    LIMITED_FILE_LOG_SINK(int level, const char* channelFilter, const char* path, uint32_t maxSize,
                          int fileCount = 3);
    void Write(const LOG_RECORD& record) override;
    const char* GetName() const override;

    int GetCurrentIndex() const;
    const char* GetFilePath(int index) const { return mFiles[static_cast<size_t>(index)].path.c_str(); }

private:
    struct LIMITED_FILE
    {
        CSTRING path;
        uint64_t bytesWritten = 0;
    };

    mutable std::mutex mLock;
    std::vector<LIMITED_FILE> mFiles;
    uint64_t mMaxSize;
    int mCurrent = 0;
    bool mEnabled = true;
};

class DEBUG_LOGGER
{
public:
    // At most this many sinks receive one line.
    static constexpr int MAX_SELECTED_SINKS = 10;

    DEBUG_LOGGER() = default;
    ~DEBUG_LOGGER();
    DEBUG_LOGGER(const DEBUG_LOGGER&) = delete;
    DEBUG_LOGGER& operator=(const DEBUG_LOGGER&) = delete;

    // The process-wide logger, made on first use; it lives until the process ends.
    static DEBUG_LOGGER* GetInstance();

    // Appends a sink and takes ownership. Sinks added after the configuration was read are
    // reported and added all the same. The first sink of the process-wide logger also takes
    // over the assertion reports (level 1, channel "main").
    void AddSink(DEBUG_LOG_SINK* sink);
    // Fills selected with the accepting sinks in list order (at most 10), ends it with null,
    // and returns their number.
    int SelectSinks(const LOG_CONTEXT& context, DEBUG_LOG_SINK* (&selected)[MAX_SELECTED_SINKS + 1]);
    void FlushAll();
    // Logs the stop line, then removes and deletes every sink; the logger may then be
    // configured again.
    void Stop();

    // Builds sinks from the "debug" section: values "log_1" .. "log_10", each
    // "target:channels:level" (see AddSinkFromConfigValue), then marks the configuration read.
    void LoadConfiguration(CONFIG_SECTION& configuration);
    // One configuration value. target "msvc", "stdout" or "syslog"; else a file path,
    // optionally followed by ",cached[,kilobytes]" or ",limited,maxBytes,fileCount".
    // Malformed values are reported and add nothing; an unknown kind is skipped.
    void AddSinkFromConfigValue(const char* value);
    bool IsInited() const { return mInited.load(); }

    // Formats and writes one line; what DebugLog calls.
    void Log(const LOG_CONTEXT& context, const char* format, FORMAT_ARGS args);
    bool HasSinks() const { return mSinkCount.load(std::memory_order_acquire) > 0; }
    int GetSinkCount() const { return mSinkCount.load(); }
    // True while the calling thread is inside a sink's write; lines it logs then are dropped.
    static bool IsWritingOnThisThread();

private:
    int SelectSinksLocked(const LOG_CONTEXT& context, DEBUG_LOG_SINK* (&selected)[MAX_SELECTED_SINKS + 1]);

    // Shared while lines are written, exclusive while the list changes.
    mutable std::shared_mutex mSinksLock;
    ALLOCLESS_LIST<DEBUG_LOG_SINK> mSinks;
    std::atomic<int> mSinkCount{0};
    std::atomic<bool> mInited{false};
    bool mTookAssertionReports = false;
    ASSERTION_REPORT_FUNC mPreviousReport = nullptr;
};

template <class... A> void DebugLog(const LOG_CONTEXT& context, const char* format, const A&... args)
{
    DEBUG_LOGGER* logger = DEBUG_LOGGER::GetInstance();
    if (!logger->HasSinks())
        return;
    logger->Log(context, format, MakeFormatArgs(args...));
}

// Flushes every sink of the process-wide logger (the crash path calls it).
void DebugLogFlushAll();

// Reads the logger's configuration through a locked reference, which keeps the
// configuration's lock for the duration.
void DebugLogConfigure(const LOCKED_REFERENCE<CONFIG_SECTION>& configuration);

// Logs "<text> <--" at level 5 on construction and "<text> (<n> ms) -->" on destruction.
class LOG_SCOPE_TRACER
{
public:
    LOG_SCOPE_TRACER(const char* channel, const char* sourceFile, const char* text);
    ~LOG_SCOPE_TRACER();
    LOG_SCOPE_TRACER(const LOG_SCOPE_TRACER&) = delete;
    LOG_SCOPE_TRACER& operator=(const LOG_SCOPE_TRACER&) = delete;

private:
    const char* mChannel;
    const char* mSourceFile;
    const char* mText;
    uint32_t mStart;
};
