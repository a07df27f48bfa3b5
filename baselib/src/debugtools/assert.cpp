// The process-wide assertion handler.
#include "baselib/debugtools/assert.h"

#include "baselib/registration/factorymanager.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace
{

// Counts ignored failures too, and those of every thread.
std::atomic<long> gFailureCount{0};
// While 1, AssertionFailedV returns false whatever the vote; ASSERTION_COUNTER sets and restores
// it.
std::atomic<int> gNeverBreak{0};
std::atomic<ASSERTION_REPORT_FUNC> gReport{&ASSERTION_HANDLER::DefaultReport};
// The innermost live capture, the only one that Collect adds to.
std::atomic<ASSERTION_CAPTURE*> gCapture{nullptr};
std::mutex gCaptureLock; // guards the capture chain against concurrent Collect
// Set while this thread runs the report hook. Being per thread, it does not divert the reports of
// other threads.
thread_local bool tReporting = false;

// The comparable form of a source path: ASCII lower case, "/" separators.
std::string NormalisedPath(const char* file)
{
    std::string s = file ? file : "";
    for (char& c : s)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    return s;
}

// Linux gives the process id of the tracer in the TracerPid line, 0 for none. A status file that
// cannot be read counts as no debugger.
bool DebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.compare(0, 10, "TracerPid:") == 0)
            return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

} // namespace

ASSERTION_HANDLER::ASSERTION_HANDLER()
{
    LoadIgnoreList("ignored_asserts.txt");
}

ASSERTION_HANDLER* ASSERTION_HANDLER::GetInstance()
{
    // Made once, thread-safely, and never destroyed: checks may fail during exit.
    static ASSERTION_HANDLER* const instance = new ASSERTION_HANDLER();
    // The ignore list goes with the cleanups of start-up phase 0. A flag, not a
    // static initialiser, so a check failing during the registration re-enters
    // safely.
    static std::atomic<bool> registered{false};
    if (!registered.exchange(true))
    {
        if (PHASE_REGISTRY* phase = FACTORY_MANAGER::GetPhase(0))
            phase->AddFunctions(
                nullptr, [] { GetInstance()->ReleaseIgnoreList(); }, 100);
    }
    return instance;
}

bool ASSERTION_HANDLER::ParseIgnoreLine(const char* text, IGNORED_ASSERTION& entry)
{
    const char* colon = std::strchr(text, ':');
    if (!colon)
        return false;
    entry.file = NormalisedPath(std::string(text, colon).c_str());
    const char* p = colon + 1;
    if (*p == '*')
    {
        entry.line = -1;
        return true;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    int line = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        // Further digits are dropped once the number reaches 100,000,000. The largest result is
        // 999,999,999, which fits an int.
        if (line < 100000000)
            line = line * 10 + (*p - '0');
    }
    entry.line = line;
    return true;
}

// Replaces the whole list and returns its number of entries. A file that cannot be opened gives an
// empty list, so the old entries go in that case too.
int ASSERTION_HANDLER::LoadIgnoreList(const char* fileName)
{
    auto* list = new std::vector<IGNORED_ASSERTION>();
    if (FILE* f = std::fopen(fileName, "r"))
    {
        // Pieces of a physical line longer than the buffer count as lines.
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, f))
        {
            IGNORED_ASSERTION entry;
            if (ParseIgnoreLine(buffer, entry))
                list->push_back(entry);
        }
        std::fclose(f);
    }
    // The file is read before the lock is taken, so failing checks in other threads do not wait
    // for it. The size below is still read under the lock, before another load can delete the
    // list.
    std::lock_guard<std::mutex> lock(mIgnoreLock);
    delete mIgnored;
    mIgnored = list;
    return static_cast<int>(list->size());
}

// Afterwards IsIgnored finds no list and returns false until LoadIgnoreList is called again.
void ASSERTION_HANDLER::ReleaseIgnoreList()
{
    std::lock_guard<std::mutex> lock(mIgnoreLock);
    delete mIgnored;
    mIgnored = nullptr;
}

// An entry matches when its path is the tail of the normalised file path: "src/a.cpp" fits
// "/work/src/a.cpp". The entries therefore need no build directory in front.
bool ASSERTION_HANDLER::IsIgnored(const char* file, int line)
{
    std::lock_guard<std::mutex> lock(mIgnoreLock);
    if (!mIgnored || mIgnored->empty())
        return false;
    const std::string path = NormalisedPath(file);
    for (const IGNORED_ASSERTION& e : *mIgnored)
    {
        if ((e.line == -1 || e.line == line) && path.size() >= e.file.size() &&
            path.compare(path.size() - e.file.size(), e.file.size(), e.file) == 0)
            return true;
    }
    return false;
}

