/*
 * Checks the Hangul helpers: letter classes, composing and decomposing syllables, mapping between
 * conjoining and compatibility jamo, and joining letters as they are typed. Tables pin the bounds
 * and special cases, while two loops take all 11172 syllables through a round trip. An
 * ASSERTION_COUNTER that stays at zero marks input to be handled silently; an ASSERTION_CAPTURE is
 * used where reports are expected and the call must still return. Later tests build on the earlier
 * helpers, so a broken mapping will usually show in the typing tests too.
 */
#include "baselib/debugtools/assert.h"
#include "baselib/unicode/korean.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

// Passes the length explicitly, so a zero character inside the string would be compared too
// instead of ending the copy.
std::u16string Std(const WSTRING& s)
{
    return std::u16string(s.c_str(), static_cast<std::size_t>(s.length()));
}

// The checks run at compile time, so the class functions must stay constexpr and a wrong bound
// stops the build. Each range is tested at both ends and one step outside.
TEST(HangulClasses, RangeBounds)
{
    static_assert(IsInitial(0x1100) && IsInitial(0x1112) && !IsInitial(0x10FF) && !IsInitial(0x1113));
    static_assert(IsMedial(0x1161) && IsMedial(0x1175) && !IsMedial(0x1160) && !IsMedial(0x1176));
    static_assert(IsFinal(0x11A8) && IsFinal(0x11C2) && !IsFinal(0x11A7) && !IsFinal(0x11C3));
    // 0x1120 lies between the initials and the medials: IsJamo accepts the three modern ranges,
    // not everything from 0x1100 to 0x11C2.
    static_assert(IsJamo(0x1100) && IsJamo(0x1175) && IsJamo(0x11C2) && !IsJamo(0x1120));
    static_assert(IsConsonant(0x3131) && IsConsonant(0x314E) && !IsConsonant(0x314F));
    static_assert(IsVowel(0x314F) && IsVowel(0x3163) && !IsVowel(0x3164) && !IsVowel(0x314E));
    static_assert(IsCommonHangulCompatibilityJamo(0x3131) && IsCommonHangulCompatibilityJamo(0x3163) &&
                  !IsCommonHangulCompatibilityJamo(0x3130) && !IsCommonHangulCompatibilityJamo(0x3164));
    static_assert(IsHangulSyllable(0xAC00) && IsHangulSyllable(0xD7A3) && !IsHangulSyllable(0xABFF) &&
                  !IsHangulSyllable(0xD7A4));
    SUCCEED();
}

TEST(HangulSyllables, ComposeAtTheBlockBounds)
{
    struct ROW
    {
        char16_t initial, medial, final, syllable;
    };
    // A syllable is 0xAC00 + (initial * 21 + medial) * 28 + final, counted from zero, with final 0
    // meaning none. For 0x1101 and 0x1161 that is 1 * 21 * 28 = 588 = 0x24C, hence 0xAE4C.
    const ROW rows[] = {
        {0x1100, 0x1161, 0, 0xAC00},                                        // first syllable
        {0x1100, 0x1161, 0x11A8, 0xAC01},                                   // first final
        {0x1100, 0x1161, 0x11C2, 0xAC1B},                                   // last final
        {0x1100, 0x1175, 0x11C2, 0xAE4B},                                   // last of the first initial
        {0x1101, 0x1161, 0, 0xAE4C},      {0x1112, 0x1175, 0x11C2, 0xD7A3}, // last syllable
    };
    ASSERTION_COUNTER counter;
    for (const ROW& row : rows)
    {
        EXPECT_EQ(row.syllable, ComposeHangul(row.initial, row.medial, row.final));
        // Starting at 1, which no row expects, exposes an output that was left unwritten, above
        // all a missing final that has to be set to 0.
        char16_t l = 1, v = 1, t = 1;
        EXPECT_TRUE(DecomposeHangul(row.syllable, l, v, t));
        EXPECT_EQ(row.initial, l);
        EXPECT_EQ(row.medial, v);
        EXPECT_EQ(row.final, t);
    }
    EXPECT_EQ(0, counter.GetCount());
}

TEST(HangulSyllables, EverySyllableDecomposesAndComposesBack)
{
    ASSERTION_COUNTER counter;
    for (char32_t c = 0xAC00; c <= 0xD7A3; ++c)
    {
        char16_t l = 0, v = 0, t = 0;
        // ASSERT stops at the first bad syllable, so one broken formula does not print thousands
        // of failures.
        ASSERT_TRUE(DecomposeHangul(char16_t(c), l, v, t));
        ASSERT_EQ(char16_t(c), ComposeHangul(l, v, t));
    }
    EXPECT_EQ(0, counter.GetCount());
}

