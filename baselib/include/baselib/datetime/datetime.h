#pragma once
// Plain value types for calendar dates, times of day, moments and spans. None of
// them knows a time zone: a value is read and written as it stands.

#include <cstdint>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/datetime/systemtime.h"

inline constexpr int NUM_MONTHS = 12;

class TIMESPANTYPE;
class DATE_FORMAT;
class TIME_FORMAT;

// A calendar date; all fields zero means "not set".
class DATETYPE
{
public:
    DATETYPE() = default;
    // Goes through Set: an invalid date leaves the value not set.
    DATETYPE(int year, int month, int day) { Set(year, month, day); }
    // From the packed form of GetPacked, taken as it stands.
    explicit DATETYPE(uint32_t packed);

    // Month 1 to 12, a real day of that month, year 0 or 1930 to 65535. False
    // leaves the date unchanged.
    bool Set(int year, int month, int day);

    int GetYear() const { return year_; }
    int GetMonth() const { return month_; }
    int GetDay() const { return day_; }
    // Day, month and year in the low to high bytes: the date's identity.
    uint32_t GetPacked() const;

    bool operator==(const DATETYPE& other) const { return GetPacked() == other.GetPacked(); }
    bool operator<(const DATETYPE& other) const;

    // 0 for a month outside 1 to 12.
    static int DaysInMonth(int year, int month);
    static bool IsLeapYear(int year);

    // 0 Sunday to 6 Saturday.
    int GetDayOfWeek() const;

    // Seconds from 1970-01-01 to this date at 00:00. A date outside 1970 to early
    // 2106 is reported and gives the low 32 bits of the exact value.
    uint32_t ToUnixTime() const;
    // The date of that moment; the result of Set.
    bool SetFromUnixTime(uint32_t seconds);

    // Exact difference in milliseconds, for any two dates.
    TIMESPANTYPE operator-(const DATETYPE& other) const;
    // The date at 00:00 plus the span; the time of day of the result is dropped.
    DATETYPE& operator+=(const TIMESPANTYPE& span);

    // Calendar arithmetic; a day past a month's end carries into the next month
    // (January 31 plus one month is March 3 in a common year). A date that is not
    // set is left alone.
    void AddYearsMonthsDays(int years, int months, int days);

    // Text forms through a format object; FromString refuses an impossible date
    // and leaves the value unchanged then.
    CSTRING ToCSTRING(const DATE_FORMAT& format) const;
    WSTRING ToWSTRING(const DATE_FORMAT& format) const;
    bool FromString(const CSTRING& text, const DATE_FORMAT& format);

private:
    uint8_t day_ = 0;
    uint8_t month_ = 0;
    uint16_t year_ = 0;
};

DATETYPE FromUnixTime(uint32_t seconds);

// Milliseconds since midnight; -1 means "not set".
class TIMETYPE
{
public:
    TIMETYPE() = default;
    // Any value, stored as it stands (-1 for not set).
    explicit TIMETYPE(int32_t milliseconds) : ms_(milliseconds) {}
    TIMETYPE(int hour, int minute, int second, int millisecond) { Set(hour, minute, second, millisecond); }

    // The total wraps into one day: 25:00 is 01:00, -1 second is 23:59:59.
    void Set(int hour, int minute, int second, int millisecond);
    void SetMilliseconds(int64_t milliseconds);

    bool IsSet() const { return ms_ != -1; }
    int32_t GetTotalMilliseconds() const { return ms_; }
    int GetHour() const { return ms_ / 3600000; }
    int GetMinute() const { return ms_ / 60000 % 60; }
    int GetSecond() const { return ms_ / 1000 % 60; }
    int GetMillisecond() const { return ms_ % 1000; }

    bool operator==(const TIMETYPE& other) const { return ms_ == other.ms_; }
    bool operator<(const TIMETYPE& other) const { return ms_ < other.ms_; }

    TIMESPANTYPE operator-(const TIMETYPE& other) const;
    // Adds the span's low 32 bits and wraps into one day.
    TIMETYPE& operator+=(const TIMESPANTYPE& span);

