/*
 * Tests a buffer with a cursor and the input streams for reading bytes: one over memory and one
 * that shows a window of another stream. A window reads through its source, moving the source and
 * putting it back after a read, until Detach gives it a memory copy of its own. Refused reads
 * return false or a null stream and leave the position where it was. The streams also take over a
 * functor, which the memory stream runs at once and the window holds back. Wrong construction
 * arguments are counted through ASSERTION_CAPTURE.
 */
#include "baselib/buffers/databuffer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace
{

// Counts its runs and its deletion.
struct RELEASE_PROBE : FUNCTOR_BASE
{
    RELEASE_PROBE(int& calls, int& deletes) : mCalls(calls), mDeletes(deletes) {}
    ~RELEASE_PROBE() override { ++mDeletes; }
    int Call() override { return ++mCalls; }
    bool IsBoundTo(const void*) const override { return false; }
    // The counters are references because the stream deletes the probe, and the test reads the
    // counts after that.
    int& mCalls;
    int& mDeletes;
};

std::vector<uint8_t> Counting(int n)
{
    std::vector<uint8_t> bytes(n);
    // Byte i holds the value i, so in the tests below a byte read also tells the offset it came
    // from.
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    return bytes;
}

TEST(DataBuffer, CopyingBufferOwnsItsBlockEvenWhenAskedNotTo)
{
    ASSERTION_CAPTURE capture;
    const uint8_t source[3] = {1, 2, 3};
    // The last two arguments ask for a copy and for no ownership. The two contradict each other,
    // since nobody else could free the copy, so the buffer takes ownership and reports it.
    DATABUFFER copy(3, source, true, false);
    EXPECT_TRUE(copy.OwnsData());
    EXPECT_NE(copy.GetData(), source);
    EXPECT_EQ(std::memcmp(copy.GetData(), source, 3), 0);
    EXPECT_EQ(capture.Count(), 1u);

    DATABUFFER empty(0, nullptr, true, true);
    // Even a size of zero yields a pointer that is not null.
    EXPECT_NE(empty.GetData(), nullptr);
    EXPECT_EQ(empty.GetSize(), 0);
    EXPECT_EQ(empty.GetCurrent(), 0);

    // Pointing at bytes that are not there gives an empty buffer.
    DATABUFFER missing(8, nullptr, false, false);
    EXPECT_EQ(missing.GetSize(), 0);
    EXPECT_EQ(capture.Count(), 2u);
}

TEST(DataBuffer, AdvanceStopsAtTheEdges)
{
    ASSERTION_CAPTURE capture;
    DATABUFFER buffer(4, nullptr, true, true);
    buffer.Advance(3);
    EXPECT_EQ(buffer.GetCurrent(), 3);
    buffer.Advance(2);
    // 3 + 2 would be 5, so the cursor stops at the size, 4. Each of the three clamped moves is
    // reported; the first, which fits, is not.
    EXPECT_EQ(buffer.GetCurrent(), 4);
    buffer.Advance(-10);
    EXPECT_EQ(buffer.GetCurrent(), 0);
    buffer.Advance(INT32_MAX);
    EXPECT_EQ(buffer.GetCurrent(), 4);
    EXPECT_EQ(capture.Count(), 3u);
}

TEST(DataBuffer, AssignAndConsumeKeepTheBytesBeforeTheCursor)
{
    DATABUFFER buffer(5, nullptr, true, true);
    // Six bytes do not fit into five, and nothing is taken over, not even the part that would fit.
    EXPECT_FALSE(buffer.Assign(6, "abcdef"));
    EXPECT_EQ(buffer.GetCurrent(), 0);
    EXPECT_TRUE(buffer.Assign(5, "abcde"));
    EXPECT_EQ(buffer.GetCurrent(), 5);

    buffer.Consume(0);
    // Only the 5 bytes before the cursor can be consumed; asking for 6 changes nothing, just like
    // asking for 0.
    buffer.Consume(6);
    EXPECT_EQ(buffer.GetCurrent(), 5);
    // Drops the first two bytes and moves the remaining "cde" to the front, so the cursor goes
    // from 5 to 3.
    buffer.Consume(2);
    EXPECT_EQ(buffer.GetCurrent(), 3);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "cde", 3), 0);
}

