/*
 * Keeps a hash table of live allocations keyed by allocation number, and writes stack traces and
 * unhandled exceptions to a log. AddAllocation and RemoveAllocation maintain the chains and their
 * counters. Init builds the log names and can install a terminate handler, which goes through
 * WriteException and WriteStack and then aborts; Deinit puts the earlier handler back. All
 * functions share the one STATE object behind State().
 */
#include "baselib/debugtools/leak_tracer.h"

#include <cstdlib>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace
{
// One node of a bucket chain, created by AddAllocation and owned by the chain until
// RemoveAllocation deletes it.
struct RECORD
{
    long number = 0;
    std::size_t size = 0;
    RECORD* next = nullptr;
    void* frames[LEAK_TRACER::kMaxFrames];
    // Says how many of the frames are filled; those behind it are uninitialised.
    int frameCount = 0;
};

struct STATE
{
    // Not recursive, and WriteStack takes it, so WriteStack must not be called with this lock
    // held.
    std::mutex lock;
    bool initialised = false;
    bool filterInstalled = false;
    int outputType = LEAK_TRACER::SIMPLE_TEXT;
    int detailLevel = 0;
    unsigned long walkCount = 0;
    std::string exceptionLog;
    std::string leakLog;
    RECORD* buckets[LEAK_TRACER::kBuckets] = {};
    // held is added less removed. chained counts the records beyond the first in each bucket, so a
    // bucket of three contributes two. collisions counts additions to an occupied bucket and never
    // goes down.
    long added = 0, held = 0, maxHeld = 0, chained = 0, maxChained = 0, collisions = 0, removed = 0;
    // The handler that was active before ours, kept so that Deinit can restore it.
    std::terminate_handler previous = nullptr;
};

// The object is built on first use, so it is ready even for a caller that runs during static
// initialisation.
STATE& State()
{
    static STATE state;
    return state;
}

std::string ProgramPath()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    // The read above left one byte free for this terminator, which readlink does not write.
    path[n] = 0;
    return path;
}

void BuildNames(int outputType)
{
    STATE& s = State();
    const std::string program = ProgramPath();
    const bool xml = outputType == LEAK_TRACER::XML;
    // Only an empty name is filled, so a name given to SetExceptionLogName survives a later Init,
    // while the leak log name is rebuilt each time. For /opt/app and XML output the names are
    // /opt/app.exp.xml and /opt/app.mem.xml-leaks.
    if (s.exceptionLog.empty())
        s.exceptionLog = program.empty() ? "exceptions.log" : program + (xml ? ".exp.xml" : ".exp.log");
    s.leakLog = program.empty() ? (xml ? "mem-leaks.xml-leaks" : "mem-leaks.log")
                                : program + (xml ? ".mem.xml-leaks" : ".mem.log");
}

// Each input character is looked at once, so the ampersands added here are not escaped again: a<b
// becomes a&lt;b.
std::string Escape(const std::string& text)
{
    std::string out;
    for (const char c : text)
        switch (c)
        {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    return out;
}

void DateAndTime(char (&date)[16], char (&time)[16])
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%m/%d/%y", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
}

// Moves a full log aside and opens it for appending; null without a log.
FILE* OpenExceptionLog()
{
    const std::string& name = State().exceptionLog;
    if (name.empty())
        return nullptr;
    std::error_code error;
    // A missing log sets the error code instead of throwing, and the move is skipped.
    const auto size = std::filesystem::file_size(name, error);
    if (!error && size > static_cast<std::uintmax_t>(LEAK_TRACER::kMaxLogSize))
    {
        // The earlier .old file goes first, so one older log is kept at most. Failures land in the
        // error code and do not stop the log from being opened.
        std::filesystem::remove(name + ".old", error);
        std::filesystem::rename(name, name + ".old", error);
    }
    return std::fopen(name.c_str(), "a");
}

// A terminate handler may not return, so this one ends in abort.
[[noreturn]] void OnTerminate()
{
    std::string what = "unknown";
    // terminate can also be called with no exception in flight; the pointer is then null and the
    // text stays "unknown". Rethrowing is the way to reach the exception's type, and one not
    // derived from std::exception keeps that text too.
    if (const std::exception_ptr current = std::current_exception())
    {
        try
        {
            std::rethrow_exception(current);
        }
        catch (const std::exception& e)
        {
            what = e.what();
        }
        catch (...)
        {
        }
    }
    LEAK_TRACER::WriteException("<unkown exception>", what.c_str());
    std::fprintf(stderr, "*** Unhandled Exception!\n   %s\n   Please report!\n", what.c_str());
    std::abort();
}
} // namespace

int LEAK_TRACER::Init(int outputType, bool installFilter, int detailLevel)
{
    STATE& s = State();
    BuildNames(outputType);
    // This comes before the initialised test, so a second Init can still add the handler although
    // it returns 2 and leaves the detail level alone.
    if (installFilter && !s.filterInstalled)
        InstallFilter(outputType);
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.initialised)
        return 2;
    s.outputType = outputType;
    // A level outside 0 to 3 becomes 0.
    s.detailLevel = detailLevel >= 0 && detailLevel <= 3 ? detailLevel : 0;
    s.initialised = true;
    return 0;
}

