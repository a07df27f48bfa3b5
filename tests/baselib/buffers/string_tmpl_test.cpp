/*
 * Checks the reference-counted string in its narrow and wide forms: how blocks are shared, copied
 * before a write, locked, taken from literals, grown and given back, and then the editing,
 * searching, comparing and number parsing built on them. Equal c_str() pointers show that two
 * strings use one block, and GetAllocLength shows the room behind a text. Where a bad call must be
 * reported, an ASSERTION_CAPTURE is set up before it and its count read afterwards. The last test
 * mixes the operations at random and compares them with std::string.
 */
#include "baselib/buffers/string_tmpl.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The test sees blocks through the public building blocks.
template <class C> int RefCount(const STRING_TMPL<C>& s)
{
    // A static string gives -1 without its block being looked at; otherwise 1 means a single
    // owner.
    return s.IsStatic() ? -1 : s.GetData()->refCount_.load();
}

TEST(StringData, EmptyStringsShareTheStaticEmptyBlock)
{
    CSTRING a;
    WSTRING w;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.length(), 0);
    EXPECT_STREQ(a.c_str(), "");
    EXPECT_FALSE(a.GetData()->is_allocated());
    // A default string and one made from "" point to the same block, so neither needs an
    // allocation.
    EXPECT_EQ(a.GetData(), CSTRING("").GetData());
    EXPECT_EQ(w.c_str()[0], 0);
}

TEST(StringData, AllocationIsExact)
{
    CSTRING s("hello");
    EXPECT_EQ(s.GetAllocLength(), 5);
    s += "!";
    EXPECT_EQ(s.GetAllocLength(), 6);
    // The reserve is counted from the present length: 6 + 10 = 16. The ten digits below then fill
    // it exactly, so the characters must not move.
    s.ReserveAppend(10);
    EXPECT_EQ(s.GetAllocLength(), 16);
    const char* before = s.c_str();
    s += "0123456789";
    EXPECT_EQ(s.c_str(), before); // appended in place
    EXPECT_EQ(s, CSTRING("hello!0123456789"));
    // Preallocate drops the text as well as changing the room, unlike ReserveAppend.
    s.Preallocate(3);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetAllocLength(), 3);
}

// Short texts stay exact; a long one built by appends moves a logarithmic
// number of times, keeps every character, and gives the room back on FreeExtra.
TEST(StringData, LongAppendsGrowGeometrically)
{
    // 60 + 3 = 63 characters still get an exact block. The next append needs 65 and gets at least
    // twice the old room, 2 * 63 = 126.
    CSTRING s(CSTRING('a', 60));
    s += "bcd";
    EXPECT_EQ(s.GetAllocLength(), 63);
    s += "ef";
    EXPECT_GE(s.GetAllocLength(), 126);
    int moves = 0;
    const char* block = s.c_str();
    std::string expected = s.c_str();
    for (int i = 0; i < 4000; ++i)
    {
        // Every seventh piece comes from the string itself, so the text isn't uniform and a lost
        // or shifted part shows up in the comparison.
        const CSTRING piece = (i % 7 == 0) ? s.Mid(i % 50, 3) : CSTRING("xyz");
        s += piece;
        expected += piece.c_str();
        if (s.c_str() != block)
            ++moves, block = s.c_str();
    }
    // The text ends at 65 + 4000 * 3 = 12065 characters. Doubling from 126 passes that after seven
    // moves, at 16128, so 12 leaves some slack.
    EXPECT_LE(moves, 12);
    EXPECT_EQ(std::string(s.c_str()), expected);
    s.FreeExtra();
    EXPECT_EQ(s.GetAllocLength(), s.length());

    WSTRING w(u'w', 64);
    const WSTRING copy = w;
    // The old block has to survive for the copy, so the append goes to a new one with at least 2 *
    // 64 places.
    w += u'!'; // shared: the copy keeps its text
    EXPECT_EQ(copy.length(), 64);
    EXPECT_EQ(w.length(), 65);
    EXPECT_GE(w.GetAllocLength(), 128);
}

TEST(StringData, TwoWordLayout)
{
    static_assert(sizeof(CSTRING) == 2 * sizeof(void*));
    CSTRING s("x");
    // Reads the object as two plain pointers. The first leads to a warning text, which a
    // printf-style %s would print if the object were passed by mistake; the second leads to the
    // characters. Another member, or another order, breaks this.
    const char* const* words = reinterpret_cast<const char* const*>(&s);
    EXPECT_STREQ(words[0], "Don't pass CSTRING through (...)!");
    EXPECT_EQ(words[1], s.c_str());
}