TEST(MemoryInputStream, ReadsUpToTheEndAndNoFurther)
{
    const auto bytes = Counting(6);
    REFPTR<INPUT_STREAM> stream = MEMORY_INPUT_STREAM::Create(bytes.data(), 6);
    uint8_t out[4] = {};
    EXPECT_TRUE(stream->Read32(out));
    EXPECT_EQ(out[3], 3);
    EXPECT_TRUE(stream->Read16(out));
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(stream->GetPosition(), 6);
    EXPECT_FALSE(stream->Read(out, 1));

    // The end itself is a valid position in a memory stream, unlike in a window, which refuses it.
    EXPECT_TRUE(stream->SetPosition(6));
    EXPECT_FALSE(stream->SetPosition(7));
    EXPECT_FALSE(stream->SetPosition(-1));
    EXPECT_TRUE(stream->SetPosition(2));
    EXPECT_FALSE(stream->Read(out, 5));
    EXPECT_FALSE(stream->Read(out, -1));
    // From position 2 the sum with INT32_MAX exceeds an int, so the check has to compare against
    // the bytes left.
    EXPECT_FALSE(stream->Read(out, INT32_MAX));
    EXPECT_EQ(stream->GetPosition(), 2);
}

TEST(MemoryInputStream, ReadStringNeedsItsZeroInsideTheBuffer)
{
    const char bytes[] = {'a', 'b', 0, 'c', 'd'};
    REFPTR<INPUT_STREAM> stream = MEMORY_INPUT_STREAM::Create(bytes, sizeof bytes);
    CSTRING text;
    EXPECT_TRUE(stream->ReadString(text));
    EXPECT_EQ(text, CSTRING("ab"));
    // The position moves past the zero: two letters and the terminator make 3.
    EXPECT_EQ(stream->GetPosition(), 3);
    // "cd" runs to the end of the buffer without a zero, so the read fails and the position stays
    // put.
    EXPECT_FALSE(stream->ReadString(text));
    EXPECT_EQ(stream->GetPosition(), 3);
    EXPECT_TRUE(stream->SetPosition(5));
    EXPECT_FALSE(stream->ReadString(text));
}

TEST(MemoryInputStream, ReadBufferCopiesOnlyWhatIsThere)
{
    const auto bytes = Counting(8);
    REFPTR<INPUT_STREAM> stream = MEMORY_INPUT_STREAM::Create(bytes.data(), 8);
    stream->SetPosition(2);
    REFPTR<INPUT_STREAM> part = stream->ReadBuffer(3);
    ASSERT_NE(part.get(), nullptr);
    EXPECT_EQ(part->GetSize(), 3);
    // Here the source moves on by the bytes handed out, from 2 to 5; a window's ReadBuffer leaves
    // its position alone.
    EXPECT_EQ(stream->GetPosition(), 5);
    uint8_t first = 0;
    EXPECT_TRUE(part->Read(&first, 1));
    EXPECT_EQ(first, 2);

    // A count from hostile data is refused before anything is allocated.
    EXPECT_EQ(stream->ReadBuffer(4).get(), nullptr);
    EXPECT_EQ(stream->ReadBuffer(INT32_MAX).get(), nullptr);
    EXPECT_EQ(stream->ReadBuffer(-1).get(), nullptr);
    EXPECT_EQ(stream->GetPosition(), 5);
}

TEST(MemoryInputStream, TruncateShortensAndPullsThePositionIn)
{
    ASSERTION_CAPTURE capture;
    const auto bytes = Counting(8);
    MEMORY_INPUT_STREAM stream(8, bytes.data(), true, true);
    stream.SetPosition(6);
    // A stream can only be shortened. Growing it to 9 and a negative size are both reported and
    // ignored.
    stream.Truncate(9);
    stream.Truncate(-1);
    EXPECT_EQ(stream.GetSize(), 8);
    EXPECT_EQ(capture.Count(), 2u);
    stream.Truncate(4);
    EXPECT_EQ(stream.GetSize(), 4);
    // Position 6 would now lie beyond the end, so it is pulled back to the new size.
    EXPECT_EQ(stream.GetPosition(), 4);
    uint8_t out = 0;
    EXPECT_FALSE(stream.Read(&out, 1));
}

