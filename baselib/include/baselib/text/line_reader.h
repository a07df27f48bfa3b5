// Splits bytes into text lines, as 8-bit text or as UTF-16 (native order).
//
// CR, LF, CR LF and LF CR each end one line; CR CR or LF LF end two. The bytes
// live in a ring buffer; when no line end is in it, the reader asks ReadMore
// for more, so a derived class can feed it from a stream by calling
// AppendData. The base class reads only the buffer given to its constructor.
//
// A full ring grows (doubling) up to the largest ring size; a line longer
// than that comes back in pieces of that size instead of overrunning the ring.
#pragma once

#include "baselib/buffers/string_tmpl.h"

#include <cstdint>

class LINE_READER
{
public:
    // Takes over buffer (new[]; freed with delete[]), holding length bytes.
    LINE_READER(char* buffer, int length);
    // No buffer: the first read makes a 500-byte ring.
    LINE_READER();
    virtual ~LINE_READER();
    LINE_READER(const LINE_READER&) = delete;
    LINE_READER& operator=(const LINE_READER&) = delete;

    // The next line without its line end: its length in bytes, or -1 at the end
    // of the input or on a ReadMore error.
    int ReadLine(CSTRING& out);
    // The same in UTF-16 units: the line's length in bytes (twice its
    // characters). A line of an odd byte count is reported and loses the odd byte.
    int ReadLineWide(WSTRING& out);
    // Scans to the next line end: 1 with the scan position past it, 0 at the
    // data end. The line start stays; the next ReadLine takes the line from it.
    int SkipLine();

    // UTF-16 lines read so far.
    int GetLineCount() const { return mLineCounter; }

    static constexpr int kDefaultRingSize = 500;
    static constexpr int kMaxRingSize = 1 << 24;

protected:
    // Adds bytes for the reader: the number added, 0 at the end of the input,
    // -1 on an error. wide tells which form is reading. The base adds nothing.
    virtual int ReadMore(bool wide);

    // Bytes AppendData takes now (the ring grows first when it is full).
    int GetFreeSpace();
    // Copies up to count bytes behind the data; returns how many it took.
    int AppendData(const void* bytes, int count);
    // Lowers the largest ring size (tests; at least 2 bytes).
    void SetMaxRingSize(int size);

private:
    int ScanLine(int unit);
    int FindLine(bool wide, int unit);
    int NextLine(bool wide);
    void EndLine();
    int Distance(int from, int to) const; // bytes from one ring offset to another
    int Used() const;
    bool Grow();
    void CopyOut(char* dest, int length) const;
    std::uint16_t UnitAt(int pos) const;
    int Step(int pos, int by, int wrap) const;

    char* mBuffer = nullptr;
    int mLineStart = 0;
    int mDataEnd = 0;
    int mStartWrap = 0;
    int mRingSize = 0;
    int mPendingLineEnd = 0;
    int mScanPos = 0;
    int mLineCounter = 0;
    int mCapacity = 0; // bytes allocated; the given buffer's ring is one byte larger
    int mMaxRingSize = kMaxRingSize;
};