// Counts the failure, formats and reports it, then returns whether the caller should break. A null
// handler stands for the single instance.
bool ASSERTION_HANDLER::AssertionFailedV(ASSERTION_HANDLER* handler, const char* file, int line,
                                         const char* condition, const char* format, FORMAT_ARGS args)
{
    if (!handler)
        handler = GetInstance();
    gFailureCount.fetch_add(1, std::memory_order_relaxed);
    if (!file)
        file = "";
    if (!condition)
        condition = "";

    char message[4096];
    const char* msg = nullptr;
    if (format)
    {
        FormatToBufferV(message, sizeof message, format, args);
        msg = message;
    }
    const bool hasMessage = msg && *msg;
    const bool ignored = handler->IsIgnored(file, line);
    const std::string entry =
        FormatToStd("Assertion failed%s! %s:%d%s%s\nCondition: %s", ignored ? " (ignored)" : "", file, line,
                    hasMessage ? "\n" : "", hasMessage ? msg : "", condition);
    if (tReporting)
        DefaultReport(entry.c_str()); // a check failing inside the report hook
    else
    {
        tReporting = true;
        gReport.load()(entry.c_str());
        tReporting = false;
    }
    // An ignored failure has been counted and reported by now; it only skips the handlers and the
    // break.
    if (ignored)
        return false;

    // The votes are added up: an attached debugger gives 1, and a handler returning -1 brings that
    // back to 0, which means no break.
    int vote = DebuggerAttached() ? 1 : 0;
    // AddHandler fills the slots from the front, so the first empty one ends the list.
    for (auto& slot : handler->mHandlers)
    {
        const ASSERTION_HANDLER_FUNC func = slot.load();
        if (!func)
            break;
        vote += func(file, line, condition, msg);
    }
    return vote > 0 && gNeverBreak.load() == 0;
}

void ASSERTION_HANDLER::AddHandler(ASSERTION_HANDLER_FUNC func)
{
    for (auto& slot : mHandlers)
    {
        ASSERTION_HANDLER_FUNC expected = nullptr;
        // The exchange succeeds only on an empty slot, so two threads adding at once cannot take
        // the same one.
        if (slot.compare_exchange_strong(expected, func))
            return;
    }
    AssertionFailed(this, __FILE__, __LINE__, "false", "ASSERTION_HANDLER: Too many handlers");
}

ASSERTION_REPORT_FUNC ASSERTION_HANDLER::SetReportFunction(ASSERTION_REPORT_FUNC func)
{
    // Null puts the default report back. The previous function is returned so that the caller can
    // restore it.
    return gReport.exchange(func ? func : &DefaultReport);
}

void ASSERTION_HANDLER::DefaultReport(const char* entry)
{
    std::fprintf(stderr, "%s\n", entry);
    std::fflush(stderr);
}

long ASSERTION_HANDLER::GetFailureCount()
{
    return gFailureCount.load();
}

// Notes the current count and turns breaks off for its lifetime. The old setting is kept, so an
// inner counter that ends leaves breaks off for the outer one.
ASSERTION_COUNTER::ASSERTION_COUNTER()
    : mCountAtStart(gFailureCount.load()), mNeverBreakAtStart(gNeverBreak.exchange(1))
{
}

ASSERTION_COUNTER::~ASSERTION_COUNTER()
{
    gNeverBreak.store(mNeverBreakAtStart);
}

long ASSERTION_COUNTER::GetCount() const
{
    return gFailureCount.load() - mCountAtStart;
}

// Captures nest: each remembers the capture and the report function it found. Both change under
// the lock, so Collect never sees a half-made switch.
ASSERTION_CAPTURE::ASSERTION_CAPTURE()
{
    std::lock_guard<std::mutex> lock(gCaptureLock);
    mOuter = gCapture.exchange(this);
    mPreviousReport = ASSERTION_HANDLER::SetReportFunction(&Collect);
}

// Captures must end in the reverse order of their making, because each puts back what it found at
// its start.
ASSERTION_CAPTURE::~ASSERTION_CAPTURE()
{
    std::lock_guard<std::mutex> lock(gCaptureLock);
    gCapture.store(mOuter);
    ASSERTION_HANDLER::SetReportFunction(mPreviousReport);
}

void ASSERTION_CAPTURE::Collect(const char* entry)
{
    // Held until the entry is stored, so the destructor cannot finish while its capture is still
    // being written to. The capture's own lock is taken second, and only it guards the entries.
    std::lock_guard<std::mutex> lock(gCaptureLock);
    if (ASSERTION_CAPTURE* capture = gCapture.load())
    {
        std::lock_guard<std::mutex> own(capture->mLock);
        capture->mEntries.emplace_back(entry);
    }
    else
        ASSERTION_HANDLER::DefaultReport(entry);
}

std::vector<std::string> ASSERTION_CAPTURE::Entries() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mEntries;
}

std::size_t ASSERTION_CAPTURE::Count() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mEntries.size();
}

void ASSERTION_CAPTURE::Clear()
{
    std::lock_guard<std::mutex> lock(mLock);
    mEntries.clear();
}
