#include "baselib/text/line_reader.h"

#include "baselib/debugtools/assert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

LINE_READER::LINE_READER(char* buffer, int length)
{
    if (!buffer)
        return;
    mBuffer = buffer;
    mCapacity = std::max(length, 0);
    mDataEnd = mCapacity;
    // One past the data, so the scan stops at the data end before it wraps.
    mRingSize = mStartWrap = mCapacity + 1;
}

LINE_READER::LINE_READER() = default;

LINE_READER::~LINE_READER()
{
    delete[] mBuffer;
}

int LINE_READER::ReadMore(bool)
{
    return 0;
}

int LINE_READER::Step(int pos, int by, int wrap) const
{
    pos += by;
    return pos >= wrap ? pos - wrap : pos;
}

int LINE_READER::Distance(int from, int to) const
{
    return mRingSize ? (to - from + mRingSize) % mRingSize : 0;
}

int LINE_READER::Used() const
{
    return Distance(mLineStart, mDataEnd);
}

std::uint16_t LINE_READER::UnitAt(int pos) const
{
    const char bytes[2] = {mBuffer[pos], mBuffer[Step(pos, 1, mRingSize)]};
    std::uint16_t unit;
    std::memcpy(&unit, bytes, 2);
    return unit;
}

void LINE_READER::CopyOut(char* dest, int length) const
{
    const int first = std::min(length, mRingSize - mLineStart);
    std::memcpy(dest, mBuffer + mLineStart, static_cast<std::size_t>(first));
    std::memcpy(dest + first, mBuffer, static_cast<std::size_t>(length - first));
}

bool LINE_READER::Grow()
{
    const int used = Used();
    const std::int64_t wanted = std::max<std::int64_t>(kDefaultRingSize, (std::int64_t(used) + 1) * 2);
    // Even, so UTF-16 units never straddle the wrap.
    const int size = static_cast<int>(std::min<std::int64_t>(wanted, mMaxRingSize)) & ~1;
    if (size < used + 2)
        return false;
    char* fresh = new char[static_cast<std::size_t>(size)];
    if (mBuffer)
        CopyOut(fresh, used);
    const int scanOffset = Distance(mLineStart, mScanPos);
    delete[] mBuffer;
    mBuffer = fresh;
    mCapacity = mRingSize = mStartWrap = size;
    mLineStart = 0;
    mScanPos = scanOffset;
    mDataEnd = used;
    return true;
}

int LINE_READER::GetFreeSpace()
{
    if (!mBuffer || mRingSize != mCapacity || Used() == mRingSize - 1)
        Grow();
    // The given buffer's ring reaches one byte past its end: never written.
    if (!mBuffer || mRingSize != mCapacity)
        return 0;
    return mRingSize - 1 - Used();
}

int LINE_READER::AppendData(const void* bytes, int count)
{
    if (!bytes || count <= 0)
        return 0;
    const int n = std::min(count, GetFreeSpace());
    const int first = std::min(n, mRingSize - mDataEnd);
    std::memcpy(mBuffer + mDataEnd, bytes, static_cast<std::size_t>(first));
    std::memcpy(mBuffer, static_cast<const char*>(bytes) + first, static_cast<std::size_t>(n - first));
    mDataEnd = Step(mDataEnd, n, mRingSize);
    return n;
}

void LINE_READER::SetMaxRingSize(int size)
{
    mMaxRingSize = std::max(size, 2);
}

int LINE_READER::SkipLine()
{
    return ScanLine(1);
}

int LINE_READER::ScanLine(int unit)
{
    if (!mBuffer)
        return 0;
    // A unit is examined only when all its bytes are in, so an odd byte count
    // never carries the scan past the data end.
    while (Distance(mScanPos, mDataEnd) >= unit)
    {
        const int ch = unit == 1 ? static_cast<unsigned char>(mBuffer[mScanPos]) : UnitAt(mScanPos);
        if (ch == 13 || ch == 10)
        {
            if (mPendingLineEnd == 0 || mPendingLineEnd == ch)
            {
                mPendingLineEnd = ch;
                mScanPos = Step(mScanPos, unit, mRingSize);
                return 1;
            }
            // The second half of CR LF or LF CR: not part of the next line.
            mLineStart = Step(mLineStart, unit, mStartWrap);
        }
        mPendingLineEnd = 0;
        mScanPos = Step(mScanPos, unit, mRingSize);
    }
    return 0;
}

int LINE_READER::FindLine(bool wide, int unit)
{
    for (;;)
    {
        if (ScanLine(unit))
            return 1;
        const int waiting = Distance(mScanPos, mDataEnd);
        const int added = ReadMore(wide);
        if (added < 0)
            return -1;
        const int nowWaiting = Distance(mScanPos, mDataEnd);
        if (added == 0 || !ASSERT_MSG(nowWaiting != waiting, "ReadMore() reported bytes it did not add"))
            break;
    }
    // The end of the input: a last odd byte of UTF-16 text is part of the line.
    if (wide && Distance(mScanPos, mDataEnd) == 1)
    {
        mPendingLineEnd = 0;
        mScanPos = Step(mScanPos, 1, mRingSize);
    }
    return 0;
}

// Finds the next line: its length in bytes, or -1. The line stays in the
// ring from the line start until EndLine.
int LINE_READER::NextLine(bool wide)
{
    if (!mBuffer)
        Grow();
    const int unit = wide ? 2 : 1;
    const int found = FindLine(wide, unit);
    if (found < 0)
        return -1;
    int length = Distance(mLineStart, mScanPos);
    if (mPendingLineEnd && length > 0)
        length = std::max(length - unit, 0);
    return found == 0 && length == 0 ? -1 : length;
}

void LINE_READER::EndLine()
{
    mLineStart = mScanPos;
    if (mLineStart == mRingSize)
        mLineStart = mScanPos = 0;
}

int LINE_READER::ReadLine(CSTRING& out)
{
    const int length = NextLine(false);
    if (length < 0)
        return -1;
    if (length == 0)
        out.Empty();
    else
    {
        CopyOut(out.GetBuffer(length), length);
        out.ReleaseBuffer(length);
    }
    EndLine();
    return length;
}

int LINE_READER::ReadLineWide(WSTRING& out)
{
    int length = NextLine(true);
    if (length < 0)
        return -1;
    if (length & 1)
    {
        ASSERTION_HANDLER::AssertionFailed(ASSERTION_HANDLER::GetInstance(), __FILE__, __LINE__,
                                           "0==(Length&1)", nullptr);
        --length; // the odd byte cannot be half of a character
    }
    if (length == 0)
        out.Empty();
    else
    {
        CopyOut(reinterpret_cast<char*>(out.GetBuffer(length / 2)), length);
        out.ReleaseBuffer(length / 2);
    }
    EndLine();
    ++mLineCounter;
    return length;
}
