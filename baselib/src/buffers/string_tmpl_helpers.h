// Helpers shared by the files of STRING_TMPL: the C library's comparisons
// and searches for both widths, character sets and the failed-check report.
#pragma once

#include "baselib/buffers/string_tmpl.h"
#include "baselib/text/wide_case.h"

#include <cstring>

// Reports a failed check with a condition text of its own.
#define STR_REPORT(cond, ...)                                                                                \
    ASSERTION_HANDLER::AssertionFailed(ASSERTION_HANDLER::GetInstance(), __FILE__, __LINE__, cond,           \
                                       ##__VA_ARGS__)

namespace string_detail
{

template <class C> using traits = std::char_traits<C>;

// The zero is static, so the pointer stays valid after the call.
template <class C> const C* EmptyText()
{
    static const C zero = 0;
    return &zero;
}

// Lets callers walk a text without a null test: a null set becomes one that ends at once.
template <class C> const C* OrEmpty(const C* text)
{
    return text ? text : EmptyText<C>();
}

// Null counts as length 0.
template <class C> int Len(const C* text)
{
    return text ? static_cast<int>(traits<C>::length(text)) : 0;
}

// The branch for the other width is discarded at compile time, so each function is only called
// with its own character type. The other wrappers below work the same way.
template <class C> int Cmp(const C* a, const C* b)
{
    if constexpr (std::is_same_v<C, char>)
        return std::strcmp(a, b);
    else
        return wcscmp(a, b);
}

template <class C> int NCmp(const C* a, const C* b, std::size_t n)
{
    if constexpr (std::is_same_v<C, char>)
        return std::strncmp(a, b, n);
    else
        return wcsncmp(a, b, n);
}

template <class C> int ICmp(const C* a, const C* b)
{
    if constexpr (std::is_same_v<C, char>)
        return _stricmp(a, b);
    else
        return _wcsicmp(a, b);
}

template <class C> int INCmp(const C* a, const C* b, std::size_t n)
{
    if constexpr (std::is_same_v<C, char>)
        return _strnicmp(a, b, n);
    else
        return _wcsnicmp(a, b, n);
}

template <class C> const C* StrStr(const C* s, const C* sub)
{
    if constexpr (std::is_same_v<C, char>)
        return std::strstr(s, sub);
    else
        return wcsstr(s, sub);
}

// The set ends at its zero, so zero can't be a member.
template <class C> bool InSet(const C* set, C c)
{
    if (c == 0)
        return false;
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

// The set is counted, so unlike in InSet a zero can be a member.
template <class C> bool InRange(STRING_RANGE<C> set, C c)
{
    for (int i = 0; i < set.count; ++i)
        if (set.ptr[i] == c)
            return true;
    return false;
}

// For char only a to z change, as in 97 to 65; other bytes stay as they are.
template <class C> C FoldUpper(C c)
{
    if constexpr (std::is_same_v<C, char>)
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    else
        return ToUpperWide(c);
}

// Tab, line feed, carriage return and space. Vertical tab (11) and form feed (12) are not blanks
// here.
template <class C> bool IsBlank(C c)
{
    return c == 9 || c == 10 || c == 13 || c == 32;
}

// Counted search, so a range need not end at a terminator.
template <class C> int FindRange(const C* s, int length, int start, const C* sub, int subLength)
{
    // An empty search text is never found, whereas strstr would match it at once.
    if (subLength <= 0)
        return -1;
    // With length 5 and subLength 2 the last position tried is 3, so the comparison stays inside
    // the text. start must not be negative.
    for (int p = start; p + subLength <= length; ++p)
    {
        if (s[p] == sub[0] && traits<C>::compare(s + p, sub, static_cast<std::size_t>(subLength)) == 0)
            return p;
    }
    return -1;
}

} // namespace string_detail
