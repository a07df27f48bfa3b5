// Consistency checks that report and go on.
//
// A failed check is counted, reported with its source file, line, condition
// and optional message, offered to up to three installed handler functions,
// and the code that made the check continues with a recovery value of its own:
//
//   ASSERT(index < count);                                   // plain check
//   ASSERT_MSG(p != nullptr, "Load(): no parser");           // with a message
//   ASSERT_MSG(false, "unreachable state %d", state);        // unconditional
//   if (!ASSERT(p)) return false;                            // both yield the condition
//   ASSERT_AS(n < (1 << 15), "n < (1<<15)");                 // reported as the text given
//
// "ignored_asserts.txt" in the current directory lists known failures, one
// "file:line" or "file:*" a line (file a suffix of the failing source path,
// case and "\" versus "/" ignored); an ignored failure is still counted and
// reported, marked "(ignored)", and offered to no handler.
//
// Reports go through one hook, ASSERTION_HANDLER::SetReportFunction. The
// default writes the entry and a line end to standard error; the logger
// replaces it to log on channel "main" at level 1. Tests capture the entries
// with ASSERTION_CAPTURE or count failures with ASSERTION_COUNTER.
#pragma once

#include "baselib/text/format.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// A handler votes for breaking into the debugger with a positive result.
using ASSERTION_HANDLER_FUNC = int (*)(const char* file, int line, const char* condition,
                                       const char* message);

// Receives one complete report entry (UTF-8, no line end), for example
// "Assertion failed! src/a.cpp:12\nmessage\nCondition: p != 0".
using ASSERTION_REPORT_FUNC = void (*)(const char* entry);

// One line of the ignore list; file is lower-case with "/" separators.
struct IGNORED_ASSERTION
{
    std::string file;
    int line = -1; // -1: any line
};

class ASSERTION_HANDLER
{
public:
    // The process-wide handler, made on first use (the ignore list is read then).
    static ASSERTION_HANDLER* GetInstance();

    // Reports a failed check; true asks the caller to break into the debugger
    // (nobody acts on it). format is a printf format of format.h or null.
    template <class... A>
    static bool AssertionFailed(ASSERTION_HANDLER* handler, const char* file, int line, const char* condition,
                                const char* format, const A&... args)
    {
        return AssertionFailedV(handler, file, line, condition, format, MakeFormatArgs(args...));
    }
    static bool AssertionFailedV(ASSERTION_HANDLER* handler, const char* file, int line,
                                 const char* condition, const char* format, FORMAT_ARGS args);

    // Installs a handler in the first free of three slots; a fourth is refused
    // with a report of its own.
    void AddHandler(ASSERTION_HANDLER_FUNC func);

    // The report hook; null restores the default (standard error). Returns the
    // previous hook. Safe to call from any thread.
    static ASSERTION_REPORT_FUNC SetReportFunction(ASSERTION_REPORT_FUNC func);
    static void DefaultReport(const char* entry);

    // Failures so far in the process, ignored ones included; never reset.
    static long GetFailureCount();

    // Drops the ignore list for good: from then on no failure is ignored. The
    // handler registers it as a cleanup of start-up phase 0 when it is made.
    void ReleaseIgnoreList();

    // Replaces the ignore list with the one in the given file (tests; a
    // missing file gives an empty list). Returns the number of entries.
    int LoadIgnoreList(const char* fileName);

    // The ignore-file line parser: false for a line without ':'.
    static bool ParseIgnoreLine(const char* text, IGNORED_ASSERTION& entry);

private:
    ASSERTION_HANDLER();
    bool IsIgnored(const char* file, int line);

    static constexpr int kSlots = 3;
    std::atomic<ASSERTION_HANDLER_FUNC> mHandlers[kSlots] = {};
    std::mutex mIgnoreLock;
    std::vector<IGNORED_ASSERTION>* mIgnored = nullptr; // null after ReleaseIgnoreList
};

// Counts the failures of a scope and suppresses the break request in it.
class ASSERTION_COUNTER
{
public:
    ASSERTION_COUNTER();
    ~ASSERTION_COUNTER();
    ASSERTION_COUNTER(const ASSERTION_COUNTER&) = delete;
    ASSERTION_COUNTER& operator=(const ASSERTION_COUNTER&) = delete;

    // Failures since construction, ignored ones included (on every thread).
    long GetCount() const;

private:
    long mCountAtStart;
    int mNeverBreakAtStart;
};

// Collects the report entries of a scope instead of printing them (tests).
// Scopes nest; the innermost collects. Entries from every thread are kept.
class ASSERTION_CAPTURE
{
public:
    ASSERTION_CAPTURE();
    ~ASSERTION_CAPTURE();
    ASSERTION_CAPTURE(const ASSERTION_CAPTURE&) = delete;
    ASSERTION_CAPTURE& operator=(const ASSERTION_CAPTURE&) = delete;

    std::vector<std::string> Entries() const;
    std::size_t Count() const;
    void Clear();

private:
    static void Collect(const char* entry);

    ASSERTION_CAPTURE* mOuter;
    ASSERTION_REPORT_FUNC mPreviousReport;
    mutable std::mutex mLock;
    std::vector<std::string> mEntries;
};

namespace assertion_detail
{
inline bool Failed(const char* file, int line, const char* condition)
{
    ASSERTION_HANDLER::AssertionFailedV(ASSERTION_HANDLER::GetInstance(), file, line, condition, nullptr, {});
    return false;
}
template <class... A>
bool Failed(const char* file, int line, const char* condition, const char* format, const A&... args)
{
    ASSERTION_HANDLER::AssertionFailed(ASSERTION_HANDLER::GetInstance(), file, line, condition, format,
                                       args...);
    return false;
}
} // namespace assertion_detail

// Both evaluate to the condition's truth, so a site may recover in one line.
#define ASSERT(cond) (static_cast<bool>(cond) || ::assertion_detail::Failed(__FILE__, __LINE__, #cond))
#define ASSERT_MSG(cond, ...)                                                                                \
    (static_cast<bool>(cond) || ::assertion_detail::Failed(__FILE__, __LINE__, #cond, __VA_ARGS__))
// For a check whose report must read as a fixed text (and optionally a message),
// whatever the formatter does to the spacing or the names of the expression
// here, so logs read alike.
#define ASSERT_AS(cond, text, ...)                                                                           \
    (static_cast<bool>(cond) ||                                                                              \
     ::assertion_detail::Failed(__FILE__, __LINE__, text __VA_OPT__(, ) __VA_ARGS__))
