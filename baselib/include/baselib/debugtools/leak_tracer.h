// LEAK_TRACER: an unhandled-exception tracer and a table of live allocations,
// each with the call stack of its allocation, for a later leak report.
//
// On Linux the process-wide filter is the terminate handler: an exception that
// nobody catches is written to the exception log beside the program
// ("<program>.exp.xml" or "<program>.exp.log"), and the process then ends with
// the fatal message. A log past 1,048,575 bytes is moved to "<log>.old" first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class LEAK_TRACER
{
public:
    enum OUTPUT_TYPE
    {
        SIMPLE_TEXT = 0,
        DETAILED_TEXT = 1,
        XML = 2
    };
    static constexpr int kBuckets = 1023;
    static constexpr int kMaxFrames = 32;
    static constexpr long kMaxLogSize = 0xFFFFF;

    // 0 done, 2 when already initialised (nothing changes then).
    static int Init(int outputType, bool installFilter, int detailLevel);
    static void InstallFilter(int outputType);
    static void Deinit();

    // Records allocation number with its size and the current call stack.
    static void AddAllocation(long number, std::size_t size);
    // 1 when a record was removed, 0 when there was none.
    static int RemoveAllocation(long number);
    // The allocation number at the head of bucket i, or -1 when it is empty.
    static long GetBucketHead(int i);
    static long GetRecordCount();

    // Writes the current call stack in the output type's format.
    static void WriteStack(FILE* file);
    // Writes one exception entry (the filter's work) to the exception log.
    static void WriteException(const char* description, const char* detail);

    static std::string GetExceptionLogName();
    // Points the exception log elsewhere (tests); empty restores the default.
    static void SetExceptionLogName(const std::string& name);
};
