// Conversions of VALUE into the fixed types and the exchange with models.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "baselib/datamodel/model_lookup.h"
#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/untyped_model.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/object_system/report.h"
#include "baselib/object_system/tuple.h"
#include "baselib/object_system/value.h"

namespace
{
// Equals 2^23, so 180 degrees is 1509949440 units and fits int32_t; the range ends at 256 degrees,
// where DegreesToUnits starts to clamp.
constexpr double kUnitsPerDegree = 8388608.0;

// Casting a double that is out of range to an integer is undefined in C++, so the limits are
// tested before the cast. NaN fails every comparison and would slip past both, hence its own test.
int32_t ClampToInt32(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2. Callers that want rounding add
    // the half first.
    return int32_t(d);
}

int64_t ClampToInt64(double d)
{
    if (std::isnan(d))
        return 0;
    // As a double this literal is 2^63, the first value that no longer fits. The next smaller
    // double is 2^63 - 1024, which the cast below can still represent.
    if (d >= 9223372036854775807.0)
        return INT64_MAX;
    if (d <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(d);
}

// Half away from zero, clamped to the 32-bit range.
int32_t DegreesToUnits(double degrees)
{
    const double product = degrees * kUnitsPerDegree;
    // The clamp truncates, so the half is added with the sign of the product: 2.5 ends as 3 and
    // -2.5 as -3. A NaN product takes the second branch and still ends as 0.
    return ClampToInt32(product >= 0 ? product + 0.5 : product - 0.5);
}

// The wide text as ASCII for number parsing; other characters never read
// as digits.
std::string AsciiOf(const char16_t* text)
{
    std::string out;
    // A '?' ends the number where it stands, whereas cutting a wide character down to its low byte
    // could turn it into a digit. A null text gives an empty string.
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(*text < 0x80 ? char(*text) : '?');
    return out;
}

// The decimal number at the start (C long parse), clamped to 32 bits.
int32_t ParseLeadingInt(const char* text)
{
    if (text == nullptr)
        return 0;
    errno = 0;
    // Leading blanks and a sign are accepted and parsing stops at the first other character:
    // "12abc" gives 12, "abc" gives 0. Numbers beyond 64 bits come back as the long long limits,
    // so the clamping below still holds for them.
    const long long n = std::strtoll(text, nullptr, 10);
    if (n > INT32_MAX)
        return INT32_MAX;
    if (n < INT32_MIN)
        return INT32_MIN;
    return int32_t(n);
}

// On failure out keeps its value, and null counts as a failure. Text after the number is ignored,
// so "1.5x" gives 1.5.
bool ParseDouble(const char* text, double& out)
{
    double d = 0.0;
    if (text != nullptr && std::sscanf(text, "%lf", &d) == 1)
    {
        out = d;
        return true;
    }
    return false;
}

// Long goes into the upper 32 bits and Lat into the lower. The uint32_t casts stop a negative Lat
// from spreading its sign over Long: Long 1 with Lat -1 packs to 0x00000001FFFFFFFF.
// VARARGS::SetGcoor builds the same layout by hand, so the two must change together.
int64_t PackGcoor(const GCOOR& c)
{
    return int64_t((uint64_t(uint32_t(c.Long)) << 32) | uint32_t(c.Lat));
}

// Exact inverse of PackGcoor; the shift works on an unsigned number so that a negative Long brings
// no extra sign bits along.
GCOOR UnpackGcoor(int64_t packed)
{
    GCOOR c;
    c.Long = int32_t(uint32_t(uint64_t(packed) >> 32));
    c.Lat = int32_t(uint32_t(uint64_t(packed)));
    return c;
}

// Answers false so that a converter can report and fail in one return statement.
bool CannotConvert()
{
    OBJSYS_REPORT("Cannot convert parameter");
    return false;
}

// Gives null when the object is not really an M, even if its GetType said so; callers must check
// the result.
template <class M> M* As(MODEL* model)
{
    return dynamic_cast<M*>(model);
}

// SetValue of a typed model, answering whether the value changed.
template <class M, class T> int SetTyped(M* model, const T& value)
{
    if (model == nullptr)
        return 0;
    // Reading the value back, instead of comparing with the one passed in, means that a model
    // which refuses or adjusts a value is judged by what it holds in the end.
    const auto before = model->GetValue();
    model->SetValue(value);
    return before == model->GetValue() ? 0 : 1;
}
} // namespace

// --- text functions

CSTRING NarrowString(const char16_t* text)
{
    CSTRING out;
    if (text == nullptr)
        return out;
    std::string bytes;
    // Only the low byte of each unit survives: U+00E9 becomes 0xE9, but U+0141 becomes 0x41, an
    // 'A'. toCSTRING detects such a loss by widening the result again.
    for (; *text != 0; ++text)
        bytes.push_back(char(uint8_t(*text)));
    return CSTRING(bytes.c_str(), int(bytes.size()));
}

CSTRING NarrowString(const WSTRING& text)
{
    return NarrowString(text.c_str());
}

WSTRING WidenString(const char* text)
{
    std::u16string out;
    // Without the uint8_t step a signed char would extend its sign, and byte 0xE9 would become
    // 0xFFE9 instead of U+00E9. Each byte maps to one unit, so NarrowString restores the text
    // exactly.
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(char16_t(uint8_t(*text)));
    return WSTRING(out.c_str(), int(out.size()));
}

int CompareWide(const WSTRING& a, const char16_t* b)
{
    // Null compares as the empty text, which lets equalsModel pass getWideText() without a check
    // of its own.
    return CompareStrings(a, WSTRING(b != nullptr ? b : u""));
}

// --- numbers

int32_t VALUE::toInt() const
{
    // How a value is narrowed depends on its tag: 64-bit integers wrap, while doubles and texts
    // clamp. A failed conversion also answers 0, so the caller cannot tell it from a real 0.
    switch (mTag)
    {
    case T_EMPTY:
        return 0;
    case T_INT:
        return getInt();
    case T_INT64:
        // Keeps the low 32 bits, so 0x100000005 becomes 5 and not INT32_MAX.
        return int32_t(uint32_t(uint64_t(mNumber.i)));
    case T_TEXT:
        // A text value whose mWord is 0 is read as the empty text; the other converters follow the
        // same rule.
        return ParseLeadingInt(mWord != 0 ? getText() : "");
    case T_WTEXT:
        return ParseLeadingInt(AsciiOf(getWideText()).c_str());
    case T_DOUBLE:
        return ClampToInt32(mNumber.d);
    default:
        CannotConvert();
        return 0;
    }
}

int64_t VALUE::toInt64() const
{
    // Failure shows as 0 here; callers that must notice it use tryInt64.
    int64_t out = 0;
    tryInt64(out);
    return out;
}

bool VALUE::tryInt64(int64_t& out) const
{
    // Stricter than toInt: empty values and both kinds of text are reported and refused, which
    // lets writeToModel leave a 64-bit model alone in those cases.
    switch (mTag)
    {
    case T_INT:
        out = getInt();
        return true;
    case T_INT64:
        out = mNumber.i;
        return true;
    case T_DOUBLE:
        out = ClampToInt64(mNumber.d);
        return true;
    default:
        CannotConvert();
        out = 0;
        return false;
    }
}

double VALUE::toDouble() const
{
    double out = 0.0;
    tryDouble(out);
    return out;
}

bool VALUE::tryDouble(double& out) const
{
    // Accepts narrow texts but not wide ones or empty values, which end in the default case.
    switch (mTag)
    {
    case T_INT:
        out = getInt();
        return true;
    case T_INT64:
        // Integers beyond 2^53 may lose their last digits: 9007199254740993 becomes
        // 9007199254740992.
        out = double(mNumber.i);
        return true;
    case T_DOUBLE:
        out = mNumber.d;
        return true;
    case T_TEXT:
        // A text without a number is reported but still counts as converted, to 0.0. writeToModel
        // relies on knowing this and parses the text itself beforehand.
        if (!ParseDouble(mWord != 0 ? getText() : "", out))
        {
            OBJSYS_REPORT("0");
            out = 0.0;
        }
        return true;
    default:
        OBJSYS_REPORT("Cannot convert parameter to double");
        out = 0.0;
        return false;
    }
}

// --- texts

bool VALUE::toCSTRING(CSTRING& out) const
{
    switch (mTag)
    {
    case T_EMPTY:
        out = CSTRING();
        return true;
    case T_INT:
        out = Format("%d", getInt());
        return true;
    case T_INT64:
        out = Format("%lld", (long long)mNumber.i);
        return true;
    case T_TEXT:
        out = CSTRING(mWord != 0 ? getText() : "");
        return true;
    case T_WTEXT:
    {
        const char16_t* wide = mWord != 0 ? getWideText() : u"";
        out = NarrowString(wide);
        // Widening the narrowed text again shows whether anything was lost: U+0141 comes back as
        // U+0041 and differs. The shortened text is delivered all the same; the loss is only
        // logged, unit by unit, and reported.
        if (CompareWide(WidenString(out.c_str()), wide) != 0)
        {
            DebugLog({"main", 2, __FILE__}, "Result = (%s)", out.c_str());
            for (int i = 0; wide[i] != 0; ++i)
                DebugLog({"main", 2, __FILE__}, "ws[%d] = 0x%08x '%c'", i, unsigned(wide[i]), int(wide[i]));
            OBJSYS_REPORT("0");
        }
        return true;
    }
    case T_DOUBLE:
        // Six decimals are printed, so 0.1234567 turns into "0.123457" and the text does not
        // always lead back to the same double.
        out = Format("%f", mNumber.d);
        return true;
    default:
        return CannotConvert();
    }
}

bool VALUE::toWSTRING(WSTRING& out) const
{
    switch (mTag)
    {
    case T_EMPTY:
        out = WSTRING();
        return true;
    case T_INT:
        out = Format(u"%d", getInt());
        return true;
    case T_INT64:
        out = Format(u"%lld", (long long)mNumber.i);
        return true;
    case T_TEXT:
        // No loss check is needed in this direction, since every byte has a wide counterpart.
        out = WidenString(mWord != 0 ? getText() : "");
        return true;
    case T_WTEXT:
        out = WSTRING(getWideText());
        return true;
    case T_DOUBLE:
        out = Format(u"%f", mNumber.d);
        return true;
    default:
        return CannotConvert();
    }
}

// --- dates and times

bool VALUE::toDate(DATETYPE& out) const
{
    // The tag decides the meaning: an int is a packed date, as readFromModel stores it for date
    // models, while an int64 is Unix time, as it stores it for datetime models.
    if (mTag == T_INT)
        out = DATETYPE(uint32_t(getInt()));
    else if (mTag == T_INT64)
        out = FromUnixTime(uint32_t(uint64_t(mNumber.i)));
    else
        return CannotConvert();
    return true;
}

bool VALUE::toTime(TIMETYPE& out) const
{
    if (mTag == T_INT)
        out = TIMETYPE(getInt());
    else if (mTag == T_INT64)
        out = TIMETYPE(int32_t(uint64_t(mNumber.i) % 86400000u));
    else
        return CannotConvert();
    return true;
}

bool VALUE::toDateTime(DATETIMETYPE& out) const
{
    // Here an int is Unix time and not a packed date as in toDate. VARARGS::SetDateTime stores
    // such an int, and going through uint32_t restores seconds above INT32_MAX that were stored as
    // a negative number.
    if (mTag == T_INT)
        out.SetFromUnixTime(uint32_t(getInt()));
    else if (mTag == T_INT64)
        out.SetFromUnixTime(uint32_t(uint64_t(mNumber.i)));
    else
        return CannotConvert();
    return true;
}

bool VALUE::toTimeSpan(TIMESPANTYPE& out) const
{
    // Both tags keep their sign, and no day is cut off as toTime does, so negative and long spans
    // survive.
    if (mTag == T_INT)
        out = TIMESPANTYPE(int64_t(getInt()));
    else if (mTag == T_INT64)
        out = TIMESPANTYPE(mNumber.i);
    else
        return CannotConvert();
    return true;
}

// --- coordinates

bool VALUE::toGcoor(GCOOR& out) const
{
    switch (mTag)
    {
    case T_INT:
        // A single number serves for both axes, in units and not in degrees.
        out.Long = out.Lat = getInt();
        return true;
    case T_INT64:
        out = UnpackGcoor(mNumber.i);
        return true;
    case T_TEXT:
    {
        double lat = 0.0;
        double lon = 0.0;
        // Latitude comes first in the text, and both numbers must be there. "48.5,9.25" gives Lat
        // 406847488 and Long 77594624. Parsing into locals is what keeps out unchanged when only
        // one number is found; this failure is not reported.
        if (mWord == 0 || std::sscanf(getText(), "%lf,%lf", &lat, &lon) != 2)
            return false; // the coordinate stays as it was
        out.Lat = DegreesToUnits(lat);
        out.Long = DegreesToUnits(lon);
        return true;
    }
    default:
        return CannotConvert();
    }
}

int32_t VALUE::toCoordinateUnits() const
{
    double degrees = 0.0;
    // An int counts as units already, everything else as degrees: the int 2 stays 2, the text "2"
    // becomes 16777216. Unreadable text gives 0 without a report, other tags give 0 with one.
    switch (mTag)
    {
    case T_INT:
        return getInt();
    case T_TEXT:
        if (mWord == 0 || !ParseDouble(getText(), degrees))
            return 0;
        return DegreesToUnits(degrees);
    case T_WTEXT:
        if (!ParseDouble(AsciiOf(getWideText()).c_str(), degrees))
            return 0;
        return DegreesToUnits(degrees);
    case T_DOUBLE:
        return DegreesToUnits(mNumber.d);
    default:
        OBJSYS_REPORT("0");
        return 0;
    }
}

// --- models

MODEL* VALUE::isModelRef() const
{
    if (mTag == T_MODEL)
        return getModel();
    // A path is resolved anew on each call and the model found is not kept in the value.
    if (mTag == T_MODELPATH)
        return LookupModel(NAME_VIEW(mWord != 0 ? getText() : ""), GENERIC_MODEL_TYPE, true);
    // An empty value is a legitimate "no model" and stays silent; other tags are reported before
    // null is returned.
    if (mTag != T_EMPTY)
        OBJSYS_REPORT("isModelRef() || isEmpty()");
    return nullptr;
}

void VALUE::readFromModel(MODEL* given, bool flag)
{
    // The meaning of flag depends on the model: it inverts a bool, switches texts between narrow
    // and wide, and has no effect on the other types. A type without a case, or an object whose
    // class does not match its type, leaves the switch and is stored as a model reference.
    if (given == nullptr)
    {
        clear();
        return;
    }
    MODEL* model = given;
    // A multi model with an int child named "value" is read as that child; without one it stays as
    // it is and ends up as a reference.
    if (model->GetType() == MULTI_MODEL_TYPE)
        if (MODEL* child = model->GetModel(INT_MODEL_TYPE, NAME_VIEW("value")))
            model = child;
    switch (model->GetType())
    {
    case GENERIC_MODEL_TYPE:
        if (UNTYPED_MODEL* generic = As<UNTYPED_MODEL>(model); generic != nullptr && generic->HasValue())
        {
            VALUE content;
            generic->GetValue(content);
            assign(content);
            return;
        }
        // Unlike the typed cases, a generic model that has no value to give empties this value
        // instead of being stored as a reference.
        OBJSYS_REPORT("Cannot handle generic model");
        clear();
        return;
    case BOOL_MODEL_TYPE:
        if (BOOL_MODEL* m = As<BOOL_MODEL>(model))
        {
            // The exclusive or inverts on demand: true with flag set gives 0, false gives 1.
            // writeToModel applies the same inversion, so a value read and written back leaves the
            // model as it was.
            setInt(int32_t(m->GetValue() ? 1 : 0) ^ int32_t(flag ? 1 : 0));
            return;
        }
        break;
    case INT_MODEL_TYPE:
        if (INT_MODEL* m = As<INT_MODEL>(model))
        {
            setInt(m->GetValue());
            return;
        }
        break;
    case QWORD_MODEL_TYPE:
        if (QWORD_MODEL* m = As<QWORD_MODEL>(model))
        {
            setInt64(m->GetValue());
            return;
        }
        break;
    case DOUBLE_MODEL_TYPE:
        if (DOUBLE_MODEL* m = As<DOUBLE_MODEL>(model))
        {
            setDouble(m->GetValue());
            return;
        }
        break;
    case STR_MODEL_TYPE:
        if (STR_MODEL* m = As<STR_MODEL>(model))
        {
            if (flag)
                setWideText(WidenString(m->GetValue().c_str()));
            else
                setText(m->GetValue(), T_TEXT);
            return;
        }
        break;
    case WSTR_MODEL_TYPE:
        if (WSTR_MODEL* m = As<WSTR_MODEL>(model))
        {
            if (flag)
                setText(NarrowString(m->GetValue()), T_TEXT);
            else
                setWideText(m->GetValue());
            return;
        }
        break;
    case DATE_MODEL_TYPE:
        if (DATE_MODEL* m = As<DATE_MODEL>(model))
        {
            // Stored as an int because toDate takes exactly this tag for a packed date; an int64
            // would be read as Unix time.
            setInt(int32_t(m->GetValue().GetPacked()));
            return;
        }
        break;
    case DATETIME_MODEL_TYPE:
        if (DATETIME_MODEL* m = As<DATETIME_MODEL>(model))
        {
            setInt64(int64_t(uint64_t(m->GetValue().ToUnixTime())));
            return;
        }
        break;
    case TIME_MODEL_TYPE:
        if (TIME_MODEL* m = As<TIME_MODEL>(model))
        {
            setInt64(int64_t(m->GetValue().GetTotalMilliseconds()));
            return;
        }
        break;
    case TIMESPAN_MODEL_TYPE:
        if (TIMESPAN_MODEL* m = As<TIMESPAN_MODEL>(model))
        {
            setInt64(m->GetValue().GetTotalMilliseconds());
            return;
        }
        break;
    case GCOOR_MODEL_TYPE:
        if (GCOOR_MODEL* m = As<GCOOR_MODEL>(model))
        {
            setInt64(PackGcoor(m->GetValue()));
            return;
        }
        break;
    default:
        break;
    }
    // The model passed in is kept, not the "value" child that may have replaced it above.
    // isModelRef hands this pointer out again.
    setRaw(uintptr_t(given), T_MODEL);
}

int VALUE::writeToModel(MODEL* model, bool flag) const
{
    if (model == nullptr)
        return 0;
    // The model's type selects the conversion. The answer is 1 only if the model's value changed;
    // 0 covers both an equal value and a failed conversion, and the try-style converters leave the
    // model untouched on failure.
    switch (model->GetType())
    {
    case GENERIC_MODEL_TYPE:
        if (UNTYPED_MODEL* generic = As<UNTYPED_MODEL>(model); generic != nullptr && generic->HasValue())
        {
            VALUE before;
            generic->GetValue(before);
            generic->SetValue(*this);
            VALUE after;
            generic->GetValue(after);
            // Comparing the tags as well makes a change of type count as a change, even where
            // compare finds the two values equal.
            return before.nType() == after.nType() && before.compare(after) == 0 ? 0 : 1;
        }
        OBJSYS_REPORT("Cannot set gerenic_model");
        return 0;
    case BOOL_MODEL_TYPE:
        // For two bools != is an exclusive or, the counterpart of the inversion in readFromModel.
        return SetTyped(As<BOOL_MODEL>(model), toBool() != flag);
    case INT_MODEL_TYPE:
        // There is no failure path here: toInt answers 0 for what it cannot convert, and that 0 is
        // written.
        return SetTyped(As<INT_MODEL>(model), toInt());
    case QWORD_MODEL_TYPE:
    {
        int64_t n = 0;
        return tryInt64(n) ? SetTyped(As<QWORD_MODEL>(model), n) : 0;
    }
    case DOUBLE_MODEL_TYPE:
    {
        double d = 0.0;
        // A text without a number converts "successfully" to 0.0; writing
        // that would replace the model's value with nothing the text said.
        if (mTag == T_TEXT && !ParseDouble(mWord != 0 ? getText() : "", d))
        {
            OBJSYS_REPORT("0");
            return 0;
        }
        return tryDouble(d) ? SetTyped(As<DOUBLE_MODEL>(model), d) : 0;
    }
    case STR_MODEL_TYPE:
    {
        CSTRING s;
        return toCSTRING(s) ? SetTyped(As<STR_MODEL>(model), s) : 0;
    }
    case WSTR_MODEL_TYPE:
    {
        WSTRING s;
        return toWSTRING(s) ? SetTyped(As<WSTR_MODEL>(model), s) : 0;
    }
    case DATE_MODEL_TYPE:
    {
        DATETYPE d;
        return toDate(d) ? SetTyped(As<DATE_MODEL>(model), d) : 0;
    }
    case DATETIME_MODEL_TYPE:
    {
        DATETIMETYPE d;
        return toDateTime(d) ? SetTyped(As<DATETIME_MODEL>(model), d) : 0;
    }
    case TIME_MODEL_TYPE:
    {
        TIMETYPE t;
        return toTime(t) ? SetTyped(As<TIME_MODEL>(model), t) : 0;
    }
    case TIMESPAN_MODEL_TYPE:
    {
        TIMESPANTYPE t;
        return toTimeSpan(t) ? SetTyped(As<TIMESPAN_MODEL>(model), t) : 0;
    }
    case GCOOR_MODEL_TYPE:
    {
        GCOOR c;
        return toGcoor(c) ? SetTyped(As<GCOOR_MODEL>(model), c) : 0;
    }
    default:
        OBJSYS_REPORT("false");
        return 0;
    }
}

bool VALUE::equalsModel(MODEL* model) const
{
    if (model == nullptr)
        return false;
    // Uses the conversions of writeToModel without touching the model. A null model, a class that
    // does not match the type and a failed conversion all count as unequal.
    switch (model->GetType())
    {
    case GENERIC_MODEL_TYPE:
        if (UNTYPED_MODEL* generic = As<UNTYPED_MODEL>(model); generic != nullptr && generic->HasValue())
        {
            VALUE content;
            generic->GetValue(content);
            return content.nType() == nType() && compare(content) == 0;
        }
        OBJSYS_REPORT("Cannot compare gerenic_model");
        return false;
    case BOOL_MODEL_TYPE:
        // Only an int is compared, and without the inversion flag: 2 equals a model holding true,
        // while a double 1.0 equals neither state.
        if (BOOL_MODEL* m = As<BOOL_MODEL>(model); m != nullptr && mTag == T_INT)
            return m->GetValue() == (getInt() != 0);
        return false;
    case INT_MODEL_TYPE:
        if (INT_MODEL* m = As<INT_MODEL>(model))
            return toInt() == m->GetValue();
        return false;
    case QWORD_MODEL_TYPE:
    {
        int64_t n = 0;
        QWORD_MODEL* m = As<QWORD_MODEL>(model);
        return m != nullptr && tryInt64(n) && n == m->GetValue();
    }
    case DOUBLE_MODEL_TYPE:
    {
        double d = 0.0;
        DOUBLE_MODEL* m = As<DOUBLE_MODEL>(model);
        return m != nullptr && tryDouble(d) && d == m->GetValue();
    }
    case STR_MODEL_TYPE:
    {
        STR_MODEL* m = As<STR_MODEL>(model);
        if (m == nullptr)
            return false;
        // Text of the model's own width is compared directly; other tags are formatted first, so
        // the int 5 equals a model holding "5".
        if (mTag == T_TEXT)
            return m->GetValue() == CSTRING(mWord != 0 ? getText() : "");
        CSTRING s;
        return toCSTRING(s) && s == m->GetValue();
    }
    case WSTR_MODEL_TYPE:
    {
        WSTR_MODEL* m = As<WSTR_MODEL>(model);
        if (m == nullptr)
            return false;
        if (mTag == T_WTEXT)
            return CompareWide(m->GetValue(), getWideText()) == 0;
        WSTRING s;
        return toWSTRING(s) && s == m->GetValue();
    }
    case DATE_MODEL_TYPE:
    {
        DATETYPE d;
        DATE_MODEL* m = As<DATE_MODEL>(model);
        return m != nullptr && toDate(d) && d == m->GetValue();
    }
    case TIME_MODEL_TYPE:
    {
        TIMETYPE t;
        TIME_MODEL* m = As<TIME_MODEL>(model);
        // Equality is judged by the totals in milliseconds, as for the time spans below.
        return m != nullptr && toTime(t) && t.GetTotalMilliseconds() == m->GetValue().GetTotalMilliseconds();
    }
    case TIMESPAN_MODEL_TYPE:
    {
        TIMESPANTYPE t;
        TIMESPAN_MODEL* m = As<TIMESPAN_MODEL>(model);
        return m != nullptr && toTimeSpan(t) &&
               t.GetTotalMilliseconds() == m->GetValue().GetTotalMilliseconds();
    }
    case GCOOR_MODEL_TYPE:
    {
        GCOOR c;
        GCOOR_MODEL* m = As<GCOOR_MODEL>(model);
        return m != nullptr && toGcoor(c) && c == m->GetValue();
    }
    default:
        OBJSYS_REPORT("false");
        return false;
    }
}
