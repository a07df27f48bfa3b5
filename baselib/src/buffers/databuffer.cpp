/*
 * Keeps a block of bytes with a cursor and reads such bytes as streams, either from memory or
 * through a window onto another stream. A DATABUFFER copies its source or adopts the caller's
 * pointer, and MEMORY_INPUT_STREAM reads with that buffer's cursor. WINDOW_INPUT_STREAM keeps a
 * position of its own, moves the shared source for each read and then puts it back, so windows on
 * one source can take turns but must not read at the same time. Requests for more bytes than are
 * left fail without moving the position.
 */
#include "baselib/buffers/databuffer.h"

#include <algorithm>
#include <cstring>
#include <string>

// --- DATABUFFER ---------------------------------------------------------

DATABUFFER::DATABUFFER(int size, const void* source, bool copy, bool destroyData)
    : mData(nullptr), mSize(std::max(size, 0)), mDestroyData(destroyData)
{
    ASSERT(size >= 0);
    if (copy)
    {
        // A private copy is always ours to free.
        ASSERT(mDestroyData);
        mDestroyData = true;
        // The parentheses zero the block, so a null source gives zeros.
        // MEMORY_INPUT_STREAM::ReadBuffer uses this to get an empty block to fill.
        mData = new uint8_t[mSize]();
        if (source != nullptr && mSize > 0)
            std::memcpy(mData, source, mSize);
        return;
    }
    // The caller's memory is used directly. It must outlive the buffer, or, when mDestroyData is
    // set, come from new[] of bytes, since the destructor runs delete[] on it.
    mData = static_cast<uint8_t*>(const_cast<void*>(source));
    if (mData == nullptr && mSize > 0)
    {
        // Bytes that are not there cannot be read.
        ASSERT_MSG(false, "DATABUFFER: no data for %d bytes", mSize);
        mSize = 0;
    }
}

DATABUFFER::~DATABUFFER()
{
    if (mDestroyData)
        delete[] mData;
}

void DATABUFFER::Advance(int n)
{
    // Added in 64 bits so that a large n cannot overflow, then held to the buffer: at cursor 8 of
    // 10, advancing by 5 is reported and stops at 10.
    const long long next = static_cast<long long>(mCurrent) + n;
    ASSERT_MSG(next <= mSize, "mCurrent<=mSize");
    ASSERT(next >= 0);
    mCurrent = static_cast<int>(std::clamp<long long>(next, 0, mSize));
}

// Replaces the contents from the start and leaves the cursor behind the last byte copied. The
// block does not grow, and the source may overlap it because of memmove.
bool DATABUFFER::Assign(int length, const void* source)
{
    if (length < 0 || length > mSize || (source == nullptr && length > 0))
        return false;
    if (length > 0)
        std::memmove(mData, source, length);
    mCurrent = length;
    return true;
}

// Treats the bytes before the cursor as the filled part and drops the first n of them. With cursor
// 10 and n = 4, bytes 4 to 9 move to 0 to 5 and the cursor becomes 6. An n outside 1 to the cursor
// changes nothing.
void DATABUFFER::Consume(int n)
{
    if (n <= 0 || n > mCurrent)
        return;
    std::memmove(mData, mData + n, mCurrent - n);
    mCurrent -= n;
}

// --- INPUT_STREAM -------------------------------------------------------

