/*
 * Exercises a byte writer and a byte reader as a pair, first with plain integers and then with
 * strings sent through the stream operators. Both ends take a byte order flag, and data only
 * survives the trip when the two flags agree. Failure is sticky on the reader: after one short
 * read the later ones fail as well, so a chain of reads can be checked once at its end. Strings
 * travel as a 32-bit length followed by their units, which is why damaged lengths get a test of
 * their own.
 */
#include "baselib/buffers/byte_stream.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

std::vector<uint8_t> Bytes(const BYTE_WRITER& writer)
{
    return std::vector<uint8_t>(writer.GetData(), writer.GetData() + writer.GetLength());
}

TEST(ByteWriter, ByteOrderFollowsTheFlag)
{
    BYTE_WRITER big(8, true);
    BYTE_WRITER little(8, false);
    for (BYTE_WRITER* w : {&big, &little})
    {
        EXPECT_TRUE(w->WriteU32(0x01020304));
        EXPECT_TRUE(w->WriteU16(0x0506));
        EXPECT_TRUE(w->WriteU8(0x07));
    }
    EXPECT_EQ(Bytes(big), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Bytes(little), (std::vector<uint8_t>{4, 3, 2, 1, 6, 5, 7}));
}

TEST(ByteWriter, BoundedWriterOverflowsGrowableOneGrows)
{
    // The arguments are capacity, big-endian flag and growable flag. Four bytes fill this writer
    // exactly, which is not yet an overflow; the fifth byte is.
    BYTE_WRITER bounded(4, false, false);
    EXPECT_TRUE(bounded.WriteU32(0xAABBCCDD));
    EXPECT_FALSE(bounded.HasOverflow());
    EXPECT_FALSE(bounded.WriteU8(1));
    EXPECT_TRUE(bounded.HasOverflow());
    EXPECT_EQ(bounded.GetLength(), 4u);

    BYTE_WRITER growable(4, false, true);
    EXPECT_TRUE(growable.WriteU32(0xAABBCCDD));
    EXPECT_TRUE(growable.WriteU8(1));
    // The fifth byte made the capacity go from 4 to 9, more than the 5 needed, so this number pins
    // the growth rule and changes with it.
    EXPECT_EQ(growable.GetCapacity(), 9u);
    EXPECT_EQ(Bytes(growable), (std::vector<uint8_t>{0xDD, 0xCC, 0xBB, 0xAA, 1}));
    EXPECT_FALSE(growable.HasOverflow());

    // Growth also has to work from a capacity of zero, where merely doubling would stay at zero.
    BYTE_WRITER empty(0);
    EXPECT_TRUE(empty.WriteU16(7));
    EXPECT_EQ(empty.GetLength(), 2u);
}

TEST(ByteWriter, SizeThatWouldOverflowIsRefused)
{
    BYTE_WRITER writer(4);
    const uint8_t byte = 0;
    // Only one byte stands behind the pointer, so the size has to be refused before anything is
    // copied. The length staying 0 shows that nothing went out.
    EXPECT_FALSE(writer.Write(&byte, SIZE_MAX));
    EXPECT_FALSE(writer.Write(&byte, BYTE_WRITER::kMaxLength + 1));
    EXPECT_TRUE(writer.HasOverflow());
    EXPECT_EQ(writer.GetLength(), 0u);
}

TEST(ByteReader, RoundTripsInBothOrders)
{
    for (bool bigEndian : {false, true})
    {
        // Seven bytes go into a writer that starts with room for two, so the round trip covers
        // growth as well.
        BYTE_WRITER writer(2, bigEndian);
        writer.WriteU32(0x01020304);
        writer.WriteU16(0xBEEF);
        writer.WriteU8(0x7F);
        BYTE_READER reader(writer.GetData(), writer.GetLength(), bigEndian);
        uint32_t u32 = 0;
        uint16_t u16 = 0;
        uint8_t u8 = 0;
        EXPECT_TRUE(reader.ReadU32(u32));
        EXPECT_TRUE(reader.ReadU16(u16));
        EXPECT_TRUE(reader.ReadU8(u8));
        EXPECT_EQ(u32, 0x01020304u);
        EXPECT_EQ(u16, 0xBEEF);
        EXPECT_EQ(u8, 0x7F);
        EXPECT_TRUE(reader.IsValid());
        EXPECT_TRUE(reader.IsValid());
        // A missing byte spoils the reader as a missing wider value does.
        EXPECT_FALSE(reader.ReadU8(u8));
        // The failed read overwrote the earlier 0x7F with zero; callers never see a stale value.
        EXPECT_EQ(u8, 0);
        EXPECT_FALSE(reader.IsValid());
        EXPECT_FALSE(reader.ReadU16(u16));
    }
}

