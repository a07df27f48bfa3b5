// Hangul helpers for UTF-16 text, one code unit a character (no surrogates):
// jamo classes, conjoining/compatibility jamo conversion, syllable composition
// and decomposition, and a combiner that does what typing one more jamo after
// a syllable does. Failed preconditions are reported and the functions go on.
#pragma once

#include "baselib/buffers/string_tmpl.h"

// --- Character classes --------------------------------------------------------
// Conjoining jamo: initial consonants, medial vowels, final consonants.
constexpr bool IsInitial(char16_t c)
{
    return c >= 0x1100 && c <= 0x1112;
}
constexpr bool IsMedial(char16_t c)
{
    return c >= 0x1161 && c <= 0x1175;
}
constexpr bool IsFinal(char16_t c)
{
    return c >= 0x11A8 && c <= 0x11C2;
}
constexpr bool IsJamo(char16_t c)
{
    return IsInitial(c) || IsMedial(c) || IsFinal(c);
}
// Compatibility jamo: consonants U+3131 to U+314E, vowels U+314F to U+3163.
constexpr bool IsConsonant(char16_t c)
{
    return c >= 0x3131 && c <= 0x314E;
}
constexpr bool IsVowel(char16_t c)
{
    return c >= 0x314F && c <= 0x3163;
}
constexpr bool IsCommonHangulCompatibilityJamo(char16_t c)
{
    return c >= 0x3131 && c <= 0x3163;
}
constexpr bool IsHangulSyllable(char16_t c)
{
    return c >= 0xAC00 && c <= 0xD7A3;
}

// --- Conjoining and compatibility jamo ----------------------------------------
// The character of toTable at the position of c in fromTable (both
// zero-terminated); a character not in fromTable, or a position toTable does
// not reach, is reported and gives 0.
char16_t MapJamo(char16_t c, const char16_t* fromTable, const char16_t* toTable);

// A letter without the other form (such as U+3133 as an initial, U+3138 as a
// final) is reported and gives 0.
char16_t CompatToInitial(char16_t c);
char16_t InitialToCompat(char16_t c);
char16_t CompatToMedial(char16_t c);
char16_t MedialToCompat(char16_t c);
char16_t CompatToFinal(char16_t c); // 0 stays 0 (no final)
char16_t FinalToCompat(char16_t c); // 0 stays 0

// --- Syllables ---------------------------------------------------------------------
// FinalJamo 0 means no final.
char16_t ComposeHangul(char16_t InitialJamo, char16_t MedialJamo, char16_t FinalJamo);
// Splits a syllable; FinalJamo is 0 without a final. False when the input was
// no syllable (the parts are then meaningless).
bool DecomposeHangul(char16_t aSyllable, char16_t& InitialJamo, char16_t& MedialJamo, char16_t& FinalJamo);
// The same from compatibility jamo: consonant, vowel, consonant or 0.
char16_t ComposeFromCompatibility(char16_t InitialJamo, char16_t MedialJamo, char16_t FinalJamo);

// A consonant followed by a vowel gives their syllable; any other pair (also a
// consonant no syllable starts with, such as U+3133) the two characters.
WSTRING CombineCompatibilityJamo(char16_t aFirst, char16_t aSecond);

// --- Double finals and compound vowels ---------------------------------------------
// The double final of aFinal followed by aJamo, else aFinal unchanged.
char16_t AddToFinal(char16_t aFinal, char16_t aJamo);
// A double final gives its first part and the compatibility jamo of its
// second; a single final gives 0 and its own compatibility jamo. A non-final
// is reported and treated as U+11A8. True when compatibility is a jamo.
bool SplitFinal(char16_t final, char16_t& firstFinal, char16_t& compatibility);
// The compound vowel of aMedial followed by aJamo, else aMedial unchanged.
char16_t AddToMedial(char16_t aMedial, char16_t aJamo);
// The two compatibility vowels of a compound medial (a static two-character
// text), or null for any other medial.
const char16_t* SplitCompoundMedial(char16_t aMedial);

// --- Texts ---------------------------------------------------------------------------
// What typing aJamo after aSyllable gives: one syllable, or two characters.
// Failed preconditions give the two characters as typed.
WSTRING AppendJamo(char16_t aSyllable, char16_t aJamo);
// Every syllable spelled out in compatibility jamo (compound vowels and double
// finals as two letters); other characters copied.
WSTRING DecomposeToCompatibilityJamo(const WSTRING& aString);
// Every syllable replaced by the compatibility jamo of its initial.
WSTRING HangulInitials(const WSTRING& aString);
