/*
 * Converts text between plain, entity-escaped and URL-encoded forms and between 8-bit and 16-bit
 * characters, and also reads lines from a buffer and matches text against a filter. Templates in
 * the unnamed namespace do the work that is the same for both character widths, and the public
 * overloads forward to them. The duplicating functions return memory from malloc, which the caller
 * owns and releases with free. Widening maps each byte to one 16-bit unit and narrowing keeps the
 * low byte, so only units up to 0xFF survive the way there and back.
 */
#include "baselib/text/stringutils.h"

#include "baselib/debugtools/assert.h"
#include "baselib/text/tokenizer.h"
#include "baselib/text/wide_case.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
template <class C> std::size_t Length(const C* s)
{
    return std::char_traits<C>::length(s);
}

// A null set is treated as empty, and the terminator is never a member.
template <class C> bool InSet(C c, const C* set)
{
    for (; set && *set; ++set)
        if (*set == c)
            return true;
    return false;
}

// Only characters in the set are changed. With the set "<x", the text "a<x&" becomes "a&lt;&": "<"
// has an entity, "x" has none and is dropped, and "&" is not in the set. Entities go straight to
// the output, so their own "&" is not escaped again.
template <class C> STRING_TMPL<C> Escape(const STRING_TMPL<C>& text, const C* set)
{
    std::basic_string<C> out;
    for (const C c : text)
    {
        if (!InSet(c, set))
        {
            out += c;
            continue;
        }
        const char* entity = nullptr;
        switch (c)
        {
        case '"':
            entity = "&quot;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        default:
            break; // any other character of the set is left out
        }
        for (; entity && *entity; ++entity)
            out += static_cast<C>(*entity);
    }
    return STRING_TMPL<C>(std::basic_string_view<C>(out));
}

// The name is a slice of a longer text without a terminator, hence the length test first. Only the
// name is lowered, so expected must be lower case.
template <class C> bool NameIs(const C* name, std::size_t n, const char* expected)
{
    if (std::strlen(expected) != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
    {
        C c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<C>(c - 'A' + 'a');
        if (c != static_cast<C>(expected[i]))
            return false;
    }
    return true;
}

// Makes one pass and never looks again at what it has written, so "&amp;lt;" becomes "&lt;" and
// not "<". Numeric references are not in the table and stay as they are.
template <class C> STRING_TMPL<C> Unescape(const STRING_TMPL<C>& text)
{
    static const struct
    {
        const char* name;
        char value;
    } kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"quot", '"'}, {"nbsp", ' '}};
    const std::basic_string_view<C> in(text.c_str(), text.length());
    std::basic_string<C> out;
    std::size_t pos = 0;
    while (pos < in.size())
    {
        const std::size_t amp = in.find(C('&'), pos);
        if (amp == in.npos)
            break;
        // Without a semicolon no further entity can be complete, so the rest is copied unchanged
        // after the loop.
        const std::size_t semi = in.find(C(';'), amp + 1);
        if (semi == in.npos)
            break;
        out.append(in.substr(pos, amp - pos));
        const C* name = in.data() + amp + 1;
        const std::size_t n = semi - amp - 1;
        bool known = false;
        for (const auto& e : kEntities)
            if (NameIs(name, n, e.name))
            {
                out += static_cast<C>(e.value);
                known = true;
                break;
            }
        // The n characters of the name plus the "&" and the ";" around it.
        if (!known)
            out.append(in.substr(amp, n + 2));
        pos = semi + 1;
    }
    if (pos < in.size())
        out.append(in.substr(pos));
    return STRING_TMPL<C>(std::basic_string_view<C>(out));
}

template <class C> bool IsDigit(C c)
{
    return c >= '0' && c <= '9';
}
// True for a null or empty text as well, so a caller that needs a number must test for that
// separately.
template <class C> bool AllDigits(const C* s)
{
    for (; s && *s; ++s)
        if (!IsDigit(*s))
            return false;
    return true;
}
// False for a null or empty text, unlike AllDigits.
template <class C> bool AnyDigit(const C* s)
{
    for (; s && *s; ++s)
        if (IsDigit(*s))
            return true;
    return false;
}

// Asks for at least one element because malloc may return null for a size of zero.
template <class C> C* Allocate(std::size_t count)
{
    return static_cast<C*>(std::malloc((count ? count : 1) * sizeof(C)));
}

// Copies the line at *cursor and moves the cursor to the next one; returns 0 once the cursor is
// null or at the terminator. The size counts characters including the terminator. With size 4,
// "abcdef\nx" stores "abc" and leaves the cursor at "x". A size of 0 writes nothing but still
// skips the line.
template <class C> int ReadLine(C* destination, std::size_t size, C** cursor, bool reportLong)
{
    C* p = *cursor;
    if (p == nullptr || *p == 0)
        return 0;
    std::size_t i = 0;
    while (p[i] != 0 && p[i] != '\r' && p[i] != '\n')
        ++i;
    std::size_t copied = i;
    if (size == 0)
        copied = 0;
    else if (i >= size)
    {
        if (reportLong)
            ASSERT_MSG(i < size, "line of %d characters", static_cast<int>(i));
        copied = size - 1;
    }
    if (size > 0)
    {
        std::memcpy(destination, p, copied * sizeof(C));
        destination[copied] = 0;
    }
    // Advances by the full length, not the copied one, so the cut-off tail does not come back as
    // the next line.
    p += i;
    if (*p != 0)
        ++p;
    // Swallows the second half of CR LF and also any empty lines that follow: "a\n\n\nb" yields
    // only "a" and "b".
    while (*p == '\r' || *p == '\n')
        ++p;
    *cursor = p;
    return 1;
}
} // namespace