TEST(HangulSyllables, BadPartsAreReportedAndGoOn)
{
    ASSERTION_CAPTURE capture;
    char16_t l = 0, v = 0, t = 0;
    EXPECT_FALSE(DecomposeHangul(u'A', l, v, t));
    // The result is ignored on purpose: the test only requires that the call reports its bad part
    // and returns.
    ComposeHangul(u'A', 0x1161, 0);
    ComposeHangul(0x1100, 0x1161, 0x11C3);
    // A lower bound, since one bad call may raise more than one report.
    EXPECT_GE(capture.Count(), 3u);
    // The condition text includes the parameter name, so renaming aSyllable in the library breaks
    // this check.
    EXPECT_NE(std::string::npos, capture.Entries()[0].find("IsHangulSyllable(aSyllable)"));
}

TEST(HangulJamo, ConjoiningAndCompatibilityFormsMapBothWays)
{
    ASSERTION_COUNTER counter;
    // The way back can only succeed if the 19 initials map to 19 different letters.
    for (char16_t c = 0x1100; c <= 0x1112; ++c)
        EXPECT_EQ(c, CompatToInitial(InitialToCompat(c)));
    for (char16_t c = 0x1161; c <= 0x1175; ++c)
    {
        // Medials and compatibility vowels run in the same order, so a fixed distance holds.
        // Consonants have no such distance and need tables.
        EXPECT_EQ(char16_t(c - 0x1161 + 0x314F), MedialToCompat(c));
        EXPECT_EQ(c, CompatToMedial(MedialToCompat(c)));
    }
    for (char16_t c = 0x11A8; c <= 0x11C2; ++c)
        EXPECT_EQ(c, CompatToFinal(FinalToCompat(c)));
    // Fixed values are needed besides the round trips, which would also pass if both directions
    // were wrong in the same way. The distance varies: 0x1102 is the third initial but 0x3134 the
    // fourth letter.
    EXPECT_EQ(0x3134, InitialToCompat(0x1102));
    EXPECT_EQ(0x3138, InitialToCompat(0x1104));
    EXPECT_EQ(0x3133, FinalToCompat(0x11AA));
    EXPECT_EQ(0, CompatToFinal(0)); // "no final" passes through silently
    EXPECT_EQ(0, FinalToCompat(0));
    EXPECT_EQ(0, counter.GetCount());
}

TEST(HangulJamo, LettersWithoutAFormAreReportedAndGiveZero)
{
    struct ROW
    {
        char16_t (*map)(char16_t);
        char16_t in;
    };
    // Zero is an error for CompatToInitial, although CompatToFinal takes it silently, because only
    // the final of a syllable is optional.
    const ROW rows[] = {
        {CompatToInitial, 0x3133},                          // no syllable starts with a double consonant
        {CompatToInitial, 0x3144}, {CompatToFinal, 0x3138}, // these never end one
        {CompatToFinal, 0x3143},   {CompatToFinal, 0x3149}, {CompatToMedial, 0x3131},
        {InitialToCompat, 0x1113}, // an old initial outside the modern set
        {MedialToCompat, 0x1176},  {FinalToCompat, 0x11C3}, {CompatToInitial, 0},
    };
    for (const ROW& row : rows)
    {
        // A fresh capture for each row ties the single expected report to that row's call.
        ASSERTION_CAPTURE capture;
        EXPECT_EQ(0, row.map(row.in)) << std::hex << int(row.in);
        ASSERT_EQ(1u, capture.Count());
        EXPECT_NE(std::string::npos, capture.Entries()[0].find("Condition: (\"pos == NULL\", false)"));
    }
}

TEST(HangulJamo, MapJamoNeverReadsPastAShorterTable)
{
    ASSERTION_CAPTURE capture;
    // The index found in the first table is used in the second: 'a' is at 0 and gives 'x', while
    // 'c' is at 2, beyond the one character of u"x", and gives 0 with a report.
    EXPECT_EQ(u'x', MapJamo(u'a', u"abc", u"x"));
    EXPECT_EQ(0, MapJamo(u'c', u"abc", u"x"));
    EXPECT_EQ(0, MapJamo(u'a', nullptr, u"x"));
    EXPECT_EQ(2u, capture.Count());
}

TEST(HangulJamo, CombineMakesASyllableOnlyFromConsonantAndVowel)
{
    struct ROW
    {
        char16_t first, second;
        std::u16string expected;
    };
    // 0x3138 becomes initial number 4, so 4 * 588 = 0x930 and the syllable is 0xB530. Pairs that
    // cannot join come back as two characters in the order given.
    const ROW rows[] = {
        {0x3131, 0x314F, u"\uAC00"},       {0x314E, 0x3163, u"\uD788"},
        {0x3138, 0x314F, u"\uB530"},       // a double consonant that starts syllables
        {0x314F, 0x3131, u"\u314F\u3131"}, // vowel first
        {0x3131, 0x3134, u"\u3131\u3134"}, {0x314F, 0x3163, u"\u314F\u3163"},
        {0x3133, 0x314F, u"\u3133\u314F"}, // no syllable starts with this one
    };
    // CompatToInitial reports 0x3133 when called directly, yet the count must stay at zero here,
    // so the combination has to turn that letter away without a report.
    ASSERTION_COUNTER counter;
    for (const ROW& row : rows)
        EXPECT_EQ(row.expected, Std(CombineCompatibilityJamo(row.first, row.second)));
    EXPECT_EQ(0, counter.GetCount());
}

