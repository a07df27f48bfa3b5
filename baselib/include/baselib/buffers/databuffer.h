// DATABUFFER, a block of bytes with a size and a cursor, and the
// reference-counted input streams over such a block (MEMORY_INPUT_STREAM) or
// over a window of another stream (WINDOW_INPUT_STREAM).
#pragma once

#include "baselib/buffers/string_tmpl.h"
#include "baselib/functor.h"
#include "baselib/utils.h"

#include <cstdint>

// A block of bytes with a cursor; 0 <= cursor <= size always holds.
class DATABUFFER
{
public:
    // With copy, allocates size bytes and copies source into them (zeros when
    // source is null); such a buffer always owns its block. Without copy it
    // points at source and owns it (as a new[] array) only with destroyData.
    // A negative size is reported and taken as 0.
    DATABUFFER(int size, const void* source, bool copy, bool destroyData);
    virtual ~DATABUFFER();
    DATABUFFER(const DATABUFFER&) = delete;
    DATABUFFER& operator=(const DATABUFFER&) = delete;

    uint8_t* GetData() const { return mData; }
    int GetSize() const { return mSize; }
    int GetCurrent() const { return mCurrent; }
    uint8_t* GetCurrentPtr() const { return mData + mCurrent; }
    bool OwnsData() const { return mDestroyData; }

    // Moves the cursor by n; a move outside [0, size] is reported and stops
    // at the edge.
    void Advance(int n);
    // Copies length bytes to the start and sets the cursor after them; false
    // and no change when they do not fit (size is the capacity here).
    bool Assign(int length, const void* source);
    // Drops the first n bytes before the cursor, moving the rest down; no
    // change unless 0 < n <= cursor.
    void Consume(int n);

private:
    friend class MEMORY_INPUT_STREAM;

    uint8_t* mData;
    int mSize;
    bool mDestroyData;
    int mCurrent = 0;
};

// A readable, seekable byte source held through REFPTR.
class INPUT_STREAM : public REFCOUNTED
{
public:
    // The longest text the default ReadString accepts, its zero excluded.
    static constexpr int kMaxStringLength = 65535;

    ~INPUT_STREAM() override = default;

    // Reads bytes up to a zero byte and makes them the text. False, with the
    // position left where it was, when the data ends first or the text is
    // longer than kMaxStringLength.
    virtual bool ReadString(CSTRING& out);
    // Copies the next count bytes; false (nothing read) when they are not there.
    virtual bool Read(void* dst, int count) = 0;
    // Two or four bytes as they stand (no byte-order change).
    virtual bool Read16(void* dst) { return Read(dst, 2); }
    virtual bool Read32(void* dst) { return Read(dst, 4); }
    virtual int GetSize() = 0;
    // A new stream over the next count bytes; null when they are not there.
    virtual REFPTR<INPUT_STREAM> ReadBuffer(int count) = 0;
    virtual int GetPosition() = 0;
    virtual bool SetPosition(int position) = 0;
    // Hands over a release functor; this default deletes it at once.
    virtual void SetFunctor(FUNCTOR_BASE* functor) { delete functor; }
};

// A stream over a DATABUFFER; the position is the buffer's cursor.
class MEMORY_INPUT_STREAM : public INPUT_STREAM
{
public:
    // The buffer is made with DATABUFFER(size, source, copy, destroyData).
    MEMORY_INPUT_STREAM(int size, const void* source, bool copy, bool destroyData);
    ~MEMORY_INPUT_STREAM() override;

    // A stream over a private copy of size bytes.
    static REFPTR<INPUT_STREAM> Create(const void* source, int size);

    // The zero-terminated text at the cursor; false (position unchanged) when
    // no zero follows inside the buffer.
    bool ReadString(CSTRING& out) override;
    bool Read(void* dst, int count) override;
    int GetSize() override { return mBuffer.GetSize(); }
    REFPTR<INPUT_STREAM> ReadBuffer(int count) override;
    int GetPosition() override { return mBuffer.GetCurrent(); }
    // Accepts 0 .. size (the end included).
    bool SetPosition(int position) override;
    // Runs the functor at once and deletes it: nothing here waits for release.
    void SetFunctor(FUNCTOR_BASE* functor) override;

    // Shortens the stream to n bytes (the position follows); n above the
    // size or below 0 is reported and changes nothing.
    void Truncate(int newSize);

    const DATABUFFER& GetBuffer() const { return mBuffer; }

private:
    DATABUFFER mBuffer;
    FUNCTOR_BASE* mFunctor = nullptr;
};

// A stream over size bytes of another stream, starting at offset. Each read
// moves the source and gives it its position back.
class WINDOW_INPUT_STREAM : public INPUT_STREAM
{
public:
    // A window that does not lie inside the source (or a null source) is
    // reported and made empty.
    WINDOW_INPUT_STREAM(REFPTR<INPUT_STREAM> source, int offset, int size);
    ~WINDOW_INPUT_STREAM() override;

    bool Read(void* dst, int count) override;
    // The default read; a failure leaves the window and its source where they were.
    bool ReadString(CSTRING& out) override;
    int GetSize() override { return mSize; }
    // A window over count bytes from the position (which does not move); null
    // when they are not all inside this window.
    REFPTR<INPUT_STREAM> ReadBuffer(int count) override;
    int GetPosition() override { return mPosition; }
    // Accepts 0 .. size - 1 (the end is refused) and moves the source there.
    bool SetPosition(int position) override;
    // Keeps one functor, deleted with the window; a second replaces the first
    // (reported).
    void SetFunctor(FUNCTOR_BASE* functor) override;

    // Copies the window's bytes out of the source, so the window no longer
    // needs it; the held functor goes to the copy. False (no change) when
    // the source cannot give them.
    bool Detach();

    int GetOffset() const { return mOffset; }
    INPUT_STREAM* GetSource() const { return mSource.get(); }

private:
    int mOffset = 0;
    int mSize = 0;
    int mPosition = 0;
    REFPTR<INPUT_STREAM> mSource;
    FUNCTOR_BASE* mFunctor = nullptr;
};
