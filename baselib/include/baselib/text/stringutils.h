// String utilities: the five XML entities, digit tests, the marked-path
// composer, form-style URL encoding, byte-wise narrow/wide conversions into
// new heap buffers, bounded copies, lines out of a text in memory and the
// search-as-you-type word filter.
//
// Byte-wise conversions are not code-page conversions: widening zero-extends
// each byte, narrowing keeps the low 8 bits of each UTF-16 unit. Heap results
// come from malloc; the caller frees them.
#pragma once

#include "baselib/buffers/string_tmpl.h"
#include "baselib/strlist.h"

#include <cstddef>

// Replaces each character of text that is in set: '"' "&quot;", '&' "&amp;",
// '\'' "&apos;", '<' "&lt;", '>' "&gt;"; other characters of the set are dropped.
CSTRING EscapeEntities(const CSTRING& text, const char* set);
WSTRING EscapeEntities(const WSTRING& text, const char16_t* set);
// amp, lt, gt, apos, quot (any case) and nbsp (a plain space); every other
// reference, numeric ones included, stays as written.
CSTRING UnescapeEntities(const CSTRING& text);
WSTRING UnescapeEntities(const WSTRING& text);

// ASCII digits; the empty text is all digits and contains none.
bool IsAllDigits(const char16_t* text);
bool IsAllDigits(const char* text);
bool IsAllDigits(const WSTRING& text);
bool IsAllDigits(const CSTRING& text);
bool ContainsDigit(const char16_t* text);
bool ContainsDigit(const char* text);
bool ContainsDigit(const WSTRING& text);
bool ContainsDigit(const CSTRING& text);

// "§" marker "§\" rest.
WSTRING ComposeMarkedPath(const WSTRING& marker, const WSTRING& rest);

bool IsUrlSafeChar(unsigned char c);
// Safe bytes as they are, a space as "+", others as "%xx" (lower-case hex).
CSTRING UrlEncode(const CSTRING& text);
// "+" a space, "%xx" the byte; a bad escape reports "*pEnd==0" and is dropped,
// as is a "%" too near the end for two digits.
CSTRING UrlDecode(const CSTRING& text);

char* WideToNarrowDup(const char16_t* text);
char16_t* NarrowToWideDup(const char* text);
void WideToNarrowCopy(const char16_t* source, char* destination);
void NarrowToWideCopy(char16_t* destination, const char* source);
char16_t* NarrowToWideN(const char* text, std::size_t n);
char16_t* NarrowToWideDupN(const char* text, std::size_t n);
char* WideToNarrowDupN(const char16_t* text, std::size_t n);
char* WideToNarrowN(const char16_t* text, char* buffer, std::size_t n);
void NarrowFromWideBytes(char* buffer, const char16_t* text, std::size_t n);
char16_t* WideDupN(const char16_t* text, std::size_t n);
char* NarrowDupN(const char* text, std::size_t n);
char* SafeStrCopy(char* destination, const char* source, std::size_t size, std::size_t limit = 0);
char16_t* SafeStrCopy(char16_t* destination, const char16_t* source, std::size_t size, std::size_t limit = 0);
// The source with its terminator when shorter than n, else its first n
// characters (then not terminated).
char16_t* CopyWideUpTo(char16_t* destination, const char16_t* source, std::size_t n);
const char16_t* FindWideChar(const char16_t* text, char16_t c, std::size_t n);
int CompareInts(const int* a, const int* b);

// Copies the line at *cursor (up to CR, LF or the end) into destination and
// moves the cursor past it and any following line ends; 0 at the end of the
// text. A line that does not fit size characters with its terminator is cut
// (the wide form reports "i < outsize").
int ReadLineFromBuffer(char* destination, std::size_t size, char** cursor);
int ReadLineFromBuffer(char16_t* destination, std::size_t outsize, char16_t** cursor);

// A CJK ideograph or Thai character first, and no whitespace " \t\r\n".
bool IsUnspacedWord(const WSTRING& text);
// Every query word begins, ignoring case, at least one of the words.
bool MatchWordPrefixes(const WSTRLIST& words, const WSTRLIST& queryWords);
// True when text does not match filter (see IsUnspacedWord for the two modes).
bool IsFilteredOut(const WSTRING& text, const WSTRING& filter);
