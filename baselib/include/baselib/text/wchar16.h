// The wide C run-time functions on 16-bit text (UTF-16 code units, char16_t).
//
// wchar_t is 32 bits on Linux and is not used for system text, so the wcs*
// family and the Microsoft run-time extras are supplied here as overloads for
// char16_t. They behave as the Microsoft run time does in its "C" locale:
//   - case-insensitive functions (_wcsicmp, _wcsnicmp, _wcslwr, _wcsupr and the
//     narrow _stricmp family) fold the ASCII letters only and compare the
//     lower-cased values (so '_' sorts before every letter);
//   - number parsers accept leading white space, a sign and, for base 0 or 16,
//     a "0x" prefix; they never depend on the process locale (the decimal point
//     is always '.'); errno is set to ERANGE on overflow.
//   - long is 64 bits on this platform, as for the narrow strtol: wcstol and
//     wcstoul return that width. _wtoi gives a 32-bit result.
// Every function takes zero-terminated text unless a count is given; null
// pointers are the caller's error, as with the C functions.
#pragma once

// The standard headers come first: their using-declarations (std::wcstol, ...)
// must see the C functions alone, not the char16_t overloads below.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

// Length, copy, concatenation.
std::size_t wcslen(const char16_t* s);
std::size_t wcsnlen(const char16_t* s, std::size_t maxCount);
char16_t* wcscpy(char16_t* dest, const char16_t* src);
char16_t* wcsncpy(char16_t* dest, const char16_t* src, std::size_t count); // pads with zeros, as strncpy
char16_t* wcscat(char16_t* dest, const char16_t* src);
char16_t* wcsncat(char16_t* dest, const char16_t* src, std::size_t count); // always terminates
char16_t* _wcsdup(const char16_t* s); // malloc'ed copy, release with free

// Ordinal comparison of 16-bit units taken unsigned.
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, std::size_t count);

// Case-insensitive comparison with the run time's ASCII rule.
int _wcsicmp(const char16_t* a, const char16_t* b);
int _wcsnicmp(const char16_t* a, const char16_t* b, std::size_t count);
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, std::size_t count);

// Searching. The const overloads return const pointers, as in C++.
const char16_t* wcschr(const char16_t* s, char16_t ch); // ch 0 finds the terminator
char16_t* wcschr(char16_t* s, char16_t ch);
const char16_t* wcsrchr(const char16_t* s, char16_t ch);
char16_t* wcsrchr(char16_t* s, char16_t ch);
const char16_t* wcsstr(const char16_t* s, const char16_t* sub); // empty sub finds s
char16_t* wcsstr(char16_t* s, const char16_t* sub);
const char16_t* wcspbrk(const char16_t* s, const char16_t* set);
std::size_t wcsspn(const char16_t* s, const char16_t* set);
std::size_t wcscspn(const char16_t* s, const char16_t* set);

// In-place changes; each returns s.
char16_t* _wcsrev(char16_t* s);
char16_t* _wcslwr(char16_t* s); // ASCII letters only
char16_t* _wcsupr(char16_t* s); // ASCII letters only
char* _strrev(char* s);
char* _strlwr(char* s);
char* _strupr(char* s);

// Number parsing. end (may be null) receives the first unparsed character, or
// s itself when no number was read.
long wcstol(const char16_t* s, char16_t** end, int base);
unsigned long wcstoul(const char16_t* s, char16_t** end, int base); // "-1" gives ULONG_MAX
long long wcstoll(const char16_t* s, char16_t** end, int base);
unsigned long long wcstoull(const char16_t* s, char16_t** end, int base);
double wcstod(const char16_t* s, char16_t** end);
int _wtoi(const char16_t* s);         // 32-bit, saturates on overflow
long _wtol(const char16_t* s);        // as wcstol(s, nullptr, 10)
long long _wtoi64(const char16_t* s); // 64-bit, saturates on overflow
double _wtof(const char16_t* s);

// The 32- and 64-bit integer parsers behind the functions above and the
// strings' ToInt/ToQWORD, for both widths. They follow the C rules (white space,
// sign, base 0 reads "0x" and "0" prefixes) with the Microsoft 32-bit ranges:
// the signed forms set ERANGE beyond their range and saturate; the unsigned
// forms accept a minus sign and negate modulo 2^n, and set ERANGE (giving the
// maximum) when the magnitude exceeds the type.
std::int32_t StrToInt32(const char* s, const char** end, int base);
std::int32_t StrToInt32(const char16_t* s, const char16_t** end, int base);
std::uint32_t StrToUInt32(const char* s, const char** end, int base);
std::uint32_t StrToUInt32(const char16_t* s, const char16_t** end, int base);
std::int64_t StrToInt64(const char* s, const char** end, int base);
std::int64_t StrToInt64(const char16_t* s, const char16_t** end, int base);
std::uint64_t StrToUInt64(const char* s, const char** end, int base);
std::uint64_t StrToUInt64(const char16_t* s, const char16_t** end, int base);
// strtod with '.' as the decimal point whatever the process locale is (Qt sets
// the locale from the environment); errno as strtod sets it.
double StrToDouble(const char16_t* s, const char16_t** end);
double StrToDouble(const char* s, const char** end);
