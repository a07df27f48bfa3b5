/*
 * Writes a crash log on a fatal signal or on request, and holds the hooks for breaking into a
 * debugger, showing fatal errors and exiting. InstallCrashHandler prepares the path, process name
 * and alternate stack beforehand, because little may be called safely after a fault. CrashHandler
 * and WriteCrashLog meet in WriteGuarded, which limits nesting and chooses file or redirect;
 * WriteLog then puts the text together through a SAFE_WRITER. The map symbol functions and
 * WriteMemoryDump stand apart from this path and use stdio.
 */
#include "baselib/debugtools/crash_log.h"
#include "crash_log_internal.h"

#include "baselib/buffers/string_tmpl.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/platform/platform.h"
#include "baselib/thread/native_thread.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

// Shared with the stdio-like set, which writes where the log goes.
std::atomic<DEBUGTOOLS::OUTPUT_REDIRECT> crash_log_detail::g_Redirect{nullptr};
char crash_log_detail::g_ConfiguredPath[4096] = "";

using crash_log_detail::g_ConfiguredPath;
using crash_log_detail::g_Redirect;

namespace
{
std::atomic<CRASH_LOG_CLIENT*> g_Client{nullptr};
std::atomic<DEBUGTOOLS::AFTER_CRASH_CALLBACK> g_AfterCrash{nullptr};
std::atomic<DEBUGTOOLS::EXIT_FUNCTION> g_ExitFunction{nullptr};
std::atomic<DEBUG_BREAK_DECIDER*> g_BreakDecider{nullptr};
std::atomic<bool> g_HonourDebugger{true};
bool g_AlwaysBreak = false;
bool g_SecondBreak = false;
bool g_IgnoreDebugger = false;
// The log writes under way in the whole process, not per thread; WriteGuarded turns away a fourth.
std::atomic<int> g_CrashNesting{0};
std::atomic<bool> g_FatalBoxShowing{false};
// What TimedBreakCheck works on: state 2 keeps it true, state 1 takes the next tick count as
// start, and state 0 compares with start, where 0 means none.
struct TIMED_BREAK
{
    uint32_t state = 0;
    uint32_t start = 0;
} g_TimedBreak;

// Prepared before any fault: the handler only reads these.
char g_CrashPath[4096] = "crash.txt";
char g_ProcessName[64] = "";
std::atomic<bool> g_Installed{false};

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// ---- async-signal-safe output: a fixed buffer flushed with write(2)

struct SAFE_WRITER
{
    // Is -1 when redirect is set, since Flush then does not use it.
    int fd;
    char buffer[1024];
    std::size_t used = 0;
    // Outside a signal handler the text may go to the redirect instead, in
    // pieces of at most 1,023 characters.
    DEBUGTOOLS::OUTPUT_REDIRECT redirect = nullptr;