TEST(MemoryInputStream, FunctorRunsAtOnce)
{
    int calls = 0;
    int deletes = 0;
    REFPTR<INPUT_STREAM> stream = MEMORY_INPUT_STREAM::Create("x", 1);
    // The stream takes ownership of the functor. Having its bytes already, it runs and deletes it
    // within the call.
    stream->SetFunctor(new RELEASE_PROBE(calls, deletes));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(deletes, 1);
}

// A window of 4 bytes at offset 10 over a 20-byte stream standing at 3.
class WindowStream : public ::testing::Test
{
protected:
    // Members are initialised in the order of declaration, so the bytes must stand before the
    // stream made from them.
    std::vector<uint8_t> mBytes = Counting(20);
    REFPTR<INPUT_STREAM> mSource = MEMORY_INPUT_STREAM::Create(mBytes.data(), 20);
    REFPTR<WINDOW_INPUT_STREAM> mWindow;

    void SetUp() override
    {
        // Position 3 lies outside the window, so a read that fails to restore the source shows up.
        mSource->SetPosition(3);
        mWindow = REFPTR<WINDOW_INPUT_STREAM>(new WINDOW_INPUT_STREAM(mSource, 10, 4));
    }
};

TEST_F(WindowStream, ReadsItsOwnBytesAndGivesTheSourceItsPositionBack)
{
    uint8_t out[5] = {};
    // The source still has ten bytes from offset 10 on, but the window ends after four, and that
    // limit decides.
    EXPECT_FALSE(mWindow->Read(out, 5));
    EXPECT_TRUE(mWindow->Read(out, 2));
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(mWindow->GetPosition(), 2);
    EXPECT_EQ(mSource->GetPosition(), 3);
    EXPECT_FALSE(mWindow->Read(out, 3));
    EXPECT_FALSE(mWindow->Read(out, INT32_MAX));
    EXPECT_TRUE(mWindow->Read(out, 2));
    // The last window byte, index 3, is source byte 10 + 3.
    EXPECT_EQ(out[1], 13);
}

TEST_F(WindowStream, SetPositionRefusesTheEnd)
{
    EXPECT_TRUE(mWindow->SetPosition(3));
    // The window's size is not a position it accepts, although reading may bring it there.
    EXPECT_FALSE(mWindow->SetPosition(4));
    EXPECT_FALSE(mWindow->SetPosition(-1));
    EXPECT_EQ(mWindow->GetPosition(), 3);
}

TEST_F(WindowStream, ReadBufferStaysInsideTheWindow)
{
    mWindow->SetPosition(1);
    REFPTR<INPUT_STREAM> inner = mWindow->ReadBuffer(2);
    ASSERT_NE(inner.get(), nullptr);
    // The part was copied without moving the window, so its first byte, 11, is still the next one
    // the window reads.
    EXPECT_EQ(mWindow->GetPosition(), 1);
    uint8_t out[2] = {};
    EXPECT_TRUE(inner->Read(out, 2));
    EXPECT_EQ(out[0], 11);
    // Past the window's end the source still has bytes, but they are not the window's.
    EXPECT_EQ(mWindow->ReadBuffer(4).get(), nullptr);
    EXPECT_EQ(mWindow->ReadBuffer(-1).get(), nullptr);
}

TEST_F(WindowStream, DefaultReadStringWorksThroughReads)
{
    const char bytes[] = {'h', 'i', 0, 'x', 'y'};
    REFPTR<INPUT_STREAM> source = MEMORY_INPUT_STREAM::Create(bytes, sizeof bytes);
    WINDOW_INPUT_STREAM window(source, 0, 5);
    CSTRING text;
    EXPECT_TRUE(window.ReadString(text));
    EXPECT_EQ(text, CSTRING("hi"));
    EXPECT_EQ(window.GetPosition(), 3);
    EXPECT_FALSE(window.ReadString(text));
    EXPECT_EQ(window.GetPosition(), 3);
}

TEST_F(WindowStream, FailedReadStringMovesNeitherWindowNorSource)
{
    // The window's bytes 10 to 13 hold no zero.
    mWindow->SetPosition(1);
    // Positioning the window also moved the source, so it is put back to 3 to give the final check
    // a known start.
    mSource->SetPosition(3);
    CSTRING text("kept");
    EXPECT_FALSE(mWindow->ReadString(text));
    EXPECT_EQ(text, CSTRING("kept"));
    EXPECT_EQ(mWindow->GetPosition(), 1);
    EXPECT_EQ(mSource->GetPosition(), 3);
}

