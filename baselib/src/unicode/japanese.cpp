/*
 * Converts between hiragana and katakana and orders kana by sound rather than by code point. Both
 * string conversions go through ConvertKana, which gets the character conversion and its test as
 * template arguments. The comparisons look up ranks in a table that is inverted at compile time
 * from the written order and checked for completeness. KanaStringCompare applies KanaCompare
 * position by position, and the first difference decides.
 */
#include "baselib/unicode/japanese.h"

#include <array>

namespace
{
constexpr char16_t kKanaFirst = 0x3040;
constexpr char16_t kKanaLast = 0x30FF;
// 0x30FF - 0x3040 + 1 is 192: the hiragana and katakana blocks are adjacent and share one table.
constexpr int kKanaCount = kKanaLast - kKanaFirst + 1;

// The collation order of the kana block: marks and iteration signs first, then
// each sound in the traditional order, katakana before hiragana, small forms
// before normal ones, voiced forms after unvoiced; the position is the rank.
constexpr char16_t kKanaOrder[kKanaCount] = {
    0x3040, 0x30A0, 0x30FF, 0x309F, 0x3098, 0x3097, 0x3096, 0x3095, 0x309B, 0x3099, 0x309C, 0x309A, 0x30FB,
    0x30A1, 0x3041, 0x30A2, 0x3042, 0x30A3, 0x3043, 0x30A4, 0x3044, 0x30A5, 0x3045, 0x30A6, 0x3046, 0x30F4,
    0x3094, 0x30A7, 0x3047, 0x30A8, 0x3048, 0x30A9, 0x3049, 0x30AA, 0x304A, 0x30F5, 0x30AB, 0x304B, 0x30AC,
    0x304C, 0x30AD, 0x304D, 0x30AE, 0x304E, 0x30AF, 0x304F, 0x30B0, 0x3050, 0x30F6, 0x30B1, 0x3051, 0x30B2,
    0x3052, 0x30B3, 0x3053, 0x30B4, 0x3054, 0x30B5, 0x3055, 0x30B6, 0x3056, 0x30B7, 0x3057, 0x30B8, 0x3058,
    0x30B9, 0x3059, 0x30BA, 0x305A, 0x30BB, 0x305B, 0x30BC, 0x305C, 0x30BD, 0x305D, 0x30BE, 0x305E, 0x30BF,
    0x305F, 0x30C0, 0x3060, 0x30C1, 0x3061, 0x30C2, 0x3062, 0x30C3, 0x3063, 0x30C4, 0x3064, 0x30C5, 0x3065,
    0x30C6, 0x3066, 0x30C7, 0x3067, 0x30C8, 0x3068, 0x30C9, 0x3069, 0x30CA, 0x306A, 0x30CB, 0x306B, 0x30CC,
    0x306C, 0x30CD, 0x306D, 0x30CE, 0x306E, 0x30CF, 0x306F, 0x30D0, 0x3070, 0x30D1, 0x3071, 0x30D2, 0x3072,
    0x30D3, 0x3073, 0x30D4, 0x3074, 0x30D5, 0x3075, 0x30D6, 0x3076, 0x30D7, 0x3077, 0x30D8, 0x3078, 0x30D9,
    0x3079, 0x30DA, 0x307A, 0x30DB, 0x307B, 0x30DC, 0x307C, 0x30DD, 0x307D, 0x30DE, 0x307E, 0x30DF, 0x307F,
    0x30E0, 0x3080, 0x30E1, 0x3081, 0x30E2, 0x3082, 0x30E3, 0x3083, 0x30E4, 0x3084, 0x30E5, 0x3085, 0x30E6,
    0x3086, 0x30E7, 0x3087, 0x30E8, 0x3088, 0x30E9, 0x3089, 0x30EA, 0x308A, 0x30EB, 0x308B, 0x30EC, 0x308C,
    0x30ED, 0x308D, 0x30EE, 0x308E, 0x30EF, 0x308F, 0x30F7, 0x30F0, 0x3090, 0x30F8, 0x30F1, 0x3091, 0x30F9,
    0x30F2, 0x3092, 0x30FA, 0x30F3, 0x3093, 0x309E, 0x309D, 0x30FC, 0x30FD, 0x30FE,
};

// Rank by code point, so a comparison is two lookups instead of a table scan;
// -1 marks a character missing from the order (none, checked below).
constexpr std::array<int, kKanaCount> MakeKanaRanks()
{
    std::array<int, kKanaCount> ranks{};
    for (int& r : ranks)
        r = -1;
    // Inverts the order: 0x30A1 stands at position 13, so ranks[0x61] becomes 13, and 0x3041 right
    // after it gets 14.
    for (int i = 0; i < kKanaCount; ++i)
        ranks[kKanaOrder[i] - kKanaFirst] = i;
    return ranks;
}
constexpr std::array<int, kKanaCount> kKanaRanks = MakeKanaRanks();

// The order has as many places as the block has characters, so a repeated character leaves another
// one without a rank. Looking for -1 therefore finds duplicates as well as omissions.
constexpr bool OrderIsPermutation()
{
    for (int r : kKanaRanks)
        if (r < 0)
            return false;
    return true;
}
static_assert(OrderIsPermutation(), "the kana order must hold every character of the block once");

template <char16_t (*CONVERT)(char16_t), bool (*CONVERTIBLE)(char16_t)>
WSTRING ConvertKana(const WSTRING& text)
{
    const int len = text.length();
    const char16_t* src = text.c_str();
    // Text without a convertible character is returned as it is, and no buffer is requested for
    // it.
    int first = 0;
    while (first < len && !CONVERTIBLE(src[first]))
        ++first;
    if (first == len)
        return text;
    WSTRING result = text;
    char16_t* p = result.GetBuffer(len); // a private copy of the block
    // CONVERT gives back unchanged what it does not convert, so the loop needs no test of its own.
    for (int i = first; i < len; ++i)
        p[i] = CONVERT(p[i]);
    result.ReleaseBuffer(len);
    return result;
}

// These wrappers give the template arguments one fixed signature; KatakanaToHiragana, for one,
// also has a string overload.
bool IsConvertibleHiraganaFn(char16_t c)
{
    return IsConvertibleHiragana(c);
}
bool IsConvertibleKatakanaFn(char16_t c)
{
    return IsConvertibleKatakana(c);
}
char16_t KatakanaToHiraganaFn(char16_t c)
{
    return KatakanaToHiragana(c);
}
char16_t HiraganaToKatakanaFn(char16_t c)
{
    return HiraganaToKatakana(c);
}
} // namespace

