/*
 * Packs integers and length-prefixed strings into a block of bytes in a chosen byte order, and
 * unpacks them again. Integers and strings go in through Write, which checks the room before it
 * copies, so a single value is stored whole or not at all. On the way out Take checks the bytes
 * left and moves the cursor; a shortfall invalidates the reader, and Take then refuses further
 * reads. The byte order is not stored with the data, so both ends must be built with the same one.
 */
#include "baselib/buffers/byte_stream.h"

#include "baselib/debugtools/assert.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

// --- BYTE_WRITER --------------------------------------------------------

BYTE_WRITER::BYTE_WRITER(int capacity, bool bigEndian, bool growable)
    : mData(new uint8_t[std::max(capacity, 0)]), mCapacity(static_cast<size_t>(std::max(capacity, 0))),
      mBigEndian(bigEndian), mGrowable(growable)
{
}

// A refused write leaves the stored bytes and mLength as they were. Lack of room is recorded in
// mOverflow, which is not consulted here, so a shorter write after a refused one can still go in.
bool BYTE_WRITER::Write(const void* bytes, size_t count)
{
    if (count == 0)
        return true;
    if (!ASSERT(bytes != nullptr))
        return false;
    // Subtracting from the limit cannot wrap, since mLength stays within kMaxLength; mLength +
    // count could wrap for a huge count.
    if (count > kMaxLength - mLength)
    {
        mOverflow = true;
        return false;
    }
    if (mLength + count > mCapacity)
    {
        if (!mGrowable)
        {
            mOverflow = true;
            return false;
        }
        // 2 x capacity + count, held below kMaxLength (still enough: the
        // check above keeps length + count within it).
        const size_t grown = mCapacity <= (kMaxLength - count) / 2 ? 2 * mCapacity + count : kMaxLength;
        // With capacity 16, length 10 and 10 more bytes the new block holds 2 x 16 + 10 = 42. A
        // failed allocation counts as overflow, and the old block stays in place because it is
        // replaced only after the copy.
        uint8_t* data = new (std::nothrow) uint8_t[grown];
        if (data == nullptr)
        {
            mOverflow = true;
            return false;
        }
        if (mLength > 0)
            std::memcpy(data, mData.get(), mLength);
        mData.reset(data);
        mCapacity = grown;
    }
    std::memcpy(mData.get() + mLength, bytes, count);
    mLength += count;
    return true;
}

bool BYTE_WRITER::WriteU8(uint8_t value)
{
    return Write(&value, 1);
}

bool BYTE_WRITER::WriteU16(uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    const uint8_t swapped[2] = {bytes[1], bytes[0]};
    return Write(mBigEndian ? swapped : bytes, 2);
}

bool BYTE_WRITER::WriteU32(uint32_t value)
{
    // For 0x11223344, i = 0 takes 0x44 and puts it at index 3 in big-endian order or at index 0 in
    // little-endian order.
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[mBigEndian ? 3 - i : i] = uint8_t(value >> (8 * i));
    return Write(bytes, 4);
}

// --- BYTE_READER --------------------------------------------------------

BYTE_READER::BYTE_READER(const void* data, size_t size, bool bigEndian)
    : mStart(static_cast<const uint8_t*>(data)), mEnd(size), mBigEndian(bigEndian)
{
    if (mStart == nullptr && mEnd > 0)
    {
        // With the end set to 0 a later read fails its length check instead of following the null
        // pointer.
        ASSERT_MSG(false, "BYTE_READER: no data for %zu bytes", size);
        mEnd = 0;
    }
}

// The cursor moves only when all width bytes are there, so a failed read consumes nothing.
const uint8_t* BYTE_READER::Take(size_t width)
{
    if (width > GetRemaining() || !IsValid())
    {
        Invalidate();
        return nullptr;
    }
    const uint8_t* at = mStart + mCursor;
    mCursor += width;
    return at;
}

bool BYTE_READER::ReadU8(uint8_t& out)
{
    // Like the wider reads: a missing byte leaves the reader invalid.
    out = 0;
    const uint8_t* p = Take(1);
    if (p == nullptr)
        return false;
    out = *p;
    return true;
}

bool BYTE_READER::ReadU16(uint16_t& out)
{
    // Cleared first, so a failed read hands back 0 and not the caller's old value.
    out = 0;
    const uint8_t* p = Take(2);
    if (p == nullptr)
        return false;
    out = mBigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8);
    return true;
}

bool BYTE_READER::ReadU32(uint32_t& out)
{
    out = 0;
    const uint8_t* p = Take(4);
    if (p == nullptr)
        return false;
    for (int i = 0; i < 4; ++i)
        out |= uint32_t(p[mBigEndian ? 3 - i : i]) << (8 * i);
    return true;
}

// --- String serialisation -----------------------------------------------

BYTE_WRITER& operator<<(BYTE_WRITER& writer, const CSTRING& text)
{
    // The prefix counts bytes and no terminator is stored: "abc" takes 4 + 3 bytes.
    if (writer.WriteU32(static_cast<uint32_t>(text.length())))
        writer.Write(text.c_str(), static_cast<size_t>(text.length()));
    return writer;
}

BYTE_WRITER& operator<<(BYTE_WRITER& writer, const WSTRING& text)
{
    if (writer.WriteU32(static_cast<uint32_t>(text.length())))
    {
        // The prefix counts units, not bytes, so "ab" takes 4 + 4. Going through WriteU16 gives
        // each unit the writer's byte order.
        for (char16_t ch : text)
        {
            if (!writer.WriteU16(static_cast<uint16_t>(ch)))
                break;
        }
    }
    return writer;
}

BYTE_READER& operator>>(BYTE_READER& reader, CSTRING& text)
{
    text.Empty();
    uint32_t length = 0;
    if (!reader.ReadU32(length))
        return reader;
    // A length from the data is checked before anything is sized to it.
    if (length > reader.GetRemaining() || length > INT_MAX)
    {
        reader.Invalidate();
        return reader;
    }
    if (length > 0)
        text = CSTRING(reinterpret_cast<const char*>(reader.Take(length)), static_cast<int>(length));
    return reader;
}

BYTE_READER& operator>>(BYTE_READER& reader, WSTRING& text)
{
    text.Empty();
    uint32_t length = 0;
    if (!reader.ReadU32(length))
        return reader;
    // Each unit takes two bytes: with 7 bytes left at most 3 units pass. Halving what is left
    // avoids an overflow that doubling length could cause.
    if (length > reader.GetRemaining() / 2 || length > INT_MAX)
    {
        reader.Invalidate();
        return reader;
    }
    std::u16string chars(length, u'\0');
    for (char16_t& ch : chars)
    {
        uint16_t value = 0;
        // The result needs no test, as the check above has made sure of the bytes for all units.
        reader.ReadU16(value);
        ch = static_cast<char16_t>(value);
    }
    if (length > 0)
        text = WSTRING(chars.data(), static_cast<int>(length));
    return reader;
}