TEST(CopyOnWrite, CopyLeavesSharedBlockUntouched)
{
    CSTRING a("shared");
    CSTRING b = a;
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(RefCount(a), 2);
    // The write gives b a block of its own first, which takes the count of the old one from 2 back
    // to 1.
    b.SetAt(0, 'S');
    EXPECT_EQ(a, CSTRING("shared"));
    EXPECT_EQ(b, CSTRING("Shared"));
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_EQ(RefCount(a), 1);

    WSTRING w1(u"wide"), w2 = w1;
    w2.MakeUpper();
    EXPECT_EQ(w1, WSTRING(u"wide"));
    EXPECT_EQ(w2, WSTRING(u"WIDE"));
}

TEST(CopyOnWrite, SelfAssignmentAndMoveKeepTheText)
{
    CSTRING a("text");
    CSTRING& alias = a;
    a = alias;
    EXPECT_EQ(a, CSTRING("text"));
    CSTRING b(std::move(a));
    EXPECT_EQ(b, CSTRING("text"));
    EXPECT_TRUE(a.IsEmpty()); // NOLINT: moved-from is defined as empty
    // The source lies inside b's own block, so its characters must be taken before that block is
    // released or overwritten.
    b = b.c_str() + 1;        // assigning from its own characters
    EXPECT_EQ(b, CSTRING("ext"));
}

TEST(CopyOnWrite, CountsAreAtomicAcrossThreads)
{
    const CSTRING source("shared across threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&source]
            {
                // Each pass takes two references and drops both. Over four threads that is 160000
                // of each, and a single lost update would leave the final count different from 1.
                for (int i = 0; i < 20000; ++i)
                {
                    CSTRING copy = source;
                    CSTRING again = copy;
                }
            });
    // The count is settled only after every thread has ended, and the threads use source by
    // reference until then.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(RefCount(source), 1);
}

TEST(Literals, EvenLiteralIsKeptOddIsCopied)
{
    // The alignment makes text an even address and text + 1 an odd one. Only the even one can be
    // kept as a pointer to the literal; the odd one has its characters copied.
    alignas(2) static const char text[] = "xliteral";
    const CSTRING even = CSTRING_LITERAL(text);
    EXPECT_TRUE(even.IsStatic());
    EXPECT_EQ(even.c_str(), text);
    EXPECT_EQ(even.length(), 8);
    const CSTRING odd = CSTRING_LITERAL(text + 1);
    EXPECT_FALSE(odd.IsStatic());
    EXPECT_NE(odd.c_str(), text + 1);
    EXPECT_EQ(odd, CSTRING("literal"));
    // An empty literal uses the shared empty block and so does not count as static.
    const CSTRING empty = MakeLiteral("");
    EXPECT_FALSE(empty.IsStatic());
    EXPECT_FALSE(empty.GetData()->is_allocated());
    const WSTRING wide = MakeLiteral(u"wide");
    EXPECT_TRUE(wide.IsStatic());
}

TEST(Literals, CopiesShareTheLiteralAndWritesCopyIt)
{
    alignas(2) static const char text[] = "literal";
    CSTRING a = CSTRING_LITERAL(text);
    CSTRING b = a;
    EXPECT_TRUE(b.IsStatic());
    EXPECT_EQ(b.c_str(), text);
    // The literal itself must never be written, so the first change moves the text to a private
    // block; a does the same below when it is made upper case.
    b += "!";
    EXPECT_FALSE(b.IsStatic());
    EXPECT_EQ(b, CSTRING("literal!"));
    EXPECT_STREQ(text, "literal");
    a.MakeUpper();
    EXPECT_EQ(a, CSTRING("LITERAL"));
    EXPECT_STREQ(text, "literal");
    ASSERTION_CAPTURE capture;
    CSTRING c = CSTRING_LITERAL(text);
    // A literal has no allocation to measure, so asking for it gives -1 and a report.
    EXPECT_EQ(c.GetAllocLength(), -1);
    EXPECT_EQ(capture.Count(), 1u);
}

TEST(Buffers, GetBufferAndReleaseBuffer)
{
    CSTRING s;
    char* p = s.GetBuffer(0);
    // Nothing needs allocating for zero characters; the caller gets a common static buffer
    // instead.
    EXPECT_EQ(p, STRING_TMPL_INTERN<char>::WriteableEmptyBuffer);
    s.ReleaseBuffer(-1);
    EXPECT_TRUE(s.IsEmpty());

    p = s.GetBuffer(10);
    // Four bytes, because ReleaseBuffer(-1) finds the length by looking for the terminating zero.
    std::memcpy(p, "abc", 4);
    s.ReleaseBuffer(-1);
    EXPECT_EQ(s.length(), 3);
    EXPECT_EQ(s.GetAllocLength(), 10);

    ASSERTION_CAPTURE capture;
    s.GetBuffer(10);
    // A length beyond the allocation is cut to it, here from 20 to 10, and reported.
    s.ReleaseBuffer(20);
    EXPECT_EQ(s.length(), 10);
    EXPECT_EQ(capture.Count(), 1u);
}

