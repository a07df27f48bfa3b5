// The formatter: one template over the output's character type.
#include "baselib/text/format.h"

#include "utf_codec.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

namespace
{

constexpr int kMaxWidth = 1000000; // bounds absurd widths and precisions

// The destination of one formatting call: a string that grows, or a fixed buffer. The count
// includes characters that did not fit, which is how callers learn the full length.
template <class C> struct SINK
{
    C* buffer = nullptr;
    std::size_t capacity = 0;
    std::basic_string<C>* str = nullptr;
    std::size_t count = 0;

    void Put(C c)
    {
        if (str)
            str->push_back(c);
        else if (count + 1 < capacity)
            buffer[count] = c;
        ++count;
    }
    void Fill(C c, std::size_t n)
    {
        if (str)
            str->append(n, c);
        else
            for (std::size_t k = 0; k < n; ++k)
                Put(c);
        // In buffer mode Put has counted already, so only the string path adds here.
        if (str)
            count += n;
    }
    void Write(const C* s, std::size_t n)
    {
        if (str)
        {
            str->append(s, n);
            count += n;
        }
        else
            for (std::size_t k = 0; k < n; ++k)
                Put(s[k]);
    }
    void Finish()
    {
        // With capacity 4, a count of 2 puts the terminator at index 2, and a count of 10 puts it
        // at index 3.
        if (!str && capacity > 0)
            buffer[count < capacity ? count : capacity - 1] = 0;
    }
};

// One parsed conversion. A width or precision of -1 means that none was given, which differs from
// a precision of 0.
struct SPEC
{
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    int bits = 0;       // integer size forced by the format; 0: the argument's own
    char widthChar = 0; // 'h' narrow, 'l' wide, 0 the conversion's default
    char conv = 0;
};

template <class C> void Pad(SINK<C>& out, const SPEC& spec, std::size_t bodyLength, bool before)
{
    // Callers call this before and after the body with the same length; comparing left with before
    // lets just one of the two calls fill.
    if (spec.width > 0 && static_cast<std::size_t>(spec.width) > bodyLength && spec.left != before)
        out.Fill(C(' '), static_cast<std::size_t>(spec.width) - bodyLength);
}

// An ASCII body (numbers) with the field's padding.
template <class C> void EmitAscii(SINK<C>& out, const SPEC& spec, const char* s, std::size_t n)
{
    Pad(out, spec, n, true);
    for (std::size_t k = 0; k < n; ++k)
        out.Put(static_cast<C>(static_cast<unsigned char>(s[k])));
    Pad(out, spec, n, false);
}

template <class C> void EmitBody(SINK<C>& out, const SPEC& spec, const C* s, std::size_t n)
{
    Pad(out, spec, n, true);
    out.Write(s, n);
    Pad(out, spec, n, false);
}

// An explicit length is taken as it is, zeros included. A negative one means zero-terminated text,
// and there the limit is tested before the character is read, so text without a terminator can be
// printed with a precision that covers it.
template <class S> std::size_t BoundedLength(const S* s, std::int32_t length, int precision)
{
    std::size_t limit =
        precision >= 0 ? static_cast<std::size_t>(precision) : std::numeric_limits<std::size_t>::max();
    if (length >= 0)
        return static_cast<std::size_t>(length) < limit ? static_cast<std::size_t>(length) : limit;
    std::size_t n = 0;
    while (n < limit && s[n])
        ++n;
    return n;
}

template <class C> void EmitNarrowText(SINK<C>& out, const SPEC& spec, const char* s, std::int32_t length)
{
    if (!s)
    {
        EmitAscii(out, spec, "(null)", 6);
        return;
    }
    // Precision counts input bytes, while the width is later compared with the length in output
    // units.
    std::size_t n = BoundedLength(s, length, spec.precision);
    if constexpr (std::is_same_v<C, char>)
        EmitBody(out, spec, s, n);
    else
    {
        if (spec.precision >= 0)
        {
            // Cut at a character boundary rather than inside a sequence.
            const std::size_t full = BoundedLength(s, length, -1);
            // With precision 1, the two bytes C3 A9 give n = 1, and s[1] is a continuation byte,
            // so n drops to 0 and no half character is converted. A UTF-8 sequence has at most
            // three continuation bytes, which bounds the steps back in malformed text.
            for (int k = 0; k < 3 && n > 0 && n < full && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80;
                 ++k)
                --n;
        }
        std::u16string wide;
        utf::Utf8ToUtf16(s, n, [&](char16_t u) { wide.push_back(u); });
        EmitBody(out, spec, wide.data(), wide.size());
    }
}

template <class C> void EmitWideText(SINK<C>& out, const SPEC& spec, const char16_t* s, std::int32_t length)
{
    if (!s)
    {
        EmitAscii(out, spec, "(null)", 6);
        return;
    }
    std::size_t n = BoundedLength(s, length, spec.precision);
    // A high surrogate at the end is dropped only when the precision cut the text there; one that
    // really ends the text goes through.
    if (spec.precision >= 0 && n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF &&
        n < BoundedLength(s, length, -1))
        --n; // keep a surrogate pair whole
    if constexpr (std::is_same_v<C, char16_t>)
        EmitBody(out, spec, s, n);
    else
    {
        std::string narrow;
        utf::Utf16ToUtf8(s, n, [&](char c) { narrow.push_back(c); });
        EmitBody(out, spec, narrow.data(), narrow.size());
    }
}

// One character given as a narrow byte or a wide unit.
template <class C> void EmitChar(SINK<C>& out, const SPEC& spec, std::uint32_t code, bool wideUnit)
{
    // One UTF-16 unit needs at most three UTF-8 bytes, so four places are enough.
    C body[4];
    std::size_t n = 0;
    if constexpr (std::is_same_v<C, char>)
    {
        if (!wideUnit)
            body[n++] = static_cast<char>(code);
        else
        {
            char32_t cp = static_cast<char16_t>(code);
            // Half of a surrogate pair has no UTF-8 form by itself, so the replacement character
            // is sent.
            if (cp >= 0xD800 && cp <= 0xDFFF)
                cp = utf::kReplacement;
            utf::EncodeUtf8(cp, [&](char c) { body[n++] = c; });
        }
    }
    else
        body[n++] = wideUnit ? static_cast<char16_t>(code) : static_cast<char16_t>(code & 0xFF);
    EmitBody(out, spec, body, n);
}

// Writes the field in the order blanks, sign or prefix, zeros, digits, blanks. The caller passes
// the magnitude without its sign, already reduced to the wanted size.
template <class C>
void EmitInteger(SINK<C>& out, const SPEC& spec, bool negative, std::uint64_t magnitude, char conv)
{
    // The longest case, 64 bits in octal, takes 22 digits.
    char digits[72];
    std::size_t nd = 0;
    const unsigned base = (conv == 'o') ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
    const char* alphabet = (conv == 'x') ? "0123456789abcdef" : "0123456789ABCDEF";
    char rev[72];
    std::size_t nr = 0;
    // Digits come out lowest first and are turned round below. Zero yields none here, so its
    // single "0" is added separately unless the precision is 0, which prints no digit at all, as
    // in C.
    for (std::uint64_t m = magnitude; m != 0; m /= base)
        rev[nr++] = alphabet[m % base];
    if (nr == 0 && spec.precision != 0)
        rev[nr++] = '0';
    while (nr > 0)
        digits[nd++] = rev[--nr];

    // Precision is the least number of digits: "%.5d" of 42 gets three zeros.
    std::size_t zeros = spec.precision > 0 && static_cast<std::size_t>(spec.precision) > nd
                            ? static_cast<std::size_t>(spec.precision) - nd
                            : 0;
    char prefix[3];
    std::size_t np = 0;
    const bool isSigned = conv == 'd' || conv == 'i';
    if (isSigned)
    {
        if (negative)
            prefix[np++] = '-';
        else if (spec.plus)
            prefix[np++] = '+';
        else if (spec.space)
            prefix[np++] = ' ';
    }
    // "%#o" makes sure of a leading zero: 8 prints as "010". A zero value that already shows "0"
    // gets no second one, while with precision 0 this supplies the only digit.
    if (spec.alt && conv == 'o' && zeros == 0 && (nd == 0 || digits[0] != '0'))
        zeros = 1;
    if (spec.alt && (conv == 'x' || conv == 'X' || conv == 'p') && magnitude != 0)
    {
        // %#p takes the upper-case prefix of its upper-case digits.
        prefix[np++] = '0';
        prefix[np++] = conv == 'p' ? 'X' : conv;
    }
    const std::size_t body = np + zeros + nd;
    std::size_t padZeros = 0;
    // The zero flag yields to '-' and to a precision. "%08d" of -42 has a body of 3, so five zeros
    // go between the sign and the digits.
    if (spec.zero && !spec.left && spec.precision < 0 && spec.width > 0 &&
        static_cast<std::size_t>(spec.width) > body)
        padZeros = static_cast<std::size_t>(spec.width) - body;
    const std::size_t total = body + padZeros;
    Pad(out, spec, total, true);
    for (std::size_t k = 0; k < np; ++k)
        out.Put(static_cast<C>(prefix[k]));
    out.Fill(C('0'), zeros + padZeros);
    for (std::size_t k = 0; k < nd; ++k)
        out.Put(static_cast<C>(digits[k]));
    Pad(out, spec, total, false);
}

// Made once and kept for the life of the program; EmitDouble switches to it around its stdio
// calls.
locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// %e %f %g without '#' through to_chars, which needs no locale and no stdio.
template <class C> bool EmitDoubleFast(SINK<C>& out, const SPEC& spec, double value, char conv)
{
    // Setting this bit turns an ASCII capital into its small letter, so both cases share the tests
    // below.
    const char lower = static_cast<char>(conv | 0x20);
    if (spec.alt || (lower != 'e' && lower != 'f' && lower != 'g'))
        return false;
    const std::chars_format kind = lower == 'e'   ? std::chars_format::scientific
                                   : lower == 'f' ? std::chars_format::fixed
                                                  : std::chars_format::general;
    // The largest double has 309 digits before the point, so the default precision fits easily; a
    // large precision may not, and to_chars then reports an error.
    char digits[400];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, kind, spec.precision < 0 ? 6 : spec.precision);
    if (result.ec != std::errc())
        return false; // too long for the buffer: the stdio path takes it
    char* begin = digits;
    const bool negative = *begin == '-';
    if (negative)
        ++begin;
    const std::size_t n = static_cast<std::size_t>(result.ptr - begin);
    // Raises the exponent's "e" and also "inf" and "nan", which to_chars writes in small letters.
    if (conv != lower)
        for (char* p = begin; p != result.ptr; ++p)
            if (*p >= 'a' && *p <= 'z')
                *p = static_cast<char>(*p - 32);
    const char sign = negative ? '-' : spec.plus ? '+' : spec.space ? ' ' : 0;
    const std::size_t body = n + (sign ? 1 : 0);
    // Infinity and NaN are filled with blanks even under the zero flag, since zeros before "inf"
    // would not read as a number.
    const bool finite = std::isfinite(value);
    std::size_t zeros = 0;
    if (spec.zero && !spec.left && finite && spec.width > 0 && static_cast<std::size_t>(spec.width) > body)
        zeros = static_cast<std::size_t>(spec.width) - body;
    Pad(out, spec, body + zeros, true);
    if (sign)
        out.Put(static_cast<C>(sign));
    out.Fill(C('0'), zeros);
    for (const char* p = begin; p != result.ptr; ++p)
        out.Put(static_cast<C>(*p));
    Pad(out, spec, body + zeros, false);
    return true;
}