bool INPUT_STREAM::ReadString(CSTRING& out)
{
    // A buffer of this call's own: streams on other threads read at the same time.
    const int start = GetPosition();
    std::string bytes;
    for (;;)
    {
        char ch = 0;
        // The limit is tested only for a nonzero character, so a text of exactly kMaxStringLength
        // still gets its terminator. On failure the position goes back to the start and out is
        // untouched.
        if (!Read(&ch, 1) || (ch != 0 && static_cast<int>(bytes.size()) >= kMaxStringLength))
        {
            SetPosition(start);
            return false;
        }
        if (ch == 0)
            break;
        bytes.push_back(ch);
    }
    out = CSTRING(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

// --- MEMORY_INPUT_STREAM ------------------------------------------------

MEMORY_INPUT_STREAM::MEMORY_INPUT_STREAM(int size, const void* source, bool copy, bool destroyData)
    : mBuffer(size, source, copy, destroyData)
{
}

MEMORY_INPUT_STREAM::~MEMORY_INPUT_STREAM()
{
    delete mFunctor;
}

REFPTR<INPUT_STREAM> MEMORY_INPUT_STREAM::Create(const void* source, int size)
{
    return REFPTR<INPUT_STREAM>(new MEMORY_INPUT_STREAM(size, source, true, true));
}

// Finds the terminator in the bytes left and takes the text in one piece. For "abc" the length is
// 3 and the cursor moves 4, past the zero. Without a terminator neither the cursor nor out
// changes.
bool MEMORY_INPUT_STREAM::ReadString(CSTRING& out)
{
    const int left = mBuffer.GetSize() - mBuffer.GetCurrent();
    const uint8_t* at = mBuffer.GetCurrentPtr();
    const void* zero = left > 0 ? std::memchr(at, 0, left) : nullptr;
    if (zero == nullptr)
        return false;
    const int length = static_cast<int>(static_cast<const uint8_t*>(zero) - at);
    out = CSTRING(reinterpret_cast<const char*>(at), length);
    mBuffer.mCurrent += length + 1;
    return true;
}

bool MEMORY_INPUT_STREAM::Read(void* dst, int count)
{
    if (count < 0 || count > mBuffer.GetSize() - mBuffer.GetCurrent())
        return false;
    if (count == 0)
        return true;
    if (dst == nullptr)
        return false;
    std::memcpy(dst, mBuffer.GetCurrentPtr(), count);
    mBuffer.mCurrent += count;
    return true;
}

REFPTR<INPUT_STREAM> MEMORY_INPUT_STREAM::ReadBuffer(int count)
{
    // Checked before allocating, so a length from the data cannot ask for a
    // block larger than the stream.
    if (count < 0 || count > mBuffer.GetSize() - mBuffer.GetCurrent())
        return REFPTR<INPUT_STREAM>();
    // Made with a null source, then filled by Read, which also moves this stream's cursor past the
    // bytes. The REFPTR already holds the new stream, so the early return frees it.
    auto* part = new MEMORY_INPUT_STREAM(count, nullptr, true, true);
    REFPTR<INPUT_STREAM> result(part);
    if (!Read(part->mBuffer.GetData(), count))
        return REFPTR<INPUT_STREAM>();
    return result;
}

bool MEMORY_INPUT_STREAM::SetPosition(int position)
{
    // The position just past the last byte is allowed and means that nothing is left.
    if (position < 0 || position > mBuffer.GetSize())
        return false;
    mBuffer.mCurrent = position;
    return true;
}

// Takes ownership, but calls the functor at once and deletes it, whereas WINDOW_INPUT_STREAM holds
// on to it.
void MEMORY_INPUT_STREAM::SetFunctor(FUNCTOR_BASE* functor)
{
    if (functor == nullptr)
        return;
    functor->Call();
    delete functor;
}

void MEMORY_INPUT_STREAM::Truncate(int newSize)
{
    if (newSize > mBuffer.GetSize())
    {
        ASSERT(0);
        return;
    }
    if (!ASSERT(newSize >= 0))
        return;
    // Only the visible size shrinks, the allocation stays. The cursor is pulled back so that size
    // minus cursor does not go negative.
    mBuffer.mSize = newSize;
    mBuffer.mCurrent = std::min(mBuffer.mCurrent, newSize);
}

// --- WINDOW_INPUT_STREAM ------------------------------------------------

WINDOW_INPUT_STREAM::WINDOW_INPUT_STREAM(REFPTR<INPUT_STREAM> source, int offset, int size)
    : mSource(std::move(source))
{
    const int sourceSize = mSource.get() != nullptr ? mSource->GetSize() : 0;
    // Comparing size with sourceSize - offset avoids the sum offset + size, which could overflow
    // for large values.
    const bool inside = mSource.get() != nullptr && offset >= 0 && size >= 0 && offset <= sourceSize &&
                        size <= sourceSize - offset;
    if (ASSERT_MSG(inside, "window %d+%d outside a stream of %d bytes", offset, size, sourceSize))
    {
        mOffset = offset;
        mSize = size;
    }
}

WINDOW_INPUT_STREAM::~WINDOW_INPUT_STREAM()
{
    delete mFunctor;
}

bool WINDOW_INPUT_STREAM::Read(void* dst, int count)
{
    if (count < 0 || count > mSize - mPosition)
        return false;
    if (count == 0)
        return true;
    INPUT_STREAM* source = mSource.get();
    if (source == nullptr || dst == nullptr)
        return false;
    // The source may be shared, so its position is restored whether or not the read worked. The
    // window's own position moves only on success.
    const int saved = source->GetPosition();
    const bool ok = source->SetPosition(mOffset + mPosition) && source->Read(dst, count);
    if (ok)
        mPosition += count;
    source->SetPosition(saved);
    return ok;
}

bool WINDOW_INPUT_STREAM::ReadString(CSTRING& out)
{
    // The default gives the window its start back through SetPosition, which
    // moves the source as well: a failed read leaves the source where it was.
    INPUT_STREAM* source = mSource.get();
    const int saved = source != nullptr ? source->GetPosition() : 0;
    // Success needs no restore, because each one-byte Read has already put the source back.
    if (INPUT_STREAM::ReadString(out))
        return true;
    if (source != nullptr)
        source->SetPosition(saved);
    return false;
}

REFPTR<INPUT_STREAM> WINDOW_INPUT_STREAM::ReadBuffer(int count)
{
    // Only bytes of this window: a longer count would reach past it into the source.
    if (count < 0 || count > mSize - mPosition || mSource.get() == nullptr)
        return REFPTR<INPUT_STREAM>();
    // No bytes are copied: the new window refers to the same source. A window at offset 100 with
    // position 20 gives one that starts at 120.
    return REFPTR<INPUT_STREAM>(new WINDOW_INPUT_STREAM(mSource, mOffset + mPosition, count));
}

bool WINDOW_INPUT_STREAM::SetPosition(int position)
{
    if (position < 0 || position >= mSize)
        return false;
    // Unlike Read, this leaves the source at the new place.
    mPosition = position;
    return mSource.get() != nullptr && mSource->SetPosition(mOffset + position);
}

void WINDOW_INPUT_STREAM::SetFunctor(FUNCTOR_BASE* functor)
{
    ASSERT_AS(mFunctor == 0, "mFunctor==0");
    // The window owns its functor. The test keeps a pointer that is set twice from being deleted
    // while still in use.
    if (mFunctor != functor)
        delete mFunctor;
    mFunctor = functor;
}

// Replaces the source by the stream its ReadBuffer returns for the window's range. A source that
// cannot supply it leaves the window as it was, with the source's position restored.
bool WINDOW_INPUT_STREAM::Detach()
{
    INPUT_STREAM* source = mSource.get();
    if (source == nullptr)
        return false;
    const int saved = source->GetPosition();
    REFPTR<INPUT_STREAM> copy;
    if (source->SetPosition(mOffset))
        copy = source->ReadBuffer(mSize);
    source->SetPosition(saved);
    if (copy.get() == nullptr)
        return false;
    mSource = copy;
    // The new source begins at the window's first byte. mPosition is relative to the window and
    // stays valid.
    mOffset = 0;
    if (mFunctor != nullptr)
    {
        FUNCTOR_BASE* functor = mFunctor;
        // Cleared before the handover, so that the destructor does not delete a functor the new
        // source now owns. A MEMORY_INPUT_STREAM calls it right here.
        mFunctor = nullptr;
        mSource->SetFunctor(functor);
    }
    return true;
}
