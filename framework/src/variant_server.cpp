/*
 * Keeps reference-counted values that hold nothing, a 64-bit integer, a double, a bool or a UTF-16
 * text. Data enters through SetData under the type code set beforehand, since setting a type
 * clears what was stored. It leaves through Get, which converts whatever is stored to the type
 * asked for, or through ToText. The converters between them work on the stored alternative and not
 * on the type code.
 */
#include "variant_server.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <variant>

namespace framework
{

namespace
{

using STORED = std::variant<std::monostate, int64_t, double, bool, std::u16string>;

class VALUE final : public VARIANT_VALUE
{
public:
    void SetData(const void* data, size_t bytes) override
    {
        if (data == nullptr)
            return;
        // A size that does not match the type code is ignored without a report, and the earlier
        // value stays.
        switch (mType)
        {
        case RK_TYPE_INT:
            if (bytes == sizeof(int32_t))
                stored = int64_t{Read<int32_t>(data)};
            break;
        case RK_TYPE_INT64:
            if (bytes == sizeof(int64_t))
                stored = Read<int64_t>(data);
            break;
        case RK_TYPE_DOUBLE:
            if (bytes == sizeof(double))
                stored = Read<double>(data);
            break;
        case RK_TYPE_BOOL:
            // Read as a byte, because loading a bool from a byte other than 0 or 1 is undefined;
            // here 2 counts as true.
            if (bytes == sizeof(bool))
                stored = *static_cast<const unsigned char*>(data) != 0;
            break;
        case RK_TYPE_STRING:
            // For text, data points to a std::u16string object and bytes is the size of that
            // object, not the length of the characters.
            if (bytes == sizeof(std::u16string))
                stored = *static_cast<const std::u16string*>(data);
            break;
        default:
            break;
        }
    }

    void SetTypeCode(uint32_t type)
    {
        mType = type;
        stored = std::monostate{};
    }

    template <class T> static T Read(const void* data)
    {
        // Copied bytewise because data need not be aligned for T.
        T value;
        std::memcpy(&value, data, sizeof(T));
        return value;
    }