// What the fast path declines is printed by snprintf, from a format rebuilt out of the parsed
// fields. Width, sign and flags are left to snprintf here.
template <class C> void EmitDouble(SINK<C>& out, const SPEC& spec, double value, char conv)
{
    if (EmitDoubleFast(out, spec, value, conv))
        return;
    char fmt[48];
    std::size_t n = 0;
    fmt[n++] = '%';
    if (spec.left)
        fmt[n++] = '-';
    if (spec.plus)
        fmt[n++] = '+';
    if (spec.space)
        fmt[n++] = ' ';
    if (spec.alt)
        fmt[n++] = '#';
    if (spec.zero)
        fmt[n++] = '0';
    // With no width this writes a 0, which snprintf reads as the zero flag and which has no effect
    // without a width. Both numbers are at most seven digits, so the format fits its buffer.
    n += static_cast<std::size_t>(std::snprintf(fmt + n, sizeof fmt - n, "%d.%d%c",
                                                spec.width < 0 ? 0 : spec.width,
                                                spec.precision < 0 ? 6 : spec.precision, conv));
    if (spec.precision < 0 && (conv == 'a' || conv == 'A'))
    {
        // %a without a precision prints the exact value.
        n = static_cast<std::size_t>(std::strchr(fmt, '.') - fmt);
        fmt[n++] = conv;
        fmt[n] = 0;
    }
    // The switch affects the calling thread only and keeps the decimal point a '.' whatever locale
    // the program has set. It must be undone before any return.
    const locale_t previous = uselocale(CLocale());
    char small[128];
    int len = std::snprintf(small, sizeof small, fmt, value);
    std::string large;
    const char* text = small;
    // The returned length leaves out the terminator, so a length equal to the buffer size was
    // already cut. The second call has room for exactly that length and its terminator.
    if (len >= static_cast<int>(sizeof small))
    {
        large.resize(static_cast<std::size_t>(len) + 1);
        std::snprintf(large.data(), large.size(), fmt, value);
        text = large.data();
    }
    uselocale(previous);
    if (len < 0)
        return;
    SPEC plain; // width and flags are in the text already
    EmitAscii(out, plain, text, static_cast<std::size_t>(len));
}