TEST(ByteReader, ShortReadFailsAndEveryLaterReadToo)
{
    const uint8_t bytes[3] = {1, 2, 3};
    BYTE_READER reader(bytes, 3);
    // The outputs start at 99 so that the zero seen afterwards must come from the failed read.
    uint32_t u32 = 99;
    EXPECT_FALSE(reader.ReadU32(u32));
    EXPECT_EQ(u32, 0u);
    EXPECT_FALSE(reader.IsValid());
    uint8_t u8 = 99;
    // Three bytes were there and one would have fitted, but the failed four-byte read has used up
    // the reader, which now reports nothing remaining.
    EXPECT_FALSE(reader.ReadU8(u8));
    EXPECT_EQ(u8, 0);
    uint16_t u16 = 99;
    EXPECT_FALSE(reader.ReadU16(u16));
    EXPECT_EQ(u16, 0);
    EXPECT_EQ(reader.GetRemaining(), 0u);

    BYTE_READER one(bytes, 1);
    EXPECT_FALSE(one.ReadU16(u16));
    EXPECT_FALSE(one.IsValid());
}

TEST(StringSerialisation, RoundTripsInBothOrders)
{
    // The explicit length takes in the zero inside the text; without it the string would end at
    // "na".
    const CSTRING narrow("na\0me", 5);
    const WSTRING wide(u"\u00E9\uFFFFx\0y", 5);
    for (bool bigEndian : {false, true})
    {
        BYTE_WRITER writer(1, bigEndian);
        writer << narrow << wide << CSTRING() << WSTRING();
        // Each string costs 4 bytes of length plus its text: 5 narrow bytes, 5 wide units of 2
        // bytes, and nothing for the two empty ones, 31 in all.
        EXPECT_EQ(writer.GetLength(), 4u + 5 + 4 + 10 + 4 + 4);
        BYTE_READER reader(writer.GetData(), writer.GetLength(), bigEndian);
        // The targets start non-empty so that reading an empty string has to clear them.
        CSTRING n1("x"), n2("x");
        WSTRING w1(u"x"), w2(u"x");
        reader >> n1 >> w1 >> n2 >> w2;
        EXPECT_TRUE(reader.IsValid());
        EXPECT_EQ(reader.GetRemaining(), 0u);
        EXPECT_EQ(n1, narrow);
        EXPECT_EQ(w1, wide);
        EXPECT_TRUE(n2.IsEmpty());
        EXPECT_TRUE(w2.IsEmpty());
    }
}

TEST(StringSerialisation, WideTextIsLengthThenUnitsInTheWritersOrder)
{
    BYTE_WRITER writer(0, true);
    writer << WSTRING(u"AB");
    // The length counts units, not bytes: "AB" gives 2 although four bytes follow, and the
    // writer's order applies to the length and to each unit.
    EXPECT_EQ(Bytes(writer), (std::vector<uint8_t>{0, 0, 0, 2, 0, 'A', 0, 'B'}));
    BYTE_WRITER little(0, false);
    little << CSTRING("AB");
    EXPECT_EQ(Bytes(little), (std::vector<uint8_t>{2, 0, 0, 0, 'A', 'B'}));
}

TEST(StringSerialisation, LengthBeyondTheDataGivesEmptyTextAndInvalidReader)
{
    const struct
    {
        std::vector<uint8_t> bytes;
        bool wide;
    } cases[] = {
        {{5, 0, 0, 0, 'a', 'b'}, false},            // truncated text
        {{0xFF, 0xFF, 0xFF, 0xFF, 'a'}, false},     // hostile length
        {{0xFF, 0xFF, 0xFF, 0x7F}, true},           // hostile wide length
        {{2, 0, 0, 0, 'a', 0, 'b'}, true},          // half a unit missing
        {{0x00, 0x00, 0x00, 0x80, 1, 2, 3}, false}, // length above INT_MAX
        {{1, 0}, false},                            // no whole length
    };
    for (const auto& c : cases)
    {
        BYTE_READER reader(c.bytes.data(), c.bytes.size());
        if (c.wide)
        {
            // The old text must be gone after a failed read, so a caller cannot take it for data.
            WSTRING text(u"old");
            reader >> text;
            EXPECT_TRUE(text.IsEmpty());
        }
        else
        {
            CSTRING text("old");
            reader >> text;
            EXPECT_TRUE(text.IsEmpty());
        }
        EXPECT_FALSE(reader.IsValid()) << c.bytes.size();
        uint8_t u8 = 0;
        EXPECT_FALSE(reader.ReadU8(u8));
    }
}

TEST(StringSerialisation, BoundedWriterReportsOverflow)
{
    BYTE_WRITER writer(6, false, false);
    writer << CSTRING("abc");
    EXPECT_TRUE(writer.HasOverflow());
    // With 4 of 6 bytes used, the three letters would need 7. They are dropped whole, and the two
    // free bytes stay unused.
    EXPECT_EQ(writer.GetLength(), 4u); // the length went out, the text did not fit
}

} // namespace
