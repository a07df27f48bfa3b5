// Kana helpers for UTF-16 text, one code unit a character (no surrogates):
// hiragana/katakana conversion and the kana collation order.
#pragma once

#include "baselib/buffers/string_tmpl.h"

// U+3041 to U+3094 and U+30A1 to U+30F4: the kana that have a partner 0x60 away.
constexpr bool IsConvertibleHiragana(char16_t c)
{
    return c >= 0x3041 && c <= 0x3094;
}
constexpr bool IsConvertibleKatakana(char16_t c)
{
    return c >= 0x30A1 && c <= 0x30F4;
}

// A convertible kana moved to the other syllabary; any other character unchanged.
char16_t KatakanaToHiragana(char16_t aKana);
char16_t HiraganaToKatakana(char16_t aKana);

// The string forms give the same (shared) string when nothing converts,
// otherwise a private copy with every convertible character converted.
WSTRING KatakanaToHiragana(const WSTRING& text);
WSTRING HiraganaToKatakana(const WSTRING& text);

// -1, 0 or 1. Inside U+3040 to U+30FF the kana order decides (katakana before
// hiragana of the same sound, small before normal, unvoiced before voiced);
// a character outside that block compares by code point.
int KanaCompare(char16_t a, char16_t b);

// -1, 0 or 1: the first pair KanaCompare does not call equal decides, else
// the shorter text is the smaller.
int KanaStringCompare(const WSTRING& a, const WSTRING& b);