// The argument as an integer of the format's or its own size.
bool IntegerOf(const FORMAT_ARG& a, std::int64_t& sv, std::uint64_t& uv, int& bits)
{
    switch (a.type)
    {
    case FORMAT_ARG_TYPE::Signed:
    case FORMAT_ARG_TYPE::Char:
        sv = a.i;
        uv = static_cast<std::uint64_t>(a.i);
        bits = a.size * 8;
        return true;
    case FORMAT_ARG_TYPE::Unsigned:
    case FORMAT_ARG_TYPE::Char16:
        uv = a.u;
        sv = static_cast<std::int64_t>(a.u);
        bits = a.size * 8;
        return true;
    case FORMAT_ARG_TYPE::Pointer:
        uv = reinterpret_cast<std::uintptr_t>(a.p);
        sv = static_cast<std::int64_t>(uv);
        bits = 64;
        return true;
    case FORMAT_ARG_TYPE::Double:
    {
        const double d = a.d;
        // Converting a NaN or an out-of-range double to an integer is undefined in C++, so these
        // are settled first: NaN becomes 0, and values at or beyond 2^63 in either direction take
        // the nearest limit.
        if (std::isnan(d))
            sv = 0;
        else if (d >= 9.2233720368547758e18)
            sv = std::numeric_limits<std::int64_t>::max();
        else if (d <= -9.2233720368547758e18)
            sv = std::numeric_limits<std::int64_t>::min();
        else
            sv = static_cast<std::int64_t>(d);
        uv = static_cast<std::uint64_t>(sv);
        bits = 64;
        return true;
    }
    default:
        return false;
    }
}