TEST(Buffers, ReleaseBufferWithoutATerminatorStopsAtTheAllocation)
{
    CSTRING s;
    char* p = s.GetBuffer(4);
    // Four characters and the terminator slot make five bytes, so no zero is left to find. The
    // search has to stop at the allocated length, and the zero is put back at index 4.
    std::memset(p, 'x', 5); // overwrites the terminator slot too
    ASSERTION_CAPTURE capture;
    s.ReleaseBuffer(-1);
    EXPECT_EQ(s.length(), 4);
    EXPECT_EQ(s.c_str()[4], 0);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_NE(capture.Entries()[0].find("no terminating zero"), std::string::npos);
}

TEST(Buffers, ReleaseBufferOnASharedBlockIsReportedAndMadePrivate)
{
    CSTRING a("abc");
    CSTRING b = a;
    ASSERTION_CAPTURE capture;
    // Cutting in place would shorten a too, so b gets its own copy before it is cut to two
    // characters.
    b.ReleaseBuffer(2);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_NE(capture.Entries()[0].find("Called ReleaseBuffer() without GetBuffer()"), std::string::npos);
    EXPECT_EQ(a, CSTRING("abc"));
    EXPECT_EQ(b, CSTRING("ab"));
}

TEST(Buffers, LockedBlockIsNeverShared)
{
    CSTRING a("locked");
    char* p = a.LockBuffer(6);
    // The pointer p stays writable while the lock holds. A shared block would let the later write
    // through p change the copy as well.
    CSTRING copy = a;
    EXPECT_NE(copy.c_str(), a.c_str()); // copied, not shared
    p[0] = 'L';
    EXPECT_EQ(copy, CSTRING("locked"));
    CSTRING target("x");
    target = a;
    EXPECT_NE(target.c_str(), a.c_str());
    CSTRING lockedTarget("old");
    // The caller may still hold a pointer into a locked block, so an assignment must not replace
    // it with the source's block.
    lockedTarget.LockBuffer(3);
    lockedTarget = copy; // a locked target copies the characters
    EXPECT_NE(lockedTarget.c_str(), copy.c_str());
    EXPECT_EQ(lockedTarget, CSTRING("locked"));
    lockedTarget.UnlockBuffer();
    a.UnlockBuffer();
    EXPECT_EQ(a, CSTRING("Locked"));
    CSTRING shared = a;
    EXPECT_EQ(shared.c_str(), a.c_str()); // unlocked blocks share again

    ASSERTION_CAPTURE capture;
    // Unlocking a string that isn't locked and locking one twice are each reported once.
    a.UnlockBuffer();
    CSTRING twice("x");
    twice.LockBuffer(1);
    twice.LockBuffer(1);
    EXPECT_EQ(capture.Count(), 2u);
    twice.UnlockBuffer();
}

TEST(Buffers, FreeExtraShrinksToTheText)
{
    CSTRING s;
    s.Preallocate(50);
    s += "abc";
    s.FreeExtra();
    EXPECT_EQ(s.GetAllocLength(), 3);
    EXPECT_EQ(s, CSTRING("abc"));
}

TEST(Format, CutsAt4096WithExactlyOneReport)
{
    ASSERTION_CAPTURE capture;
    CSTRING s;
    // 5000 characters are asked for and 4096 kept.
    s.Format("%5000d", 7);
    EXPECT_EQ(s.length(), 4096);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_NE(capture.Entries()[0].find("STRING_TMPL::FormatV()'s 4kB buffer is exceeded"),
              std::string::npos);
    // Clearing makes the zero count below speak only for the text of exactly 4096 characters.
    capture.Clear();
    WSTRING w;
    w.Format(u"%4096d", 7);
    EXPECT_EQ(w.length(), 4096);
    EXPECT_EQ(capture.Count(), 0u); // exactly 4096 fits
    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
    // An empty result goes back to the shared empty block instead of keeping an allocation of its
    // own.
    EXPECT_FALSE(s.GetData()->is_allocated());
    const CSTRING self("me");
    CSTRING again = self;
    again.Format("%s+%s", again, again); // arguments may be the target itself
    EXPECT_EQ(again, CSTRING("me+me"));
}

struct MID_ROW
{
    int start;
    int count;
    const char* expected;
};

TEST(Substrings, MidClampsItsArguments)
{
    const CSTRING s("abcdef");
    // A start below zero is raised to 0 before the count is applied, so {-5, 3} gives three
    // characters rather than none. A count past the end is cut, as {4, 100} gives the last two,
    // and a negative count gives an empty text.
    const MID_ROW rows[] = {{0, 6, "abcdef"}, {-5, 3, "abc"}, {2, 2, "cd"}, {4, 100, "ef"},
                            {7, 2, ""},       {6, 1, ""},     {2, -1, ""},  {0, 0, ""}};
    for (const MID_ROW& r : rows)
        EXPECT_EQ(s.Mid(r.start, r.count), CSTRING(r.expected)) << r.start << "," << r.count;
    EXPECT_EQ(s.Mid(0, 6).c_str(), s.c_str()); // the whole string shares
    EXPECT_EQ(s.Mid(3), CSTRING("def"));
    EXPECT_EQ(s.Left(2), CSTRING("ab"));
    EXPECT_EQ(s.Right(2), CSTRING("ef"));
    EXPECT_EQ(s.Left(99), s);
    EXPECT_NE(s.Left(6).c_str(), s.c_str()); // Left always copies
    EXPECT_EQ(s.Right(-1), CSTRING());
    EXPECT_EQ(s.ToRange(3).count, 3);
    // The end pointer is exclusive: positions 1 and 2 are taken.
    EXPECT_EQ(s.SubString(s.begin() + 1, s.begin() + 3), CSTRING("bc"));
}

