/*
 * Stores and loads fixed-width integers in either byte order in a DATABUFFER, and fills arrays of
 * 16-bit values. Writes go in at the buffer's cursor: HasRoom checks the space, then Put copies
 * and advances. Reads take an explicit offset, are checked by At and leave the cursor alone. A
 * refused write returns false, while a refused read returns 0, which looks the same as a stored
 * zero.
 */
#include "baselib/buffers/bytemanipulator.h"

#include <cstring>

namespace
{

// True when width bytes fit at the cursor; reported otherwise.
bool HasRoom(const DATABUFFER& buffer, int width)
{
    return ASSERT_MSG(buffer.GetSize() - buffer.GetCurrent() >= width, "%d bytes do not fit at %d of %d",
                      width, buffer.GetCurrent(), buffer.GetSize());
}

// Does no check of its own: memcpy runs before Advance looks at the range, so HasRoom must have
// passed first.
void Put(DATABUFFER& buffer, const uint8_t* bytes, int width)
{
    std::memcpy(buffer.GetCurrentPtr(), bytes, width);
    buffer.Advance(width);
}

// The bytes at offset, or null (reported) when width bytes are not all inside.
const uint8_t* At(const DATABUFFER& buffer, int offset, int width)
{
    // A buffer shorter than width makes the right side negative (size 3, width 4 gives -1), so no
    // offset passes.
    const bool inside = offset >= 0 && offset <= buffer.GetSize() - width;
    if (!ASSERT_MSG(inside, "%d bytes at %d outside a buffer of %d", width, offset, buffer.GetSize()))
        return nullptr;
    return buffer.GetData() + offset;
}

} // namespace

bool WriteByte(uint8_t value, DATABUFFER& buffer)
{
    if (!HasRoom(buffer, 1))
        return false;
    Put(buffer, &value, 1);
    return true;
}

bool WriteU16BE(uint16_t value, DATABUFFER& buffer)
{
    if (!HasRoom(buffer, 2))
        return false;
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    Put(buffer, bytes, 2);
    return true;
}

bool WriteU32BE(uint32_t value, DATABUFFER& buffer)
{
    // Checked as a whole, so a value never ends up half written.
    if (!HasRoom(buffer, 4))
        return false;
    // The high half goes first: 0x11223344 is stored as 11 22, then 33 44. The results can be
    // ignored because room for all four bytes is already known.
    WriteU16BE(uint16_t(value >> 16), buffer);
    WriteU16BE(uint16_t(value), buffer);
    return true;
}

bool WriteU16LE(uint16_t value, DATABUFFER& buffer)
{
    if (!HasRoom(buffer, 2))
        return false;
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    Put(buffer, bytes, 2);
    return true;
}

bool WriteU32LE(uint32_t value, DATABUFFER& buffer)
{
    if (!HasRoom(buffer, 4))
        return false;
    // The low half goes first: 0x11223344 is stored as 44 33, then 22 11.
    WriteU16LE(uint16_t(value), buffer);
    WriteU16LE(uint16_t(value >> 16), buffer);
    return true;
}

uint8_t ReadByteAt(const DATABUFFER& buffer, int offset)
{
    const uint8_t* p = At(buffer, offset, 1);
    return p != nullptr ? p[0] : 0;
}

uint16_t ReadU16BE(const DATABUFFER& buffer, int offset)
{
    const uint8_t* p = At(buffer, offset, 2);
    return p != nullptr ? uint16_t(p[0] << 8 | p[1]) : 0;
}

uint32_t ReadU32BE(const DATABUFFER& buffer, int offset)
{
    const uint8_t* p = At(buffer, offset, 4);
    // The casts come before the shifts because a byte promotes to signed int, where 0x80 << 24
    // does not fit.
    return p != nullptr ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3] : 0;
}

uint16_t ReadU16LE(const DATABUFFER& buffer, int offset)
{
    const uint8_t* p = At(buffer, offset, 2);
    return p != nullptr ? uint16_t(p[0] | p[1] << 8) : 0;
}

uint32_t ReadU32LE(const DATABUFFER& buffer, int offset)
{
    const uint8_t* p = At(buffer, offset, 4);
    return p != nullptr ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                        : 0;
}

// count is in 16-bit units, not bytes. Single words lead up to a 4-byte boundary, pairs up to a
// 32-byte one, then whole blocks follow, and the leftovers go out as pairs and a last word.
void FillUInt16(uint16_t* destination, uint16_t value, int count)
{
    if (count <= 0 || !ASSERT(destination != nullptr))
        return;
    // Stores go through memcpy, so any address is safe; the compiler makes
    // each one a single store.
    uint8_t* p = reinterpret_cast<uint8_t*>(destination);
    const auto address = [&p] { return reinterpret_cast<uintptr_t>(p); };
    const auto putWord = [&p, value]
    {
        std::memcpy(p, &value, 2);
        p += 2;
    };
    if ((address() & 1) != 0)
    {
        // An odd address never reaches a pair boundary.
        while (count-- > 0)
            putWord();
        return;
    }
    if ((address() & 3) != 0)
    {
        putWord();
        --count;
    }
    // Both halves are equal, so the pair has the right bytes in either byte order.
    const uint32_t pair = uint32_t(value) | uint32_t(value) << 16;
    const auto putPair = [&p, pair]
    {
        std::memcpy(p, &pair, 4);
        p += 4;
    };
    int pairs = count / 2;
    // Reaching a 32-byte boundary takes at most 7 pairs, so with 8 or more the count cannot go
    // negative. For example, 20 pairs at address 0x1004 use 7 to reach 0x1020, then one block of
    // 8, and leave 5 for the loop below.
    if (pairs >= 8)
    {
        while ((address() & 31) != 0)
        {
            putPair();
            --pairs;
        }
        uint32_t block[8];
        for (uint32_t& b : block)
            b = pair;
        for (; pairs >= 8; pairs -= 8)
        {
            // The whole address is checked (the report keeps its 32-bit wording).
            ASSERT_AS((address() & 31) == 0, "(((DWORD)pl) & 31) == 0");
            std::memcpy(p, block, sizeof block);
            p += sizeof block;
        }
    }
    for (; pairs > 0; --pairs)
        putPair();
    // Halving count dropped an odd word; it is stored here.
    if ((count & 1) != 0)
        putWord();
}