template <class C> void EmitText(SINK<C>& out, const SPEC& spec, const FORMAT_ARG& a)
{
    if (a.type == FORMAT_ARG_TYPE::Text)
        EmitNarrowText(out, spec, a.s, a.length);
    else
        EmitWideText(out, spec, a.ws, a.length);
}

bool IsText(const FORMAT_ARG& a)
{
    return a.type == FORMAT_ARG_TYPE::Text || a.type == FORMAT_ARG_TYPE::Text16;
}

template <class C> void EmitIntegerConversion(SINK<C>& out, SPEC spec, const FORMAT_ARG& a, char conv)
{
    if (IsText(a))
    {
        // Text given to an integer conversion is printed as text. The precision meant digits, so
        // it must not cut the string.
        spec.precision = -1;
        EmitText(out, spec, a);
        return;
    }
    std::int64_t sv = 0;
    std::uint64_t uv = 0;
    int ownBits = 0;
    if (!IntegerOf(a, sv, uv, ownBits))
        return;
    // Without a size in the format, small arguments are widened to 32 bits as C promotes them: a
    // one-byte -1 under "%x" prints ffffffff, not ff.
    int bits = spec.bits != 0 ? spec.bits : (ownBits < 32 ? 32 : ownBits);
    if (conv == 'p')
    {
        // Pointers print as 16 digits whatever size or precision the format gave: 0x1234 becomes
        // 0000000000001234.
        bits = 64;
        spec.precision = 16;
    }
    const std::uint64_t mask = bits >= 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << bits) - 1);
    if (conv == 'd' || conv == 'i')
    {
        // Sign-extend the value truncated to the conversion's size.
        std::uint64_t t = uv & mask;
        // "%hhd" of 200 keeps the byte C8, whose top bit is set; filling the bits above it gives
        // -56.
        if (bits < 64 && (t >> (bits - 1)) & 1)
            t |= ~mask;
        const auto v = static_cast<std::int64_t>(t);
        const bool negative = v < 0;
        const std::uint64_t magnitude =
            negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        EmitInteger(out, spec, negative, magnitude, conv);
    }
    else
        EmitInteger(out, spec, false, uv & mask, conv);
}

