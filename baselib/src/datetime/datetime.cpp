#include "baselib/datetime/datetime.h"

#include <limits>
#include <memory>
#include <string_view>

#include "baselib/debugtools/assert.h"
#include "baselib/pcre/regexp.h"
#include "civil_days.h"
#include "month_names.h"

// Records and stored values carry these by value in their documented sizes.
static_assert(sizeof(DATETYPE) == 4 && sizeof(TIMETYPE) == 4);
static_assert(sizeof(DATETIMETYPE) == 8 && sizeof(TIMESPANTYPE) == 8);

namespace
{
constexpr int64_t MS_PER_DAY = 86400000;

int64_t DaysSince1970(const DATETYPE& date)
{
    return civil::ToDays(date.GetYear(), date.GetMonth(), date.GetDay());
}

// The moment at which the date begins, as FILETIME steps; false when the date has
// no FILETIME form (year 0, not set).
bool MidnightFileTime(const DATETYPE& date, int64_t& steps)
{
    SYSTEMTIME st;
    st.wYear = static_cast<uint16_t>(date.GetYear());
    st.wMonth = static_cast<uint16_t>(date.GetMonth());
    st.wDay = static_cast<uint16_t>(date.GetDay());
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft))
        return false;
    steps = static_cast<int64_t>(FileTimeToU64(ft));
    return true;
}

// Adds milliseconds to a FILETIME moment; false when the result leaves FILETIME's range.
bool AddMilliseconds(int64_t& steps, int64_t ms)
{
    constexpr int64_t kLimit =
        std::numeric_limits<int64_t>::max() / static_cast<int64_t>(FILETIME_STEPS_PER_MS);
    if (ms > kLimit || ms < -kLimit)
        return false;
    const int64_t delta = ms * static_cast<int64_t>(FILETIME_STEPS_PER_MS);
    if ((delta > 0 && steps > std::numeric_limits<int64_t>::max() - delta) || steps + delta < 0)
        return false;
    steps += delta;
    return true;
}

// The calendar fields of a FILETIME moment; false when it has none.
bool SystemTimeAt(int64_t steps, SYSTEMTIME& st)
{
    const FILETIME ft = U64ToFileTime(static_cast<uint64_t>(steps));
    return FileTimeToSystemTime(&ft, &st);
}
} // namespace

// ---- DATETYPE ----

DATETYPE::DATETYPE(uint32_t packed)
    : day_(static_cast<uint8_t>(packed)), month_(static_cast<uint8_t>(packed >> 8)),
      year_(static_cast<uint16_t>(packed >> 16))
{
}

bool DATETYPE::Set(int year, int month, int day)
{
    if (month < 1 || month > NUM_MONTHS || day < 1 || day > DaysInMonth(year, month))
        return false;
    if (year != 0 && (year < 1930 || year > 65535))
        return false;
    day_ = static_cast<uint8_t>(day);
    month_ = static_cast<uint8_t>(month);
    year_ = static_cast<uint16_t>(year);
    return true;
}

uint32_t DATETYPE::GetPacked() const
{
    return static_cast<uint32_t>(day_) | static_cast<uint32_t>(month_) << 8 |
           static_cast<uint32_t>(year_) << 16;
}

bool DATETYPE::operator<(const DATETYPE& other) const
{
    if (year_ != other.year_)
        return year_ < other.year_;
    if (month_ != other.month_)
        return month_ < other.month_;
    return day_ < other.day_;
}

int DATETYPE::DaysInMonth(int year, int month)
{
    return civil::DaysInMonth(year, month);
}

bool DATETYPE::IsLeapYear(int year)
{
    return civil::IsLeapYear(year);
}

int DATETYPE::GetDayOfWeek() const
{
    return civil::DayOfWeek(DaysSince1970(*this));
}

uint32_t DATETYPE::ToUnixTime() const
{
    const int64_t Res = DaysSince1970(*this) * 86400;
    ASSERT_AS(Res == static_cast<uint32_t>(Res), "Res==static_cast<DWORD>(Res)");
    return static_cast<uint32_t>(Res);
}

bool DATETYPE::SetFromUnixTime(uint32_t seconds)
{
    const civil::Date d = civil::FromDays(seconds / 86400);
    return Set(static_cast<int>(d.year), d.month, d.day);
}

DATETYPE FromUnixTime(uint32_t seconds)
{
    DATETYPE date;
    date.SetFromUnixTime(seconds);
    return date;
}

TIMESPANTYPE DATETYPE::operator-(const DATETYPE& other) const
{
    // Day counts, not 32-bit second counts, so dates far apart stay exact.
    return TIMESPANTYPE((DaysSince1970(*this) - DaysSince1970(other)) * MS_PER_DAY);
}

