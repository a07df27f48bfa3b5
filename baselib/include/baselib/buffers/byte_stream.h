// BYTE_WRITER, a growable (or bounded) byte sink, BYTE_READER, a bounded byte
// source, both with a big-endian switch, and the length-prefixed forms of
// CSTRING and WSTRING over them.
#pragma once

#include "baselib/buffers/string_tmpl.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class BYTE_WRITER
{
public:
    // The largest length a writer reaches; a write beyond it overflows.
    static constexpr size_t kMaxLength = 0x7FFFFFFF;

    explicit BYTE_WRITER(int capacity, bool bigEndian = false, bool growable = true);

    // Appends 1, 2 or 4 bytes, in the writer's byte order.
    bool WriteU8(uint8_t value);
    bool WriteU16(uint16_t value);
    bool WriteU32(uint32_t value);
    // Appends count bytes. When they do not fit, a growable writer grows to
    // 2 x capacity + count; a bounded one sets the overflow flag and returns
    // false, writing nothing.
    bool Write(const void* bytes, size_t count);

    const uint8_t* GetData() const { return mData.get(); }
    size_t GetLength() const { return mLength; }
    size_t GetCapacity() const { return mCapacity; }
    bool IsBigEndian() const { return mBigEndian; }
    void SetBigEndian(bool bigEndian) { mBigEndian = bigEndian; }
    bool HasOverflow() const { return mOverflow; }

private:
    std::unique_ptr<uint8_t[]> mData;
    size_t mLength = 0;
    size_t mCapacity = 0;
    bool mBigEndian;
    bool mGrowable;
    bool mOverflow = false;
};

// Reads from a block it does not own. A read that runs past the end fails,
// gives 0, and leaves the reader invalid, so every later read fails too.
class BYTE_READER
{
public:
    BYTE_READER(const void* data, size_t size, bool bigEndian = false);

    bool ReadU8(uint8_t& out);
    bool ReadU16(uint16_t& out);
    bool ReadU32(uint32_t& out);

    // False once a read ran past the end.
    bool IsValid() const { return mCursor <= mEnd; }
    // Bytes left to read (0 when invalid).
    size_t GetRemaining() const { return IsValid() ? mEnd - mCursor : 0; }
    size_t GetPosition() const { return mCursor; }
    bool IsBigEndian() const { return mBigEndian; }
    void SetBigEndian(bool bigEndian) { mBigEndian = bigEndian; }

private:
    friend BYTE_READER& operator>>(BYTE_READER& reader, CSTRING& text);
    friend BYTE_READER& operator>>(BYTE_READER& reader, WSTRING& text);
    // Takes width bytes when they are there; otherwise moves past the end.
    const uint8_t* Take(size_t width);
    void Invalidate() { mCursor = mEnd + 1; }

    const uint8_t* mStart;
    // Offsets, not pointers, so a read past the end never forms a wild pointer.
    size_t mCursor = 0;
    size_t mEnd;
    bool mBigEndian;
};

// The length (u32, in the writer's order), then the bytes (CSTRING) or the
// 16-bit characters (WSTRING); no terminator.
BYTE_WRITER& operator<<(BYTE_WRITER& writer, const CSTRING& text);
BYTE_WRITER& operator<<(BYTE_WRITER& writer, const WSTRING& text);
// The reverse. A length that asks for more than is left gives an empty text
// and an invalid reader; nothing is allocated for it.
BYTE_READER& operator>>(BYTE_READER& reader, CSTRING& text);
BYTE_READER& operator>>(BYTE_READER& reader, WSTRING& text);