template <class C> void EmitCharConversion(SINK<C>& out, const SPEC& spec, const FORMAT_ARG& a, char conv)
{
    if (IsText(a))
    {
        EmitText(out, spec, a);
        return;
    }
    std::int64_t sv = 0;
    std::uint64_t uv = 0;
    int bits = 0;
    // An argument that is itself a character keeps its own width; 'h', 'l' and the case of the
    // letter matter for plain integers only.
    if (a.type == FORMAT_ARG_TYPE::Char)
        EmitChar(out, spec, static_cast<unsigned char>(a.i), false);
    else if (a.type == FORMAT_ARG_TYPE::Char16)
        EmitChar(out, spec, static_cast<std::uint32_t>(a.u), true);
    else if (IntegerOf(a, sv, uv, bits))
    {
        // A plain integer takes the width that the conversion names.
        constexpr bool wideFormat = std::is_same_v<C, char16_t>;
        // 'c' means the output's own width and 'C' the other one: in a narrow format "%C" takes a
        // wide unit, in a wide format a narrow byte. A size modifier overrides both.
        bool wide = (conv == 'C') != wideFormat;
        if (spec.widthChar == 'h')
            wide = false;
        else if (spec.widthChar == 'l')
            wide = true;
        EmitChar(out, spec, static_cast<std::uint32_t>(uv & 0xFFFF), wide);
    }
}

// The argument's type, not the letter, decides what is printed, so "%s" accepts numbers and
// pointers too. Width and flags still apply, while the precision is used for text and characters
// only.
template <class C> void EmitStringConversion(SINK<C>& out, SPEC spec, const FORMAT_ARG& a)
{
    switch (a.type)
    {
    case FORMAT_ARG_TYPE::Text:
    case FORMAT_ARG_TYPE::Text16:
        EmitText(out, spec, a);
        break;
    case FORMAT_ARG_TYPE::Char:
    {
        const char c = static_cast<char>(a.i);
        // The length of 1 is needed because the single character has no terminator behind it.
        EmitNarrowText(out, spec, &c, 1);
        break;
    }
    case FORMAT_ARG_TYPE::Char16:
    {
        const char16_t c = static_cast<char16_t>(a.u);
        EmitWideText(out, spec, &c, 1);
        break;
    }
    case FORMAT_ARG_TYPE::Pointer:
        if (!a.p)
            EmitAscii(out, spec, "(null)", 6);
        else
        {
            spec.precision = -1;
            EmitIntegerConversion(out, spec, a, 'p');
        }
        break;
    case FORMAT_ARG_TYPE::Double:
        spec.precision = -1;
        EmitDouble(out, spec, a.d, 'g');
        break;
    case FORMAT_ARG_TYPE::Signed:
    case FORMAT_ARG_TYPE::Unsigned:
        spec.precision = -1;
        // A modifier such as the 'h' in "%hs" has set a size; clearing it prints the number whole
        // instead of its low 16 bits.
        spec.bits = 0;
        EmitIntegerConversion(out, spec, a, a.type == FORMAT_ARG_TYPE::Signed ? 'd' : 'u');
        break;
    case FORMAT_ARG_TYPE::None:
        break;
    }
}

template <class C> void EmitDoubleConversion(SINK<C>& out, const SPEC& spec, const FORMAT_ARG& a, char conv)
{
    if (a.type == FORMAT_ARG_TYPE::Double)
    {
        EmitDouble(out, spec, a.d, conv);
        return;
    }
    if (IsText(a))
    {
        SPEC textSpec = spec;
        textSpec.precision = -1;
        EmitText(out, textSpec, a);
        return;
    }
    // Integers are converted, so "%f" of 3 prints 3.000000. A pointer or an absent argument prints
    // nothing.
    if (a.type == FORMAT_ARG_TYPE::Signed || a.type == FORMAT_ARG_TYPE::Char)
        EmitDouble(out, spec, static_cast<double>(a.i), conv);
    else if (a.type == FORMAT_ARG_TYPE::Unsigned || a.type == FORMAT_ARG_TYPE::Char16)
        EmitDouble(out, spec, static_cast<double>(a.u), conv);
}