TEST(Substrings, SplitFirst)
{
    CSTRING s("key=value=x");
    // Each character of the argument is a separator. The first hit is at 3; the text before it is
    // returned, the separator is dropped and the rest stays in s.
    EXPECT_EQ(s.SplitFirst("=;"), CSTRING("key"));
    EXPECT_EQ(s, CSTRING("value=x"));
    CSTRING none("plain");
    // Without a separator the whole text is handed out and the string is left empty, so repeated
    // calls come to an end.
    EXPECT_EQ(none.SplitFirst(","), CSTRING("plain"));
    EXPECT_TRUE(none.IsEmpty());
}

struct SPLICE_ROW
{
    const char* text;
    int start;
    int count;
    const char* insert;
    const char* expected;
};

TEST(Modification, SpliceRanges)
{
    // A negative start counts from the end, so -1 in "abcd" is position 3, and -10 is raised to 0.
    // A negative count gives the end in the same way: start 1 with count -1 removes 1 up to 4 - 1
    // = 3, leaving "a-d". INT_MAX is in the rows because start + count would overflow an int.
    const SPLICE_ROW rows[] = {
        {"abcd", -1, 0, "X", "abcXd"},
        {"abcd", 2, 5, "XY", "abXY"},
        {"abcd", 0, 0, "<", "<abcd"},
        {"abcd", 4, 0, ">", "abcd>"},
        {"abcd", 1, -1, "-", "a-d"},
        {"abcd", -10, 1, "", "bcd"},
        {"abcd", 0, 4, "", ""},
        {"", 0, 0, "new", "new"},
        {"abcd", 2, INT_MAX, "X", "abX"}, // a count to the end, past any length
        {"abcd", -1, INT_MAX, "X", "abcX"},
    };
    for (const SPLICE_ROW& r : rows)
    {
        CSTRING s(r.text);
        s.Splice(r.start, r.count, CSTRING(r.insert));
        EXPECT_EQ(s, CSTRING(r.expected)) << r.text << " " << r.start << "," << r.count;
    }
    ASSERTION_CAPTURE capture;
    CSTRING s("abcd");
    // The end is 4 - 3 = 1, before the start at 3, so the text is left alone and one report made.
    s.Splice(3, -3, 'x'); // the end lies before the start
    EXPECT_EQ(s, CSTRING("abcd"));
    EXPECT_EQ(capture.Count(), 1u);
}

struct REPLACE_ROW
{
    const char* text;
    const char* what;
    const char* with;
    int start;
    int count;
    const char* expected;
};

TEST(Modification, ReplaceRanges)
{
    // Matches are taken from the left without overlap: "aa" in "aaa" is found once and leaves "a".
    // With start 2 the match at 1 in "xabyab" is passed over and only the one at 4 replaced. An
    // empty pattern matches nothing.
    const REPLACE_ROW rows[] = {
        {"aaa", "a", "bb", 0, 3, "bbbbbb"},   {"aaa", "aa", "", 0, 1, "a"},
        {"aaa", "aaa", "", 0, 1, ""},         {"xabyab", "ab", "z", 0, 2, "xzyz"},
        {"xabyab", "ab", "z", 2, 1, "xabyz"}, {"abc", "", "z", 0, 0, "abc"},
        {"abc", "q", "z", 0, 0, "abc"},
    };
    for (const REPLACE_ROW& r : rows)
    {
        CSTRING s(r.text);
        EXPECT_EQ(s.Replace(CSTRING_RANGE(r.what), CSTRING_RANGE(r.with), r.start), r.count) << r.text;
        EXPECT_EQ(s, CSTRING(r.expected)) << r.text << " " << r.what;
    }
    CSTRING whole("aaa");
    whole.Replace(CSTRING_RANGE("aaa"), CSTRING_RANGE(""));
    // Removing all the text also lets go of the allocation.
    EXPECT_FALSE(whole.GetData()->is_allocated());
    WSTRING w(u"a.b.c");
    EXPECT_EQ(w.Replace(u'.', u'/'), 2);
    EXPECT_EQ(w, WSTRING(u"a/b/c"));
    CSTRING shared("x.y");
    CSTRING other = shared;
    EXPECT_EQ(other.Replace('q', 'z'), 0);
    EXPECT_EQ(other.c_str(), shared.c_str()); // nothing found: still shared
}