CSTRING EscapeEntities(const CSTRING& text, const char* set)
{
    return Escape(text, set);
}
WSTRING EscapeEntities(const WSTRING& text, const char16_t* set)
{
    return Escape(text, set);
}
CSTRING UnescapeEntities(const CSTRING& text)
{
    return Unescape(text);
}
WSTRING UnescapeEntities(const WSTRING& text)
{
    return Unescape(text);
}

bool IsAllDigits(const char16_t* text)
{
    return AllDigits(text);
}
bool IsAllDigits(const char* text)
{
    return AllDigits(text);
}
bool IsAllDigits(const WSTRING& text)
{
    return AllDigits(text.c_str());
}
bool IsAllDigits(const CSTRING& text)
{
    return AllDigits(text.c_str());
}
bool ContainsDigit(const char16_t* text)
{
    return AnyDigit(text);
}
bool ContainsDigit(const char* text)
{
    return AnyDigit(text);
}
bool ContainsDigit(const WSTRING& text)
{
    return AnyDigit(text.c_str());
}
bool ContainsDigit(const CSTRING& text)
{
    return AnyDigit(text.c_str());
}

// For the marker "m" and the rest "r" the result is "§m§\r", with a real backslash before the "r".
WSTRING ComposeMarkedPath(const WSTRING& marker, const WSTRING& rest)
{
    return Format(u"\u00A7%s\u00A7%c%s", marker.c_str(), u'\\', rest.c_str());
}

bool IsUrlSafeChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'' ||
           c == '(' || c == ')' || c == '*' || c == '!' || c == '-' || c == '.' || c == '_';
}

// Works on bytes, so a multi-byte character becomes several escapes. A "/" is 0x2F: the high half
// gives "2" and the low half "f", hence "%2f". A literal "+" is escaped too, which keeps it apart
// from an encoded space.
CSTRING UrlEncode(const CSTRING& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.length());
    for (const char ch : text)
    {
        // A negative char would give a negative index into kHex.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsUrlSafeChar(c))
            out += ch;
        else if (c == ' ')
            out += '+';
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return CSTRING(std::string_view(out));
}

// The reverse of UrlEncode. Hex digits may be in either case.
CSTRING UrlDecode(const CSTRING& text)
{
    const std::string_view in(text.c_str(), text.length());
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        const char c = in[i];
        if (c == '+')
            out += ' ';
        else if (c == '%')
        {
            // Never reads beyond the text: a trailing "%" or "%x" is dropped.
            if (i + 2 >= in.size())
                break;
            const char digits[3] = {in[i + 1], in[i + 2], 0};
            char* pEnd = nullptr;
            // strtol stops at the first character that is not a hex digit, so pEnd reaches the
            // terminator only if both were used. Otherwise the escape adds nothing, and its two
            // characters are skipped all the same.
            const long value = std::strtol(digits, &pEnd, 16);
            // clang-format off
            if (ASSERT(*pEnd==0))
                out += static_cast<char>(value);
            // clang-format on
            i += 2;
        }
        else
            out += c;
    }
    return CSTRING(std::string_view(out));
}