// Reads a decimal number or '*' (from the arguments) at p.
template <class C>
int ReadCount(const C*& p, const FORMAT_ARGS& args, std::size_t& next, bool& fromArg, bool& present)
{
    fromArg = false;
    present = false;
    if (*p == '*')
    {
        ++p;
        fromArg = true;
        if (next >= args.count)
            return 0;
        // The argument is consumed even when its type cannot serve as a count, which keeps the
        // following conversions matched to their arguments.
        const FORMAT_ARG& a = args.items[next++];
        std::int64_t sv = 0;
        std::uint64_t uv = 0;
        int bits = 0;
        if (a.type == FORMAT_ARG_TYPE::Double || a.type == FORMAT_ARG_TYPE::Pointer ||
            !IntegerOf(a, sv, uv, bits))
            return 0;
        present = true;
        // A huge unsigned value would look negative in sv and be taken for left alignment, so it
        // is caught first.
        if (a.type == FORMAT_ARG_TYPE::Unsigned && uv > static_cast<std::uint64_t>(kMaxWidth))
            return kMaxWidth;
        return sv > kMaxWidth ? kMaxWidth : sv < -kMaxWidth ? -kMaxWidth : static_cast<int>(sv);
    }
    int v = 0;
    while (*p >= '0' && *p <= '9')
    {
        present = true;
        // Growth stops at the bound but the digits are still consumed. The largest value reached
        // is 9999999, so the int cannot overflow.
        if (v < kMaxWidth)
            v = v * 10 + (*p - '0');
        ++p;
    }
    return v > kMaxWidth ? kMaxWidth : v;
}

