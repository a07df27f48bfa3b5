/*
 * Converts a FILETIME, a count of steps since 1601-01-01, to the calendar fields of a SYSTEMTIME
 * and back. Both directions split the value into whole days, which the civil functions turn into
 * or out of a date, and the time within the day. A null pointer or a value out of range gives
 * false and leaves the output untouched.
 */
#include "baselib/datetime/systemtime.h"

#include "civil_days.h"

namespace
{
constexpr uint64_t STEPS_PER_DAY = 86400ULL * 1000 * FILETIME_STEPS_PER_MS;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t DAYS_1601_TO_1970 = 134774;
} // namespace

bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    if (!fileTime || !systemTime)
        return false;
    const uint64_t steps = FileTimeToU64(*fileTime);
    // From here on the count would be negative as a signed 64-bit number.
    if (steps >= 0x8000000000000000ULL)
        return false;
    const int64_t days = static_cast<int64_t>(steps / STEPS_PER_DAY);
    // The division drops what is below a millisecond. 3,723,004 ms then gives 1 hour, 2 minutes, 3
    // seconds and 4 ms.
    const uint64_t msOfDay = (steps % STEPS_PER_DAY) / FILETIME_STEPS_PER_MS;
    const civil::Date date = civil::FromDays(days - DAYS_1601_TO_1970);
    systemTime->wYear = static_cast<uint16_t>(date.year);
    systemTime->wMonth = static_cast<uint16_t>(date.month);
    systemTime->wDay = static_cast<uint16_t>(date.day);
    systemTime->wDayOfWeek = static_cast<uint16_t>(civil::DayOfWeek(days - DAYS_1601_TO_1970));
    systemTime->wHour = static_cast<uint16_t>(msOfDay / 3600000);
    systemTime->wMinute = static_cast<uint16_t>(msOfDay / 60000 % 60);
    systemTime->wSecond = static_cast<uint16_t>(msOfDay / 1000 % 60);
    systemTime->wMilliseconds = static_cast<uint16_t>(msOfDay % 1000);
    return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime)
{
    if (!systemTime || !fileTime)
        return false;
    const SYSTEMTIME& st = *systemTime;
    // The month is tested before DaysInMonth is asked about it. wDayOfWeek is neither checked nor
    // used.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > civil::DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59 || st.wMilliseconds > 999)
        return false;
    const int64_t days = civil::ToDays(st.wYear, st.wMonth, st.wDay) + DAYS_1601_TO_1970;
    const uint64_t ms =
        ((static_cast<uint64_t>(st.wHour) * 60 + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
    *fileTime = U64ToFileTime(static_cast<uint64_t>(days) * STEPS_PER_DAY + ms * FILETIME_STEPS_PER_MS);
    return true;
}