    STORED stored;
    // Starts at one: the reference that Create hands to its caller.
    std::atomic<int> references{1};
};

// The cast is unchecked, so a value given to the server must be a VALUE.
VALUE* Cast(VARIANT_VALUE* value)
{
    return static_cast<VALUE*>(value);
}
const VALUE* Cast(const VARIANT_VALUE* value)
{
    return static_cast<const VALUE*>(value);
}

// ASCII digits of a UTF-16 text; false when it holds anything else.
bool Narrow(const std::u16string& text, std::string& out)
{
    out.clear();
    for (char16_t c : text)
    {
        // Lets through every code from 1 to 0x7F; from_chars decides later whether it is a number.
        if (c == 0 || c > 0x7F)
            return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}

template <class T> bool ParseWhole(const std::u16string& text, T& out)
{
    std::string narrow;
    if (!Narrow(text, narrow) || narrow.empty())
        return false;
    const char* end = narrow.data() + narrow.size();
    auto result = std::from_chars(narrow.data(), end, out);
    // The parse must reach the end: "12x" fails although out already holds 12, so callers must not
    // use out after false. A leading blank or plus sign fails too.
    return result.ec == std::errc() && result.ptr == end;
}

std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The stored value as a 64-bit integer: integers and bools as they are, a double
// with no fraction that fits, a text that is a whole decimal number.
bool AsInteger(const STORED& stored, int64_t& out)
{
    if (const int64_t* i = std::get_if<int64_t>(&stored))
        out = *i;
    else if (const bool* b = std::get_if<bool>(&stored))
        out = *b ? 1 : 0;
    else if (const double* d = std::get_if<double>(&stored))
    {
        // 2.0 passes and 2.5 does not. The limit lies just under 2^63, about 9.223e18, so the cast
        // below cannot overflow.
        if (!std::isfinite(*d) || std::trunc(*d) != *d || std::fabs(*d) >= 9.2e18)
            return false;
        out = static_cast<int64_t>(*d);
    }
    else if (const std::u16string* s = std::get_if<std::u16string>(&stored))
        return ParseWhole(*s, out);
    else
        return false;
    return true;
}

// Integers beyond 2^53 may be rounded here, and the call still succeeds.
bool AsDouble(const STORED& stored, double& out)
{
    if (const double* d = std::get_if<double>(&stored))
        out = *d;
    else if (const int64_t* i = std::get_if<int64_t>(&stored))
        out = static_cast<double>(*i);
    else if (const bool* b = std::get_if<bool>(&stored))
        out = *b ? 1.0 : 0.0;
    else if (const std::u16string* s = std::get_if<std::u16string>(&stored))
        return ParseWhole(*s, out);
    else
        return false;
    return true;
}

bool AsBool(const STORED& stored, bool& out)
{
    // Text is settled before AsInteger can see it, which would take "2" as true. Only these four
    // spellings count, in lower case.
    if (const std::u16string* s = std::get_if<std::u16string>(&stored))
    {
        if (*s == u"true" || *s == u"1")
            out = true;
        else if (*s == u"false" || *s == u"0")
            out = false;
        else
            return false;
        return true;
    }
    // Doubles are tested here because AsInteger would refuse 0.5, which is true. NaN is true as
    // well.
    if (const double* d = std::get_if<double>(&stored))
    {
        out = *d != 0.0;
        return true;
    }
    int64_t i = 0;
    if (!AsInteger(stored, i))
        return false;
    out = i != 0;
    return true;
}

std::u16string ToString(const STORED& stored)
{
    if (const std::u16string* s = std::get_if<std::u16string>(&stored))
        return *s;
    if (const bool* b = std::get_if<bool>(&stored))
        return *b ? u"true" : u"false";
    // Large enough for an int64_t (20 characters at most) and for the shortest form of a double.
    // to_chars writes no terminator, so result.ptr marks the end.
    char buffer[64];
    if (const int64_t* i = std::get_if<int64_t>(&stored))
    {
        auto result = std::to_chars(buffer, buffer + sizeof(buffer), *i);
        return Widen(std::string(buffer, result.ptr));
    }
    if (const double* d = std::get_if<double>(&stored))
    {
        auto result = std::to_chars(buffer, buffer + sizeof(buffer), *d);
        return Widen(std::string(buffer, result.ptr));
    }
    return {};
}

} // namespace

VARIANT_VALUE* VARIANT_SERVER::Create()
{
    // Returns null when memory runs out instead of throwing.
    return new (std::nothrow) VALUE();
}

void VARIANT_SERVER::AddRef(VARIANT_VALUE* value)
{
    if (value != nullptr)
        Cast(value)->references.fetch_add(1, std::memory_order_relaxed);
}

void VARIANT_SERVER::Free(VARIANT_VALUE* value)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release ordering makes other threads' earlier writes visible before the delete.
    if (value != nullptr && Cast(value)->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete Cast(value);
}

void VARIANT_SERVER::Copy(VARIANT_VALUE* target, const VARIANT_VALUE* source)
{
    // Without the test for the same object, SetTypeCode would clear the source before it is
    // copied.
    if (target == nullptr || source == nullptr || target == source)
        return;
    VALUE* to = Cast(target);
    const VALUE* from = Cast(source);
    // The type goes first, because SetTypeCode empties stored.
    to->SetTypeCode(from->GetType());
    to->stored = from->stored;
}

void VARIANT_SERVER::SetType(VARIANT_VALUE* value, uint32_t type)
{
    if (value != nullptr)
        Cast(value)->SetTypeCode(type);
}

// Out is written only on success; each case converts into a local first.
bool VARIANT_SERVER::Get(const VARIANT_VALUE* value, uint32_t type, void* out, size_t bytes)
{
    if (value == nullptr || out == nullptr)
        return false;
    const STORED& stored = Cast(value)->stored;
    switch (type)
    {
    case RK_TYPE_INT:
    {
        int64_t i = 0;
        // The range is tested before narrowing: a stored 3000000000 fails here but can be read as
        // RK_TYPE_INT64.
        if (bytes != sizeof(int32_t) || !AsInteger(stored, i) || i < std::numeric_limits<int32_t>::min() ||
            i > std::numeric_limits<int32_t>::max())
            return false;
        const int32_t narrow = static_cast<int32_t>(i);
        std::memcpy(out, &narrow, sizeof(narrow));
        return true;
    }
    case RK_TYPE_INT64:
    {
        int64_t i = 0;
        if (bytes != sizeof(int64_t) || !AsInteger(stored, i))
            return false;
        std::memcpy(out, &i, sizeof(i));
        return true;
    }
    case RK_TYPE_DOUBLE:
    {
        double d = 0;
        if (bytes != sizeof(double) || !AsDouble(stored, d))
            return false;
        std::memcpy(out, &d, sizeof(d));
        return true;
    }
    case RK_TYPE_BOOL:
    {
        bool b = false;
        if (bytes != sizeof(bool) || !AsBool(stored, b))
            return false;
        *static_cast<bool*>(out) = b;
        return true;
    }
    case RK_TYPE_STRING:
    {
        // A value with no data is a failure here, while ToText gives an empty text for it. Out
        // must point to a constructed string, since it is assigned to.
        if (bytes != sizeof(std::u16string) || std::holds_alternative<std::monostate>(stored))
            return false;
        *static_cast<std::u16string*>(out) = ToString(stored);
        return true;
    }
    default:
        return false;
    }
}

void VARIANT_SERVER::ToText(std::u16string& out, const VARIANT_VALUE* value, int mode, int width, int flags)
{
    out = value != nullptr ? ToString(Cast(value)->stored) : std::u16string();
}

} // namespace framework
