/*
 * Checks how a line reader splits bytes into lines, both from one buffer given at the start and
 * from a stream that delivers pieces through ReadMore. Small reader subclasses play the stream:
 * one feeds text in chunks, one claims bytes it never adds, and one extends a given buffer.
 * ReadAll drains a reader in narrow or wide form and returns plain strings, so both forms and many
 * chunk sizes can be held against one shared table of cases. The remaining tests cover wrapping,
 * growth and limits of the ring, errors, and an odd byte in wide text.
 */
#include "baselib/text/line_reader.h"

#include "baselib/debugtools/assert.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Hands its bytes to the reader a few at a time, as a stream would.
class FEEDER : public LINE_READER
{
public:
    FEEDER(std::string data, int chunk) : mData(std::move(data)), mChunk(chunk) {}
    using LINE_READER::SetMaxRingSize;
    // What ReadMore returns once the data is used up: 0 for a normal end, -1 for an error.
    int mResultWhenDone = 0;
    int mReadMoreCalls = 0;

protected:
    int ReadMore(bool) override
    {
        ++mReadMoreCalls;
        if (mPos == mData.size())
            return mResultWhenDone;
        const int n = std::min<int>(mChunk, static_cast<int>(mData.size() - mPos));
        const int added = AppendData(mData.data() + mPos, n);
        // Advances by what AppendData took, not by what was offered, so bytes that did not fit in
        // the ring are offered again on the next call.
        mPos += static_cast<std::size_t>(added);
        return added;
    }

private:
    std::string mData;
    int mChunk;
    std::size_t mPos = 0;
};

// Claims bytes it never adds.
class LIAR : public LINE_READER
{
protected:
    int ReadMore(bool) override { return 5; }
};

// The copy has the exact size and no terminating zero, so the reader must rely on the count alone.
// The tests hand the block to a reader and do not delete it themselves.
char* CopyToHeap(const std::string& bytes)
{
    char* buffer = new char[bytes.size()];
    std::memcpy(buffer, bytes.data(), bytes.size());
    return buffer;
}

// Each byte widened to one native UTF-16 unit, as bytes.
std::string Widen(const std::string& narrow)
{
    std::string bytes;
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 must
    // become 0x00E9, not 0xFFE9.
    for (unsigned char c : narrow)
    {
        const char16_t unit = c;
        bytes.append(reinterpret_cast<const char*>(&unit), 2);
    }
    return bytes;
}

// Every line up to -1, checking each result against the line's length.
std::vector<std::string> ReadAll(LINE_READER& reader, bool wide)
{
    std::vector<std::string> lines;
    // The bound turns a reader that never reports its end into a test failure instead of a hang.
    for (int guard = 0; guard < 100000; ++guard)
    {
        if (wide)
        {
            // Starts with old content so that a reader which appends to the line, or leaves it
            // alone for an empty line, is noticed.
            WSTRING line(u"stale");
            const int n = reader.ReadLineWide(line);
            if (n < 0)
                return lines;
            // The wide form returns bytes while the string counts units, so "ab" gives 4 here and
            // 2 in the narrow branch.
            EXPECT_EQ(n, line.length() * 2);
            std::string narrow;
            for (char16_t unit : line)
                narrow += static_cast<char>(unit);
            lines.push_back(narrow);
        }
        else
        {
            CSTRING line("stale");
            const int n = reader.ReadLine(line);
            if (n < 0)
                return lines;
            EXPECT_EQ(n, line.length());
            lines.emplace_back(line.c_str(), static_cast<std::size_t>(line.length()));
        }
    }
    ADD_FAILURE() << "the reader never reached the end";
    return lines;
}

struct LINES_CASE
{
    std::string input;
    std::vector<std::string> lines;
};

// CR LF and LF CR each count as one line end, but the same character twice counts as two: "a\n\rb"
// has two lines and "a\r\rb" has three. An embedded zero is ordinary text, which is why that row
// gives an explicit length.
const LINES_CASE kLineCases[] = {
    {"a\r\nb", {"a", "b"}},
    {"a\n", {"a"}}, // no empty line after the last line end
    {"a\r\rb", {"a", "", "b"}},
    {"a\n\nb", {"a", "", "b"}},
    {"a\n\rb", {"a", "b"}},
    {"a\rb\nc", {"a", "b", "c"}},
    {"\r\n\r\n", {"", ""}},
    {"\n", {""}},
    {"abc", {"abc"}},
    {"", {}},
    {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
    {"one\r\ntwo\r\n\r\nfour\n", {"one", "two", "", "four"}},
};

TEST(LineReader, SplitsTheGivenBuffer)
{
    for (const LINES_CASE& c : kLineCases)
    {
        LINE_READER reader(CopyToHeap(c.input), static_cast<int>(c.input.size()));
        EXPECT_EQ(ReadAll(reader, false), c.lines) << c.input;
        CSTRING line;
        EXPECT_EQ(reader.ReadLine(line), -1) << "stays at the end";
    }
}

TEST(LineReader, WideFormSplitsAlike)
{
    for (const LINES_CASE& c : kLineCases)
    {
        const std::string bytes = Widen(c.input);
        LINE_READER reader(CopyToHeap(bytes), static_cast<int>(bytes.size()));
        EXPECT_EQ(ReadAll(reader, true), c.lines) << c.input;
        EXPECT_EQ(reader.GetLineCount(), static_cast<int>(c.lines.size()));
    }
}

TEST(LineReader, StreamedInChunksGivesTheSameLines)
{
    // A chunk of 1 delivers CR and LF in separate calls, and odd chunks also cut wide units in
    // half, so the reader has to carry both kinds of unfinished data over to the next ReadMore.
    for (int chunk : {1, 2, 3, 7})
        for (const LINES_CASE& c : kLineCases)
        {
            FEEDER narrow(c.input, chunk);
            EXPECT_EQ(ReadAll(narrow, false), c.lines) << c.input << " by " << chunk;
            FEEDER wide(Widen(c.input), chunk);
            EXPECT_EQ(ReadAll(wide, true), c.lines) << c.input << " by " << chunk;
        }
}

TEST(LineReader, LinesWrapAroundTheRing)
{
    // Far more than the 500-byte ring, in chunks that do not divide it, so
    // lines and CR LF pairs straddle the wrap.
    std::string input;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i)
    {
        expected.push_back(std::string(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26)));
        input += expected.back() + (i % 3 ? "\r\n" : "\n");
    }
    FEEDER narrow(input, 13);
    EXPECT_EQ(ReadAll(narrow, false), expected);
    FEEDER wide(Widen(input), 13);
    EXPECT_EQ(ReadAll(wide, true), expected);
}