TEST(HangulJamo, DoubleFinalsAddAndSplit)
{
    struct ROW
    {
        char16_t first, jamo, doubled;
    };
    const ROW rows[] = {
        {0x11A8, 0x3145, 0x11AA}, {0x11AB, 0x3148, 0x11AC}, {0x11AB, 0x314E, 0x11AD},
        {0x11AF, 0x3131, 0x11B0}, {0x11AF, 0x3141, 0x11B1}, {0x11AF, 0x3142, 0x11B2},
        {0x11AF, 0x3145, 0x11B3}, {0x11AF, 0x314C, 0x11B4}, {0x11AF, 0x314D, 0x11B5},
        {0x11AF, 0x314E, 0x11B6}, {0x11B8, 0x3145, 0x11B9},
    };
    ASSERTION_COUNTER counter;
    for (const ROW& row : rows)
    {
        EXPECT_EQ(row.doubled, AddToFinal(row.first, row.jamo));
        char16_t first = 1, compat = 1;
        EXPECT_TRUE(SplitFinal(row.doubled, first, compat));
        EXPECT_EQ(row.first, first);
        EXPECT_EQ(row.jamo, compat);
    }
    // The final comes back unchanged and without a report, so a caller must compare it with what
    // it passed to learn that the jamo was not taken.
    EXPECT_EQ(0x11A8, AddToFinal(0x11A8, 0x3131)); // no double of this pair
    EXPECT_EQ(0x11AF, AddToFinal(0x11AF, 0x314F));
    // These finals do not split: first becomes 0 and compat gets the whole letter. That includes
    // 0x11A9, which has one compatibility letter of its own, in line with 0x11A8 refusing 0x3131
    // above.
    for (char16_t t : {0x11A8, 0x11A9, 0x11AB, 0x11AE, 0x11AF, 0x11B7, 0x11B8, 0x11BA, 0x11C2})
    {
        char16_t first = 1, compat = 1;
        EXPECT_TRUE(SplitFinal(t, first, compat));
        EXPECT_EQ(0, first);
        EXPECT_EQ(FinalToCompat(t), compat);
    }
    EXPECT_EQ(0, counter.GetCount());

    ASSERTION_CAPTURE capture;
    char16_t first = 1, compat = 1;
    EXPECT_TRUE(SplitFinal(u'A', first, compat)); // treated like U+11A8
    EXPECT_EQ(0, first);
    EXPECT_EQ(0x3131, compat);
    // One bad call to SplitFinal raises two reports, so this count depends on how many checks the
    // value passes through.
    EXPECT_EQ(2u, capture.Count());
}

TEST(HangulJamo, CompoundVowelsAddAndSplit)
{
    struct ROW
    {
        char16_t medial, jamo, compound;
        std::u16string split;
    };
    const ROW rows[] = {
        {0x1169, 0x314F, 0x116A, u"\u3157\u314F"}, {0x1169, 0x3150, 0x116B, u"\u3157\u3150"},
        {0x1169, 0x3163, 0x116C, u"\u3157\u3163"}, {0x116E, 0x3153, 0x116F, u"\u315C\u3153"},
        {0x116E, 0x3154, 0x1170, u"\u315C\u3154"}, {0x116E, 0x3163, 0x1171, u"\u315C\u3163"},
        {0x1173, 0x3163, 0x1174, u"\u3161\u3163"},
    };
    for (const ROW& row : rows)
    {
        EXPECT_EQ(row.compound, AddToMedial(row.medial, row.jamo));
        const char16_t* split = SplitCompoundMedial(row.compound);
        // Null means the medial is not a compound. It has to be ruled out first, because building
        // a std::u16string from a null pointer is undefined.
        ASSERT_NE(nullptr, split);
        EXPECT_EQ(row.split, std::u16string(split));
    }
    EXPECT_EQ(0x1161, AddToMedial(0x1161, 0x3157));
    EXPECT_EQ(nullptr, SplitCompoundMedial(0x1161));
    // 0x1169 can begin a compound but is not one itself.
    EXPECT_EQ(nullptr, SplitCompoundMedial(0x1169));
}

