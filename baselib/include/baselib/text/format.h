// The one printf-style formatter of the system, for narrow (char) and 16-bit
// (char16_t) text, with the Microsoft run-time conventions the code relies on.
//
// How to call it:
//   char buf[64];
//   FormatToBuffer(buf, sizeof buf, "%s has %d items", name, count);   // like snprintf
//   std::u16string s = FormatToStd(u"%s: %I64u bytes", path, size);     // unbounded
//   CSTRING c = Format("%d%%", percent);   WSTRING w = Format(u"%s", text);  // the strings'
//   str.Format(u"...", ...);                                                 // 4096 cut
// A function that takes a format and arguments of its own (a logger, the
// assertion report) forwards them as one FORMAT_ARGS value:
//   template <class... A> void Log(const char* fmt, const A&... a) { LogV(fmt, MakeFormatArgs(a...)); }
//   void LogV(const char* fmt, FORMAT_ARGS args) { ... FormatToBufferV(buf, n, fmt, args) ... }
//
// Conventions (as the Microsoft run time):
//   - In a narrow format %s is a narrow string and %S a wide one; in a wide
//     format the reverse; %hs and %ls (%ws) force narrow / wide. Since the
//     arguments carry their type, every string form prints whatever string it
//     receives: a string of the other width is converted (UTF-16 <-> UTF-8;
//     malformed input becomes U+FFFD). A null string prints "(null)".
//   - %c / %C likewise for one character (%hc, %lc, %wc); a narrow byte widens
//     unsigned (0x80 -> U+0080).
//   - Integer sizes: hh 8, h 16, l and I32 32 bits (long is 32 bits in the
//     system's formats), ll, I64, I, j, z, t and q 64 bits; without a size the
//     argument's own size (at least 32 bits). %d %i signed, %u %o %x %X unsigned,
//     so %u of an int -1 is 4294967295 and %x of an int64 -1 has 16 digits.
//   - %e %E %f %F %g %G %a %A as C, always with '.' as the decimal point.
//   - %p prints the address as 16 upper-case hex digits, %#p with "0X" before
//     them (not for a null address, as %#X); %n writes nothing.
//   - Flags - + space # 0, widths, precisions and * (taken from an int argument)
//     as in C.
// Safety: a format never reads past its arguments nor reinterprets one. A
// missing argument prints nothing; a mismatched one prints a converted value
// where that is sensible (a double for %d is truncated, an integer for %f or %s
// is printed as a number, a string for %d prints the string). So a translated
// text may be used as a format. An unknown conversion is copied as written, and
// so is a '%' after flags, a width or a size ("%q%"); only "%%" prints '%'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

template <class C> class STRING_TMPL;

enum class FORMAT_ARG_TYPE : std::uint8_t
{
    None,     // placeholder of an empty argument list
    Signed,   // i, size bytes
    Unsigned, // u, size bytes
    Double,   // d
    Char,     // i, one narrow character
    Char16,   // u, one UTF-16 unit
    Text,     // s, length units or zero-terminated when length < 0
    Text16,   // ws, likewise
    Pointer,  // p
};

// One captured argument: a small tagged value. Strings are captured by
// pointer, so the arguments must outlive the call (they do in every call form).
struct FORMAT_ARG
{
    FORMAT_ARG_TYPE type = FORMAT_ARG_TYPE::None;
    std::uint8_t size = 0;    // bytes of an integer
    std::int32_t length = -1; // units of a string; -1: zero-terminated
    union
    {
        std::int64_t i;
        std::uint64_t u;
        double d;
        const char* s;
        const char16_t* ws;
        const void* p;
    };

    FORMAT_ARG() : u(0) {}