DATETYPE& DATETYPE::operator+=(const TIMESPANTYPE& span)
{
    int64_t steps = 0;
    SYSTEMTIME st;
    DATETYPE result;
    // A moment outside the dates Set takes fails like one without a FILETIME form.
    const bool succ = MidnightFileTime(*this, steps) && AddMilliseconds(steps, span.GetTotalMilliseconds()) &&
                      SystemTimeAt(steps, st) && result.Set(st.wYear, st.wMonth, st.wDay);
    ASSERT(succ);
    if (succ)
        *this = result;
    return *this;
}

void DATETYPE::AddYearsMonthsDays(int years, int months, int days)
{
    // A date that is not set has no month to walk from (the walk would never end).
    if (month_ < 1 || month_ > NUM_MONTHS)
    {
        ASSERT(month_ >= 1 && month_ <= NUM_MONTHS);
        return;
    }
    int64_t year = static_cast<int64_t>(year_) + years;
    int64_t month = month_;
    int64_t day = day_;
    int64_t monthsLeft = months;
    if (monthsLeft < 0)
    {
        year -= (11 - monthsLeft) / 12;
        monthsLeft = ((monthsLeft % 12) + 12) % 12;
    }
    const int64_t m = monthsLeft + month - 1;
    year += m / 12;
    month = m % 12 + 1;

    // Whole years first; the February a step crosses decides its length.
    int64_t daysLeft = days;
    while (daysLeft >= 0)
    {
        ++year;
        daysLeft -= civil::IsLeapYear(month <= 2 ? year - 1 : year) ? 366 : 365;
    }
    while (daysLeft < 0)
    {
        --year;
        daysLeft += civil::IsLeapYear(month >= 3 ? year + 1 : year) ? 366 : 365;
    }

    // Then month by month; a day beyond the month's end carries into the next.
    do
    {
        const int64_t d = civil::DaysInMonth(year, static_cast<int>(month));
        int64_t step = d - day + 1;
        if (daysLeft < step)
            step = daysLeft;
        if (d < step)
            step = d;
        day += step;
        if (day > d)
        {
            day -= d;
            if (++month > NUM_MONTHS)
            {
                month = 1;
                ++year;
            }
        }
        daysLeft -= step;
    } while (daysLeft > 0);

    // The same range as Set: a result it would refuse leaves the date as it was.
    DATETYPE result;
    const bool valid = year >= 0 && year <= 65535 &&
                       result.Set(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
    if (ASSERT(valid))
        *this = result;
}

// ---- TIMETYPE ----

void TIMETYPE::Set(int hour, int minute, int second, int millisecond)
{
    SetMilliseconds(static_cast<int64_t>(hour) * 3600000 + static_cast<int64_t>(minute) * 60000 +
                    static_cast<int64_t>(second) * 1000 + millisecond);
}

void TIMETYPE::SetMilliseconds(int64_t milliseconds)
{
    ms_ = static_cast<int32_t>(((milliseconds % MS_PER_DAY) + MS_PER_DAY) % MS_PER_DAY);
}

TIMESPANTYPE TIMETYPE::operator-(const TIMETYPE& other) const
{
    return TIMESPANTYPE(static_cast<int64_t>(ms_) - other.ms_);
}

TIMETYPE& TIMETYPE::operator+=(const TIMESPANTYPE& span)
{
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(span.GetTotalMilliseconds()));
    SetMilliseconds(static_cast<int64_t>(ms_) + low);
    return *this;
}

// ---- TIMESPANTYPE ----

TIMESPANTYPE::TIMESPANTYPE(int64_t milliseconds, bool makeAbsolute) : ms_(milliseconds)
{
    if (makeAbsolute)
        MakeAbsolute();
}

TIMESPANTYPE TIMESPANTYPE::FromWords(uint32_t low, uint32_t high)
{
    return TIMESPANTYPE(static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low));
}

