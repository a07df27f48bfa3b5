/*
 * Takes Hangul syllables apart and puts them together, moving between conjoining jamo, which are
 * distinct for each place in the syllable, and compatibility jamo, the stand-alone letters.
 * MapJamo translates between the two through paired tables, ComposeHangul and DecomposeHangul do
 * the syllable arithmetic, and the compound tables join and split double finals and compound
 * vowels. On these, AppendJamo adds one typed letter to a syllable, DecomposeToCompatibilityJamo
 * spells a text out letter by letter, and HangulInitials reduces each syllable to its first
 * consonant.
 */
#include "baselib/unicode/korean.h"

#include <cstdint>
#include <iterator>
#include <new>

namespace
{
// Conjoining jamo and the compatibility jamo of the same letter, position by
// position (zero-terminated, used in pairs).
constexpr char16_t kInitials[] = u"\u1100\u1101\u1102\u1103\u1104\u1105\u1106\u1107\u1108\u1109\u110A"
                                 u"\u110B\u110C\u110D\u110E\u110F\u1110\u1111\u1112";
constexpr char16_t kCompatInitials[] = u"\u3131\u3132\u3134\u3137\u3138\u3139\u3141\u3142\u3143\u3145\u3146"
                                       u"\u3147\u3148\u3149\u314A\u314B\u314C\u314D\u314E";
constexpr char16_t kMedials[] = u"\u1161\u1162\u1163\u1164\u1165\u1166\u1167\u1168\u1169\u116A\u116B"
                                u"\u116C\u116D\u116E\u116F\u1170\u1171\u1172\u1173\u1174\u1175";
constexpr char16_t kCompatMedials[] = u"\u314F\u3150\u3151\u3152\u3153\u3154\u3155\u3156\u3157\u3158\u3159"
                                      u"\u315A\u315B\u315C\u315D\u315E\u315F\u3160\u3161\u3162\u3163";
constexpr char16_t kFinals[] = u"\u11A8\u11A9\u11AA\u11AB\u11AC\u11AD\u11AE\u11AF\u11B0\u11B1\u11B2\u11B3"
                               u"\u11B4\u11B5\u11B6\u11B7\u11B8\u11B9\u11BA\u11BB\u11BC\u11BD\u11BE\u11BF"
                               u"\u11C0\u11C1\u11C2";
constexpr char16_t kCompatFinals[] = u"\u3131\u3132\u3133\u3134\u3135\u3136\u3137\u3139\u313A\u313B\u313C"
                                     u"\u313D\u313E\u313F\u3140\u3141\u3142\u3144\u3145\u3146\u3147\u3148"
                                     u"\u314A\u314B\u314C\u314D\u314E";
// A letter added to one table of a pair but not to the other stops the build. The extra element is
// the terminating zero.
static_assert(sizeof(kInitials) == sizeof(kCompatInitials) && sizeof(kInitials) / 2 == 19 + 1);
static_assert(sizeof(kMedials) == sizeof(kCompatMedials) && sizeof(kMedials) / 2 == 21 + 1);
static_assert(sizeof(kFinals) == sizeof(kCompatFinals) && sizeof(kFinals) / 2 == 27 + 1);

constexpr char16_t kSyllableBase = 0xAC00;
constexpr char16_t kInitialBase = 0x1100;
constexpr char16_t kMedialBase = 0x1161;
// One below the first final, 0x11A8, so index 0 can mean "none" and index 1 gives 0x11A8.
constexpr char16_t kFinalBase = 0x11A7;
constexpr int kMedialCount = 21;
constexpr int kFinalCount = 28; // 27 finals and "none"
// 21 * 28 = 588 consecutive syllables share one initial.
constexpr int kPerInitial = kMedialCount * kFinalCount;

// The position of c in a zero-terminated table, -1 when absent (0 included).
int FindInTable(char16_t c, const char16_t* table)
{
    // A search for zero would match the terminator and give the position behind the last letter.
    if (c == 0)
        return -1;
    const char16_t* pos = wcschr(table, c);
    return pos ? static_cast<int>(pos - table) : -1;
}

// Compound vowels: the medial, the vowel typed after it, the compound.
struct COMPOUND
{
    // The first and the compound are conjoining jamo, as found in a decomposed syllable; the
    // middle one is a compatibility letter, as typed.
    char16_t first;
    char16_t jamo;
    char16_t compound;
};
constexpr COMPOUND kCompoundMedials[] = {
    {0x1169, 0x314F, 0x116A}, {0x1169, 0x3150, 0x116B}, {0x1169, 0x3163, 0x116C}, {0x116E, 0x3153, 0x116F},
    {0x116E, 0x3154, 0x1170}, {0x116E, 0x3163, 0x1171}, {0x1173, 0x3163, 0x1174},
};
// Double finals: the first final, the consonant typed after it, the double.
constexpr COMPOUND kDoubleFinals[] = {
    {0x11A8, 0x3145, 0x11AA}, {0x11AB, 0x3148, 0x11AC}, {0x11AB, 0x314E, 0x11AD}, {0x11AF, 0x3131, 0x11B0},
    {0x11AF, 0x3141, 0x11B1}, {0x11AF, 0x3142, 0x11B2}, {0x11AF, 0x3145, 0x11B3}, {0x11AF, 0x314C, 0x11B4},
    {0x11AF, 0x314D, 0x11B5}, {0x11AF, 0x314E, 0x11B6}, {0x11B8, 0x3145, 0x11B9},
};
// The two compatibility vowels of each compound medial, in kCompoundMedials order.
constexpr char16_t kCompoundMedialTexts[][3] = {
    u"\u3157\u314F", u"\u3157\u3150", u"\u3157\u3163", u"\u315C\u3153",
    u"\u315C\u3154", u"\u315C\u3163", u"\u3161\u3163",
};
// Only the number of entries is checked. The order must be kept by hand, because
// SplitCompoundMedial uses one index for both tables.
static_assert(std::size(kCompoundMedialTexts) == std::size(kCompoundMedials));

WSTRING TwoCharacters(char16_t a, char16_t b)
{
    const char16_t text[2] = {a, b};
    return WSTRING(text, 2);
}

// The compatibility jamo of one syllable (up to five) into out; returns the count.
int SpellSyllable(char16_t syllable, char16_t* out)
{
    char16_t initial = 0;
    char16_t medial = 0;
    char16_t final = 0;
    // The longest case is a compound medial with a double final: 0xC643 is spelled 0x3147, 0x3157,
    // 0x314F, 0x3131, 0x3145.
    DecomposeHangul(syllable, initial, medial, final);
    int n = 0;
    out[n++] = InitialToCompat(initial);
    if (const char16_t* pair = SplitCompoundMedial(medial))
    {
        out[n++] = pair[0];
        out[n++] = pair[1];
    }
    else
        out[n++] = MedialToCompat(medial);
    if (final != 0)
    {
        char16_t firstFinal = 0;
        char16_t compatibility = 0;
        SplitFinal(final, firstFinal, compatibility);
        // For a single final SplitFinal leaves this part at zero and puts the whole letter into
        // compatibility, so just one is written.
        if (firstFinal != 0)
            out[n++] = FinalToCompat(firstFinal);
        out[n++] = compatibility;
    }
    return n;
}
} // namespace

