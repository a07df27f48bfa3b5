/*
 * Turns dates and times into text and back, in one class per layout. The narrow and wide overloads
 * share templates for writing; for reading, most narrow texts are widened and go through the same
 * scanner, while the RFC 1123 form works the other way round and narrows wide text. ScanFields
 * splits a text into numbers, a small helper per layout puts them in year, month, day order, and
 * the Set methods of DATETYPE and TIMETYPE have the last word on the values. The conversion
 * methods at the end just forward to the format object they are given.
 */
#include "baselib/datetime/datetime_formats.h"

#include <cstring>
#include <string>
#include <string_view>

#include "baselib/debugtools/assert.h"
#include "baselib/text/format.h"
#include "month_names.h"

namespace
{
// Indexed by GetDayOfWeek, so Sunday has to stay at 0.
const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Narrow and wide texts share one format text, written narrow.
template <class... A> void Put(CSTRING& out, const char* format, const A&... args)
{
    const std::string text = FormatToStd(format, args...);
    out = CSTRING(text.c_str(), static_cast<int>(text.size()));
}

template <class... A> void Put(WSTRING& out, const char* format, const A&... args)
{
    // Widens the format byte by byte, which is right only as long as the format texts are plain
    // ASCII.
    const std::u16string wideFormat(format, format + strlen(format));
    const std::u16string text = FormatToStd(wideFormat.c_str(), args...);
    out = WSTRING(text.c_str(), static_cast<int>(text.size()));
}

// Goes through unsigned char so that a byte such as 0xE9 becomes 0x00E9; a signed char would
// extend to 0xFFE9. A null text gives an empty string.
std::u16string Widen(const CSTRING& text)
{
    std::u16string out;
    for (const char* p = text.c_str(); p && *p; ++p)
        out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return out;
}

// The view does not own its characters, so text has to outlive it. It ends at the first zero
// character, like Widen.
std::u16string_view View(const WSTRING& text)
{
    return text.c_str() ? std::u16string_view(text.c_str()) : std::u16string_view();
}

bool IsBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Reads text the way sscanf reads a format made of %d (letter d), %c (letter c)
// and literal characters, and returns the number of fields read. A number too
// large for an int ends the reading there.
int ScanFields(std::u16string_view text, const char* pattern, int* values)
{
    // Traced with "dcdcd" on "2024-05-17": the fields are 2024, 45 (the code of '-'), 5, 45 and
    // 17, and the result is 5. The caller's array needs a slot for each d and c in the pattern.
    size_t pos = 0;
    int fields = 0;
    for (const char* p = pattern; *p; ++p)
    {
        if (*p == 'd')
        {
            // Blanks are skipped before numbers only; a c field takes a blank as its character.
            while (pos < text.size() && IsBlank(text[pos]))
                ++pos;
            bool negative = false;
            if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
                negative = text[pos++] == u'-';
            long long value = 0;
            size_t digits = 0;
            while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9')
            {
                value = value * 10 + (text[pos++] - u'0');
                // Tested after each digit, so value cannot overflow however long the run is. The
                // limit is the magnitude of the lowest int, which is valid only with a minus; the
                // check after the loop refuses it without one.
                if (value > 2147483648LL)
                    return fields;
                ++digits;
            }
            if (digits == 0 || (!negative && value > 2147483647LL))
                return fields;
            values[fields++] = static_cast<int>(negative ? -value : value);
        }
        else if (*p == 'c')
        {
            if (pos >= text.size())
                return fields;
            values[fields++] = text[pos++];
        }
        else if (pos < text.size() && text[pos] == static_cast<char16_t>(*p))
        {
            ++pos;
        }
        else
        {
            return fields;
        }
    }
    // Text after the last field is ignored, so "2024-05-17x" still counts as five fields.
    return fields;
}

// The three numbers of a "%d%c%d%c%d" date, in text order; false when fewer
// than minFields fields were read (a missing last number then reads as 1).
bool ScanDate(std::u16string_view text, int minFields, int (&numbers)[3])
{
    // Slots 1 and 3 receive the separators, which are not compared with anything: a format set to
    // '-' also reads "2024/05/17". The preset 1 in the last slot remains when "2024-05" ends after
    // three fields.
    int values[5] = {0, 0, 0, 0, 1};
    const int fields = ScanFields(text, "dcdcd", values);
    if (fields < minFields)
        return false;
    numbers[0] = values[0];
    numbers[1] = values[2];
    numbers[2] = values[4];
    return true;
}

// Decimal like atoi over a bounded piece; no number reads as 0.
int ReadNumber(std::string_view piece)
{
    // There is no overflow check here, so pieces have to stay short; the callers pass at most four
    // characters.
    size_t pos = 0;
    while (pos < piece.size() && (piece[pos] == ' ' || (piece[pos] >= '\t' && piece[pos] <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < piece.size() && (piece[pos] == '+' || piece[pos] == '-'))
        negative = piece[pos++] == '-';
    int value = 0;
    while (pos < piece.size() && piece[pos] >= '0' && piece[pos] <= '9')
        value = value * 10 + (piece[pos++] - '0');
    return negative ? -value : value;
}

CSTRING Pattern(const char* a, char sep, const char* b, const char* c)
{
    CSTRING out;
    Put(out, "%s%c%s%c%s", a, sep, b, sep, c);
    return out;
}

template <class S> void FormatRfc1123(const DATETYPE& date, S& out)
{
    // The month is checked before it serves as an index: month 0 would read kNames at -1.
    const int month = date.GetMonth();
    if (month < 1 || month > NUM_MONTHS)
    {
        // A date that is not set has no month name to write.
        out = S();
        return;
    }
    // The form has four year digits; a longer year would read back as another date.
    if (!ASSERT(date.GetYear() <= 9999))
    {
        out = S();
        return;
    }
    Put(out, "%s, %02u %s %04u", kWeekdays[date.GetDayOfWeek()], static_cast<unsigned>(date.GetDay()),
        month_names::kNames[month - 1], static_cast<unsigned>(date.GetYear()));
}

// The four time fields as the getters give them (an unset time has millisecond -1).
template <class S> void FormatTime(const TIMETYPE& t, S& out, const char* format)
{
    // Gets four values whatever the format asks for; shorter formats leave the last ones
    // unwritten.
    Put(out, format, t.GetHour(), t.GetMinute(), t.GetSecond(), t.GetMillisecond());
}

// Fields that the text lacks stay 0. Set does not refuse values out of range but wraps them into
// one day: "25:00:00" succeeds and gives 01:00:00. On failure out is not touched.
bool ParseTime(std::u16string_view text, const char* pattern, int minFields, TIMETYPE& out)
{
    int v[4] = {0, 0, 0, 0};
    if (ScanFields(text, pattern, v) < minFields)
        return false;
    out.Set(v[0], v[1], v[2], v[3]);
    return true;
}
} // namespace

// ---- DATE_FORMAT ----

CSTRING DATE_FORMAT::FormatCSTRING(const DATETYPE& date) const
{
    // The type of out selects the narrow or the wide Format overload of the concrete class.
    CSTRING out;
    Format(date, out);
    return out;
}

WSTRING DATE_FORMAT::FormatWSTRING(const DATETYPE& date) const
{
    WSTRING out;
    Format(date, out);
    return out;
}

// ---- DATE_FORMAT_YMD ----

namespace
{
template <class S> void FormatYmd(const DATETYPE& d, char sep, S& out)
{
    // With a dot the date also ends in one, as in "2024.05.17.". Reading it back works because the
    // scanner ignores what follows the day.
    if (sep == '.')
        Put(out, "%04d.%02d.%02d.", d.GetYear(), d.GetMonth(), d.GetDay());
    else
        Put(out, "%04d%c%02d%c%02d", d.GetYear(), sep, d.GetMonth(), sep, d.GetDay());
}

// Three fields are enough here, since the number that may be missing is the day: "2024-05" reads
// as 1 May 2024. The other orders end in the month or the year and need all five. If Set refuses
// the numbers, out keeps its old date.
bool ParseYmd(std::u16string_view text, DATETYPE& out)
{
    int n[3];
    return ScanDate(text, 3, n) && out.Set(n[0], n[1], n[2]);
}
} // namespace

void DATE_FORMAT_YMD::Format(const DATETYPE& date, WSTRING& out) const
{
    FormatYmd(date, separator_, out);
}
void DATE_FORMAT_YMD::Format(const DATETYPE& date, CSTRING& out) const
{
    FormatYmd(date, separator_, out);
}
void DATE_FORMAT_YMD::FormatShort(const DATETYPE& date, WSTRING& out) const
{
    if (separator_ == '.')
        Put(out, "%02d.%02d.", date.GetMonth(), date.GetDay());
    else
        Put(out, "%02d%c%02d", date.GetMonth(), separator_, date.GetDay());
}
bool DATE_FORMAT_YMD::Parse(const WSTRING& text, DATETYPE& out) const
{
    return ParseYmd(View(text), out);
}
bool DATE_FORMAT_YMD::Parse(const CSTRING& text, DATETYPE& out) const
{
    // The widened temporary lives until the end of this statement, so the view into it stays valid
    // during the parse.
    return ParseYmd(Widen(text), out);
}
CSTRING DATE_FORMAT_YMD::GetPattern() const
{
    return Pattern("YYYY", separator_, "MM", "DD");
}

// ---- DATE_FORMAT_YDM ----

namespace
{
// The text gives year, day, month: "2024-17-05" yields 2024, 17, 5, and the last two change places
// for Set.
bool ParseYdm(std::u16string_view text, DATETYPE& out)
{
    int n[3];
    return ScanDate(text, 5, n) && out.Set(n[0], n[2], n[1]);
}
} // namespace

void DATE_FORMAT_YDM::Format(const DATETYPE& d, WSTRING& out) const
{
    Put(out, "%04d%c%02d%c%02d", d.GetYear(), separator_, d.GetDay(), separator_, d.GetMonth());
}
void DATE_FORMAT_YDM::Format(const DATETYPE& d, CSTRING& out) const
{
    Put(out, "%04d%c%02d%c%02d", d.GetYear(), separator_, d.GetDay(), separator_, d.GetMonth());
}
void DATE_FORMAT_YDM::FormatShort(const DATETYPE& d, WSTRING& out) const
{
    Put(out, "%02d%c%02d", d.GetDay(), separator_, d.GetMonth());
}
bool DATE_FORMAT_YDM::Parse(const WSTRING& text, DATETYPE& out) const
{
    return ParseYdm(View(text), out);
}
bool DATE_FORMAT_YDM::Parse(const CSTRING& text, DATETYPE& out) const
{
    return ParseYdm(Widen(text), out);
}
CSTRING DATE_FORMAT_YDM::GetPattern() const
{
    return Pattern("YYYY", separator_, "DD", "MM");
}

// ---- DATE_FORMAT_DMY ----

namespace
{
// "17.05.2024" yields 17, 5, 2024, handed to Set in reverse. A short year is not expanded:
// "17.05.24" fails, as Set takes no year from 1 to 1929.
bool ParseDmy(std::u16string_view text, DATETYPE& out)
{
    int n[3];
    return ScanDate(text, 5, n) && out.Set(n[2], n[1], n[0]);
}
} // namespace

void DATE_FORMAT_DMY::Format(const DATETYPE& d, WSTRING& out) const
{
    Put(out, "%02d%c%02d%c%04d", d.GetDay(), separator_, d.GetMonth(), separator_, d.GetYear());
}
void DATE_FORMAT_DMY::Format(const DATETYPE& d, CSTRING& out) const
{
    Put(out, "%02d%c%02d%c%04d", d.GetDay(), separator_, d.GetMonth(), separator_, d.GetYear());
}
void DATE_FORMAT_DMY::FormatShort(const DATETYPE& d, WSTRING& out) const
{
    Put(out, "%02d%c%02d", d.GetDay(), separator_, d.GetMonth());
}
bool DATE_FORMAT_DMY::Parse(const WSTRING& text, DATETYPE& out) const
{
    return ParseDmy(View(text), out);
}
bool DATE_FORMAT_DMY::Parse(const CSTRING& text, DATETYPE& out) const
{
    return ParseDmy(Widen(text), out);
}
CSTRING DATE_FORMAT_DMY::GetPattern() const
{
    return Pattern("DD", separator_, "MM", "YYYY");
}

// ---- DATE_FORMAT_MDY ----

namespace
{
// "05/17/2024" yields 5, 17, 2024, so the year moves to the front and the other two keep their
// order. Nothing here detects a text in day-first order: "03/04/2024" is always 4 March.
bool ParseMdy(std::u16string_view text, DATETYPE& out)
{
    int n[3];
    return ScanDate(text, 5, n) && out.Set(n[2], n[0], n[1]);
}
} // namespace

void DATE_FORMAT_MDY::Format(const DATETYPE& d, WSTRING& out) const
{
    Put(out, "%02d%c%02d%c%04d", d.GetMonth(), separator_, d.GetDay(), separator_, d.GetYear());
}
void DATE_FORMAT_MDY::Format(const DATETYPE& d, CSTRING& out) const
{
    Put(out, "%02d%c%02d%c%04d", d.GetMonth(), separator_, d.GetDay(), separator_, d.GetYear());
}
void DATE_FORMAT_MDY::FormatShort(const DATETYPE& d, WSTRING& out) const
{
    Put(out, "%02d%c%02d", d.GetMonth(), separator_, d.GetDay());
}
bool DATE_FORMAT_MDY::Parse(const WSTRING& text, DATETYPE& out) const
{
    return ParseMdy(View(text), out);
}
bool DATE_FORMAT_MDY::Parse(const CSTRING& text, DATETYPE& out) const
{
    return ParseMdy(Widen(text), out);
}
CSTRING DATE_FORMAT_MDY::GetPattern() const
{
    return Pattern("MM", separator_, "DD", "YYYY");
}

// ---- DATE_FORMAT_RFC1123 ----

void DATE_FORMAT_RFC1123::Format(const DATETYPE& date, WSTRING& out) const
{
    FormatRfc1123(date, out);
}
void DATE_FORMAT_RFC1123::Format(const DATETYPE& date, CSTRING& out) const
{
    FormatRfc1123(date, out);
}
void DATE_FORMAT_RFC1123::FormatShort(const DATETYPE&, WSTRING&) const
{
    ASSERT(0);
}

bool DATE_FORMAT_RFC1123::Parse(const CSTRING& text, DATETYPE& out) const
{
    // "Dow, DD Mon YYYY": the weekday is not checked; the rest sits at fixed places.
    const std::string_view all = text.c_str() ? std::string_view(text.c_str()) : std::string_view();
    // In "Fri, 17 May 2024" the body is "17 May 2024", with the day at 0, the month name at 3 and
    // the year at 7. The size tests are needed because substr throws when it starts beyond the
    // end.
    const std::string_view body = all.size() > 5 ? all.substr(5, 11) : std::string_view();
    const int day = ReadNumber(body.substr(0, 2));
    const std::string_view name = body.size() > 3 ? body.substr(3, 3) : std::string_view();
    const int year = body.size() > 7 ? ReadNumber(body.substr(7, 4)) : 0;
    const int month = month_names::FromName(name);
    // A fifth year digit would be cut off silently: such a text is not this form.
    const bool yearEnds = all.size() <= 16 || all[16] < '0' || all[16] > '9';
    // FromName gives 0 for an unknown name. A day that is not a number reads as 0 and is refused
    // by Set.
    return month != 0 && yearEnds && out.Set(year, month, day);
}

bool DATE_FORMAT_RFC1123::Parse(const WSTRING& text, DATETYPE& out) const
{
    // Only ASCII can match; anything else becomes a character no field accepts.
    std::string narrow;
    // One byte for each wide character keeps the fixed positions that the narrow Parse relies on.
    for (const char16_t c : View(text))
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return Parse(CSTRING(narrow.c_str(), static_cast<int>(narrow.size())), out);
}

CSTRING DATE_FORMAT_RFC1123::GetPattern() const
{
    return CSTRING("Dow, DD Mon YYYY");
}

// ---- TIME_FORMAT ----

CSTRING TIME_FORMAT::FormatCSTRING(const TIMETYPE& time) const
{
    CSTRING out;
    Format(time, out);
    return out;
}
WSTRING TIME_FORMAT::FormatWSTRING(const TIMETYPE& time) const
{
    WSTRING out;
    Format(time, out);
    return out;
}
CSTRING TIME_FORMAT::Format2CSTRING(const TIMETYPE& time) const
{
    CSTRING out;
    Format2(time, out);
    return out;
}
WSTRING TIME_FORMAT::Format2WSTRING(const TIMETYPE& time) const
{
    WSTRING out;
    Format2(time, out);
    return out;
}
CSTRING TIME_FORMAT::Format3CSTRING(const TIMETYPE& time) const
{
    CSTRING out;
    Format3(time, out);
    return out;
}
WSTRING TIME_FORMAT::Format3WSTRING(const TIMETYPE& time) const
{
    WSTRING out;
    Format3(time, out);
    return out;
}
// By default the second form is empty, while the third falls back to the normal form.
void TIME_FORMAT::Format2(const TIMETYPE&, WSTRING& out) const
{
    out = WSTRING();
}
void TIME_FORMAT::Format2(const TIMETYPE&, CSTRING& out) const
{
    out = CSTRING();
}
void TIME_FORMAT::Format3(const TIMETYPE& time, WSTRING& out) const
{
    Format(time, out);
}
void TIME_FORMAT::Format3(const TIMETYPE& time, CSTRING& out) const
{
    Format(time, out);
}

// ---- the time formats ----

void TIME_FORMAT_HMS_MS::Format(const TIMETYPE& t, WSTRING& out) const
{
    // The milliseconds are padded to three digits, so 40 ms is written as ".040".
    FormatTime(t, out, "%02d:%02d:%02d.%03d");
}
void TIME_FORMAT_HMS_MS::Format(const TIMETYPE& t, CSTRING& out) const
{
    FormatTime(t, out, "%02d:%02d:%02d.%03d");
}
bool TIME_FORMAT_HMS_MS::Parse(const WSTRING& text, TIMETYPE& out) const
{
    // The fraction is optional: "9:05:07" has three fields and gets 0 ms. The number after the dot
    // counts whole milliseconds, so ".5" means 5 ms.
    return ParseTime(View(text), "d:d:d.d", 3, out);
}
bool TIME_FORMAT_HMS_MS::Parse(const CSTRING& text, TIMETYPE& out) const
{
    return ParseTime(Widen(text), "d:d:d.d", 3, out);
}

void TIME_FORMAT_HMS_DASH::Format(const TIMETYPE& t, WSTRING& out) const
{
    FormatTime(t, out, "%02d-%02d-%02d");
}
void TIME_FORMAT_HMS_DASH::Format(const TIMETYPE& t, CSTRING& out) const
{
    FormatTime(t, out, "%02d-%02d-%02d");
}
bool TIME_FORMAT_HMS_DASH::Parse(const WSTRING& text, TIMETYPE& out) const
{
    // The dashes are literals in the pattern and are consumed before the next number starts, so
    // they are not taken for its sign.
    return ParseTime(View(text), "d-d-d", 3, out);
}
bool TIME_FORMAT_HMS_DASH::Parse(const CSTRING& text, TIMETYPE& out) const
{
    return ParseTime(Widen(text), "d-d-d", 3, out);
}

void TIME_FORMAT_HMS::Format(const TIMETYPE& t, WSTRING& out) const
{
    // The hour is not padded, giving "9:05:07", while the dash and millisecond forms write "09".
    FormatTime(t, out, "%d:%02d:%02d");
}
void TIME_FORMAT_HMS::Format(const TIMETYPE& t, CSTRING& out) const
{
    FormatTime(t, out, "%d:%02d:%02d");
}
bool TIME_FORMAT_HMS::Parse(const WSTRING& text, TIMETYPE& out) const
{
    return ParseTime(View(text), "d:d:d", 3, out);
}
bool TIME_FORMAT_HMS::Parse(const CSTRING& text, TIMETYPE& out) const
{
    return ParseTime(Widen(text), "d:d:d", 3, out);
}

void TIME_FORMAT_HM::Format(const TIMETYPE& t, WSTRING& out) const
{
    // Seconds are dropped, not rounded: 9:05:59 is written as "9:05" and reads back as 9:05:00.
    FormatTime(t, out, "%d:%02d");
}
void TIME_FORMAT_HM::Format(const TIMETYPE& t, CSTRING& out) const
{
    FormatTime(t, out, "%d:%02d");
}
bool TIME_FORMAT_HM::Parse(const WSTRING& text, TIMETYPE& out) const
{
    // Two fields are enough, and a longer text is accepted too: "9:05:59" gives 9:05:00.
    return ParseTime(View(text), "d:d", 2, out);
}
bool TIME_FORMAT_HM::Parse(const CSTRING& text, TIMETYPE& out) const
{
    return ParseTime(Widen(text), "d:d", 2, out);
}

void TIME_FORMAT_HHMM::Format(const TIMETYPE& t, WSTRING& out) const
{
    // Differs from the previous format only in writing, where the hour has two digits; both read
    // the same texts.
    FormatTime(t, out, "%02d:%02d");
}
void TIME_FORMAT_HHMM::Format(const TIMETYPE& t, CSTRING& out) const
{
    FormatTime(t, out, "%02d:%02d");
}
bool TIME_FORMAT_HHMM::Parse(const WSTRING& text, TIMETYPE& out) const
{
    return ParseTime(View(text), "d:d", 2, out);
}
bool TIME_FORMAT_HHMM::Parse(const CSTRING& text, TIMETYPE& out) const
{
    return ParseTime(Widen(text), "d:d", 2, out);
}

// ---- the values' text forms ----

CSTRING DATETYPE::ToCSTRING(const DATE_FORMAT& format) const
{
    return format.FormatCSTRING(*this);
}
WSTRING DATETYPE::ToWSTRING(const DATE_FORMAT& format) const
{
    return format.FormatWSTRING(*this);
}
// The date is the parser's output, and the parsers above write it only through Set, so a false
// result leaves the old date in place.
bool DATETYPE::FromString(const CSTRING& text, const DATE_FORMAT& format)
{
    return format.Parse(text, *this);
}
CSTRING TIMETYPE::ToCSTRING(const TIME_FORMAT& format) const
{
    return format.FormatCSTRING(*this);
}
WSTRING TIMETYPE::ToWSTRING(const TIME_FORMAT& format) const
{
    return format.FormatWSTRING(*this);
}
// A false result leaves the time as it was, since ParseTime sets it only after enough fields were
// read.
bool TIMETYPE::FromString(const CSTRING& text, const TIME_FORMAT& format)
{
    return format.Parse(text, *this);
}
