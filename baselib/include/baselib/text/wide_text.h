// Utilities on wide (UTF-16) texts: the heap copy of a wide text, a UTF-8
// validity test, and small helpers for number texts, token lists, marker-blind
// comparison, digit grouping and character replacement.
//
// The UTF-8 conversions Utf8ToWide and WideToUtf8 live with the strings.
// C-level results come from malloc and are released with free.
#pragma once

#include <memory>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/listof.h"

// The marker character: WideToUtf8 drops it, the marker-blind comparison
// skips it together with '^'.
constexpr char16_t WIDE_TEXT_MARKER = 0x109F;

// A list of heap copies of wide texts, freed with free when cleared.
using TOKEN_LIST = LISTOF<char16_t*, LISTOF_FREE>;
// Owns a token list; moving hands the list on and leaves the source empty.
using TOKEN_LIST_HOLDER = std::unique_ptr<TOKEN_LIST>;

// True when bytes[0, count) is UTF-8 that Utf8ToWide decodes without a
// replacement: overlong forms, encoded surrogates, code points above U+10FFFF,
// leads F5-FF, stray continuations and cut-off sequences are invalid. A single
// byte from 0x80 up is invalid too (Utf8ToWide reads that one in the ANSI code
// page instead). Nothing beyond count is read.
bool IsValidUtf8(const char* bytes, int count);
bool IsValidUtf8(const char* text);

// A malloc copy of a zero-terminated wide text (release with free); null for
// null, and null when memory runs out.
char16_t* DupWideString(const char16_t* text);

// An optional '-', digits and at most one '.'; other characters are ignored
// and the empty text counts as a number.
bool IsNumberText(const WSTRING& text);

// qsort comparisons over arrays of text pointers: each argument points at one
// element (a const char16_t* or const char*).
int CompareByLengthDescending(const void* a, const void* b); // longer first
int CompareNarrowNoCase(const void* a, const void* b);       // as _stricmp

// Appends to list a heap copy of every maximal run of characters not in
// separators. lowerCase maps each character with ToLowerWide; sortMode 1
// sorts the whole list longer-first. outIndex (may be null) receives -1 when
// there are no tokens, else the position, after sorting, of the last item
// equal to the first token. Long tokens are kept whole.
void SplitTokens(TOKEN_LIST& list, const char16_t* text, const char16_t* separators, int sortMode,
                 bool lowerCase, int* outIndex);

// A new owning token list: split at separators, or, without separators, the
// whole text as one item (outIndex then 0).
TOKEN_LIST_HOLDER MakeTokenList(const char16_t* text, const char16_t* separators, int sortMode,
                                bool lowerCase, int* outIndex);

// The number of maximal runs of characters not in separators.
int CountTokens(const char16_t* text, const char16_t* separators);

// Ordinal comparison that skips '^' and the marker character: -1, 0 or 1.
int CompareIgnoringMarkers(const char16_t* a, const char16_t* b);

// text without the marker character.
WSTRING RemoveMarkers(const WSTRING& text);

// Inserts separator between groups of three from the right ("1234567" gives
// "1,234,567"); texts of up to two characters come back unchanged.
WSTRING GroupDigits(const WSTRING& text, char16_t separator);

// text with every c replaced by replacement.
WSTRING ReplaceChar(const WSTRING& text, char16_t c, const WSTRING& replacement);