struct TRIM_ROW
{
    const char* text;
    const char* right;
    const char* left;
    const char* both;
};

TEST(Modification, TrimsRemoveExactlyTheFourBlanks)
{
    // Only space, tab, carriage return and line feed are removed. Vertical tab and form feed stay,
    // although isspace accepts them.
    const TRIM_ROW rows[] = {
        {"ab \t\r\n", "ab", "ab \t\r\n", "ab"},
        {" \t x y \n", " \t x y", "x y \n", "x y"},
        {"ab\v", "ab\v", "ab\v", "ab\v"},
        {"\fab", "\fab", "\fab", "\fab"},
        {" \t\r\n", "", "", ""},
        {"", "", "", ""},
    };
    for (const TRIM_ROW& r : rows)
    {
        CSTRING a(r.text), b(r.text), c(r.text);
        a.TrimRight();
        b.TrimLeft();
        c.Trim();
        EXPECT_EQ(a, CSTRING(r.right)) << '"' << r.text << '"';
        EXPECT_EQ(b, CSTRING(r.left)) << '"' << r.text << '"';
        EXPECT_EQ(c, CSTRING(r.both)) << '"' << r.text << '"';
    }
    WSTRING w(u"--x--");
    // A set passed by the caller takes the place of the four blanks.
    w.Trim(u"-");
    EXPECT_EQ(w, WSTRING(u"x"));
    CSTRING set("x;;");
    set.TrimRight(CSTRING_RANGE(";"));
    EXPECT_EQ(set, CSTRING("x"));
    CSTRING keep("untouched");
    CSTRING sharer = keep;
    sharer.Trim();
    EXPECT_EQ(sharer.c_str(), keep.c_str()); // nothing removed, nothing copied
}

TEST(Modification, AppendForms)
{
    CSTRING s;
    s += "ab";
    s += 'c';
    // The range covers only the first character of "de", which is why no 'e' appears in the
    // result.
    s += CSTRING_RANGE("de", 1);
    s += CSTRING("f");
    s.Append("ghij", 2);
    // Position 2 with count 10 is cut to the two characters left, "23"; position 9 in the next
    // call lies past the end and adds nothing.
    s.Append(CSTRING("0123"), 2, 10);
    s.Append(CSTRING("0123"), 9, 1);
    EXPECT_EQ(s, CSTRING("abcdfgh23"));
    s += s; // appending itself
    EXPECT_EQ(s, CSTRING("abcdfgh23abcdfgh23"));
    ASSERTION_CAPTURE capture;
    // A null pointer is reported and adds nothing, so the length stays 2 * 9 = 18.
    s += static_cast<const char*>(nullptr);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(s.length(), 18);
}

TEST(Modification, SourcesInsideTheOwnBlockAreSafe)
{
    CSTRING s("abcdef");
    // The source is in the block that the append may have to replace, so it must still be readable
    // after the growth.
    s.Append(s.c_str() + 2, 3);
    EXPECT_EQ(s, CSTRING("abcdefcde"));
    // Positions 6 to 8 hold "cde", which replaces the first character. Moving the tail before the
    // source is taken would insert other characters.
    s.Splice(0, 1, s.c_str() + 6, 3);
    EXPECT_EQ(s, CSTRING("cdebcdefcde"));
    CSTRING t("xyx");
    // Pattern and replacement both point into t: each of its two 'x' becomes the old "xyx" with
    // the 'y' between them, giving seven characters.
    t.Replace(CSTRING_RANGE(t.c_str(), 1), CSTRING_RANGE(t.c_str(), 3));
    EXPECT_EQ(t, CSTRING("xyxyxyx"));
    t.Assign(t.c_str() + 3, 3);
    EXPECT_EQ(t, CSTRING("yxy"));
}

TEST(Modification, SetAtChecksThePosition)
{
    CSTRING s("abc");
    ASSERTION_CAPTURE capture;
    // Position 3 holds the terminating zero, and writing there would leave the text without an
    // end.
    s.SetAt(3, 'x');
    s.SetAt(-1, 'x');
    EXPECT_EQ(s, CSTRING("abc"));
    EXPECT_EQ(capture.Count(), 2u);
    s[1] = 'B';
    EXPECT_EQ(s, CSTRING("aBc"));
    // Reading may go one position further than writing: the terminator can be read without a
    // report, so only the next line raises the count to 3.
    EXPECT_EQ(s.GetAt(3), 0);
    EXPECT_EQ(s.GetAt(4), 0); // reported, never read
    EXPECT_EQ(capture.Count(), 3u);
}