    void Flush()
    {
        // A piece needs room for its terminator, so a full buffer of 1,024 characters goes out as
        // two pieces, of 1,023 and 1.
        if (redirect)
        {
            for (std::size_t start = 0; start < used; start += 1023)
            {
                char piece[1024];
                const std::size_t n = used - start < 1023 ? used - start : 1023;
                std::memcpy(piece, buffer + start, n);
                piece[n] = 0;
                redirect(piece);
            }
            used = 0;
            return;
        }
        // write may take only part of the text, so the loop goes on from done. When it takes
        // nothing, the rest of the buffer is dropped and later text starts afresh.
        std::size_t done = 0;
        while (done < used)
        {
            const ssize_t n = ::write(fd, buffer + done, used - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        used = 0;
    }
    void Put(const char* s)
    {
        for (; *s; ++s)
        {
            // Flushing before the store keeps used within the buffer, so text of any length can be
            // put.
            if (used == sizeof buffer)
                Flush();
            buffer[used++] = *s;
        }
    }
    void Repeat(char c, int n)
    {
        char line[128];
        int i = 0;
        // At most 127 characters are written, which leaves room for the terminator.
        for (; i < n && i < 127; ++i)
            line[i] = c;
        line[i] = 0;
        Put(line);
    }
    // The digits are found lowest first and turned round in out. Zeros fill up to width, but a
    // longer number is written whole: 0x2a in base 16 with width 8 gives "0000002a", and a
    // nine-digit address keeps all nine. The do loop gives 0 its one digit.
    void Number(uint64_t v, int base, int width)
    {
        char digits[32];
        int n = 0;
        do
        {
            const int d = static_cast<int>(v % base);
            digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            v /= base;
        } while (v && n < 31);
        char out[40];
        int k = 0;
        for (int pad = width - n; pad > 0 && k < 20; --pad)
            out[k++] = '0';
        while (n)
            out[k++] = digits[--n];
        out[k] = 0;
        Put(out);
    }
    void Hex(uint64_t v)
    {
        Put("0x");
        Number(v, 16, 8);
    }
    // Decimal, right-aligned in width.
    void Signed(long v, int width)
    {
        char digits[24];
        int n = 0;
        // The negation is done unsigned, because the lowest long has no positive counterpart in a
        // long.
        unsigned long u = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do
        {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u && n < 22);
        if (v < 0)
            digits[n++] = '-';
        char out[24];
        for (int i = 0; i < n; ++i)
            out[i] = digits[n - 1 - i];
        out[n] = 0;
        Padded(out, width);
    }
    // Right-aligned in width.
    void Padded(const char* s, int width)
    {
        // Text longer than width is not cut; it pushes the columns after it to the right.
        const int n = static_cast<int>(std::strlen(s));
        for (int i = n; i < width; ++i)
            Put(" ");
        Put(s);
    }
};

// ---- the module and thread tables, read from /proc with open, read and getdents64 only

// Lines of a file read through a fixed buffer; a longer line is cut to the line buffer.
struct LINE_READER
{
    int fd;
    char buffer[4096];
    std::size_t length = 0;
    // The bytes from at up to length are read but not yet handed out; they are kept for the next
    // call of Next.
    std::size_t at = 0;

    bool Next(char* line, std::size_t size)
    {
        std::size_t n = 0;
        for (;;)
        {
            if (at == length)
            {
                ssize_t got;
                // A signal can interrupt the read without any error in the file, so only that case
                // is tried again.
                do
                    got = ::read(fd, buffer, sizeof buffer);
                while (got < 0 && errno == EINTR);
                // The end of the file and a read error are treated alike: a last line without a
                // newline is returned, and the next call gives false.
                if (got <= 0)
                {
                    line[n] = 0;
                    return n > 0;
                }
                length = static_cast<std::size_t>(got);
                at = 0;
            }
            const char c = buffer[at++];
            if (c == '\n')
            {
                line[n] = 0;
                return true;
            }
            // Characters that no longer fit are still consumed, so the next call starts at a real
            // line start.
            if (n + 1 < size)
                line[n++] = c;
        }
    }
};

// Leaves p on the first character that is no lower-case hex digit, which the caller then checks.
// No digit at all gives 0.
uint64_t ReadHex(const char*& p)
{
    uint64_t v = 0;
    for (;; ++p)
    {
        const char c = *p;
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            return v;
        v = v * 16 + static_cast<uint64_t>(d);
    }
}

// Stops at the terminator, so a line with too few fields gives an empty string rather than running
// past its end.
const char* SkipFields(const char* p, int fields)
{
    for (int i = 0; i < fields; ++i)
    {
        while (*p && *p != ' ')
            ++p;
        while (*p == ' ')
            ++p;
    }
    return p;
}

const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// One row per file mapped into the process (its mappings are contiguous): the
// lowest address and the span up to the highest.
void WriteModules(SAFE_WRITER& w)
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    LINE_READER reader{fd, {}, 0, 0};
    char line[512];
    char name[256] = "";
    uint64_t base = 0, end = 0;
    bool any = false;
    // Writes the module collected so far, or nothing while name is still empty. The heading comes
    // with the first row, so no empty table appears.
    auto row = [&]
    {
        if (!name[0])
            return;
        if (!any)
        {
            w.Repeat('-', 50);
            w.Put("\n Modules         Name        BaseAddr    BaseSize \n");
            w.Repeat('-', 50);
            w.Put("\n");
            any = true;
        }
        w.Put(" ");
        w.Padded(BaseName(name), 25);
        w.Put("  ");
        w.Hex(base);
        w.Put("  ");
        w.Hex(end - base);
        w.Put("\n");
    };
    while (reader.Next(line, sizeof line))
    {
        // start-end perms offset device inode path
        const char* p = line;
        const uint64_t from = ReadHex(p);
        if (*p != '-')
            continue;
        ++p;
        const uint64_t to = ReadHex(p);
        // p stands on the space after the end address, so the first of the five steps only passes
        // that space. The other four pass perms, offset, device and inode.
        const char* path = SkipFields(p, 5);
        if (*path != '/')
            continue; // anonymous, [heap], [stack] and the like are no modules
        // Another mapping of the same file extends the row instead of starting a new one.
        if (std::strcmp(path, name) == 0)
        {
            end = to > end ? to : end;
            continue;
        }
        row();
        std::strncpy(name, path, sizeof name - 1);
        name[sizeof name - 1] = 0;
        base = from;
        end = to;
    }
    // The loop writes a module only when the next one starts, so the last is still to be written.
    row();
    ::close(fd);
    if (any)
    {
        w.Repeat('-', 50);
        w.Put("\n");
    }
}

// Priority and nice value of a thread: fields 18 and 19 of its stat line,
// counted after the name's closing parenthesis (a name may hold spaces).
bool ThreadPriorities(const char* tid, long& priority, long& nice)
{
    char path[64] = "/proc/self/task/";
    // Keeps 6 bytes free for "/stat" and the terminator that strcat adds.
    std::strncat(path, tid, sizeof path - std::strlen(path) - 6);
    std::strcat(path, "/stat");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    LINE_READER reader{fd, {}, 0, 0};
    char line[512];
    const bool read = reader.Next(line, sizeof line);
    ::close(fd);
    // The last parenthesis is wanted, since the name itself may contain one.
    const char* p = read ? std::strrchr(line, ')') : nullptr;
    if (!p)
        return false;
    p = SkipFields(p + 2, 15); // field 3 (state) onwards: priority is the 16th after it
    auto number = [](const char*& q)
    {
        const bool negative = *q == '-';
        if (negative)
            ++q;
        long v = 0;
        while (*q >= '0' && *q <= '9')
            v = v * 10 + (*q++ - '0');
        while (*q == ' ')
            ++q;
        return negative ? -v : v;
    };
    priority = number(p);
    nice = number(p);
    return true;
}

// Lists the thread directory with the raw system call, because opendir allocates memory and so is
// not allowed in a signal handler.
void WriteThreads(SAFE_WRITER& w)
{
    const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    bool any = false;
    alignas(8) char entries[2048];
    for (;;)
    {
        const long got = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (got <= 0)
            break;
        for (long at = 0; at < got;)
        {
            // The layout of one getdents64 record. The name runs on past its declared single
            // character, and length leads to the next record.
            struct DIRENT64
            {
                uint64_t inode;
                int64_t offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const DIRENT64*>(entries + at);
            at += entry->length;
            // Thread directories are named by number; this passes over "." and "..".
            if (entry->name[0] < '0' || entry->name[0] > '9')
                continue;
            long priority = 0, nice = 0;
            // A thread can end between the listing and this read; its row is then left out.
            if (!ThreadPriorities(entry->name, priority, nice))
                continue;
            if (!any)
            {
                w.Repeat('-', 62);
                w.Put("\n Threads                       TID       BasePrio   DeltaPrio \n");
                w.Repeat('-', 62);
                w.Put("\n");
                any = true;
            }
            const char* p = entry->name;
            uint64_t tid = 0;
            while (*p >= '0' && *p <= '9')
                tid = tid * 10 + static_cast<uint64_t>(*p++ - '0');
            w.Put(" ");
            w.Padded("", 25);
            w.Put("  ");
            w.Hex(tid);
            w.Put(" ");
            w.Signed(priority, 8);
            w.Put("   ");
            w.Signed(nice, 8);
            w.Put("\n");
        }
    }
    ::close(fd);
    if (any)
    {
        w.Repeat('-', 62);
        w.Put("\n");
    }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without gmtime.
void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d)
{
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last, so it does
    // not shift the months before it.
    z += 719468;
    // An era is 400 years, or 146,097 days. The correction rounds down for negative days, which
    // keeps doe from 0 to 146,096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year. Day 0 gives era 4, yoe 369, doy 306
    // and mp 10, so January 1 of 369 + 1600 + 1 = 1970.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Writes the sections in order: time, process, modules, threads, exception and call stack. A null
// info leaves out the exception section.
void WriteLog(SAFE_WRITER& w, const siginfo_t* info, int writeFault)
{
    w.Repeat('-', 54);
    w.Put("\n");
    w.Repeat('-', 54);
    w.Put("\n------------------ Crash Log Begin -------------------\n\n\n");

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int year = 0;
    unsigned month = 0, day = 0;
    const int64_t seconds = now.tv_sec;
    CivilFromDays(seconds / 86400, year, month, day);
    const int64_t inDay = seconds % 86400;
    w.Put("Current System time: \"");
    w.Number(static_cast<uint64_t>(year), 10, 4);
    w.Put("-");
    w.Number(month, 10, 2);
    w.Put("-");
    w.Number(day, 10, 2);
    w.Put(" ");
    w.Number(static_cast<uint64_t>(inDay / 3600), 10, 2);
    w.Put(":");
    w.Number(static_cast<uint64_t>(inDay / 60 % 60), 10, 2);
    w.Put(":");
    w.Number(static_cast<uint64_t>(inDay % 60), 10, 2);
    w.Put("\"\n");
    // Each finished section is flushed, so a second fault in a later section does not lose it.
    w.Flush();

    w.Put("\n");
    w.Repeat('-', 74);
    w.Put("\n Process         Name          PID       BaseAddr   ParentPID    PrioBase \n");
    w.Repeat('-', 74);
    w.Put("\n ");
    w.Padded(g_ProcessName, 25);
    w.Put("  ");
    w.Hex(static_cast<uint64_t>(getpid()));
    w.Put("  ");
    // The base address and, further on, the base priority are columns filled with 0.
    w.Hex(0);
    w.Put("  ");
    w.Hex(static_cast<uint64_t>(getppid()));
    w.Put("  ");
    w.Hex(0);
    w.Put("\n");
    w.Repeat('-', 74);
    w.Put("\n");
    WriteModules(w);
    w.Put("\n");
    WriteThreads(w);
    w.Put("\n\n");
    w.Flush();

    if (info)
    {
        w.Put("Exception:\t");
        w.Hex(static_cast<uint64_t>(info->si_signo));
        w.Put(" (");
        w.Put(info->si_signo == SIGSEGV   ? "SIGSEGV"
              : info->si_signo == SIGBUS  ? "SIGBUS"
              : info->si_signo == SIGILL  ? "SIGILL"
              : info->si_signo == SIGFPE  ? "SIGFPE"
              : info->si_signo == SIGABRT ? "SIGABRT"
                                          : "signal");
        w.Put(")\nAt address:\t");
        w.Hex(reinterpret_cast<uintptr_t>(info->si_addr));
        w.Put("\n");
        if (info->si_signo == SIGSEGV || info->si_signo == SIGBUS)
        {
            w.Put(writeFault > 0    ? "Access violation writing address:\t"
                  : writeFault == 0 ? "Access violation reading address:\t"
                                    : "Access violation at address:\t");
            w.Hex(reinterpret_cast<uintptr_t>(info->si_addr));
            w.Put("\n");
        }
        w.Put("\n\n");
        w.Flush();
    }

    w.Put("Call stack (function names from the program's symbols):\n\n");
    // backtrace_symbols_fd writes straight to the descriptor, past the buffer. Without this flush
    // the frames could land before their heading.
    w.Flush();
    void* frames[64];
    const int count = backtrace(frames, 64);
    if (w.redirect)
    {
        // A redirect needs the names as strings. This call allocates them in one block, which is
        // acceptable because the signal handler never passes a redirect; free releases the block
        // with all its strings.
        char** symbols = backtrace_symbols(frames, count);
        for (int i = 0; symbols && i < count; ++i)
        {
            w.Put(symbols[i]);
            w.Put("\n");
        }
        std::free(symbols);
    }
    else
        backtrace_symbols_fd(frames, count, w.fd);
    w.Put("\n\n------------------- Crash Log End --------------------\n");
    w.Repeat('-', 54);
    w.Put("\n");
    w.Repeat('-', 54);
    w.Put("\n\n\n\n");
    w.Flush();
}

// Appends, so earlier logs in the file stay. If the prepared path cannot be opened, crash.txt in
// the current directory is tried.
int OpenLog()
{
    const int fd = ::open(g_CrashPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0)
        return fd;
    return ::open("crash.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// writeFault: 1 writing, 0 reading, -1 unknown.
void WriteGuarded(const siginfo_t* info, int writeFault, DEBUGTOOLS::OUTPUT_REDIRECT redirect = nullptr)
{
    // A fault while the log is being written can lead back here through another signal. The count
    // ends such a chain, and each way out must lower it again.
    if (g_CrashNesting.fetch_add(1) >= 3)
    {
        g_CrashNesting.fetch_sub(1);
        return;
    }
    if (redirect)
    {
        SAFE_WRITER w{-1, {}, 0, redirect};
        WriteLog(w, info, writeFault);
        g_CrashNesting.fetch_sub(1);
        return;
    }
    const int fd = OpenLog();
    if (fd >= 0)
    {
        SAFE_WRITER w{fd, {}, 0};
        WriteLog(w, info, writeFault);
        ::close(fd);
    }
    g_CrashNesting.fetch_sub(1);
}

void CrashHandler(int signal, siginfo_t* info, void* context)
{
    int writeFault = -1;
#if defined(__x86_64__)
    // Bit 1 of the x86 page fault error code is set for a write and clear for a read. On other
    // processors the kind stays -1.
    if (signal == SIGSEGV && context && info && info->si_code > 0) // a real fault, not a raise
        writeFault = (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;
#endif
    // No redirect is passed, so a crash log always goes to the file.
    WriteGuarded(info, writeFault);
    // No after-crash callback here: after a fault only async-signal-safe calls are made.
    // The handler was installed to run once: the signal now ends the process.
    ::raise(signal);
}

// Chooses the log path: the configured one, else crash.txt beside the executable. If neither can
// be had, g_CrashPath keeps its value. It uses std::string, which may allocate, so it has to run
// outside the signal handler.
void PreparePaths()
{
    if (g_ConfiguredPath[0])
    {
        std::memcpy(g_CrashPath, g_ConfiguredPath, sizeof g_CrashPath);
        return;
    }
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return;
    // readlink adds no terminator; the size passed to it left one byte for this.
    exe[n] = 0;
    std::string path(exe);
    const std::size_t slash = path.rfind('/');
    path = path.substr(0, slash + 1) + "crash.txt";
    if (path.size() < sizeof g_CrashPath)
        std::strcpy(g_CrashPath, path.c_str());
}
} // namespace

// Making a decider installs it at once, in place of the current one.
DEBUG_BREAK_DECIDER::DEBUG_BREAK_DECIDER()
{
    g_BreakDecider = this;
}
DEBUG_BREAK_DECIDER::~DEBUG_BREAK_DECIDER()
{
    DEBUG_BREAK_DECIDER* self = this;
    // Clears the pointer only if this decider is still the installed one. A failed exchange
    // overwrites its first argument, hence the local copy of this.
    g_BreakDecider.compare_exchange_strong(self, nullptr);
}

// True while a debugger traces the process, which Linux shows as a nonzero TracerPid. A status
// file that cannot be opened gives false.
bool DEFAULT_BREAK_DECIDER::ShouldBreak()
{
    if (g_IgnoreDebugger)
        return false;
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "TracerPid:", 10) == 0)
            traced = std::atoi(line + 10) != 0;
    std::fclose(status);
    return traced;
}

namespace DEBUGTOOLS
{
void SetOutputRedirect(OUTPUT_REDIRECT redirect)
{
    g_Redirect = redirect;
}
void SetCrashClient(CRASH_LOG_CLIENT* client)
{
    g_Client = client;
}
CRASH_LOG_CLIENT* GetCrashClient()
{
    return g_Client.load();
}
void SetAfterCrashCallback(AFTER_CRASH_CALLBACK callback)
{
    g_AfterCrash = callback;
}
void SetExitFunction(EXIT_FUNCTION function)
{
    g_ExitFunction = function;
}
void SetBreakDecider(DEBUG_BREAK_DECIDER* decider)
{
    g_BreakDecider = decider;
}
void SetHonourDebugger(bool honour)
{
    g_HonourDebugger = honour;
}

// Cuts a path longer than 4,095 characters. Null or empty text clears the setting, and
// PreparePaths then goes back to the place beside the executable.
void SetCrashLogFileName(const char* path)
{
    const std::size_t n = path ? std::min(std::strlen(path), sizeof g_ConfiguredPath - 1) : 0;
    if (n)
        std::memcpy(g_ConfiguredPath, path, n);
    g_ConfiguredPath[n] = 0;
    PreparePaths();
}

// Points at the shared buffer, so the text changes with a later SetCrashLogFileName.
const char* GetCrashLogPath()
{
    return g_CrashPath;
}

// Only the first call does the work. The handlers are installed last, when everything that they
// read is ready.
void InstallCrashHandler()
{
    if (g_Installed.exchange(true))
        return;
    PreparePaths();
    const int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        const ssize_t n = ::read(fd, g_ProcessName, sizeof g_ProcessName - 1);
        // A failed read gives -1 and leaves an empty name. The kernel ends the name with a
        // newline, which is cut off next.
        g_ProcessName[n > 0 ? n : 0] = 0;
        if (char* nl = std::strchr(g_ProcessName, '\n'))
            *nl = 0;
        ::close(fd);
    }
    // backtrace loads its unwinder on first use; do that now, not in the handler.
    void* frame[1];
    backtrace(frame, 1);

    // A stack overflow leaves no room on the normal stack, so the handler runs on this one. It is
    // static because it must outlive this call, and sigaltstack sets it for the calling thread
    // only.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action
    {
    };
    action.sa_sigaction = CrashHandler;
    // SA_RESETHAND restores the default action before the handler runs, so the raise at its end
    // terminates the process instead of calling it again. SA_ONSTACK selects the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals)
        sigaction(signal, &action, nullptr);
}

// Logs the running process without a signal, so there is no exception section. Without the
// installed handler the path is prepared here, but the process name stays empty. The callback runs
// even if no log could be written.
void WriteCrashLog()
{
    if (!g_Installed.load())
        PreparePaths();
    WriteGuarded(nullptr, -1, g_Redirect.load());
    if (const AFTER_CRASH_CALLBACK callback = g_AfterCrash.load())
        callback();
}

// The debug log is flushed before the message box, which may stay open for long. Null text shows
// no box.
void FatalExit(int code, const char16_t* text)
{
    DebugLogFlushAll();
    if (text)
        PlatformMessageBox(text, u"Error", MB_OK);
    OS::NormalExit(code);
}

void ShowFatalError(const char16_t* text)
{
    // Only one box is shown at a time; a call made meanwhile returns at once and its text is not
    // shown.
    if (g_FatalBoxShowing.exchange(true))
        return;
    PlatformMessageBox(text, u"Fatal Error", MB_OK | MB_ICONERROR);
    g_FatalBoxShowing = false;
}

bool IsBreakEnabled()
{
    DEBUG_BREAK_DECIDER* decider = g_BreakDecider.load();
    return g_AlwaysBreak || (decider && decider->ShouldBreak()) || g_SecondBreak;
}

// Returns 1 after the trap. SIGTRAP ends a process that has neither a debugger nor a handler for
// it, hence the check before it.
int BreakIfEnabled()
{
    if (!IsBreakEnabled())
        return 0;
    ::raise(SIGTRAP);
    return 1;
}

bool TimedBreakCheck(uint32_t tickCount)
{
    switch (g_TimedBreak.state)
    {
    case 2:
        return true;
    case 1:
        g_TimedBreak.start = tickCount;
        g_TimedBreak.state = 0;
        return true;
    case 0:
        // True until the tick count passes start: with start 1000, tick 1000 gives true and 1001
        // false. The signed difference also works across the wrap of the counter, as start 5 and
        // tick 0xfffffffe differ by 7.
        return g_TimedBreak.start != 0 && static_cast<int32_t>(g_TimedBreak.start - tickCount) >= 0;
    default:
        return false;
    }
}

bool BreakOnce(uint32_t tickCount)
{
    if (TimedBreakCheck(tickCount))
        return true;
    if (g_TimedBreak.state == 0)
        BreakIfEnabled();
    return TimedBreakCheck(tickCount);
}

// Writes the symbol at or below address and the distance to it. The map must be sorted by
// ascending address, because the search stops at the first value not below address. With f at
// 0x1000, g at 0x1080 and loadOffset 0, address 0x1010 gives "0x00001000 + 0x10" and f. loadOffset
// is added only to the printed address, not to the comparison or to symbolAddress.
void WriteMapSymbol(FILE* file, const char* mapPath, uint32_t address, uint32_t loadOffset,
                    uint32_t* symbolAddress)
{
    if (symbolAddress)
        *symbolAddress = 0;
    FILE* map = mapPath ? std::fopen(mapPath, "rt") : nullptr;
    if (!map)
    {
        Fprintf(file, "0x%08x\n", address);
        return;
    }
    char line[512];
    bool havePrevious = false;
    char previousName[256] = "";
    uint32_t previousAddress = 0;
    bool written = false;
    while (!written && std::fgets(line, sizeof line, map))
    {
        char segment[20], name[256], hex[10];
        if (std::sscanf(line, "%19s %255s %9s", segment, name, hex) != 3)
            continue;
        // Passes over headings and other text: a symbol line starts with a form such as
        // "0001:00000010" and has eight hex digits in its third field.
        if (std::strlen(segment) != 13 || segment[4] != ':' || std::strlen(hex) != 8 ||
            std::strspn(hex, "0123456789abcdefABCDEF") != 8)
            continue;
        const uint32_t value = static_cast<uint32_t>(std::strtoul(hex, nullptr, 16));
        if (value >= address)
        {
            // An address below the first symbol has nothing to be measured from, so the search
            // ends and the plain address is written.
            if (havePrevious || value == address)
            {
                const bool exact = value == address;
                const uint32_t symbol = exact ? value : previousAddress;
                Fprintf(file, "0x%08x", loadOffset + symbol);
                if (exact)
                    Fprintf(file, "\t\t");
                else
                    Fprintf(file, " + 0x%x\t", address - symbol);
                Fprintf(file, "%s\n", exact ? name : previousName);
                if (symbolAddress)
                    *symbolAddress = symbol;
                written = true;
            }
            break;
        }
        havePrevious = true;
        previousAddress = value;
        std::strcpy(previousName, name);
    }
    std::fclose(map);
    // Also reached when address lies beyond the last symbol: the end of the map gives no upper
    // bound, so that symbol is not named.
    if (!written)
        Fprintf(file, "0x%08x\n", address);
}
// Passes each symbol whose name starts with "?" to callback, with loadOffset added. The filter
// sees the same shifted address, and a null filter accepts all.
void EnumerateMapSymbols(const char* mapPath, uint32_t loadOffset, MAP_SYMBOL_FILTER filter,
                         MAP_SYMBOL_CALLBACK callback)
{
    FILE* map = mapPath ? std::fopen(mapPath, "rt") : nullptr;
    if (!map || !callback)
    {
        if (map)
            std::fclose(map);
        return;
    }
    char line[512];
    while (std::fgets(line, sizeof line, map))
    {
        // The length is tested first, so that column 21 is known to lie within the line.
        if (std::strlen(line) < 22 || line[21] != '?')
            continue;
        char name[256], hex[16];
        if (std::sscanf(line + 21, "%255s %15s", name, hex) != 2)
            continue;
        const uint32_t address = static_cast<uint32_t>(std::strtoul(hex, nullptr, 16));
        if (address != 0 && (!filter || filter(loadOffset + address)))
            callback(loadOffset + address, name);
    }
    std::fclose(map);
}

// Dumps 256 bytes on each side of address in rows of 32, widened to whole rows. Address 0x1010
// gives 0xf00 up to 0x1120, which is 17 rows; an address on a row boundary gives 16.
void WriteMemoryDump(FILE* file, const void* address)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    const uintptr_t from = (at - 256) & ~uintptr_t(31);
    const uintptr_t to = (at + 256 + 31) & ~uintptr_t(31);
    for (uintptr_t line = from; line < to; line += 32)
    {
        char words[8][9];
        for (int i = 0; i < 8; ++i)
        {
            uint32_t value = 0;
            iovec local{&value, sizeof value};
            iovec remote{reinterpret_cast<void*>(line + 4 * i), sizeof value};
            // Reading through the kernel makes an unmapped address return an error instead of
            // raising a fault. Such a word shows as dashes and the dump goes on.
            if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(sizeof value))
                std::snprintf(words[i], sizeof words[i], "%08x", value);
            else
                std::strcpy(words[i], "--------");
        }
        Fprintf(file, "    [%08llx] %s %s %s %s  %s %s %s %s\n", static_cast<unsigned long long>(line),
                words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7]);
    }
}

// The client is told first, before the box waits for the user. The process then ends with code as
// its exit status, without the clean-up of a normal exit.
void FatalErrorInMainThread(uint32_t code, uintptr_t address)
{
    if (CRASH_LOG_CLIENT* client = g_Client.load())
        client->OnFatalError();
    const WSTRING text = Format(u"Fatal error occurred in main thread.\n\nAddress: 0x%08x\nException: 0x%08x",
                                static_cast<unsigned long long>(address), code);
    ShowFatalError(text.c_str());
    OS::ImmediateExit(static_cast<int>(code));
}
} // namespace DEBUGTOOLS

namespace OS
{
void NormalExit(int code)
{
    ASSERT_MSG(NATIVE_THREAD::IsInMainThread(), "OS::NormalExit(): call in main thread");
    // The exit function may end the process in its own way. If it returns, or none is set,
    // std::exit runs the exit handlers and static destructors.
    if (const DEBUGTOOLS::EXIT_FUNCTION function = g_ExitFunction.load())
        function(code);
    std::exit(code);
}

// Skips exit handlers and static destructors, which could fail or hang in a damaged process.
void ImmediateExit(int code)
{
    std::_Exit(code);
}
} // namespace OS
