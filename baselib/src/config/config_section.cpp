/*
 * Converts typed settings to and from the text that GetString and SetString exchange with the
 * store. A getter fetches the text and parses it, returning false when either step fails; GetBool
 * and GetInt go through GetDWORD instead. Setters write the form their getter expects, so the
 * separators and the order of parts on both sides must change together.
 */
#include "baselib/config/config_section.h"
#include "baselib/text/char_helpers.h"

#include "baselib/datetime/datetime_formats.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace
{

// Coordinates are integers in steps of 1/2^23, so an int32_t spans -256 to just under 256.
constexpr double kFixedOne = 8388608.0; // 2^23

const char* SkipSpace(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    return p;
}

// A number at the start of text as scanf's %lf reads it, whatever the locale.
const char* ScanDouble(const char* text, double& out)
{
    const char* p = SkipSpace(text);
    // from_chars takes no leading plus, so it is skipped here. Before a minus it stays, which
    // makes "+-5" fail as it should for a number.
    if (*p == '+' && p[1] != '-')
        ++p;
    const char* end = p + std::char_traits<char>::length(p);
    auto result = std::from_chars(p, end, out);
    // The returned pointer is the first character not read, which lets GetCoordinate look for its
    // comma. Null means no number or one out of range.
    return result.ec == std::errc() ? result.ptr : nullptr;
}

bool ToFixed(double value, int32_t& out)
{
    double scaled = value * kFixedOne;
    // The cast below drops the fraction, so half is added away from zero: 2.6 becomes 3.1 and then
    // 3, -2.6 becomes -3.1 and then -3.
    scaled += scaled < 0 ? -0.5 : 0.5;
    // Tested before the cast, which is undefined for values that do not fit. The negated form also
    // turns away NaN, as it fails both comparisons.
    if (!(scaled > -2147483649.0 && scaled < 2147483648.0))
        return false;
    out = static_cast<int32_t>(scaled);
    return true;
}

// A decimal number at the start of text as scanf's "%I64d" ("%I64u") reads it.
template <class T> bool ScanDecimal(const WSTRING& text, T& out)
{
    CSTRING narrow = ToCSTRING(text);
    const char* start = SkipSpace(narrow.c_str());
    char* end = nullptr;
    // Reading stops at the first non-digit, so "12abc" gives 12. A number too large for the type
    // comes back as the type's limit.
    T value = std::is_signed_v<T> ? T(std::strtoll(start, &end, 10)) : T(std::strtoull(start, &end, 10));
    if (end == start)
        return false;
    out = value;
    return true;
}

} // namespace

// Reads decimal text, or hexadecimal text after a lower-case "x" or "0x": "x1F" and "0x1F" both
// give 31. For hexadecimal text, out is written after the last digit has been accepted.
bool CONFIG_SECTION::ParseDWORD(const WSTRING& text, uint32_t& out)
{
    int length = text.length();
    int digitsAt = -1, maxDigits = 0;
    if (length >= 1 && text[0] == u'x')
        digitsAt = 1, maxDigits = 9;
    else if (length >= 2 && text[0] == u'0' && text[1] == u'x')
        digitsAt = 2, maxDigits = 8;
    if (digitsAt < 0)
        return text.ToInt(&out, 10);
    if (length > 10 || length - digitsAt > maxDigits)
        return false;
    uint32_t value = 0;
    for (int i = digitsAt; i < length; ++i)
    {
        int digit = CheckedHexDigitValue(text[i]);
        if (digit < 0)
            return false;
        // Each digit moves the earlier ones up four bits: "1F" goes from 1 to 16 + 15 = 31.
        value = (value << 4) | uint32_t(digit);
    }
    out = value;
    return true;
}

bool CONFIG_SECTION::GetCString(const WSTRING& key, CSTRING& out)
{
    WSTRING text;
    if (!GetString(key, text))
        return false;
    out = ToCSTRING(text);
    return true;
}

bool CONFIG_SECTION::GetTimeSpan(const WSTRING& key, TIMESPANTYPE& out)
{
    int64_t ms = 0;
    if (!GetInt64(key, ms))
        return false;
    // The stored number is a count of milliseconds, as SetTimeSpan writes it.
    out = TIMESPANTYPE(ms);
    return true;
}

bool CONFIG_SECTION::GetInt64(const WSTRING& key, int64_t& out)
{
    WSTRING text;
    return GetString(key, text) && ScanDecimal(text, out);
}

bool CONFIG_SECTION::GetUInt64(const WSTRING& key, uint64_t& out)
{
    WSTRING text;
    return GetString(key, text) && ScanDecimal(text, out);
}

bool CONFIG_SECTION::GetDateTime(const WSTRING& key, DATETIMETYPE& out)
{
    WSTRING text;
    if (!GetString(key, text) || text.IsEmpty())
        return false;
    // The date stands left of the first bar and the time right of it. Both are parsed into locals,
    // so out keeps its value if either part fails.
    int bar = text.Find(u'|');
    if (bar < 0)
        return false;
    DATETYPE date;
    if (!DATE_FORMAT_YMD('.').Parse(text.Left(bar), date))
        return false;
    TIMETYPE time; // starts unset
    if (!TIME_FORMAT_HMS_MS().Parse(text.Mid(bar + 1), time))
        return false;
    out = DATETIMETYPE(date, time);
    return true;
}

