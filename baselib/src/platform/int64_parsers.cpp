/*
 * Reads 64-bit integers from zero-terminated narrow or wide text. One template skips space, takes
 * a sign, settles the base and gathers digits as an unsigned value; two wrappers then apply the
 * sign. The public overloads choose the wrapper and the overflow test. Text without digits gives
 * 0.
 */
#include "baselib/platform/int64_parsers.h"

namespace
{
template <class C> bool IsSpace(C c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Values go up to 15, so a base above 16 accepts no further digits.
template <class C> int DigitValue(C c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accumulates in unsigned arithmetic; signedCompare stops when the value read
// as signed gets smaller (the narrow signed parser), otherwise unsigned.
template <class C> uint64_t Parse(const C* text, const C** end, int base, bool signedCompare, bool& negative)
{
    const C* p = text;
    negative = false;
    while (IsSpace(*p))
        ++p;
    if (*p == '-')
    {
        negative = true;
        ++p;
    }
    else if (*p == '+')
        ++p;
    if (base == 0)
    {
        // "0x" counts as a prefix only when a hex digit follows. "0xg" is read as octal 0 and
        // stops at the "x".
        if (p[0] == '0' && p[1] == 'x' && DigitValue(p[2]) >= 0)
        {
            base = 16;
            p += 2;
        }
        else if (p[0] == '0')
        {
            base = 8;
            ++p;
        }
        else
            base = 10;
    }
    uint64_t value = 0;
    for (;; ++p)
    {
        const int digit = DigitValue(*p);
        if (digit < 0 || digit >= base)
            break;
        // A digit that makes the value smaller is left unread, and the value before it is kept.
        // With signedCompare, "9223372036854775808" stops at its last digit and yields
        // 922337203685477580.
        const uint64_t next = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        const bool smaller =
            signedCompare ? static_cast<int64_t>(next) < static_cast<int64_t>(value) : next < value;
        if (smaller)
            break;
        value = next;
    }
    // Without digits, this points past the space and sign, not at the start of the text.
    if (end)
        *end = p;
    return value;
}

template <class C> int64_t Signed(const C* text, const C** end, int base, bool signedCompare)
{
    bool negative = false;
    const uint64_t value = Parse(text, end, base, signedCompare, negative);
    // Negating while unsigned avoids signed overflow.
    return static_cast<int64_t>(negative ? 0 - value : value);
}
template <class C> uint64_t Unsigned(const C* text, const C** end, int base)
{
    bool negative = false;
    const uint64_t value = Parse(text, end, base, false, negative);
    return negative ? 0 - value : value;
}
} // namespace

int64_t ParseInt64(const char* text, const char** end, int base)
{
    return Signed(text, end, base, true);
}
uint64_t ParseUInt64(const char* text, const char** end, int base)
{
    return Unsigned(text, end, base);
}
int64_t ParseInt64(const char16_t* text, const char16_t** end, int base)
{
    // Compares unsigned, unlike the char overload, so values from 2^63 up are read on and come out
    // negative.
    return Signed(text, end, base, false);
}
uint64_t ParseUInt64(const char16_t* text, const char16_t** end, int base)
{
    return Unsigned(text, end, base);
}