// Walks the format once, copying plain characters and parsing each '%' in the order flags, width,
// precision, size, letter. The index next is shared by '*' and by the conversions, so arguments
// are used strictly from left to right.
template <class C> void FormatCore(SINK<C>& out, const C* format, FORMAT_ARGS args)
{
    if (!format)
    {
        // Without a format the buffer still gets its terminator and so holds an empty string.
        out.Finish();
        return;
    }
    std::size_t next = 0;
    const C* p = format;
    while (*p)
    {
        if (*p != '%')
        {
            out.Put(*p++);
            continue;
        }
        // Remembers the '%' so that an unusable conversion can be copied out unchanged.
        const C* start = p++;
        SPEC spec;
        // Flags may come in any order and repeat. Leading zeros end here, so a width begins with
        // another digit.
        for (;; ++p)
        {
            if (*p == '-')
                spec.left = true;
            else if (*p == '+')
                spec.plus = true;
            else if (*p == ' ')
                spec.space = true;
            else if (*p == '#')
                spec.alt = true;
            else if (*p == '0')
                spec.zero = true;
            else
                break;
        }
        bool fromArg = false, present = false;
        int width = ReadCount(p, args, next, fromArg, present);
        if (present)
        {
            if (width < 0)
            {
                spec.left = true;
                // ReadCount bounds the value on both sides, so the negation cannot overflow. A '*'
                // given -5 means left-aligned in 5.
                width = -width;
            }
            spec.width = width;
        }
        if (*p == '.')
        {
            ++p;
            const int precision = ReadCount(p, args, next, fromArg, present);
            // A negative precision from '*' counts as none; ".": zero.
            spec.precision = (fromArg && (!present || precision < 0)) ? -1 : precision;
        }
        // Size modifiers.
        if (p[0] == 'h' && p[1] == 'h')
        {
            spec.bits = 8;
            spec.widthChar = 'h';
            p += 2;
        }
        else if (*p == 'h')
        {
            spec.bits = 16;
            spec.widthChar = 'h';
            ++p;
        }
        else if (p[0] == 'l' && p[1] == 'l')
        {
            spec.bits = 64;
            spec.widthChar = 'l';
            p += 2;
        }
        else if (*p == 'l' || *p == 'w')
        {
            // A single 'l' means 32 bits here, as on Windows, so "%ld" prints just the low half of
            // a 64-bit value; "ll", "I64" or 'z' takes it whole.
            spec.bits = 32;
            spec.widthChar = 'l';
            ++p;
        }
        else if (p[0] == 'I' && p[1] == '6' && p[2] == '4')
        {
            spec.bits = 64;
            p += 3;
        }
        else if (p[0] == 'I' && p[1] == '3' && p[2] == '2')
        {
            spec.bits = 32;
            p += 3;
        }
        else if (*p == 'I' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'q')
        {
            spec.bits = 64;
            ++p;
        }
        else if (*p == 'L')
            ++p;
        // Kept in the format's own type until it is known: narrowing a wide character first could
        // turn it into a valid letter by chance.
        const C conv = *p;
        if (conv == 0)
        {
            // An unfinished conversion at the end is copied as written.
            while (start < p)
                out.Put(*start++);
            break;
        }
        ++p;
        const bool known = conv == 'd' || conv == 'i' || conv == 'u' || conv == 'o' || conv == 'x' ||
                           conv == 'X' || conv == 'c' || conv == 'C' || conv == 's' || conv == 'S' ||
                           conv == 'p' || conv == 'n' || conv == 'e' || conv == 'E' || conv == 'f' ||
                           conv == 'F' || conv == 'g' || conv == 'G' || conv == 'a' || conv == 'A' ||
                           conv == '%';
        if (!known)
        {
            // An unknown letter takes no argument of its own, though a '*' before it has used one.
            while (start < p)
                out.Put(*start++);
            continue;
        }
        if (conv == '%')
        {
            // Only "%%" is a percent sign; with flags, a width or a size between
            // the two (as in "%q%") it is no conversion and is copied as written.
            if (p - start == 2)
                out.Put(C('%'));
            else
                while (start < p)
                    out.Put(*start++);
            continue;
        }
        if (next >= args.count)
            continue; // a missing argument prints nothing
        const FORMAT_ARG& a = args.items[next++];
        switch (conv)
        {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            EmitIntegerConversion(out, spec, a, static_cast<char>(conv));
            break;
        case 'p':
            if (IsText(a))
            {
                // The integer path would print a text argument as text, so the address of its
                // characters is wrapped as a pointer first.
                FORMAT_ARG address(a.type == FORMAT_ARG_TYPE::Text ? static_cast<const void*>(a.s)
                                                                   : static_cast<const void*>(a.ws));
                EmitIntegerConversion(out, spec, address, 'p');
            }
            else if (a.type != FORMAT_ARG_TYPE::Double)
                EmitIntegerConversion(out, spec, a, 'p');
            break;
        case 'c':
        case 'C':
            EmitCharConversion(out, spec, a, static_cast<char>(conv));
            break;
        case 's':
        case 'S':
            EmitStringConversion(out, spec, a);
            break;
        // Its argument has been consumed, so later conversions still line up.
        case 'n':
            break; // never writes through an argument
        default:
            EmitDoubleConversion(out, spec, a, static_cast<char>(conv));
            break;
        }
    }
    out.Finish();
}

// A null buffer is treated as capacity 0, which just measures. The result leaves out the
// terminator; a result equal to or above the capacity means that the text was cut.
template <class C> std::size_t ToBuffer(C* buffer, std::size_t capacity, const C* format, FORMAT_ARGS args)
{
    SINK<C> out;
    out.buffer = buffer;
    out.capacity = buffer ? capacity : 0;
    FormatCore(out, format, args);
    return out.count;
}

template <class C> std::basic_string<C> ToStd(const C* format, FORMAT_ARGS args)
{
    std::basic_string<C> result;
    SINK<C> out;
    out.str = &result;
    FormatCore(out, format, args);
    return result;
}

} // namespace

// These entry points fix the character type; the template itself is local to this file.
std::size_t FormatToBufferV(char* buffer, std::size_t capacity, const char* format, FORMAT_ARGS args)
{
    return ToBuffer(buffer, capacity, format, args);
}

std::size_t FormatToBufferV(char16_t* buffer, std::size_t capacity, const char16_t* format, FORMAT_ARGS args)
{
    return ToBuffer(buffer, capacity, format, args);
}

std::string FormatToStdV(const char* format, FORMAT_ARGS args)
{
    return ToStd(format, args);
}

std::u16string FormatToStdV(const char16_t* format, FORMAT_ARGS args)
{
    return ToStd(format, args);
}
