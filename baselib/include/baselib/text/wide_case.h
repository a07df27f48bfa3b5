// Case mapping of single UTF-16 code units (no surrogate handling): ASCII,
// Cyrillic, Greek, full-width Latin and a table of Latin letters with
// diacritics. Characters outside these come back unchanged.
//
// WSTRING::MakeUpper, MakeLower and FindNoCase use this mapping; the other
// case-insensitive comparisons of the strings fold ASCII only (_wcsicmp).
#pragma once

char16_t ToLowerWide(char16_t c);
char16_t ToUpperWide(char16_t c);

// ToUpperWide(a) - ToUpperWide(b): negative, zero or positive.
int CompareCharNoCase(char16_t a, char16_t b);