char* WideToNarrowDup(const char16_t* text)
{
    if (text == nullptr)
        return nullptr;
    return WideToNarrowDupN(text, Length(text));
}
char16_t* NarrowToWideDup(const char* text)
{
    if (text == nullptr)
        return nullptr;
    return NarrowToWideDupN(text, std::strlen(text));
}
// The destination needs room for the source length plus the terminator.
void WideToNarrowCopy(const char16_t* source, char* destination)
{
    const std::size_t n = Length(source);
    NarrowFromWideBytes(destination, source, n);
    destination[n] = 0;
}
void NarrowToWideCopy(char16_t* destination, const char* source)
{
    std::size_t i = 0;
    // The cast prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; source[i]; ++i)
        destination[i] = static_cast<unsigned char>(source[i]);
    destination[i] = 0;
}
// Unlike NarrowToWideDupN, this adds no terminator, so the caller must keep the length.
char16_t* NarrowToWideN(const char* text, std::size_t n)
{
    char16_t* out = Allocate<char16_t>(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    return out;
}
char16_t* NarrowToWideDupN(const char* text, std::size_t n)
{
    char16_t* out = Allocate<char16_t>(n + 1);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    out[n] = 0;
    return out;
}
char* WideToNarrowDupN(const char16_t* text, std::size_t n)
{
    return WideToNarrowN(text, Allocate<char>(n + 1), n);
}
// Needs n + 1 bytes in the buffer. Returning the buffer lets WideToNarrowDupN pass on its fresh
// allocation directly.
char* WideToNarrowN(const char16_t* text, char* buffer, std::size_t n)
{
    NarrowFromWideBytes(buffer, text, n);
    buffer[n] = 0;
    return buffer;
}
void NarrowFromWideBytes(char* buffer, const char16_t* text, std::size_t n)
{
    // Drops the high byte, so 0x0141 turns into 0x41, "A".
    for (std::size_t i = 0; i < n; ++i)
        buffer[i] = static_cast<char>(text[i] & 0xFF);
}
// Copies exactly n units and does not stop at a terminator, so the source must hold that many.
char16_t* WideDupN(const char16_t* text, std::size_t n)
{
    char16_t* out = Allocate<char16_t>(n + 1);
    std::memcpy(out, text, n * sizeof(char16_t));
    out[n] = 0;
    return out;
}
char* NarrowDupN(const char* text, std::size_t n)
{
    char* out = Allocate<char>(n + 1);
    std::memcpy(out, text, n);
    out[n] = 0;
    return out;
}
char* SafeStrCopy(char* destination, const char* source, std::size_t size, std::size_t limit)
{
    return CopyStringN(destination, source, size, limit);
}
char16_t* SafeStrCopy(char16_t* destination, const char16_t* source, std::size_t size, std::size_t limit)
{
    return CopyStringN(destination, source, size, limit);
}
// Stops after the source's terminator or after n units. When n runs out first no terminator is
// written: n = 3 with "abc" fills the destination without one, while "ab" gets it.
char16_t* CopyWideUpTo(char16_t* destination, const char16_t* source, std::size_t n)
{
    std::size_t i = 0;
    for (; i < n && source[i]; ++i)
        destination[i] = source[i];
    if (i < n)
        destination[i] = 0;
    return destination;
}
// Does not stop at a terminator, so n must lie within the text, and a search for 0 can succeed.
const char16_t* FindWideChar(const char16_t* text, char16_t c, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] == c)
            return text + i;
    return nullptr;
}
// The sign gives the order, as in 5 and 7 giving -2, as long as the true difference fits in an
// int.
int CompareInts(const int* a, const int* b)
{
    // Wraps like the plain difference but without overflowing.
    return static_cast<int>(static_cast<unsigned>(*a) - static_cast<unsigned>(*b));
}

// Cuts a long line silently, whereas the 16-bit overload also raises an assertion.
int ReadLineFromBuffer(char* destination, std::size_t size, char** cursor)
{
    return ReadLine(destination, size, cursor, false);
}
int ReadLineFromBuffer(char16_t* destination, std::size_t outsize, char16_t** cursor)
{
    return ReadLine(destination, outsize, cursor, true);
}

// Recognises text in scripts written without spaces between words, Chinese characters and Thai, by
// its first character alone. Any whitespace later in the text makes it an ordinary list of words.
bool IsUnspacedWord(const WSTRING& text)
{
    if (text.length() == 0)
        return false;
    const char16_t first = text.c_str()[0];
    const bool unspaced = (first >= 0x4E00 && first <= 0x9FCF) || (first >= 0xF900 && first <= 0xFAFF) ||
                          (first >= 0x0E00 && first <= 0x0E7F);
    return unspaced && text.FindOneOf(kWideWhitespace) < 0;
}

namespace
{
// Compares unit by unit after lowering both sides. An empty prefix matches every word.
bool StartsWithNoCase(const WSTRING& word, const WSTRING& prefix)
{
    if (prefix.length() > word.length())
        return false;
    for (int i = 0; i < prefix.length(); ++i)
        if (ToLowerWide(word.c_str()[i]) != ToLowerWide(prefix.c_str()[i]))
            return false;
    return true;
}
} // namespace

// Every query word must begin some word, in any order, and one word may serve several query words.
// The words "green apple" match the query "ap gr" but not "ap x". A query without words matches
// everything.
bool MatchWordPrefixes(const WSTRLIST& words, const WSTRLIST& queryWords)
{
    for (int q = 0; q < queryWords.GetCount(); ++q)
    {
        bool found = false;
        for (int w = 0; w < words.GetCount() && !found; ++w)
            found = StartsWithNoCase(*words[w], *queryWords[q]);
        if (!found)
            return false;
    }
    return true;
}

bool IsFilteredOut(const WSTRING& text, const WSTRING& filter)
{
    if (IsUnspacedWord(filter))
    {
        WSTRING lowerText = text, lowerFilter = filter;
        lowerText.MakeLower();
        lowerFilter.MakeLower();
        return lowerFilter.Find(lowerText.c_str()) < 0;
    }
    // Here the filter is matched by word beginnings, and the result is inverted because true means
    // the text is to be hidden.
    const WSTRLIST words(text, WSTRING_RANGE(kWideWhitespace));
    const WSTRLIST filterWords(filter, WSTRING_RANGE(kWideWhitespace));
    return !MatchWordPrefixes(words, filterWords);
}