// Translates by position: 0x3134 is at index 2 of the compatibility initials and becomes 0x1102. A
// character missing from the from-table, such as 0x3133 looked up as an initial, is reported and
// gives 0.
char16_t MapJamo(char16_t c, const char16_t* fromTable, const char16_t* toTable)
{
    if (!ASSERT(fromTable != nullptr && toTable != nullptr))
        return 0;
    const int pos = FindInTable(c, fromTable);
    if (pos < 0)
    {
        ASSERTION_HANDLER::AssertionFailed(ASSERTION_HANDLER::GetInstance(), __FILE__, __LINE__,
                                           "(\"pos == NULL\", false)", nullptr);
        return 0;
    }
    // A to-table shorter than the from-table must not be read past its end.
    if (!ASSERT(pos < static_cast<int>(wcslen(toTable))))
        return 0;
    return toTable[pos];
}

char16_t CompatToInitial(char16_t c)
{
    return MapJamo(c, kCompatInitials, kInitials);
}
char16_t InitialToCompat(char16_t c)
{
    return MapJamo(c, kInitials, kCompatInitials);
}
char16_t CompatToMedial(char16_t c)
{
    return MapJamo(c, kCompatMedials, kMedials);
}
char16_t MedialToCompat(char16_t c)
{
    return MapJamo(c, kMedials, kCompatMedials);
}
char16_t CompatToFinal(char16_t c)
{
    // Zero stands for "no final" and passes through; the lookup would report it as missing.
    return c == 0 ? char16_t(0) : MapJamo(c, kCompatFinals, kFinals);
}
char16_t FinalToCompat(char16_t c)
{
    return c == 0 ? char16_t(0) : MapJamo(c, kFinals, kCompatFinals);
}