void LEAK_TRACER::InstallFilter(int outputType)
{
    STATE& s = State();
    BuildNames(outputType);
    s.outputType = outputType;
    s.previous = std::set_terminate(OnTerminate);
    s.filterInstalled = true;
}

// The records and counters stay; only the flag is cleared and the terminate handler restored.
void LEAK_TRACER::Deinit()
{
    STATE& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.initialised = false;
    }
    if (s.filterInstalled)
    {
        std::set_terminate(s.previous);
        s.filterInstalled = false;
    }
}

void LEAK_TRACER::AddAllocation(long number, std::size_t size)
{
    STATE& s = State();
    auto* record = new RECORD;
    record->number = number;
    record->size = size;
    record->frameCount = backtrace(record->frames, kMaxFrames);
    // The remainder of a negative number is negative in C++, so the bucket count is added and the
    // remainder taken again. With 10 buckets, -3 gives -3, then 7, then 7.
    const long bucket = ((number % kBuckets) + kBuckets) % kBuckets;
    RECORD** link = &s.buckets[bucket];
    if (*link)
    {
        ++s.collisions;
        ++s.chained;
        if (s.chained > s.maxChained)
            s.maxChained = s.chained;
    }
    // The record goes to the end of the chain, so the bucket's head remains its oldest record.
    while (*link)
        link = &(*link)->next;
    *link = record;
    ++s.added;
    if (++s.held > s.maxHeld)
        s.maxHeld = s.held;
}

int LEAK_TRACER::RemoveAllocation(long number)
{
    STATE& s = State();
    const long bucket = ((number % kBuckets) + kBuckets) % kBuckets;
    // The walk holds the address of the link and not the record, so the head and an inner record
    // are unlinked in the same way. Of duplicate numbers only the oldest goes.
    for (RECORD** link = &s.buckets[bucket]; *link; link = &(*link)->next)
        if ((*link)->number == number)
        {
            RECORD* gone = *link;
            // The count falls unless the record was alone in its bucket: going from three records
            // to two takes the extra ones from two to one.
            if (link != &s.buckets[bucket] || gone->next)
                --s.chained;
            *link = gone->next;
            delete gone;
            --s.held;
            ++s.removed;
            return 1;
        }
    return 0;
}

long LEAK_TRACER::GetBucketHead(int i)
{
    // An index out of range and an empty bucket both give -1.
    if (i < 0 || i >= kBuckets || !State().buckets[i])
        return -1;
    return State().buckets[i]->number;
}

long LEAK_TRACER::GetRecordCount()
{
    return State().held;
}

void LEAK_TRACER::WriteStack(FILE* file)
{
    STATE& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const unsigned long walk = ++s.walkCount;
    if (!file)
        file = stdout;
    void* frames[64];
    const int count = backtrace(frames, 64);
    // The symbols come as one allocated block, or null on failure, so a single free of the array
    // at the end releases everything.
    char** symbols = backtrace_symbols(frames, count);
    char date[16], time[16];
    DateAndTime(date, time);
    if (s.outputType != XML)
        std::fprintf(file, "%lu: %s %s\n", walk, date, time);
    for (int i = 0; i < count; ++i)
    {
        const char* text = symbols ? symbols[i] : "(-nosymbols-)";
        if (frames[i] == nullptr)
            text = "(-nosymbols- PC == 0)";
        if (s.outputType == XML)
            std::fprintf(file, "<STACKENTRY decl=\"%s\"/>\n", Escape(text).c_str());
        else if (s.outputType == DETAILED_TEXT)
            std::fprintf(file, "\n%lu: %3d     %s\n", walk, i, text);
        else
            std::fprintf(file, "%lu: %s\n", walk, text);
    }
    std::fprintf(file, "\n\n");
    std::free(symbols);
}

void LEAK_TRACER::WriteException(const char* description, const char* detail)
{
    STATE& s = State();
    FILE* log = OpenExceptionLog();
    FILE* out = log ? log : stdout;
    char date[16], time[16];
    DateAndTime(date, time);
    if (s.outputType == XML)
        std::fprintf(out,
                     "<EXCEPTION code=\"%8.8X\" addr=\"%8.8X\" date=\"%s\" time=\"%s\" code_desc=\"%s\" "
                     "more_desc=\"%s\">\n",
                     0u, 0u, date, time, Escape(description).c_str(), Escape(detail ? detail : "").c_str());
    else
        std::fprintf(out, "######## EXCEPTION: 0x%8.8X at address: 0x%8.8X: %s %s\n", 0u, 0u, description,
                     detail ? detail : "");
    // The stack entries belong inside the EXCEPTION element, so they are written before its
    // closing tag.
    WriteStack(out);
    if (s.outputType == XML)
        std::fprintf(out, "</EXCEPTION>\n");
    // Without a log the output went to stdout, which must stay open.
    if (log)
        std::fclose(log);
}

std::string LEAK_TRACER::GetExceptionLogName()
{
    return State().exceptionLog;
}

void LEAK_TRACER::SetExceptionLogName(const std::string& name)
{
    State().exceptionLog = name;
    // The name is empty at this point, so BuildNames fills in the default one.
    if (name.empty())
        BuildNames(State().outputType);
}