char16_t KatakanaToHiragana(char16_t aKana)
{
    if (IsConvertibleKatakana(aKana))
    {
        // The two blocks run in parallel, 0x60 apart: 0x30A2 becomes 0x3042. Characters without a
        // partner are returned unchanged.
        aKana = static_cast<char16_t>(aKana - 0x60);
        ASSERT(IsConvertibleHiragana(aKana));
    }
    return aKana;
}

char16_t HiraganaToKatakana(char16_t aKana)
{
    if (IsConvertibleHiragana(aKana))
    {
        aKana = static_cast<char16_t>(aKana + 0x60);
        ASSERT(IsConvertibleKatakana(aKana));
    }
    return aKana;
}

WSTRING KatakanaToHiragana(const WSTRING& text)
{
    return ConvertKana<KatakanaToHiraganaFn, IsConvertibleKatakanaFn>(text);
}

WSTRING HiraganaToKatakana(const WSTRING& text)
{
    return ConvertKana<HiraganaToKatakanaFn, IsConvertibleHiraganaFn>(text);
}

int KanaCompare(char16_t a, char16_t b)
{
    if (a == b)
        return 0;
    // Ranks exist only inside the block. If either character lies outside, code points decide, so
    // Latin letters sort before the kana and an ideograph such as 0x4E00 after them.
    if (a < kKanaFirst || a > kKanaLast || b < kKanaFirst || b > kKanaLast)
        return a < b ? -1 : 1;
    // Ranks are unique, so different characters never compare equal here. 0x30AB with rank 36
    // sorts before 0x304B with rank 37, although its code point is higher.
    return kKanaRanks[a - kKanaFirst] < kKanaRanks[b - kKanaFirst] ? -1 : 1;
}

int KanaStringCompare(const WSTRING& a, const WSTRING& b)
{
    const int lenA = a.length();
    const int lenB = b.length();
    for (int i = 0;; ++i)
    {
        // The ends are tested before the characters are read. A text that is the beginning of the
        // other sorts first, and two empty texts are equal.
        if (i == lenA)
            return i < lenB ? -1 : 0;
        if (i == lenB)
            return 1;
        if (const int c = KanaCompare(a[i], b[i]); c != 0)
            return c;
    }
}
