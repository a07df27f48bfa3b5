/*
 * Gives the local date and time from the system's real-time clock plus an atomic offset:
 * SetServiceTime works out the offset, and GetCurrentTime adds it at each call.
 */
#include "time_manager.h"

#include <sys/time.h>
#include <time.h>

namespace framework
{

namespace
{

int64_t SystemNowMs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// 2000-01-01T00:00:00Z: a service clock before it is broken.
constexpr int64_t kEarliestServiceTime = 946684800;

} // namespace

DATETIMETYPE* TIME_MANAGER::GetCurrentTime(DATETIMETYPE& out)
{
    const int64_t nowMs = SystemNowMs() + mOffsetMs.load();
    const time_t seconds = static_cast<time_t>(nowMs / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    // struct tm counts years from 1900 and months from 0.
    out = DATETIMETYPE(DATETYPE(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                       TIMETYPE(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(nowMs % 1000)));
    return &out;
}

void TIME_MANAGER::SetServiceTime(int64_t unixSeconds)
{
    if (unixSeconds < kEarliestServiceTime)
        return;
    // The offset goes in before the flag, so a thread that sees the flag also sees the offset.
    mOffsetMs.store(unixSeconds * 1000 - SystemNowMs());
    mHasServiceTime.store(true);
}

} // namespace framework