TEST(Modification, CaseMappingDiffersByWidth)
{
    CSTRING c("a\xE9Z");
    // Narrow text maps only ASCII letters, which keeps the bytes of multi-byte characters whole;
    // the wide text below also maps accented and Cyrillic letters.
    c.MakeUpper();
    EXPECT_EQ(c, CSTRING("A\xE9Z")); // bytes from 0x80 unchanged
    c.MakeLower();
    EXPECT_EQ(c, CSTRING("a\xE9z"));
    WSTRING w(u"\u00E9t\u00E9 \u0436");
    w.MakeUpper();
    EXPECT_EQ(w, WSTRING(u"\u00C9T\u00C9 \u0416"));
    w.MakeLower();
    EXPECT_EQ(w, WSTRING(u"\u00E9t\u00E9 \u0436"));
    CSTRING r("abc");
    r.MakeReverse();
    EXPECT_EQ(r, CSTRING("cba"));
}

TEST(Modification, ResizeAndEmpty)
{
    CSTRING s("ab");
    s.resize(4, 'x');
    EXPECT_EQ(s, CSTRING("abxx"));
    s.resize(1);
    EXPECT_EQ(s, CSTRING("a"));
    // Empty gives up the block as well as the text.
    s.Empty();
    EXPECT_FALSE(s.GetData()->is_allocated());
}

TEST(Search, FindForms)
{
    const CSTRING s("Hello, hello");
    EXPECT_EQ(s.Find("llo"), 2);
    EXPECT_EQ(s.Find("llo", 3), 9);
    EXPECT_EQ(s.Find("xyz"), -1);
    EXPECT_EQ(s.Find('o', 5), 11);
    EXPECT_EQ(s.Find("llo", 99), -1); // outside the text: not found
    EXPECT_EQ(s.FindNoCase("HELLO", 1), 7);
    EXPECT_EQ(s.ReverseFind('l'), 10);
    EXPECT_EQ(s.FindOneOf(", "), 5);
    // The start is 2, so the 'e' at 1 is passed over and the 'o' at 4 found.
    EXPECT_EQ(s.FindOneOf(CSTRING_RANGE("oe"), 2), 1 + 3);
    EXPECT_EQ(s.FindFirstNotOf("Hel"), 4);
    EXPECT_EQ(s.FindFirstNotOf(CSTRING_RANGE("Helo, h"), 1), -1);
    EXPECT_EQ(s.ReverseFindOneOf("H,"), 5);
    // The backward search begins at 4, before the comma at 5, and so reaches the 'H' at 0.
    EXPECT_EQ(s.ReverseFindOneOf("H,", 4), 0);
    const WSTRING w(u"Stra\u00DFe \u00C9T\u00C9");
    EXPECT_EQ(w.FindNoCase(u"\u00E9t\u00E9"), 7); // wide upper-case mapping
    EXPECT_EQ(w.Find(u'\u00DF'), 4);
    ASSERTION_CAPTURE capture;
    // The text has 12 characters, so 13 is past its end. It and the negative start below both give
    // -1 and one report each.
    EXPECT_EQ(s.FindOneOf("x", 13), -1);
    EXPECT_EQ(s.FindFirstNotOf(CSTRING_RANGE("x"), -1), -1);
    EXPECT_EQ(capture.Count(), 2u);
}

// The substring search ends at the first zero, as strstr does, wherever the
// match lies: at the start, near it, across the first few positions or far.
TEST(Search, FindSubstringEndsAtTheFirstZero)
{
    // The inner zero is at 25 and the second part starts at 26. The length is passed on
    // explicitly, since measuring the text would stop at 25 and "abq" would not be in the string
    // at all.
    const char text[] = "abcabdabeXYZ0123456789abz\0abq";
    const CSTRING s(text, static_cast<int>(sizeof text - 1));
    const struct
    {
        const char* sub;
        int start;
        int found;
    } cases[] = {
        {"abc", 0, 0},  {"abd", 0, 3},  {"abe", 1, 6},   {"eXYZ0", 0, 8}, {"XYZ", 0, 9},
        {"abz", 0, 22}, {"abz", 23, -1}, {"abq", 0, -1}, {"abq", 25, -1}, {"abq", 26, 26}, {"", 5, 5},
        {"9abz", 3, 21}, {"zz", 0, -1},
        // Eight positions tried at once: a zero among them, a false start next
        // to a true one, a match running past them.
        {"abq", 20, -1}, {"abz", 20, 22}, {"bd", 0, 4}, {"abeXYZ", 0, 6},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(s.Find(c.sub, c.start), c.found) << c.sub << " from " << c.start;
        // The wide search must give the same positions, since each byte becomes one character.
        const WSTRING w = ToWSTRING(s);
        EXPECT_EQ(w.Find(ToWSTRING(CSTRING(c.sub)).c_str(), c.start), c.found) << c.sub;
    }
}