bool CONFIG_SECTION::GetTime(const WSTRING& key, TIMETYPE& out)
{
    WSTRING text;
    return GetString(key, text) && !text.IsEmpty() && TIME_FORMAT_HMS_MS().Parse(text, out);
}

bool CONFIG_SECTION::GetDate(const WSTRING& key, DATETYPE& out)
{
    WSTRING text;
    return GetString(key, text) && !text.IsEmpty() && DATE_FORMAT_YMD('.').Parse(text, out);
}

bool CONFIG_SECTION::GetCoordinate(const WSTRING& key, CONFIG_COORDINATE& out)
{
    WSTRING text;
    if (!GetString(key, text))
        return false;
    CSTRING narrow = ToCSTRING(text);
    double a = 0, b = 0;
    const char* p = ScanDouble(narrow.c_str(), a);
    // The comma must follow the first number directly; text after the second number is ignored.
    if (!p || *p != ',' || !ScanDouble(p + 1, b))
        return false;
    CONFIG_COORDINATE value;
    // The text holds second before first: "10.5,48.25" gives second = 88080384 and first =
    // 404750336. SetCoordinate writes the same order.
    if (!ToFixed(b, value.first) || !ToFixed(a, value.second))
        return false;
    out = value;
    return true;
}

bool CONFIG_SECTION::GetDouble(const WSTRING& key, double& out)
{
    WSTRING text;
    return GetString(key, text) && text.ToDouble(&out);
}

bool CONFIG_SECTION::GetBool(const WSTRING& key, bool& value)
{
    uint32_t number = 0;
    if (!GetDWORD(key, number))
        return false;
    value = number != 0;
    return true;
}

bool CONFIG_SECTION::GetInt(const WSTRING& key, int& value)
{
    uint32_t number = 0;
    if (!GetDWORD(key, number))
        return false;
    // The same 32 bits read as signed: 4294967295 becomes -1.
    value = static_cast<int>(number);
    return true;
}

bool CONFIG_SECTION::GetDWORD(const WSTRING& key, uint32_t& out)
{
    WSTRING text;
    GetString(key, text); // an empty text fails below
    return ParseDWORD(text, out);
}

bool CONFIG_SECTION::SetCString(const WSTRING& key, const CSTRING& value)
{
    return SetString(key, ToWSTRING(value));
}

bool CONFIG_SECTION::SetTimeSpan(const WSTRING& key, const TIMESPANTYPE& value)
{
    return SetInt64(key, value.GetTotalMilliseconds());
}

bool CONFIG_SECTION::SetInt64(const WSTRING& key, int64_t value)
{
    // The cast matches %lld on platforms where int64_t is long.
    return SetString(key, Format(u"%lld", static_cast<long long>(value)));
}

bool CONFIG_SECTION::SetUInt64(const WSTRING& key, uint64_t value)
{
    return SetString(key, Format(u"%llu", static_cast<unsigned long long>(value)));
}

bool CONFIG_SECTION::SetDateTime(const WSTRING& key, const DATETIMETYPE& value)
{
    WSTRING text = DATE_FORMAT_YMD('.').FormatWSTRING(value.GetDate());
    text += u'|';
    text += TIME_FORMAT_HMS_MS().FormatWSTRING(value.GetTime());
    return SetString(key, text);
}

bool CONFIG_SECTION::SetTime(const WSTRING& key, const TIMETYPE& value)
{
    return SetString(key, TIME_FORMAT_HMS_MS().FormatWSTRING(value));
}

bool CONFIG_SECTION::SetDate(const WSTRING& key, const DATETYPE& value)
{
    return SetString(key, DATE_FORMAT_YMD('.').FormatWSTRING(value));
}

bool CONFIG_SECTION::SetCoordinate(const WSTRING& key, const CONFIG_COORDINATE& value)
{
    // %f keeps six decimals while a step is about 0.00000012, so a coordinate can come back up to
    // about four steps away.
    return SetString(key, Format(u"%f,%f", value.second / kFixedOne, value.first / kFixedOne));
}

bool CONFIG_SECTION::SetDouble(const WSTRING& key, double value)
{
    return SetString(key, Format(u"%f", value));
}

bool CONFIG_SECTION::SetBool(const WSTRING& key, bool value)
{
    return SetDWORD(key, value ? 1u : 0u);
}

bool CONFIG_SECTION::SetInt(const WSTRING& key, int value)
{
    return SetString(key, Format(u"%d", value));
}

bool CONFIG_SECTION::SetDWORD(const WSTRING& key, uint32_t value)
{
    // Written as signed, so 4294967295 is stored as "-1".
    return SetString(key, Format(u"%d", static_cast<int32_t>(value)));
}
