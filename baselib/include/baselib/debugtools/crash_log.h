// Crash log and orderly ends of the process.
//
// A fatal signal (segmentation fault, bus error, illegal instruction,
// floating-point trap, abort) writes "crash.txt" beside the program (or in the
// current folder) with the crash-log layout, then lets the signal end the
// process. After the fault only async-signal-safe calls are made: the file is
// written with write(2) from a buffer prepared on the stack, and the stack
// comes from backtrace_symbols_fd.
#pragma once

#include "baselib/text/format.h"

#include <cstdint>
#include <cstdio>

class CRASH_LOG_CLIENT
{
public:
    virtual ~CRASH_LOG_CLIENT() = default;
    virtual void WriteHeader(FILE* file) {}
    virtual void WriteTrailer(FILE* file) {}
    virtual void OnCrashLogWritten() {}
    virtual bool OnFatalError() { return false; }
    virtual void OnFatalMessage(const char16_t* text) {}
};

class DEBUG_BREAK_DECIDER
{
public:
    // Registers the instance as the break decider.
    DEBUG_BREAK_DECIDER();
    virtual ~DEBUG_BREAK_DECIDER();
    virtual bool ShouldBreak() = 0;
};

// A debugger is attached (a tracer in /proc/self/status) and not ignored.
class DEFAULT_BREAK_DECIDER : public DEBUG_BREAK_DECIDER
{
public:
    bool ShouldBreak() override;
};

namespace DEBUGTOOLS
{
using OUTPUT_REDIRECT = void (*)(const char* text);
using AFTER_CRASH_CALLBACK = void (*)();
using EXIT_FUNCTION = int (*)(int code);

void SetOutputRedirect(OUTPUT_REDIRECT redirect);
void SetCrashClient(CRASH_LOG_CLIENT* client);
CRASH_LOG_CLIENT* GetCrashClient();
void SetAfterCrashCallback(AFTER_CRASH_CALLBACK callback);
void SetExitFunction(EXIT_FUNCTION function);
void SetBreakDecider(DEBUG_BREAK_DECIDER* decider);
void SetHonourDebugger(bool honour);

// The crash output's stdio-like functions. With an output redirect set, the
// open functions give a placeholder handle: printing to it passes the text to
// the redirect (at most 1,023 characters a call; a wide text loses all but the
// low byte of each unit), and closing, flushing, seeking and telling it do
// nothing (0). A real file stays a real file whatever the redirect, so one
// opened before the redirect is still written and closed. Printing to a null
// handle does nothing and gives 0. Formats follow the formatter's conventions.
FILE* Fopen(const char* name, const char* mode);
FILE* Fopen(const char16_t* name, const char* mode);
FILE* Fopen(const char16_t* name, const char16_t* mode);
FILE* Stdout();
int Fclose(FILE* file);
int FprintfV(FILE* file, const char* format, FORMAT_ARGS args);
int FprintfV(FILE* file, const char16_t* format, FORMAT_ARGS args);
template <class... A> int Fprintf(FILE* file, const char* format, const A&... args)
{
    return FprintfV(file, format, MakeFormatArgs(args...));
}
template <class... A> int Fprintf(FILE* file, const char16_t* format, const A&... args)
{
    return FprintfV(file, format, MakeFormatArgs(args...));
}
int Fflush(FILE* file);
int Fseek(FILE* file, long offset, int origin);
long Ftell(FILE* file);

// name beside the program's executable, appended to or written anew; the bare
// name (current folder) when that cannot be opened.
FILE* OpenBesideProgram(const char16_t* name, bool append);
// The configured crash log file appended to when set and it opens, else
// "crash.txt" through OpenBesideProgram.
FILE* OpenCrashLog();

// Installs the handlers of the fatal signals (once; later calls do nothing).
void InstallCrashHandler();
// The crash log's path: the configured name when set, else "crash.txt" beside
// the program; "crash.txt" in the current folder when that cannot be opened.
const char* GetCrashLogPath();
// Configures the crash log's file name (empty: the default); set before a crash.
void SetCrashLogFileName(const char* path);
// Writes a crash log for the current thread without a signal (fatal exits);
// with an output redirect set the text goes there and no file is touched.
void WriteCrashLog();

// Flushes the log sinks, shows text (when given) with caption "Error", then OS::NormalExit.
[[noreturn]] void FatalExit(int code, const char16_t* text);
// Shows text with caption "Fatal Error"; a second box while one shows is skipped.
void ShowFatalError(const char16_t* text);

bool IsBreakEnabled();
// Raises SIGTRAP when IsBreakEnabled; 0 otherwise.
int BreakIfEnabled();
bool TimedBreakCheck(uint32_t tickCount);
bool BreakOnce(uint32_t tickCount);

// Both write through Fprintf, so a placeholder handle reaches the redirect.
// Finds the symbol at or before address in a linker map (lines "ssss:oooooooo
// name address"), writing "0x%08x\t\tname", "0x%08x + 0x%x\tname" or the bare
// address. symbolAddress receives the symbol's address or 0.
void WriteMapSymbol(FILE* file, const char* mapPath, uint32_t address, uint32_t loadOffset,
                    uint32_t* symbolAddress);
// Calls callback(loadOffset + address, name) for each decorated symbol (a "?"
// at column 21) with a non-zero address that filter accepts.
using MAP_SYMBOL_FILTER = bool (*)(uint32_t address);
using MAP_SYMBOL_CALLBACK = void (*)(uint32_t address, const char* name);
void EnumerateMapSymbols(const char* mapPath, uint32_t loadOffset, MAP_SYMBOL_FILTER filter,
                         MAP_SYMBOL_CALLBACK callback);

// 256 bytes either side of address as lines of eight words; unreadable words
// show as "--------" (read through process_vm_readv, so nothing faults).
void WriteMemoryDump(FILE* file, const void* address);

// Tells the client, shows the fatal-error box and ends at once with code.
[[noreturn]] void FatalErrorInMainThread(uint32_t code, uintptr_t address);
} // namespace DEBUGTOOLS

namespace OS
{
// Runs the exit function when set, else exit(3); meant for the main thread.
[[noreturn]] void NormalExit(int code);
// Ends the process without exit handlers.
[[noreturn]] void ImmediateExit(int code);
} // namespace OS
