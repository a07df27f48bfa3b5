#include "baselib/thread/ticks.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace THREAD
{

uint32_t GetTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint32_t GetCurrentThreadId()
{
    // The identifier never changes for a thread, so each thread asks the kernel once.
    thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return id;
}

} // namespace THREAD
