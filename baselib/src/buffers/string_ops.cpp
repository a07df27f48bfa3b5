// The free functions around the strings: concatenation, ordering, natural
// comparison, conversions between the widths, UTF-8 and the ANSI code page,
// formatting into new strings, splitting and bounded copies.
#include "baselib/buffers/string_tmpl.h"

#include "../text/utf_codec.h"

#include <algorithm>
#include <cstring>

namespace
{

// A null side becomes zero characters and borrows the other side's pointer, so ConcatCopy gets a
// usable pointer for both sides unless both are null.
template <class C> STRING_TMPL<C> Concat(const C* a, int na, const C* b, int nb)
{
    STRING_TMPL<C> s;
    s.ConcatCopy(a ? a : b, a ? na : 0, b ? b : a, b ? nb : 0);
    return s;
}

template <class C> int Length(const C* s)
{
    return s ? static_cast<int>(std::char_traits<C>::length(s)) : 0;
}

// Compares the common length first and lets the lengths decide a tie: "ab" against "abc" gives 2 -
// 3 = -1. It goes by counts, so zeros inside the text do not end the comparison.
template <class C> int CompareOrdinal(const STRING_TMPL<C>& a, const STRING_TMPL<C>& b)
{
    const int na = a.length();
    const int nb = b.length();
    if (const int r =
            std::char_traits<C>::compare(a.c_str(), b.c_str(), static_cast<std::size_t>(std::min(na, nb))))
        return r;
    return na - nb;
}

// Plain char may be signed or unsigned depending on the platform. The cast fixes it as signed, so
// byte 0xE9 counts as -23 everywhere and sorts before the ASCII letters.
template <class C> int CharValue(C c)
{
    if constexpr (std::is_same_v<C, char>)
        return static_cast<signed char>(c);
    else
        return static_cast<int>(c);
}

template <class C> bool IsDigit(C c)
{
    return c >= '0' && c <= '9';
}

// Compares two digit runs by value without overflow: leading zeros do not
// count, then the longer run is the larger number, then digit by digit.
template <class C> int CompareDigitRuns(const C*& a, const C*& b)
{
    // Looking one character ahead keeps the last zero, so "000" becomes "0" and not an empty run.
    // "007" against "12" becomes "7" against "12", and the shorter run is smaller.
    while (*a == '0' && IsDigit(a[1]))
        ++a;
    while (*b == '0' && IsDigit(b[1]))
        ++b;
    const C* sa = a;
    const C* sb = b;
    // The caller's pointers end up behind both runs, which lets Natural go on from there when the
    // values are equal.
    while (IsDigit(*a))
        ++a;
    while (IsDigit(*b))
        ++b;
    const auto la = a - sa;
    const auto lb = b - sb;
    if (la != lb)
        return la < lb ? -1 : 1;
    for (; sa != a; ++sa, ++sb)
        if (*sa != *sb)
            return *sa < *sb ? -1 : 1;
    return 0;
}

// Switches between comparing characters and comparing whole numbers. For "img9" and "img10" the
// letters match, two digits meet and start number mode, and the run of one digit is smaller than
// the run of two. Null counts as empty text.
template <class C> int Natural(const C* a, const C* b)
{
    static const C zero = 0;
    a = a ? a : &zero;
    b = b ? b : &zero;
    bool numberMode = false;
    while (*a && *b)
    {
        if (!numberMode)
        {
            for (; *a && *b; ++a, ++b)
            {
                const bool da = IsDigit(*a);
                const bool db = IsDigit(*b);
                if (da && db)
                {
                    numberMode = true;
                    break;
                }
                // A digit facing any other character sorts first, whatever the character codes
                // say.
                if (da)
                    return -1;
                if (db)
                    return 1;
                if (*a != *b)
                    return CharValue(*a) - CharValue(*b);
            }
        }
        else
        {
            if (const int r = CompareDigitRuns(a, b))
                return r;
            // The numbers were equal in value, so the text behind them decides. Leading zeros
            // leave no trace: "a01" and "a1" compare as equal.
            numberMode = false;
        }
    }
    // One text has run out, and the one with characters left is the larger.
    if (*b)
        return -1;
    if (*a)
        return 1;
    return 0;
}

// Containers with push_back keep the order of the text and its duplicates. The others, here
// std::set, take the field by insert, which sorts and drops repeats.
template <class Container> void AddField(Container& out, const char* p, int n)
{
    if constexpr (requires { out.push_back(CSTRING()); })
        out.push_back(CSTRING(p, n));
    else
        out.insert(CSTRING(p, n));
}

// Cuts text at any one character of separators. "a,,b" with "," gives a and b, or a, an empty
// field and b with keepEmpty. Null or empty separators make the whole text one field, and an empty
// text gives one empty field only with keepEmpty.
template <class Container>
void Split(Container& out, const CSTRING& text, const char* separators, bool keepEmpty)
{
    const char* seps = separators ? separators : "";
    const int nseps = static_cast<int>(std::strlen(seps));
    const char* s = text.c_str();
    const int n = text.length();
    // A zero byte inside the text is taken as content, not as a separator.
    auto isSeparator = [&](char c)
    {
        return c != 0 &&
               (nseps == 1 ? c == seps[0] : std::memchr(seps, c, static_cast<std::size_t>(nseps)) != nullptr);
    };
    int pos = 0;
    for (;;)
    {
        int end = pos;
        if (nseps > 0)
        {
            while (end < n && !isSeparator(s[end]))
                ++end;
        }
        else
            end = n;
        if (end > pos || keepEmpty)
            AddField(out, s + pos, end - pos);
        // Tested before stepping over the separator, so "a," goes round once more and yields a
        // last empty field when keepEmpty is set.
        if (end >= n)
            break;
        pos = end + 1;
    }
}

template <class C>
int ReplaceAllImpl(STRING_TMPL<C>& text, const STRING_TMPL<C>& what, const STRING_TMPL<C>& with)
{
    // An empty match would not move the search forward, so the loop could not end.
    if (what.IsEmpty())
        return 0;
    const STRING_TMPL<C> source(text); // text may be what or with
    const STRING_TMPL<C> oldText(what);
    const STRING_TMPL<C> newText(with);
    int count = 0;
    int from = 0;
    STRING_TMPL<C> result;
    // Searches the untouched copy and continues behind each match, so inserted text is not
    // searched again: "a" to "aa" turns "aba" into "aabaa" with a count of 2.
    for (int at = source.Find(oldText.c_str(), 0); at >= 0; at = source.Find(oldText.c_str(), from))
    {
        result.Append(source.c_str() + from, at - from);
        result += newText;
        from = at + oldText.length();
        ++count;
    }
    if (count == 0)
        return 0;
    result.Append(source.c_str() + from, source.length() - from);
    text = result;
    return count;
}

// size is the room in dest and limit, unless 0, lowers it; both include the terminator. With size
// 10 and limit 4 at most 3 characters and the zero are stored. A size of 0 writes nothing.
template <class C> C* CopyN(C* dest, const C* src, std::size_t size, std::size_t limit)
{
    if (size == 0 || !dest)
        return dest;
    if (limit != 0 && limit < size)
        size = limit;
    if (!src)
    {
        dest[0] = 0;
        return dest;
    }
    for (std::size_t i = 0; i < size; ++i)
    {
        dest[i] = src[i];
        if (src[i] == 0)
            return dest;
    }
    // The source did not end within size, so the last character copied gives way to the
    // terminator.
    dest[size - 1] = 0;
    return dest;
}

// Windows-1252 0x80-0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

CSTRING operator+(const CSTRING& a, const CSTRING& b)
{
    return Concat(a.c_str(), a.length(), b.c_str(), b.length());
}
CSTRING operator+(const CSTRING& a, const char* b)
{
    return Concat(a.c_str(), a.length(), b, Length(b));
}
CSTRING operator+(const CSTRING& a, char b)
{
    return Concat(a.c_str(), a.length(), &b, 1);
}
CSTRING operator+(const char* a, const CSTRING& b)
{
    return Concat(a, Length(a), b.c_str(), b.length());
}
WSTRING operator+(const WSTRING& a, const WSTRING& b)
{
    return Concat(a.c_str(), a.length(), b.c_str(), b.length());
}
WSTRING operator+(const WSTRING& a, const char16_t* b)
{
    return Concat(a.c_str(), a.length(), b, Length(b));
}
WSTRING operator+(const WSTRING& a, char16_t b)
{
    return Concat(a.c_str(), a.length(), &b, 1);
}
WSTRING operator+(const char16_t* a, const WSTRING& b)
{
    return Concat(a, Length(a), b.c_str(), b.length());
}

int CompareStrings(const CSTRING& a, const CSTRING& b)
{
    return CompareOrdinal(a, b);
}
int CompareStrings(const WSTRING& a, const WSTRING& b)
{
    return CompareOrdinal(a, b);
}

int NaturalCompare(const char* a, const char* b)
{
    return Natural(a, b);
}
int NaturalCompare(const char16_t* a, const char16_t* b)
{
    return Natural(a, b);
}

// Gives the result a block of its own, where a plain copy would share one.
CSTRING ToCSTRING(const CSTRING& s)
{
    return s.DeepCopy();
}

CSTRING ToCSTRING(const WSTRING& s)
{
    const int n = s.length();
    CSTRING out;
    if (n > 0)
    {
        char* p = out.GetBuffer(n);
        // Keeps just the low byte of each unit: U+0141 turns into 0x41, the letter A. WideToAnsi
        // is the conversion that goes by the code page.
        for (int i = 0; i < n; ++i)
            p[i] = static_cast<char>(s.c_str()[i] & 0xFF);
        out.ReleaseBuffer(n);
    }
    return out;
}

WSTRING ToWSTRING(const CSTRING& s)
{
    return WSTRING(s.c_str(), s.length());
}

WSTRING ToWSTRING(const WSTRING& s)
{
    return s.DeepCopy();
}

WSTRING Utf8ToWide(const char* bytes, int count)
{
    WSTRING out;
    if (!bytes || count <= 0)
        return out;
    // A lone byte from 0x80 up is no UTF-8: it is read in the ANSI code page,
    // which keeps the character instead of replacing it.
    if (count == 1)
        return bytes[0] ? AnsiToWide(bytes, 1) : out;
    // Never more units than bytes: a four-byte character gives two units.
    char16_t* p = out.GetBuffer(count);
    int n = 0;
    // The text ends at the first zero even if count goes further. The callback does not stop the
    // decoder, so it drops the units that follow.
    bool stopped = false;
    utf::Utf8ToUtf16(bytes, static_cast<std::size_t>(count),
                     [&](char16_t u)
                     {
                         if (u == 0)
                             stopped = true;
                         if (!stopped)
                             p[n++] = u;
                     });
    out.ReleaseBuffer(n);
    return out;
}

WSTRING Utf8ToWide(const char* bytes)
{
    return Utf8ToWide(bytes, Length(bytes));
}

WSTRING Utf8ToWide(const CSTRING& s)
{
    return Utf8ToWide(s.c_str(), s.length());
}

CSTRING WideToUtf8(const char16_t* units, int count)
{
    if (!units || count <= 0)
        return CSTRING();
    // Three bytes for each unit are enough: a single unit needs up to 3, and a surrogate pair
    // needs 4 for its two units. Up to 4096 units fit the stack buffer exactly, terminator
    // included, and longer text uses the heap.
    const std::size_t capacity = 3 * static_cast<std::size_t>(count) + 1;
    char stackBuffer[3 * 4096 + 1];
    std::string heap;
    char* buffer = stackBuffer;
    if (capacity > sizeof stackBuffer)
    {
        heap.resize(capacity);
        buffer = heap.data();
    }
    std::size_t n = 0;
    const char16_t* p = units;
    const char16_t* end = units + count;
    // Ends at count or at the first zero, whichever comes first. DecodeUtf16 moves p itself, so
    // the loop has no step of its own.
    while (p < end && *p != 0)
    {
        if (*p == 0x109F)
        {
            ++p; // the wide-text utilities' marker never reaches UTF-8
            continue;
        }
        utf::EncodeUtf8(utf::DecodeUtf16(p, end), [&](char c) { buffer[n++] = c; });
    }
    return CSTRING(buffer, static_cast<int>(n));
}

CSTRING WideToUtf8(const char16_t* units)
{
    return WideToUtf8(units, Length(units));
}

CSTRING WideToUtf8(const WSTRING& s)
{
    return WideToUtf8(s.c_str(), s.length());
}

// Gives one unit for each byte. Byte 0x80 becomes U+20AC through the table, while 0x81 has a 0
// entry and stays U+0081. Zero bytes are carried over and do not end the text.
WSTRING AnsiToWide(const char* bytes, int count)
{
    WSTRING out;
    if (!bytes || count <= 0)
        return out;
    char16_t* p = out.GetBuffer(count);
    for (int i = 0; i < count; ++i)
    {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const char16_t mapped = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(0);
        p[i] = mapped ? mapped : char16_t(b);
    }
    out.ReleaseBuffer(count);
    return out;
}

CSTRING WideToAnsi(const char16_t* units, int count)
{
    CSTRING out;
    if (!units || count <= 0)
        return out;
    char* p = out.GetBuffer(count);
    for (int i = 0; i < count; ++i)
    {
        const char16_t u = units[i];
        // Stands for any unit the code page cannot express.
        char b = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            b = static_cast<char>(u);
        else
        {
            for (int k = 0; k < 32; ++k)
            {
                // The second test mirrors AnsiToWide for the undefined bytes, so U+0081 goes back
                // to 0x81. U+0080 matches neither test, as that slot belongs to U+20AC, and
                // becomes a question mark.
                if (kCp1252High[k] == u || (kCp1252High[k] == 0 && u == 0x80 + k))
                {
                    b = static_cast<char>(0x80 + k);
                    break;
                }
            }
        }
        p[i] = b;
    }
    out.ReleaseBuffer(count);
    return out;
}

CSTRING FormatV(const char* format, FORMAT_ARGS args)
{
    CSTRING s;
    s.FormatV(format, args);
    return s;
}

WSTRING FormatV(const char16_t* format, FORMAT_ARGS args)
{
    WSTRING s;
    s.FormatV(format, args);
    return s;
}

// Fields are added to what out already holds; it is not cleared first.
void SplitString(std::list<CSTRING>& out, const CSTRING& text, const char* separators, bool keepEmpty)
{
    Split(out, text, separators, keepEmpty);
}
void SplitString(std::vector<CSTRING>& out, const CSTRING& text, const char* separators, bool keepEmpty)
{
    Split(out, text, separators, keepEmpty);
}
void SplitString(std::set<CSTRING>& out, const CSTRING& text, const char* separators, bool keepEmpty)
{
    Split(out, text, separators, keepEmpty);
}

int ReplaceAll(CSTRING& text, const CSTRING& what, const CSTRING& with)
{
    return ReplaceAllImpl(text, what, with);
}
int ReplaceAll(WSTRING& text, const WSTRING& what, const WSTRING& with)
{
    return ReplaceAllImpl(text, what, with);
}

char* CopyStringN(char* dest, const char* src, std::size_t size, std::size_t limit)
{
    return CopyN(dest, src, size, limit);
}
char16_t* CopyStringN(char16_t* dest, const char16_t* src, std::size_t size, std::size_t limit)
{
    return CopyN(dest, src, size, limit);
}
