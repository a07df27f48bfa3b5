#include "time_manager.h"

#include <sys/time.h>
#include <time.h>

namespace framework
{

DATETIMETYPE* TIME_MANAGER::GetCurrentTime(DATETIMETYPE& out)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    out = DATETIMETYPE(
        DATETYPE(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
        TIMETYPE(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000)));
    return &out;
}

} // namespace framework