TEST(Comparison, MembersAndPrefixes)
{
    const CSTRING s("Prefix-Body");
    EXPECT_EQ(s.Compare("Prefix-Body"), 0);
    EXPECT_LT(s.Compare("Q"), 0);
    // The range ends after 11 characters, so the rest of the literal takes no part.
    EXPECT_EQ(s.Compare(CSTRING_RANGE("Prefix-Body and more", 11)), 0);
    EXPECT_GT(s.Compare(CSTRING_RANGE("Prefix", 6)), 0); // equal there, this one is longer
    EXPECT_EQ(s.CompareNoCase("prefix-body"), 0);
    EXPECT_TRUE(s.EqualsNoCase("PREFIX-BODY"));
    EXPECT_TRUE(s.StartsWith("Pre"));
    EXPECT_TRUE(s.StartsWithNoCase(CSTRING_RANGE("pREFIX")));
    EXPECT_FALSE(s.StartsWith(CSTRING_RANGE("Prefix-Body-Longer")));
    EXPECT_TRUE(s.EndsWith("Body"));
    EXPECT_TRUE(s.EndsWithNoCase(CSTRING_RANGE("-BODY")));
    EXPECT_FALSE(s.EndsWith("xBody"));
    EXPECT_EQ(s.CommonPrefixLength("Prefab"), 4);
    // The comparison starts at position 6, the dash, and agrees for "-B".
    EXPECT_EQ(s.CommonPrefixLength("-B", 6), 2);
    const WSTRING w(u"\u00C9t\u00E9");
    // FindNoCase treats this pair as equal, so the two calls cannot stand in for each other
    // outside ASCII.
    EXPECT_NE(w.CompareNoCase(u"\u00E9t\u00E9"), 0); // the run time folds ASCII only
    EXPECT_EQ(WSTRING(u"ABC").CompareNoCase(u"abc"), 0);
    EXPECT_LT(CSTRING("file9").CompareNatural("file10"), 0);
}

TEST(Queries, HashFollowsTheCharacterSign)
{
    EXPECT_EQ(CSTRING("").Hash(), 0u);
    // The hash starts at 0 and takes h * 31 + character for each one: 97 * 31 + 98 = 3105.
    EXPECT_EQ(CSTRING("ab").Hash(), 97u * 31u + 98u);
    EXPECT_EQ(CSTRING("\xFF").Hash(), 0xFFFFFFFFu); // signed byte -1
    EXPECT_EQ(WSTRING(u"\xFFFF").Hash(), 0xFFFFu);
}