// Syllables are numbered by initial, then medial, then final. For 0x1112, 0x1161 and 0x11AB the
// index is (18 * 21 + 0) * 28 = 10584, the final adds 4, and 0xAC00 + 10588 is 0xD55C.
char16_t ComposeHangul(char16_t InitialJamo, char16_t MedialJamo, char16_t FinalJamo)
{
    ASSERT(IsInitial(InitialJamo) && IsMedial(MedialJamo) && (FinalJamo == L'\0' || IsFinal(FinalJamo)));
    // 16-bit arithmetic: bad parts wrap instead of overflowing.
    const std::uint32_t index = (std::uint32_t(char16_t(InitialJamo - kInitialBase)) * kMedialCount +
                                 char16_t(MedialJamo - kMedialBase)) *
                                kFinalCount;
    char16_t syllable = static_cast<char16_t>(kSyllableBase + index);
    if (FinalJamo == 0)
    {
        ASSERT(IsHangulSyllable(syllable));
        return syllable;
    }
    syllable = static_cast<char16_t>(syllable + char16_t(FinalJamo - kFinalBase));
    ASSERT(IsHangulSyllable(syllable));
    return syllable;
}

// Reverses ComposeHangul: 0xD55C has index 10588. The remainder by 28 is 4, giving the final
// 0x11AB; 378 modulo 21 is 0, giving the medial 0x1161; and 10588 / 588 is 18, giving the initial
// 0x1112. A remainder of 0 is returned as a zero final.
bool DecomposeHangul(char16_t aSyllable, char16_t& InitialJamo, char16_t& MedialJamo, char16_t& FinalJamo)
{
    ASSERT(IsHangulSyllable(aSyllable));
    const int index = char16_t(aSyllable - kSyllableBase);
    const int finalIndex = index % kFinalCount;
    FinalJamo = finalIndex != 0 ? char16_t(kFinalBase + finalIndex) : char16_t(0);
    MedialJamo = char16_t(kMedialBase + (index / kFinalCount) % kMedialCount);
    InitialJamo = char16_t(kInitialBase + index / kPerInitial);
    return ASSERT(IsInitial(InitialJamo) && IsMedial(MedialJamo) &&
                  (FinalJamo == L'\0' || IsFinal(FinalJamo)));
}

char16_t ComposeFromCompatibility(char16_t InitialJamo, char16_t MedialJamo, char16_t FinalJamo)
{
    ASSERT(IsConsonant(InitialJamo) && IsVowel(MedialJamo) && (FinalJamo == L'\0' || IsConsonant(FinalJamo)));
    return ComposeHangul(CompatToInitial(InitialJamo), CompatToMedial(MedialJamo), CompatToFinal(FinalJamo));
}

