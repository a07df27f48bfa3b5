// The wide C run-time functions on char16_t and the shared number parsers.
#include "baselib/text/wchar16.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

namespace
{

// Goes through the unsigned type of the same width, so a char byte of 0x80 or more stays positive
// where char is signed: 0xE9 gives 233 rather than a sign-extended value.
template <class C> unsigned Unit(C c)
{
    return static_cast<std::make_unsigned_t<C>>(c);
}

// Only A to Z change; accented and other non-ASCII letters pass through as they are, whatever the
// locale.
template <class C> C FoldLowerAscii(C c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<C>(c + ('a' - 'A')) : c;
}

template <class C> C FoldUpperAscii(C c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<C>(c - ('a' - 'A')) : c;
}

// Both sides are folded to lower case, which also decides the order against the characters between
// 'Z' and 'a': '_' (95) sorts before 'B', compared as 'b' (98).
template <class C> int CompareNoCaseN(const C* a, const C* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const int ca = static_cast<int>(Unit(FoldLowerAscii(a[i])));
        const int cb = static_cast<int>(Unit(FoldLowerAscii(b[i])));
        // Equal units that are zero mean both strings ended together. This test is what stops the
        // callers that pass the largest size_t as count.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

template <class C> C* Reverse(C* s)
{
    std::size_t n = 0;
    while (s[n])
        ++n;
    // j is one past the right-hand unit, so an empty string needs no n - 1, which would wrap
    // around. For "abc" the pair (0, 3) swaps the outer units and (1, 2) ends the loop.
    for (std::size_t i = 0, j = n; i + 1 < j; ++i, --j)
    {
        C t = s[i];
        s[i] = s[j - 1];
        s[j - 1] = t;
    }
    return s;
}

template <class C> bool IsCSpace(C c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int DigitValue(unsigned c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'z')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z')
        return static_cast<int>(c - 'A' + 10);
    // 99 is above the highest base, 36, so any other character, the terminator included, ends the
    // digit loop in ParseInteger.
    return 99;
}

// The result of ParseInteger before any type's range is applied. The sign is kept apart from the
// magnitude, so the full unsigned 64-bit range fits; end equals the start of the input when no
// number was found.
template <class C> struct PARSED_INTEGER
{
    bool negative = false;
    bool overflow = false; // magnitude exceeded 64 bits
    std::uint64_t magnitude = 0;
    const C* end = nullptr;
};

// The C integer grammar; the callers apply the range of their type.
template <class C> PARSED_INTEGER<C> ParseInteger(const C* s, int base)
{
    PARSED_INTEGER<C> r;
    r.end = s;
    if (base < 0 || base == 1 || base > 36)
    {
        // The result still has magnitude 0 and end at s, so the callers return 0 with nothing
        // consumed.
        errno = EINVAL;
        return r;
    }
    const C* p = s;
    while (IsCSpace(*p))
        ++p;
    if (*p == '-' || *p == '+')
        r.negative = (*p++ == '-');
    // The prefix counts only if a hex digit follows. For "0xg" it is left alone and just the "0"
    // is parsed, with end at the 'x'. The && order also keeps p[2] from being read past a
    // terminator.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        DigitValue(Unit(p[2])) < 16)
    {
        p += 2;
        base = 16;
    }
    else if (base == 0)
        base = (p[0] == '0') ? 8 : 10;
    const C* digits = p;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (int d; (d = DigitValue(Unit(*p))) < base; ++p)
    {
        const auto ud = static_cast<std::uint64_t>(d);
        // Tests before multiplying, since the product itself could wrap. In base 10 with magnitude
        // max / 10, a last digit of 5 still fits and 6 does not. After an overflow the loop goes
        // on, so end lands behind the whole digit run.
        if (r.magnitude > (max - ud) / static_cast<std::uint64_t>(base))
            r.overflow = true;
        else
            r.magnitude = r.magnitude * static_cast<std::uint64_t>(base) + ud;
    }
    // Without digits, skipped blanks and a sign are given back: end stays at s.
    if (p != digits)
        r.end = p;
    else
        r.negative = false;
    return r;
}

// Clamps to the range of T and sets errno to ERANGE when the number does not fit. errno is not
// cleared on success, so a caller that checks it must zero it first.
template <class T, class C> T ToSigned(const C* s, const C** end, int base)
{
    const PARSED_INTEGER<C> r = ParseInteger(s, base);
    if (end)
        *end = r.end;
    const auto maxPos = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    // The negative side reaches one further: for 32 bits, 2147483648 is accepted with a minus sign
    // and clamped without one.
    if (r.overflow || r.magnitude > maxPos + (r.negative ? 1 : 0))
    {
        errno = ERANGE;
        return r.negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    }
    // Negating in unsigned arithmetic avoids signed overflow for the minimum, whose magnitude has
    // no positive counterpart in T.
    if (r.negative)
        return static_cast<T>(0 - r.magnitude);
    return static_cast<T>(r.magnitude);
}

// A minus sign is accepted and wraps modulo the width of T, as in strtoul: "-1" gives 4294967295
// for 32 bits. The range check looks at the magnitude, before the negation.
template <class T, class C> T ToUnsigned(const C* s, const C** end, int base)
{
    const PARSED_INTEGER<C> r = ParseInteger(s, base);
    if (end)
        *end = r.end;
    if (r.overflow || r.magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
    {
        errno = ERANGE;
        return std::numeric_limits<T>::max();
    }
    const T v = static_cast<T>(r.magnitude);
    return r.negative ? static_cast<T>(0 - v) : v;
}

// Created on first use, shared by all threads and kept until the process ends. With it,
// StrToDouble reads '.' as the decimal point whatever setlocale has chosen.
locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

} // namespace

std::size_t wcslen(const char16_t* s)
{
    const char16_t* p = s;
    while (*p)
        ++p;
    return static_cast<std::size_t>(p - s);
}

std::size_t wcsnlen(const char16_t* s, std::size_t maxCount)
{
    std::size_t n = 0;
    // The bound is tested first, so s[maxCount] is never read and s needs no terminator within
    // maxCount units.
    while (n < maxCount && s[n])
        ++n;
    return n;
}

char16_t* wcscpy(char16_t* dest, const char16_t* src)
{
    char16_t* d = dest;
    while ((*d++ = *src++) != 0)
    {
    }
    return dest;
}

// Pads with zeros up to count, but writes no terminator when src has count or more units; the
// caller must then add one.
char16_t* wcsncpy(char16_t* dest, const char16_t* src, std::size_t count)
{
    std::size_t i = 0;
    for (; i < count && src[i]; ++i)
        dest[i] = src[i];
    for (; i < count; ++i)
        dest[i] = 0;
    return dest;
}

char16_t* wcscat(char16_t* dest, const char16_t* src)
{
    wcscpy(dest + wcslen(dest), src);
    return dest;
}

// Unlike wcsncpy, this always terminates, so dest needs room for its own text, up to count more
// units and the zero.
char16_t* wcsncat(char16_t* dest, const char16_t* src, std::size_t count)
{
    char16_t* d = dest + wcslen(dest);
    std::size_t i = 0;
    for (; i < count && src[i]; ++i)
        d[i] = src[i];
    d[i] = 0;
    return dest;
}

// The copy comes from malloc and belongs to the caller, who releases it with free; null means out
// of memory.
char16_t* _wcsdup(const char16_t* s)
{
    const std::size_t n = wcslen(s) + 1;
    auto* copy = static_cast<char16_t*>(std::malloc(n * sizeof(char16_t)));
    if (copy)
        std::memcpy(copy, s, n * sizeof(char16_t));
    return copy;
}

// Orders by UTF-16 code unit, not by any language's rules. The result is the difference of the
// units, so callers should rely on its sign only.
int wcscmp(const char16_t* a, const char16_t* b)
{
    for (;; ++a, ++b)
    {
        if (*a != *b || *a == 0)
            return static_cast<int>(*a) - static_cast<int>(*b);
    }
}

int wcsncmp(const char16_t* a, const char16_t* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if (a[i] != b[i] || a[i] == 0)
            return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    }
    return 0;
}

int _wcsicmp(const char16_t* a, const char16_t* b)
{
    return CompareNoCaseN(a, b, std::numeric_limits<std::size_t>::max());
}

int _wcsnicmp(const char16_t* a, const char16_t* b, std::size_t count)
{
    return CompareNoCaseN(a, b, count);
}

int _stricmp(const char* a, const char* b)
{
    return CompareNoCaseN(a, b, std::numeric_limits<std::size_t>::max());
}

int _strnicmp(const char* a, const char* b, std::size_t count)
{
    return CompareNoCaseN(a, b, count);
}

const char16_t* wcschr(const char16_t* s, char16_t ch)
{
    for (;; ++s)
    {
        // Compared before the end test, so searching for 0 returns the terminator. wcsspn and
        // wcscspn have to allow for this.
        if (*s == ch)
            return s;
        if (*s == 0)
            return nullptr;
    }
}

char16_t* wcschr(char16_t* s, char16_t ch)
{
    // The cast to const selects the other overload; without it this function would call itself.
    return const_cast<char16_t*>(wcschr(static_cast<const char16_t*>(s), ch));
}

const char16_t* wcsrchr(const char16_t* s, char16_t ch)
{
    // Keeps the latest match while walking to the end; as in wcschr, a search for 0 yields the
    // terminator.
    const char16_t* found = nullptr;
    for (;; ++s)
    {
        if (*s == ch)
            found = s;
        if (*s == 0)
            return found;
    }
}

char16_t* wcsrchr(char16_t* s, char16_t ch)
{
    return const_cast<char16_t*>(wcsrchr(static_cast<const char16_t*>(s), ch));
}

const char16_t* wcsstr(const char16_t* s, const char16_t* sub)
{
    // An empty sub matches at the start, even when s is empty too.
    if (*sub == 0)
        return s;
    for (; *s; ++s)
    {
        if (*s != *sub)
            continue;
        std::size_t i = 1;
        // sub[i] is non-zero here, so the end of s counts as a mismatch and s is not read beyond
        // its terminator.
        while (sub[i] && s[i] == sub[i])
            ++i;
        if (sub[i] == 0)
            return s;
    }
    return nullptr;
}

char16_t* wcsstr(char16_t* s, const char16_t* sub)
{
    return const_cast<char16_t*>(wcsstr(static_cast<const char16_t*>(s), sub));
}

const char16_t* wcspbrk(const char16_t* s, const char16_t* set)
{
    // wcscspn stops at the first unit found in set or at the terminator, and the latter becomes
    // null.
    s += wcscspn(s, set);
    return *s ? s : nullptr;
}

std::size_t wcsspn(const char16_t* s, const char16_t* set)
{
    std::size_t n = 0;
    // s[n] must be tested first: wcschr finds the terminator of set, so a zero unit would count as
    // a member and the loop would run past the end of s.
    while (s[n] && wcschr(set, s[n]))
        ++n;
    return n;
}

std::size_t wcscspn(const char16_t* s, const char16_t* set)
{
    std::size_t n = 0;
    while (s[n] && !wcschr(set, s[n]))
        ++n;
    return n;
}

char16_t* _wcsrev(char16_t* s)
{
    return Reverse(s);
}

char* _strrev(char* s)
{
    return Reverse(s);
}

// Works in place and returns s. Only ASCII letters change, so the length stays the same.
char16_t* _wcslwr(char16_t* s)
{
    for (char16_t* p = s; *p; ++p)
        *p = FoldLowerAscii(*p);
    return s;
}

char16_t* _wcsupr(char16_t* s)
{
    for (char16_t* p = s; *p; ++p)
        *p = FoldUpperAscii(*p);
    return s;
}

char* _strlwr(char* s)
{
    for (char* p = s; *p; ++p)
        *p = FoldLowerAscii(*p);
    return s;
}

char* _strupr(char* s)
{
    for (char* p = s; *p; ++p)
        *p = FoldUpperAscii(*p);
    return s;
}

// The StrTo functions bind the templates to fixed widths, in a narrow and a wide form each, so
// both forms share one grammar and one clamping rule.
std::int32_t StrToInt32(const char* s, const char** end, int base)
{
    return ToSigned<std::int32_t>(s, end, base);
}
std::int32_t StrToInt32(const char16_t* s, const char16_t** end, int base)
{
    return ToSigned<std::int32_t>(s, end, base);
}
std::uint32_t StrToUInt32(const char* s, const char** end, int base)
{
    return ToUnsigned<std::uint32_t>(s, end, base);
}
std::uint32_t StrToUInt32(const char16_t* s, const char16_t** end, int base)
{
    return ToUnsigned<std::uint32_t>(s, end, base);
}
std::int64_t StrToInt64(const char* s, const char** end, int base)
{
    return ToSigned<std::int64_t>(s, end, base);
}
std::int64_t StrToInt64(const char16_t* s, const char16_t** end, int base)
{
    return ToSigned<std::int64_t>(s, end, base);
}
std::uint64_t StrToUInt64(const char* s, const char** end, int base)
{
    return ToUnsigned<std::uint64_t>(s, end, base);
}
std::uint64_t StrToUInt64(const char16_t* s, const char16_t** end, int base)
{
    return ToUnsigned<std::uint64_t>(s, end, base);
}

double StrToDouble(const char* s, const char** end)
{
    char* e = nullptr;
    const double v = strtod_l(s, &e, CLocale());
    if (end)
        *end = e;
    return v;
}

double StrToDouble(const char16_t* s, const char16_t** end)
{
    // A number is ASCII: parse the ASCII prefix narrow and map the end back.
    std::size_t n = 0;
    // Stops at the first non-ASCII unit, which cannot be part of a number.
    while (s[n] && s[n] < 0x80)
        ++n;
    std::string narrow(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        narrow[i] = static_cast<char>(s[i]);
    const char* e = nullptr;
    const double v = StrToDouble(narrow.c_str(), &e);
    // Each unit became exactly one byte, so the offset carries over: for "2.5" followed by a
    // non-ASCII unit, e is 3 bytes in and end becomes s + 3. With no number, end is s.
    if (end)
        *end = s + (e - narrow.c_str());
    return v;
}

long wcstol(const char16_t* s, char16_t** end, int base)
{
    // A char16_t** does not convert to const char16_t**, so the end goes through a local. The
    // sibling functions below do the same.
    const char16_t* e = nullptr;
    const long v = ToSigned<long>(s, &e, base);
    if (end)
        *end = const_cast<char16_t*>(e);
    return v;
}

unsigned long wcstoul(const char16_t* s, char16_t** end, int base)
{
    const char16_t* e = nullptr;
    const unsigned long v = ToUnsigned<unsigned long>(s, &e, base);
    if (end)
        *end = const_cast<char16_t*>(e);
    return v;
}

long long wcstoll(const char16_t* s, char16_t** end, int base)
{
    const char16_t* e = nullptr;
    const long long v = ToSigned<long long>(s, &e, base);
    if (end)
        *end = const_cast<char16_t*>(e);
    return v;
}

unsigned long long wcstoull(const char16_t* s, char16_t** end, int base)
{
    const char16_t* e = nullptr;
    const unsigned long long v = ToUnsigned<unsigned long long>(s, &e, base);
    if (end)
        *end = const_cast<char16_t*>(e);
    return v;
}

double wcstod(const char16_t* s, char16_t** end)
{
    const char16_t* e = nullptr;
    const double v = StrToDouble(s, &e);
    if (end)
        *end = const_cast<char16_t*>(e);
    return v;
}

int _wtoi(const char16_t* s)
{
    // The cast gives template deduction a character type, which a bare nullptr would not. Text
    // without a number gives 0, and values out of range are clamped.
    return ToSigned<std::int32_t>(s, static_cast<const char16_t**>(nullptr), 10);
}

long _wtol(const char16_t* s)
{
    return ToSigned<long>(s, static_cast<const char16_t**>(nullptr), 10);
}

long long _wtoi64(const char16_t* s)
{
    return ToSigned<long long>(s, static_cast<const char16_t**>(nullptr), 10);
}

double _wtof(const char16_t* s)
{
    return StrToDouble(s, static_cast<const char16_t**>(nullptr));
}