TEST(HangulTyping, AppendJamoCases)
{
    struct ROW
    {
        char16_t syllable, jamo;
        std::u16string expected;
    };
    // One character in the result means the jamo was absorbed, two mean a new syllable or letter
    // began. For 0xAC03 and a vowel, final 0x11AA splits: 0x11A8 stays and gives 0xAC01, while
    // 0x3145 becomes initial number 9, and 9 * 588 = 0x14AC gives 0xC0AC.
    const ROW rows[] = {
        {0xAC00, 0x3131, u"\uAC01"},       // a consonant becomes the final
        {0xAC00, 0x3138, u"\uAC00\u3138"}, // one that never ends a syllable
        {0xAC00, 0x3143, u"\uAC00\u3143"}, {0xAC00, 0x3149, u"\uAC00\u3149"},
        {0xAC01, 0x3145, u"\uAC03"},       // the final doubles
        {0xAC01, 0x3131, u"\uAC01\u3131"}, // no double: a new letter
        {0xAC01, 0x314F, u"\uAC00\uAC00"}, // the final moves on before a vowel
        {0xAC03, 0x314F, u"\uAC01\uC0AC"}, // a double final splits
        {0xACE0, 0x314F, u"\uACFC"},       // a compound vowel
        {0xAC00, 0x3157, u"\uAC00\u3157"}, // no compound
        {u'A', 0x3131, u"A\u3131"},        // not a syllable: as typed
        {0xAC00, u'b', u"\uAC00b"},        // not a jamo: as typed
    };
    ASSERTION_CAPTURE capture; // the last two rows are reported
    for (const ROW& row : rows)
        EXPECT_EQ(row.expected, Std(AppendJamo(row.syllable, row.jamo))) << std::hex << int(row.syllable);
    EXPECT_EQ(2u, capture.Count());
}

TEST(HangulText, DecomposeSpellsSyllablesOutAndCopiesTheRest)
{
    struct ROW
    {
        std::u16string in, expected;
    };
    // A syllable spells out to at most five letters: one initial, two for a compound vowel, two
    // for a double final. The row with two such syllables checks that the result has room for ten.
    // In the last row the conjoining 0x1100 is copied, not mapped.
    const ROW rows[] = {
        {u"\uAD00", u"\u3131\u3157\u314F\u3134"},
        {u"A\uAC00b", u"A\u3131\u314Fb"},
        {u"\uAC03", u"\u3131\u314F\u3131\u3145"},
        {u"\uAD05\uAD05", u"\u3131\u3157\u314F\u3139\u3131\u3131\u3157\u314F\u3139\u3131"}, // five each
        {u"\u3131\u1100", u"\u3131\u1100"},
    };
    for (const ROW& row : rows)
        EXPECT_EQ(row.expected,
                  Std(DecomposeToCompatibilityJamo(WSTRING(row.in.data(), static_cast<int>(row.in.size())))));
    const WSTRING plain(u"plain text");
    // Text without syllables keeps its block, so the address is the same.
    EXPECT_EQ(plain.c_str(), DecomposeToCompatibilityJamo(plain).c_str());
    EXPECT_TRUE(DecomposeToCompatibilityJamo(WSTRING()).IsEmpty());
}

// Typing the spelled-out letters of every syllable gives the syllable back.
TEST(HangulText, EverySyllableRetypesFromItsLetters)
{
    ASSERTION_COUNTER counter;
    for (char32_t c = 0xAC00; c <= 0xD7A3; ++c)
    {
        const std::u16string letters = Std(DecomposeToCompatibilityJamo(WSTRING(char16_t(c), 1)));
        // Guards the two index accesses that follow.
        ASSERT_GE(letters.size(), 2u);
        WSTRING typed = CombineCompatibilityJamo(letters[0], letters[1]);
        // Stops once the result has two characters, so a letter that failed to join shows up in
        // the comparison below. For 0xAC03 the steps are 0xAC00, then 0xAC01 after 0x3131, then
        // 0xAC03 after 0x3145.
        for (std::size_t i = 2; i < letters.size() && typed.length() == 1; ++i)
            typed = AppendJamo(typed[0], letters[i]);
        ASSERT_EQ(std::u16string(1, char16_t(c)), Std(typed)) << std::hex << int(c);
    }
    EXPECT_EQ(0, counter.GetCount());
}

TEST(HangulText, InitialsReplaceSyllablesOnly)
{
    // 0xB098 - 0xAC00 = 1176 = 2 * 588, so its initial is number 2, 0x1102, which is written as
    // 0x3134.
    EXPECT_EQ(u"\u3131A\u3134\u314E", Std(HangulInitials(WSTRING(u"\uAC00A\uB098\uD7A3"))));
    const WSTRING plain(u"abc\u3131");
    EXPECT_EQ(plain.c_str(), HangulInitials(plain).c_str());
}

} // namespace