TEST(InputStream, DefaultReadStringRefusesAnOverlongText)
{
    // With the last byte set to zero this leaves kMaxStringLength + 1 letters, one more than
    // allowed.
    std::vector<char> bytes(INPUT_STREAM::kMaxStringLength + 2, 'a');
    bytes.back() = 0;
    REFPTR<INPUT_STREAM> source = MEMORY_INPUT_STREAM::Create(bytes.data(), int(bytes.size()));
    WINDOW_INPUT_STREAM window(source, 0, int(bytes.size()));
    CSTRING text("kept");
    EXPECT_FALSE(window.ReadString(text));
    EXPECT_EQ(text, CSTRING("kept"));
    EXPECT_EQ(window.GetPosition(), 0);

    window.SetPosition(1); // one byte shorter: exactly at the limit
    EXPECT_TRUE(window.ReadString(text));
    EXPECT_EQ(text.length(), INPUT_STREAM::kMaxStringLength);
}

TEST(WindowInputStream, WindowOutsideItsSourceIsEmpty)
{
    ASSERTION_CAPTURE capture;
    REFPTR<INPUT_STREAM> source = MEMORY_INPUT_STREAM::Create("abcd", 4);
    const struct
    {
        // In turn: a negative offset, an end of 5 beyond the 4 bytes, an offset past the end even
        // with no bytes asked for, a negative size, and a sum that overflows an int.
        int offset, size;
    } cases[] = {{-1, 2}, {3, 2}, {5, 0}, {0, -1}, {INT32_MAX, INT32_MAX}};
    for (const auto& c : cases)
    {
        WINDOW_INPUT_STREAM window(source, c.offset, c.size);
        EXPECT_EQ(window.GetSize(), 0) << c.offset << "+" << c.size;
        uint8_t out = 0;
        EXPECT_FALSE(window.Read(&out, 1));
    }
    EXPECT_EQ(capture.Count(), std::size(cases));
    // A window without any source is empty as well, so its size can be asked for without a source
    // behind it.
    WINDOW_INPUT_STREAM orphan(REFPTR<INPUT_STREAM>(), 0, 1);
    EXPECT_EQ(orphan.GetSize(), 0);
}

TEST_F(WindowStream, DetachCopiesTheBytesAndHandsOnTheFunctor)
{
    ASSERTION_CAPTURE capture;
    int calls = 0;
    int deletes = 0;
    mWindow->SetFunctor(new RELEASE_PROBE(calls, deletes));
    // A window holds one functor. The replaced one is deleted without being run, as the single
    // call counted after Detach confirms.
    mWindow->SetFunctor(new RELEASE_PROBE(calls, deletes)); // replaces the first, reported
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(capture.Count(), 1u);

    mWindow->SetPosition(1); // moves the source to 11 as well
    // Copies the window's four bytes into a new memory stream and makes that the source, so the
    // offset becomes 0. The functor goes along to the copy.
    ASSERT_TRUE(mWindow->Detach());
    EXPECT_EQ(calls, 1); // the memory copy runs it at once
    EXPECT_EQ(deletes, 2);
    // Detach puts the old source back to 11, where it stood before the copying.
    EXPECT_EQ(mSource->GetPosition(), 11);
    EXPECT_NE(mWindow->GetSource(), mSource.get());
    EXPECT_EQ(mWindow->GetOffset(), 0);

    mSource = REFPTR<INPUT_STREAM>(); // the window no longer needs it
    uint8_t out[3] = {};
    EXPECT_TRUE(mWindow->SetPosition(1));
    EXPECT_TRUE(mWindow->Read(out, 3));
    // The same bytes come back after the first source was let go: position 1 still gives 11, now
    // from the copy.
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[2], 13);
}

TEST(WindowInputStream, HeldFunctorIsDeletedWithTheWindow)
{
    int calls = 0;
    int deletes = 0;
    {
        // The inner block ends the window's life before the counters are checked.
        WINDOW_INPUT_STREAM window(MEMORY_INPUT_STREAM::Create("ab", 2), 0, 2);
        window.SetFunctor(new RELEASE_PROBE(calls, deletes));
    }
    // Destroying a window deletes the held functor but does not run it; only a detached copy would
    // have done that.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(deletes, 1);
}

} // namespace