    template <class T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>) FORMAT_ARG(T v) : u(0)
    {
        if constexpr (std::is_same_v<T, char>)
        {
            type = FORMAT_ARG_TYPE::Char;
            size = 1;
            i = v;
        }
        else if constexpr (std::is_same_v<T, char16_t>)
        {
            type = FORMAT_ARG_TYPE::Char16;
            size = 2;
            u = v;
        }
        else if constexpr (std::is_same_v<T, bool>)
        {
            type = FORMAT_ARG_TYPE::Unsigned;
            size = 1;
            u = v ? 1 : 0;
        }
        else if constexpr (std::is_enum_v<T>)
        {
            *this = FORMAT_ARG(static_cast<std::underlying_type_t<T>>(v));
        }
        else if constexpr (std::is_signed_v<T>)
        {
            static_assert(!std::is_same_v<T, wchar_t>, "wchar_t is not system text: use char16_t");
            type = FORMAT_ARG_TYPE::Signed;
            size = sizeof(T);
            i = static_cast<std::int64_t>(v);
        }
        else
        {
            static_assert(!std::is_same_v<T, wchar_t>, "wchar_t is not system text: use char16_t");
            type = FORMAT_ARG_TYPE::Unsigned;
            size = sizeof(T);
            u = static_cast<std::uint64_t>(v);
        }
    }
    FORMAT_ARG(double v) : type(FORMAT_ARG_TYPE::Double), size(8), d(v) {}
    FORMAT_ARG(float v) : type(FORMAT_ARG_TYPE::Double), size(8), d(v) {}
    FORMAT_ARG(long double v) : type(FORMAT_ARG_TYPE::Double), size(8), d(static_cast<double>(v)) {}

    FORMAT_ARG(const char* v) : type(FORMAT_ARG_TYPE::Text), s(v) {}
    FORMAT_ARG(const char16_t* v) : type(FORMAT_ARG_TYPE::Text16), ws(v) {}
    FORMAT_ARG(const char* v, std::size_t n) : type(FORMAT_ARG_TYPE::Text), length(Clamp(n)), s(v) {}
    FORMAT_ARG(const char16_t* v, std::size_t n) : type(FORMAT_ARG_TYPE::Text16), length(Clamp(n)), ws(v) {}
    FORMAT_ARG(const std::string& v) : FORMAT_ARG(v.data(), v.size()) {}
    FORMAT_ARG(std::string_view v) : FORMAT_ARG(v.data(), v.size()) {}
    FORMAT_ARG(const std::u16string& v) : FORMAT_ARG(v.data(), v.size()) {}
    FORMAT_ARG(std::u16string_view v) : FORMAT_ARG(v.data(), v.size()) {}
    template <class C>
    requires(std::is_same_v<C, char> || std::is_same_v<C, char16_t>) FORMAT_ARG(const STRING_TMPL<C>& v)
        : FORMAT_ARG(v.c_str(), static_cast<std::size_t>(v.length()))
    {
    }

    // Any other class with a c_str() of either width (paths, for example) is
    // taken as its zero-terminated text. The c_str() must give a pointer: one
    // that returns a string object would leave the captured pointer dangling.
    template <class T>
    requires(std::is_class_v<T>&& requires(const T& t) { t.c_str(); } &&
             std::is_pointer_v<decltype(std::declval<const T&>().c_str())> &&
             (std::is_convertible_v<decltype(std::declval<const T&>().c_str()), const char*> ||
              std::is_convertible_v<decltype(std::declval<const T&>().c_str()), const char16_t*>))
        FORMAT_ARG(const T& v)
        : u(0)
    {
        if constexpr (std::is_convertible_v<decltype(v.c_str()), const char*>)
        {
            type = FORMAT_ARG_TYPE::Text;
            s = v.c_str();
        }
        else
        {
            type = FORMAT_ARG_TYPE::Text16;
            ws = v.c_str();
        }
    }

    FORMAT_ARG(std::nullptr_t) : type(FORMAT_ARG_TYPE::Pointer), size(sizeof(void*)), p(nullptr) {}
    FORMAT_ARG(const void* v) : type(FORMAT_ARG_TYPE::Pointer), size(sizeof(void*)), p(v) {}
    FORMAT_ARG(const wchar_t*) = delete; // wchar_t is not system text: use char16_t

private:
    static std::int32_t Clamp(std::size_t n)
    {
        return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(n);
    }
};

// A view of captured arguments, the formatter's counterpart of va_list.
struct FORMAT_ARGS
{
    const FORMAT_ARG* items = nullptr;
    std::size_t count = 0;
};

template <std::size_t N> struct FORMAT_ARG_LIST
{
    FORMAT_ARG items[N == 0 ? 1 : N];
    operator FORMAT_ARGS() const { return FORMAT_ARGS{items, N}; }
};

// Captures the arguments of one call; use it as a temporary (it points at them).
template <class... A> FORMAT_ARG_LIST<sizeof...(A)> MakeFormatArgs(const A&... args)
{
    return FORMAT_ARG_LIST<sizeof...(A)>{{FORMAT_ARG(args)...}};
}

// Formats into buffer: at most capacity - 1 units and a terminator (nothing when
// capacity is 0). Returns the length of the whole output, which is larger than
// capacity - 1 when it was cut. A null format gives the empty text.
std::size_t FormatToBufferV(char* buffer, std::size_t capacity, const char* format, FORMAT_ARGS args);
std::size_t FormatToBufferV(char16_t* buffer, std::size_t capacity, const char16_t* format, FORMAT_ARGS args);

template <class C, class... A>
requires(std::is_same_v<C, char> || std::is_same_v<C, char16_t>) std::size_t
    FormatToBuffer(C* buffer, std::size_t capacity, const C* format, const A&... args)
{
    return FormatToBufferV(buffer, capacity, format, MakeFormatArgs(args...));
}

// Formats into a standard string of any length.
std::string FormatToStdV(const char* format, FORMAT_ARGS args);
std::u16string FormatToStdV(const char16_t* format, FORMAT_ARGS args);

template <class... A> std::string FormatToStd(const char* format, const A&... args)
{
    return FormatToStdV(format, MakeFormatArgs(args...));
}
template <class... A> std::u16string FormatToStd(const char16_t* format, const A&... args)
{
    return FormatToStdV(format, MakeFormatArgs(args...));
}