TEST(Construction, Forms)
{
    EXPECT_EQ(CSTRING('x', 3), CSTRING("xxx"));
    EXPECT_TRUE(CSTRING('x', 0).IsEmpty());
    EXPECT_EQ(CSTRING("abcdef", 3), CSTRING("abc"));
    EXPECT_TRUE(CSTRING(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_EQ(WSTRING("\x80\xFF", 2), WSTRING(u"\u0080\u00FF")); // bytes widen unsigned
    const CSTRING a("deep");
    // A plain copy would share the block; DeepCopy makes a new one at once.
    const CSTRING d = a.DeepCopy();
    EXPECT_NE(d.c_str(), a.c_str());
    CSTRING x("1"), y("2");
    x.swap(y);
    EXPECT_EQ(x, CSTRING("2"));
}

TEST(Numbers, ParsingTable)
{
    struct ROW
    {
        const char* text;
        int base;
        bool ok;
        std::int32_t value;
    };
    // Blanks are allowed before a number but not after it. Base 0 goes by the prefix, so "017" is
    // octal, 8 + 7 = 15. 2147483648 is one above the largest 32-bit signed value.
    const ROW rows[] = {
        {" 42", 10, true, 42},  {"42 ", 10, false, 0}, {"", 10, false, 0},    {"0x1A", 16, true, 26},
        {"-17", 10, true, -17}, {"017", 0, true, 15},  {"   ", 10, false, 0}, {"2147483648", 10, false, 0},
        {"abc", 10, false, 0},  {"+5", 10, true, 5},
    };
    for (const ROW& r : rows)
    {
        // A start value that no row expects, so a write on failure can be seen.
        std::int32_t v = -99;
        EXPECT_EQ(CSTRING(r.text).ToInt(&v, r.base), r.ok) << r.text;
        EXPECT_EQ(v, r.ok ? r.value : -99) << r.text; // untouched on failure
        std::int32_t w = -99;
        EXPECT_EQ(ToWSTRING(CSTRING(r.text)).ToInt(&w, r.base), r.ok) << r.text;
    }
    std::uint32_t u = 0;
    // A minus sign is accepted for an unsigned target and wraps: -1 becomes 2^32 - 1. One more
    // than that, 4294967296, is refused.
    EXPECT_TRUE(CSTRING("-1").ToInt(&u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_FALSE(CSTRING("4294967296").ToInt(&u));
    // Without a target, failure gives 0 and cannot be told from the text "0".
    EXPECT_EQ(CSTRING("abc").ToInt(), 0);
    double d = 0;
    EXPECT_TRUE(WSTRING(u"2.5").ToDouble(&d));
    EXPECT_DOUBLE_EQ(d, 2.5);
    // The largest double is about 1.8e308.
    EXPECT_FALSE(CSTRING("1e400").ToDouble(&d));
    std::uint64_t q = 0;
    EXPECT_TRUE(CSTRING("18446744073709551615").ToQWORD(&q));
    EXPECT_EQ(q, UINT64_MAX);
    EXPECT_FALSE(CSTRING("184467440737095516150").ToQWORD(&q));
    std::int64_t sq = 0;
    EXPECT_TRUE(WSTRING(u"-9000000000").ToQWORD(&sq));
    EXPECT_EQ(sq, -9000000000LL);
    EXPECT_EQ(CSTRING("77").ToQWORD(), 77u);
    EXPECT_EQ(CSTRING("-77").ToQWORD<std::int64_t>(), -77);
    ASSERTION_CAPTURE capture;
    // The text is still parsed and the call succeeds; the null target only causes a report.
    EXPECT_TRUE(CSTRING("5").ToInt(static_cast<std::int32_t*>(nullptr)));
    EXPECT_EQ(capture.Count(), 1u);
}

} // namespace

#include <algorithm>
#include <random>

namespace
{

// Random operations on a few strings that copy, share, lock and grow each
// other, checked against std::string after every step; the sanitizer build
// catches a block freed twice, leaked or written while shared.
TEST(CopyOnWrite, RandomSharingMatchesAPlainModel)
{
    ASSERTION_CAPTURE capture; // every operation is legal: nothing may be reported
    // A fixed seed gives the same operations on each run, so a failing round and step can be
    // repeated.
    std::mt19937 rng(2024);
    constexpr int kStrings = 4;
    for (int round = 0; round < 2000; ++round)
    {
        CSTRING s[kStrings];
        std::string m[kStrings];
        for (int step = 0; step < 30; ++step)
        {
            const int i = static_cast<int>(rng() % kStrings);
            // j may equal i, so every operation that takes two strings is also run on one string
            // with itself.
            const int j = static_cast<int>(rng() % kStrings);
            const int n = static_cast<int>(m[i].size());
            // Zero to three copies of one letter; an empty piece tests appending nothing.
            const std::string piece(rng() % 4, static_cast<char>('a' + rng() % 3));
            switch (rng() % 10)
            {
            case 0:
                s[i] = s[j];
                m[i] = m[j];
                break;
            case 1:
                s[i] += s[j];
                m[i] += m[j];
                break;
            case 2:
                s[i] += piece.c_str();
                m[i] += piece;
                break;
            case 3:
            {
                char* p = s[i].LockBuffer(n + 1);
                // This overwrites the old terminator. The text grows only when UnlockBuffer is
                // given the new length.
                p[n] = 'L';
                const CSTRING copy = s[i]; // copies the text as it was, never the block
                s[i].UnlockBuffer(n + 1);
                s[j] = copy;
                // The copy was taken before the 'L' counted, so the model gives j the old text
                // first and adds the letter to i afterwards.
                m[j] = m[i];
                m[i] += 'L';
                // With one string for both, the assignment of the copy has just undone the append.
                if (i == j)
                    m[i].pop_back();
                break;
            }
            case 4:
            {
                char* p = s[i].GetBuffer(n + 2);
                p[n] = 'g';
                // ReleaseBuffer(-1) looks for this zero to find the new length n + 1.
                p[n + 1] = 0;
                s[i].ReleaseBuffer(-1);
                m[i] += 'g';
                break;
            }
            case 5:
                s[i].Splice(0, 1, s[j]);
                // substr(1) on an empty string would throw, hence the test of n.
                m[i] = m[j] + (n > 0 ? m[i].substr(1) : "");
                break;
            case 6:
                s[i].MakeUpper();
                std::transform(m[i].begin(), m[i].end(), m[i].begin(),
                               [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
                break;
            case 7:
                s[i].TrimLeft("a");
                // With no other letter left find_first_not_of gives npos, which min turns into the
                // size, so the whole text is erased.
                m[i].erase(0, std::min(m[i].find_first_not_of('a'), m[i].size()));
                break;
            case 8:
            {
                CSTRING moved = std::move(s[j]);
                s[i] = std::move(moved);
                // If i equals j the text goes out and comes back, and the model stays as it is.
                // Otherwise the moved-from string must be empty.
                if (i != j)
                {
                    m[i] = m[j];
                    m[j].clear();
                }
                break;
            }
            default:
                // Giving back spare room must not change the text, so the model has no step here.
                s[i].FreeExtra();
                break;
            }
            // All strings are compared, not just the two used, because a write into a block that
            // is still shared would show in another string.
            for (int k = 0; k < kStrings; ++k)
                ASSERT_EQ(std::string(s[k].c_str(), static_cast<std::size_t>(s[k].length())), m[k])
                    << "round " << round << " step " << step << " string " << k;
        }
    }
    EXPECT_EQ(capture.Count(), 0u);
}

} // namespace