    CSTRING ToCSTRING(const TIME_FORMAT& format) const;
    WSTRING ToWSTRING(const TIME_FORMAT& format) const;
    bool FromString(const CSTRING& text, const TIME_FORMAT& format);

private:
    int32_t ms_ = -1;
};

// Signed milliseconds.
class TIMESPANTYPE
{
public:
    explicit TIMESPANTYPE(int64_t milliseconds = 0, bool makeAbsolute = false);
    // From the two 32-bit words of the stored value.
    static TIMESPANTYPE FromWords(uint32_t low, uint32_t high);

    int64_t GetTotalMilliseconds() const { return ms_; }
    bool IsNegative() const { return ms_ < 0; }
    int64_t GetAbsMilliseconds() const;

    // Parts of the signed value; those of a negative span are negative or 0.
    int64_t GetHours() const { return ms_ / 3600000; }
    int GetMinutes() const { return static_cast<int>(ms_ / 60000 % 60); }
    int GetSeconds() const { return static_cast<int>(ms_ / 1000 % 60); }
    int GetMilliseconds() const { return static_cast<int>(ms_ % 1000); }
    // The same parts of the absolute value.
    int64_t GetAbsHours() const { return GetAbsMilliseconds() / 3600000; }
    int GetAbsMinutes() const { return static_cast<int>(GetAbsMilliseconds() / 60000 % 60); }
    int GetAbsSeconds() const { return static_cast<int>(GetAbsMilliseconds() / 1000 % 60); }
    int GetAbsMillisecondPart() const { return static_cast<int>(GetAbsMilliseconds() % 1000); }

    void MakeAbsolute() { ms_ = GetAbsMilliseconds(); }

    bool operator==(const TIMESPANTYPE& other) const { return ms_ == other.ms_; }
    bool operator<(const TIMESPANTYPE& other) const { return ms_ < other.ms_; }

private:
    int64_t ms_ = 0;
};

// A date and a time of day.
class DATETIMETYPE
{
public:
    DATETIMETYPE() = default;
    DATETIMETYPE(const DATETYPE& date, const TIMETYPE& time) : date_(date), time_(time) {}
    // Field by field from the platform's conversion; a value it refuses gives the
    // default (not set).
    explicit DATETIMETYPE(const FILETIME& fileTime);

    void SetFromSystemTime(const SYSTEMTIME& systemTime);
    // With fillDayOfWeek the day of the week is worked out as well (0 when the
    // moment has no FILETIME form).
    void ToSystemTime(SYSTEMTIME& out, bool fillDayOfWeek) const;

    const DATETYPE& GetDate() const { return date_; }
    const TIMETYPE& GetTime() const { return time_; }

    // The date's seconds plus the whole seconds of the time.
    uint32_t ToUnixTime() const;
    // Date and time of that moment, milliseconds 0.
    void SetFromUnixTime(uint32_t seconds);

    DATETIMETYPE& operator+=(const TIMESPANTYPE& span);
    DATETIMETYPE& operator-=(const TIMESPANTYPE& span);
    DATETIMETYPE operator+(const TIMESPANTYPE& span) const;

    // Exact difference in milliseconds.
    TIMESPANTYPE operator-(const DATETIMETYPE& other) const;
    // This moment minus the date at 00:00:00.000.
    TIMESPANTYPE operator-(const DATETYPE& date) const;
    // Difference of the times of day only.
    TIMESPANTYPE operator-(const TIMETYPE& time) const;

    bool operator==(const DATETIMETYPE& other) const { return date_ == other.date_ && time_ == other.time_; }
    bool operator<(const DATETIMETYPE& other) const;

private:
    DATETYPE date_;
    TIMETYPE time_;
};

// Reads the first "day month-name year hh:mm:ss" in text (e.g. "Sun, 15 Mar 2009
// 10:20:30 GMT"); the month name is one of "Jan" to "Dec" in any case. No such
// text gives the default value; an unknown month name or an impossible date
// leaves the date not set.
DATETIMETYPE ParseDateTime(const CSTRING& text);