// Joins a consonant that can open a syllable with the vowel after it: 0x3131 and 0x314F give
// 0xAC00. Any other pair comes back as two characters.
WSTRING CombineCompatibilityJamo(char16_t aFirst, char16_t aSecond)
{
    ASSERT(IsCommonHangulCompatibilityJamo(aFirst) && IsCommonHangulCompatibilityJamo(aSecond));
    // A double consonant such as U+3133 starts no syllable: composing it would
    // give an unrelated character.
    if (IsConsonant(aFirst) && IsVowel(aSecond) && FindInTable(aFirst, kCompatInitials) >= 0)
        return WSTRING(ComposeFromCompatibility(aFirst, aSecond, 0), 1);
    return TwoCharacters(aFirst, aSecond);
}

// 0x11AF with 0x3131 gives 0x11B0. Returning the same final means that the two do not combine, and
// AppendJamo relies on that.
char16_t AddToFinal(char16_t aFinal, char16_t aJamo)
{
    ASSERT(IsFinal(aFinal) && IsCommonHangulCompatibilityJamo(aJamo));
    for (const COMPOUND& entry : kDoubleFinals)
        if (entry.first == aFinal && entry.jamo == aJamo)
            return entry.compound;
    return aFinal;
}

// Splits a final into the part that stays and the letter that can leave it: 0x11B0 gives 0x11AF
// and 0x3131. A single final leaves nothing behind. 0x11A9 is treated as single too, because it
// has no entry in kDoubleFinals, and yields 0 and 0x3132.
bool SplitFinal(char16_t final, char16_t& firstFinal, char16_t& compatibility)
{
    ASSERT(IsFinal(final));
    firstFinal = 0;
    compatibility = 0x3131;
    bool found = false;
    for (const COMPOUND& entry : kDoubleFinals)
        if (entry.compound == final)
        {
            firstFinal = entry.first;
            compatibility = entry.jamo;
            found = true;
            break;
        }
    if (!found)
    {
        const int pos = FindInTable(final, kFinals);
        if (pos >= 0)
            compatibility = kCompatFinals[pos]; // a single final: its own letter
        else
            ASSERT(false);
    }
    ASSERT(firstFinal == L'\0' || IsFinal(firstFinal));
    return ASSERT(IsCommonHangulCompatibilityJamo(compatibility));
}

// 0x1169 with 0x314F gives 0x116A; as in AddToFinal, an unchanged medial means that they do not
// combine.
char16_t AddToMedial(char16_t aMedial, char16_t aJamo)
{
    ASSERT(IsMedial(aMedial) && IsCommonHangulCompatibilityJamo(aJamo));
    for (const COMPOUND& entry : kCompoundMedials)
        if (entry.first == aMedial && entry.jamo == aJamo)
            return entry.compound;
    return aMedial;
}

// The result points into a static table, two letters and a terminating zero, and must not be
// freed. Null means that the medial is not a compound one.
const char16_t* SplitCompoundMedial(char16_t aMedial)
{
    ASSERT(IsMedial(aMedial));
    for (std::size_t i = 0; i < std::size(kCompoundMedials); ++i)
        if (kCompoundMedials[i].compound == aMedial)
            return kCompoundMedialTexts[i];
    return nullptr;
}

