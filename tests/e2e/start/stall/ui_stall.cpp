// Put before the program (LD_PRELOAD) by the start journeys: it holds the
// program's UI thread (the process's first thread) as a long job or a hang
// would, or slows its start, while every other thread runs on.
// - QUORVEX_STALL_FILE names a file: once it exists, the UI thread's next wait
//   (poll or ppoll) first sleeps for the milliseconds the file holds (-1: for
//   ever).
// - QUORVEX_STALL_GETENV="<name>:<ms>": the UI thread's first reading of that
//   variable (the browser's start reads its flags) takes that much longer.
// When a sleep begins, "<QUORVEX_STALL_FILE>.held" appears (the file renamed).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace
{

bool OnUiThread()
{
    return ::syscall(SYS_gettid) == ::getpid();
}

// The environment read without the C library's getenv, which this library replaces.
const char* Lookup(const char* name)
{
    const size_t length = std::strlen(name);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            return *entry + length + 1;
    }
    return nullptr;
}

void SleepMs(long ms)
{
    if (ms < 0)
    {
        for (;;)
            ::pause();
    }
    timespec wait{ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR)
    {
    }
}

const char* StallFile()
{
    static const char* const file = Lookup("QUORVEX_STALL_FILE");
    return file;
}

void Stall(long ms)
{
    if (const char* file = StallFile())
    {
        const std::string held = std::string(file) + ".held";
        if (std::rename(file, held.c_str()) != 0)
        {
            if (FILE* out = std::fopen(held.c_str(), "w"))
                std::fclose(out);
        }
    }
    SleepMs(ms);
}

void StallIfAsked()
{
    const char* file = StallFile();
    if (file == nullptr || !OnUiThread() || ::access(file, F_OK) != 0)
        return;
    long ms = 0;
    if (FILE* in = std::fopen(file, "r"))
    {
        if (std::fscanf(in, "%ld", &ms) != 1)
            ms = 0;
        std::fclose(in);
    }
    Stall(ms);
}

} // namespace

extern "C" char* getenv(const char* name)
{
    static bool slowed = false;
    if (!slowed && OnUiThread())
    {
        if (const char* slow = Lookup("QUORVEX_STALL_GETENV"))
        {
            const char* colon = std::strchr(slow, ':');
            if (colon != nullptr && size_t(colon - slow) == std::strlen(name) &&
                std::strncmp(slow, name, size_t(colon - slow)) == 0)
            {
                slowed = true;
                Stall(std::atol(colon + 1));
            }
        }
    }
    return const_cast<char*>(Lookup(name));
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout)
{
    using POLL = int (*)(pollfd*, nfds_t, int);
    static const POLL next = reinterpret_cast<POLL>(::dlsym(RTLD_NEXT, "poll"));
    StallIfAsked();
    return next(fds, count, timeout);
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask)
{
    using PPOLL = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
    static const PPOLL next = reinterpret_cast<PPOLL>(::dlsym(RTLD_NEXT, "ppoll"));
    StallIfAsked();
    return next(fds, count, timeout, mask);
}
