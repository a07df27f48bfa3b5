/*
 * Covers free functions that read and write 16-bit and 32-bit values in a stated byte order on a
 * DATABUFFER, and a routine that fills memory with a repeated word. Reads take an explicit offset
 * and leave the cursor alone, while writes go to the cursor and move it. Calls that do not fit
 * change nothing and raise an assertion, which ASSERTION_CAPTURE counts.
 */
#include "baselib/buffers/bytemanipulator.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

TEST(ByteOrder, ReadersByOffsetInBothOrdersLeaveTheCursor)
{
    uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    DATABUFFER buffer(4, bytes, false, false);
    // The cursor is moved off zero so that a read which used or changed it would show.
    buffer.Advance(1);
    EXPECT_EQ(ReadByteAt(buffer, 3), 0x78);
    EXPECT_EQ(ReadU16BE(buffer, 0), 0x1234);
    EXPECT_EQ(ReadU16LE(buffer, 0), 0x3412);
    EXPECT_EQ(ReadU32BE(buffer, 0), 0x12345678u);
    EXPECT_EQ(ReadU32LE(buffer, 0), 0x78563412u);
    EXPECT_EQ(ReadU16BE(buffer, 2), 0x5678);
    EXPECT_EQ(buffer.GetCurrent(), 1);
}

TEST(ByteOrder, ReadOutsideTheBufferGivesZero)
{
    ASSERTION_CAPTURE capture;
    // All bytes are 0xFF, so a zero result cannot have come from the buffer.
    uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF};
    DATABUFFER buffer(4, bytes, false, false);
    EXPECT_EQ(ReadByteAt(buffer, 4), 0);
    EXPECT_EQ(ReadByteAt(buffer, -1), 0);
    EXPECT_EQ(ReadU16BE(buffer, 3), 0);
    // At this offset, adding the width in a 32-bit int would overflow, so a bounds check must not
    // rely on that sum.
    EXPECT_EQ(ReadU16LE(buffer, INT32_MAX), 0);
    EXPECT_EQ(ReadU32BE(buffer, 1), 0u);
    EXPECT_EQ(ReadU32LE(buffer, INT32_MIN), 0u);
    EXPECT_EQ(capture.Count(), 6u);
}

TEST(ByteOrder, WritersRoundTripInBothOrders)
{
    DATABUFFER buffer(14, nullptr, true, true);
    EXPECT_TRUE(WriteByte(0xAB, buffer));
    EXPECT_TRUE(WriteU16BE(0x0102, buffer));
    EXPECT_TRUE(WriteU16LE(0x0102, buffer));
    EXPECT_TRUE(WriteU32BE(0x01020304, buffer));
    EXPECT_TRUE(WriteU32LE(0x01020304, buffer));
    // 1 + 2 + 2 + 4 + 4 bytes were written, leaving one of the 14 unused.
    EXPECT_EQ(buffer.GetCurrent(), 13);
    const uint8_t expected[] = {0xAB, 1, 2, 2, 1, 1, 2, 3, 4, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(buffer.GetData(), expected, sizeof expected), 0);
    EXPECT_EQ(ReadU16BE(buffer, 1), 0x0102);
    EXPECT_EQ(ReadU16LE(buffer, 3), 0x0102);
    EXPECT_EQ(ReadU32BE(buffer, 5), 0x01020304u);
    EXPECT_EQ(ReadU32LE(buffer, 9), 0x01020304u);
}

TEST(ByteOrder, WriteThatDoesNotFitWritesNothing)
{
    ASSERTION_CAPTURE capture;
    uint8_t bytes[3] = {0xEE, 0xEE, 0xEE};
    DATABUFFER buffer(3, bytes, false, false);
    EXPECT_FALSE(WriteU32BE(0x01020304, buffer));
    EXPECT_FALSE(WriteU32LE(0x01020304, buffer));
    EXPECT_EQ(buffer.GetCurrent(), 0);
    EXPECT_EQ(bytes[0], 0xEE);
    EXPECT_TRUE(WriteU16LE(0x0201, buffer));
    // Two of three bytes are taken, so a word no longer fits, yet the refusal leaves the cursor at
    // 2 and the single byte after it still goes in.
    EXPECT_FALSE(WriteU16BE(0x0102, buffer));
    EXPECT_TRUE(WriteByte(3, buffer));
    EXPECT_FALSE(WriteByte(4, buffer));
    EXPECT_EQ(buffer.GetCurrent(), 3);
    EXPECT_EQ(bytes[2], 3);
    EXPECT_EQ(capture.Count(), 4u);
}

// Writes count words at the given word offset inside a guarded area and
// checks that exactly those words changed.
void CheckFill(size_t byteOffset, int count)
{
    // The area is aligned to 32, so byteOffset alone decides the alignment of the start. The
    // largest case, offset 30 with 99 words, ends at byte 260 of 264 and still leaves guard bytes
    // behind it.
    alignas(32) uint8_t area[32 + 2 * 100 + 32];
    std::memset(area, 0x5A, sizeof area);
    uint8_t* start = area + 32 + byteOffset;
    FillUInt16(reinterpret_cast<uint16_t*>(start), 0xBEEF, count);
    const uint16_t value = 0xBEEF;
    for (size_t i = 0; i < sizeof area; ++i)
    {
        // A negative count is taken as zero, so no byte is expected to change.
        const bool inside = area + i >= start && area + i < start + 2 * std::max(count, 0);
        // The expected byte is picked from value as it lies in memory, which holds for either
        // machine byte order, and by distance from start, which holds for odd offsets.
        const uint8_t want = inside ? reinterpret_cast<const uint8_t*>(&value)[(area + i - start) % 2] : 0x5A;
        ASSERT_EQ(area[i], want) << "offset " << byteOffset << " count " << count << " byte " << i;
    }
}

TEST(FillUInt16, WritesExactlyCountWordsAtAnyAlignment)
{
    for (size_t offset : {0u, 1u, 2u, 3u, 4u, 6u, 30u})
    {
        // Sixteen words are 32 bytes, so 15 to 18 lie around one such block, and the larger counts
        // add several blocks with and without a remainder.
        for (int count : {-1, 0, 1, 2, 3, 15, 16, 17, 18, 37, 64, 99})
            CheckFill(offset, count);
    }
}

TEST(FillUInt16, NullDestinationIsReported)
{
    ASSERTION_CAPTURE capture;
    FillUInt16(nullptr, 1, 4);
    // A null destination with nothing to write is accepted silently, hence one report and not two.
    FillUInt16(nullptr, 1, 0);
    EXPECT_EQ(capture.Count(), 1u);
}

} // namespace
