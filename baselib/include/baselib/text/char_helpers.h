// One-character helpers: lower-casing and the value of a hexadecimal digit.
#pragma once

#include "baselib/text/wide_case.h"

// 'A' to 'Z' become 'a' to 'z'; every other byte, 128 and above included, stays.
inline char CharToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
inline char16_t CharToLower(char16_t c)
{
    return ToLowerWide(c);
}

// Checks nothing: callers pass hexadecimal digits only ('g' gives 16, a blank -55).
inline int HexDigitValue(char c)
{
    const int digit = static_cast<signed char>(c) - '0';
    if (digit >= 0 && digit <= 9)
        return digit;
    return static_cast<signed char>(CharToLower(c)) - 87;
}
inline int HexDigitValue(char16_t c)
{
    const int digit = static_cast<int>(c) - '0';
    if (digit >= 0 && digit <= 9)
        return digit;
    return static_cast<int>(CharToLower(c)) - 87;
}

// The value of a hexadecimal digit, or -1 for any other character (for
// readers of outside text, which must check).
inline int CheckedHexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}