TEST(LineReader, LineLongerThanTheRingIsReadWhole)
{
    // Ten times the 500-byte ring, and twenty times in wide form, so the ring has to grow while
    // the line is still incomplete.
    const std::string longLine(5000, 'x');
    FEEDER narrow(longLine + "\r\nend", 64);
    EXPECT_EQ(ReadAll(narrow, false), (std::vector<std::string>{longLine, "end"}));
    FEEDER wide(Widen(longLine + "\nend"), 63);
    EXPECT_EQ(ReadAll(wide, true), (std::vector<std::string>{longLine, "end"}));
}

TEST(LineReader, LineBeyondTheLargestRingComesInPieces)
{
    // The feeder offers all 14 bytes at once, more than the ring can take. The twelve letters come
    // out as seven and five, and the real line end then closes the second piece.
    FEEDER reader("abcdefghijkl\nz", 100);
    reader.SetMaxRingSize(8); // holds 7 bytes
    EXPECT_EQ(ReadAll(reader, false), (std::vector<std::string>{"abcdefg", "hijkl", "z"}));
}

TEST(LineReader, GivenBufferIsKeptWhenAStreamAddsToIt)
{
    // The given buffer's ring is one byte longer than the buffer; appending
    // moves the data to a ring of its own instead of writing past the buffer.
    class TAIL : public LINE_READER
    {
    public:
        TAIL() : LINE_READER(CopyToHeap("ab\ncd"), 5) {}

    protected:
        // The flag is set before the append, so the stream delivers its three bytes once and
        // reports the end from then on. "cd" has no line end when the given buffer runs out, so
        // the reader must ask for more before returning it.
        int ReadMore(bool) override { return mDone ? 0 : (mDone = true, AppendData("ef\n", 3)); }
        bool mDone = false;
    } reader;
    EXPECT_EQ(ReadAll(reader, false), (std::vector<std::string>{"ab", "cdef"}));
}

TEST(LineReader, NothingToReadEndsAtOnce)
{
    LINE_READER none;
    CSTRING line;
    WSTRING wline;
    EXPECT_EQ(none.ReadLine(line), -1);
    EXPECT_EQ(none.ReadLineWide(wline), -1);
    EXPECT_EQ(none.SkipLine(), 0);
    LINE_READER empty(new char[1], 0);
    EXPECT_EQ(empty.ReadLine(line), -1);
    // A null buffer counts as empty whatever length comes with it.
    LINE_READER null(nullptr, 10);
    EXPECT_EQ(null.ReadLine(line), -1);
}

TEST(LineReader, ReadMoreErrorEndsTheRead)
{
    FEEDER reader("complete\npartial", 100);
    reader.mResultWhenDone = -1;
    CSTRING line;
    EXPECT_EQ(reader.ReadLine(line), 8);
    EXPECT_EQ(line, CSTRING("complete"));
    // After an error the unfinished "partial" is not handed out; with a normal end it would be the
    // last line, like "abc" in the table.
    EXPECT_EQ(reader.ReadLine(line), -1);
}

TEST(LineReader, ReadMoreThatAddsNothingCannotLoopForever)
{
    ASSERTION_CAPTURE capture;
    LIAR reader;
    CSTRING line;
    EXPECT_EQ(reader.ReadLine(line), -1);
    // One report for the false claim of 5 bytes, after which the read gives up instead of asking
    // again.
    EXPECT_EQ(capture.Count(), 1u);
}

TEST(LineReader, OddByteOfWideTextIsReportedAndDropped)
{
    ASSERTION_CAPTURE capture;
    // Six bytes of whole units plus one make seven, so the length is odd only at the very end and
    // both lines before it stay intact.
    const std::string bytes = Widen("a\nb") + "c"; // a last half unit
    LINE_READER reader(CopyToHeap(bytes), static_cast<int>(bytes.size()));
    EXPECT_EQ(ReadAll(reader, true), (std::vector<std::string>{"a", "b"}));
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].find("0==(Length&1)"), std::string::npos);
}

TEST(LineReader, SkipLineFindsLineEnds)
{
    LINE_READER reader(CopyToHeap("ab\ncd"), 5);
    EXPECT_EQ(reader.SkipLine(), 1);
    // The result is 0 because "cd" runs to the end of the data without a line end.
    EXPECT_EQ(reader.SkipLine(), 0);
}

} // namespace
