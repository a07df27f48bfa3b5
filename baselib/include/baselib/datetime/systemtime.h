#pragma once
// The broken-down calendar record of the Windows system-time API beside FILETIME,
// with their two conversions. Plain values: nothing here knows a time zone.

#include <cstdint>

#include "win32/types.h"

// A broken-down moment. wDayOfWeek counts from 0 (Sunday) and is ignored on input.
struct SYSTEMTIME
{
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// FILETIME steps between 1601-01-01 and 1970-01-01.
inline constexpr uint64_t FILETIME_UNIX_EPOCH = 116444736000000000ULL;
// FILETIME steps in one millisecond.
inline constexpr uint64_t FILETIME_STEPS_PER_MS = 10000;

inline uint64_t FileTimeToU64(const FILETIME& ft)
{
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

inline FILETIME U64ToFileTime(uint64_t value)
{
    return FILETIME{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}

// Fails (false, out untouched) for values of 2^63 and above, as the platform does.
bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

// Fails (false, out untouched) unless every field is in range: year 1601 to 30827,
// a real day of the month, hour < 24, minute and second < 60, milliseconds < 1000.
bool SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