int64_t TIMESPANTYPE::GetAbsMilliseconds() const
{
    // The most negative value has no positive counterpart; it saturates.
    if (ms_ == std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::max();
    return ms_ < 0 ? -ms_ : ms_;
}

// ---- DATETIMETYPE ----

DATETIMETYPE::DATETIMETYPE(const FILETIME& fileTime)
{
    SYSTEMTIME st;
    if (FileTimeToSystemTime(&fileTime, &st))
        SetFromSystemTime(st);
}

void DATETIMETYPE::SetFromSystemTime(const SYSTEMTIME& st)
{
    date_.Set(st.wYear, st.wMonth, st.wDay);
    time_.Set(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

void DATETIMETYPE::ToSystemTime(SYSTEMTIME& out, bool fillDayOfWeek) const
{
    out = SYSTEMTIME{};
    out.wYear = static_cast<uint16_t>(date_.GetYear());
    out.wMonth = static_cast<uint16_t>(date_.GetMonth());
    out.wDay = static_cast<uint16_t>(date_.GetDay());
    out.wHour = static_cast<uint16_t>(time_.GetHour());
    out.wMinute = static_cast<uint16_t>(time_.GetMinute());
    out.wSecond = static_cast<uint16_t>(time_.GetSecond());
    out.wMilliseconds = static_cast<uint16_t>(time_.GetMillisecond());
    if (fillDayOfWeek)
    {
        FILETIME ft;
        SYSTEMTIME back;
        if (SystemTimeToFileTime(&out, &ft) && FileTimeToSystemTime(&ft, &back))
            out = back;
    }
}

uint32_t DATETIMETYPE::ToUnixTime() const
{
    return date_.ToUnixTime() + static_cast<uint32_t>(time_.GetTotalMilliseconds() / 1000);
}

void DATETIMETYPE::SetFromUnixTime(uint32_t seconds)
{
    date_.SetFromUnixTime(seconds);
    time_.SetMilliseconds(static_cast<int64_t>(seconds % 86400) * 1000);
}

DATETIMETYPE& DATETIMETYPE::operator+=(const TIMESPANTYPE& span)
{
    ASSERT_AS(time_.IsSet(), "TIMETYPE::IsSet()");
    // An unset time takes part with its stored -1.
    int64_t steps = 0;
    SYSTEMTIME st;
    DATETYPE date;
    // Date and time change together or not at all: a result outside the dates Set
    // takes fails as a whole.
    const bool succ = MidnightFileTime(date_, steps) &&
                      AddMilliseconds(steps, static_cast<int64_t>(time_.GetTotalMilliseconds())) &&
                      AddMilliseconds(steps, span.GetTotalMilliseconds()) && SystemTimeAt(steps, st) &&
                      date.Set(st.wYear, st.wMonth, st.wDay);
    ASSERT(succ);
    if (succ)
    {
        date_ = date;
        time_.Set(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    }
    return *this;
}

DATETIMETYPE& DATETIMETYPE::operator-=(const TIMESPANTYPE& span)
{
    const int64_t ms = span.GetTotalMilliseconds();
    return *this += TIMESPANTYPE(
               ms == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -ms);
}

DATETIMETYPE DATETIMETYPE::operator+(const TIMESPANTYPE& span) const
{
    DATETIMETYPE result(*this);
    result += span;
    return result;
}

TIMESPANTYPE DATETIMETYPE::operator-(const DATETIMETYPE& other) const
{
    // Whole days and milliseconds of the day, so nothing wraps at 32 bits.
    return TIMESPANTYPE(
        (date_ - other.date_).GetTotalMilliseconds() +
        (static_cast<int64_t>(time_.GetTotalMilliseconds()) - other.time_.GetTotalMilliseconds()));
}

TIMESPANTYPE DATETIMETYPE::operator-(const DATETYPE& date) const
{
    return *this - DATETIMETYPE(date, TIMETYPE(0));
}

TIMESPANTYPE DATETIMETYPE::operator-(const TIMETYPE& time) const
{
    return time_ - time;
}

bool DATETIMETYPE::operator<(const DATETIMETYPE& other) const
{
    if (date_ == other.date_)
        return time_ < other.time_;
    return date_ < other.date_;
}

// ---- ParseDateTime ----

namespace
{
// Decimal digits, capped far above any valid field so a long run cannot overflow.
int ReadDigits(std::u16string_view digits)
{
    int value = 0;
    for (const char16_t c : digits)
        value = value > 1000000 ? value : value * 10 + (c - u'0');
    return value;
}

} // namespace

DATETIMETYPE ParseDateTime(const CSTRING& text)
{
    REGEXP re;
    const bool ok = re.Compile(WSTRING(u"(\\d+)\\s+(\\w+)\\s+(\\d+)\\s+(\\d{2}):(\\d{2}):(\\d{2})"), 0);
    ASSERT(ok);
    // Each byte widened to one character.
    const WSTRING subject(text.c_str(), text.GetLength());
    std::unique_ptr<REGEXP_MATCH> match(re.Match(subject, 0, -1));
    if (!match || match->count < 7)
        return DATETIMETYPE();
    const std::u16string_view all(subject.c_str(), static_cast<size_t>(subject.GetLength()));
    const auto group = [&](int i)
    { return all.substr(static_cast<size_t>(match->starts[i]), static_cast<size_t>(match->lengths[i])); };
    // An unknown name gives month 13, which the date refuses.
    const int known = month_names::FromName(group(2));
    const int mo = known != 0 ? known : NUM_MONTHS + 1;
    ASSERT(mo <= NUM_MONTHS);
    return DATETIMETYPE(DATETYPE(ReadDigits(group(3)), mo, ReadDigits(group(1))),
                        TIMETYPE(ReadDigits(group(4)), ReadDigits(group(5)), ReadDigits(group(6)), 0));
}