// Returns one character if the letter fits into the syllable and two if it does not or if the
// final has to move on. Input of the wrong kind is reported and returned side by side.
WSTRING AppendJamo(char16_t aSyllable, char16_t aJamo)
{
    if (!ASSERT(IsHangulSyllable(aSyllable) && IsCommonHangulCompatibilityJamo(aJamo)))
        return TwoCharacters(aSyllable, aJamo);
    char16_t initial = 0;
    char16_t medial = 0;
    char16_t final = 0;
    DecomposeHangul(aSyllable, initial, medial, final);
    if (IsConsonant(aJamo))
    {
        if (final != 0)
        {
            const char16_t newFinal = AddToFinal(final, aJamo);
            ASSERT(IsFinal(newFinal));
            // No double final exists for this pair, so the consonant stays behind the syllable on
            // its own.
            if (newFinal == final)
                return TwoCharacters(aSyllable, aJamo);
            return WSTRING(ComposeHangul(initial, medial, newFinal), 1);
        }
        // These three never end a syllable.
        if (aJamo == 0x3138 || aJamo == 0x3143 || aJamo == 0x3149)
            return TwoCharacters(aSyllable, aJamo);
        // The syllable has no final yet and takes the consonant: 0xAC00 with 0x3134 becomes
        // 0xAC04.
        const char16_t newFinal = CompatToFinal(aJamo);
        ASSERT(IsFinal(newFinal));
        return WSTRING(ComposeHangul(initial, medial, newFinal), 1);
    }
    ASSERT(IsVowel(aJamo));
    if (final != 0)
    {
        // The final moves on to start the next syllable.
        char16_t firstFinal = 0;
        char16_t consonant = 0;
        // Only the last letter of a double final moves: 0xB2ED followed by 0x314F becomes 0xB2EC
        // and 0xAC00. The moving letter has an initial form in each case, because the finals whose
        // own letter lacks one, such as 0x11AA, are all in kDoubleFinals and get split.
        SplitFinal(final, firstFinal, consonant);
        return TwoCharacters(ComposeHangul(initial, medial, firstFinal),
                             ComposeFromCompatibility(consonant, aJamo, 0));
    }
    // Without a final the vowel can only extend the medial: 0xC624 with 0x314F becomes 0xC640.
    const char16_t newMedial = AddToMedial(medial, aJamo);
    ASSERT(IsMedial(newMedial));
    if (newMedial == medial)
        return TwoCharacters(aSyllable, aJamo);
    return WSTRING(ComposeHangul(initial, newMedial, 0), 1);
}

WSTRING DecomposeToCompatibilityJamo(const WSTRING& aString)
{
    const int len = aString.length();
    const char16_t* src = aString.c_str();
    char16_t piece[5];
    // Measure first, so the result is allocated once and exactly.
    std::int64_t total = 0;
    for (int i = 0; i < len; ++i)
        total += IsHangulSyllable(src[i]) ? SpellSyllable(src[i], piece) : 1;
    // A syllable is spelled with at least two letters, so an equal length means that the text
    // holds none.
    if (total == len)
        return aString;
    // The text can grow up to fivefold, so the sum is kept in 64 bits and refused when it no
    // longer fits the int that GetBuffer is given.
    if (total > INT32_MAX)
        throw std::bad_alloc();
    WSTRING result;
    char16_t* buf = result.GetBuffer(static_cast<int>(total));
    char16_t* pos = buf;
    for (int i = 0; i < len; ++i)
    {
        if (!IsHangulSyllable(src[i]))
        {
            *pos++ = src[i];
            continue;
        }
        // Must yield the same count as in the measuring pass, since the buffer holds exactly that
        // total.
        const int n = SpellSyllable(src[i], piece);
        for (int k = 0; k < n; ++k)
            *pos++ = piece[k];
    }
    ASSERT(pos - buf == total);
    result.ReleaseBuffer(static_cast<int>(total));
    return result;
}

// Replaces each syllable by its opening consonant as a compatibility letter and keeps other
// characters, so the length does not change. For 0xD55C, 10588 / 588 is 18, which gives the
// initial 0x1112 and the letter 0x314E.
WSTRING HangulInitials(const WSTRING& aString)
{
    const int len = aString.length();
    const char16_t* src = aString.c_str();
    int first = 0;
    while (first < len && !IsHangulSyllable(src[first]))
        ++first;
    if (first == len)
        return aString;
    WSTRING result = aString;
    char16_t* p = result.GetBuffer(len);
    for (int i = first; i < len; ++i)
        if (IsHangulSyllable(p[i]))
            p[i] = InitialToCompat(char16_t(kInitialBase + (p[i] - kSyllableBase) / kPerInitial));
    result.ReleaseBuffer(len);
    return result;
}
