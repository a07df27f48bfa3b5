// STRING_TMPL: buffer access, formatting and number parsing.
#include "string_tmpl_helpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

using namespace string_detail;

// ---------------------------------------------------------------------------
// Buffer access

template <class C> C* STRING_TMPL<C>::GetBuffer(int minLength)
{
    // A static string has no block to write into, so it is given an allocated one first. A
    // negative minLength counts as 0 here.
    if (IsStatic())
        MakeAllocated(0, std::max(minLength, 0));
    data_type* rep = Rep();
    // Without a block and with no room asked for, the caller gets one writable character buffer
    // shared by the strings of this width. ReleaseBuffer puts its zero back.
    if (minLength < 1 && !rep->is_allocated())
        return STRING_TMPL_INTERN<C>::WriteableEmptyBuffer;
    // The current block serves only if no other string holds it and it has the room. Otherwise the
    // caller's writes would show up in the other holders or run past the end.
    if (rep->is_allocated() && rep->refCount_.load() <= 1 && rep->allocLength_ >= minLength)
        return mData;
    const int oldLength = rep->dataLength_;
    // The new block never gets smaller than the text: with length 10 and minLength 4, a shared
    // block is copied into one of 10.
    const int size = std::max(minLength, oldLength);
    // Reached when a shared block holds an empty text and no room was asked for. The block is let
    // go instead of being copied.
    if (size < 1)
    {
        Empty();
        return STRING_TMPL_INTERN<C>::WriteableEmptyBuffer;
    }
    data_type* block = data_type::Allocate(size);
    // The extra character is the terminator, which has its own slot beyond allocLength_. The copy
    // must come before ReleaseData, which may free the source.
    traits<C>::copy(block->data(), mData, static_cast<std::size_t>(oldLength) + 1);
    block->SetLength(oldLength);
    // Read the lock state before PointAt, because afterwards IsLocked would look at the new block.
    const bool locked = IsLocked();
    ReleaseData();
    PointAt(block);
    if (locked)
        block->refCount_.store(data_type::kLocked); // a locked string stays locked when it grows
    return mData;
}

// Ends a write begun with GetBuffer by recording the new length. A negative newLength means the
// length is found by searching for the terminator.
template <class C> void STRING_TMPL<C>::ReleaseBuffer(int newLength)
{
    if (IsStatic())
    {
        STR_REPORT("!IsStatic()", nullptr);
        return;
    }
    // No block means GetBuffer handed out the shared buffer, where no text can be kept. Its first
    // character must be zero again before another string gets it.
    if (!Rep()->is_allocated())
    {
        if (newLength > 0)
            STR_REPORT("newLength <= 0", nullptr);
        if (STRING_TMPL_INTERN<C>::WriteableEmptyBuffer[0] != 0)
            STR_REPORT("STRING_TMPL_INTERN<char_type>::WriteableEmptyBuffer[0] == 0", nullptr);
        STRING_TMPL_INTERN<C>::WriteableEmptyBuffer[0] = 0;
        return;
    }
    if (Rep()->refCount_.load() > 1)
    {
        STR_REPORT("false", "Called ReleaseBuffer() without GetBuffer()");
        // The length already recorded is used here, since nothing is known to have been written
        // through GetBuffer.
        if (newLength < 0)
            newLength = length();
        // Takes a private copy, so that setting the length below does not change the text of the
        // other holders.
        GetBuffer(newLength);
    }
    data_type* rep = Rep();
    int len = newLength;
    if (newLength < 0)
    {
        // The search includes the slot after allocLength_: with allocLength_ 8, a full text has
        // its zero at index 8 and gets length 8.
        const C* end = traits<C>::find(mData, static_cast<std::size_t>(rep->allocLength_) + 1, C(0));
        if (!end)
        {
            STR_REPORT("len <= myData->allocLength_",
                       "ReleaseBuffer(): Buffer overflow? no terminating zero found in allocated storage");
            // The recorded length is capped at the block's size, so later reads stay within the
            // allocation.
            len = rep->allocLength_;
        }
        else
            len = static_cast<int>(end - mData);
    }
    else if (newLength > rep->allocLength_)
    {
        STR_REPORT("len <= myData->allocLength_",
                   "ReleaseBuffer(): Buffer overflow; newLength is more than allocLength");
        // For example, newLength 12 with allocLength_ 8 is reported and recorded as 8.
        len = rep->allocLength_;
    }
    rep->SetLength(len);
}

// Works like GetBuffer, but also marks the block with kLocked in place of its reference count
// until UnlockBuffer. When GetBuffer returns the shared empty buffer there is no block to mark,
// and the pointer is returned without a lock.
template <class C> C* STRING_TMPL<C>::LockBuffer(int minLength)
{
    C* buffer = GetBuffer(minLength);
    if (IsStatic() || !Rep()->is_allocated())
        return buffer;
    // Read after GetBuffer, which has already replaced a shared block by a private one, so the
    // normal value here is 1.
    const std::int32_t refs = Rep()->refCount_.load();
    if (refs < 1)
        STR_REPORT("myData->refCount_ > 0", "LockBuffer(): buffer already locked");
    else if (refs > 1)
        STR_REPORT("myData->refCount_ <= 1", "LockBuffer(): buffer still shared");
    else
        Rep()->refCount_.store(data_type::kLocked);
    return buffer;
}

template <class C> void STRING_TMPL<C>::UnlockBuffer(int newLength)
{
    if (IsStatic())
    {
        STR_REPORT("!IsStatic()", nullptr);
        return;
    }
    if (Rep()->is_allocated() && Rep()->refCount_.load() == data_type::kLocked)
    {
        // The count goes back to 1 first, so ReleaseBuffer sees an ordinary block with a single
        // owner.
        Rep()->refCount_.store(1);
        ReleaseBuffer(newLength);
    }
    else
        STR_REPORT("false", "UnlockBuffer(): buffer is not locked");
}

// Moves the text into a block of exactly its own length: length 5 in a block of 16 ends up in a
// block of 5. Pointers obtained earlier may be invalid afterwards.
template <class C> void STRING_TMPL<C>::FreeExtra()
{
    if (IsStatic())
    {
        STR_REPORT("!IsStatic()", nullptr);
        return;
    }
    data_type* rep = Rep();
    if (rep->dataLength_ == rep->allocLength_)
        return;
    if (rep->dataLength_ == 0)
    {
        Empty();
        return;
    }
    data_type* block = data_type::Allocate(rep->dataLength_);
    // The terminator is not copied and no length is set here, so this relies on Allocate to
    // provide both for the size requested.
    traits<C>::copy(block->data(), mData, static_cast<std::size_t>(rep->dataLength_));
    ReleaseData();
    PointAt(block);
}

// Drops the current text and leaves an empty string with room for n characters. Use ReserveAppend
// to keep the text.
template <class C> void STRING_TMPL<C>::Preallocate(int n)
{
    if (IsStatic())
        SetEmptyData();
    if (n < 1)
    {
        Empty();
        return;
    }
    data_type* rep = Rep();
    // The block is kept only when its size is exactly n, so 64 is replaced when 32 is asked for. A
    // shared block with text is replaced too, but a shared empty one can stay, since setting
    // length 0 changes nothing for its holders.
    if (rep->allocLength_ != n || (rep->dataLength_ != 0 && rep->refCount_.load() > 1))
    {
        ReleaseData();
        AllocBuffer(n);
    }
    // Rep() is called again because AllocBuffer may have put another block in place.
    Rep()->SetLength(0);
}

// Makes room for n more characters and keeps the text. When it returns normally with n above 0,
// the block is private and can be written directly, as resize does.
template <class C> void STRING_TMPL<C>::ReserveAppend(int n)
{
    if (n < 0)
        STR_REPORT("0 <= appendLength", nullptr);
    if (n < 1)
        return;
    const int len = length();
    // With length 10 in a block of 16, n = 6 fits and n = 7 leads to a new block of 17. No spare
    // room is added, so repeated small calls copy each time.
    if (!IsStatic() && Rep()->is_allocated() && Rep()->refCount_.load() <= 1 &&
        Rep()->allocLength_ - len >= n)
        return;
    // The sum is taken in 64 bits because len + n could overflow an int.
    if (static_cast<std::int64_t>(len) + n > INT32_MAX)
        throw std::bad_alloc();
    data_type* block = data_type::Allocate(len + n);
    traits<C>::copy(block->data(), c_str(), static_cast<std::size_t>(len));
    block->SetLength(len);
    const bool locked = IsLocked();
    ReleaseData();
    PointAt(block);
    if (locked)
        block->refCount_.store(data_type::kLocked);
}

// ---------------------------------------------------------------------------
// Formatting

template <class C> void STRING_TMPL<C>::FormatV(const C* format, FORMAT_ARGS args)
{
    constexpr std::size_t kLimit = 4096;
    C buffer[kLimit + 1];
    // The text is built on the stack before the string changes, so an argument may point into this
    // string's own text.
    std::size_t count = FormatToBufferV(buffer, kLimit + 1, format, args);
    if (count > kLimit)
    {
        STR_REPORT("false", "STRING_TMPL::FormatV()'s 4kB buffer is exceeded");
        // A count of 5000 is cut to 4096, the most the stack buffer holds beside its terminator.
        count = kLimit;
    }
    if (count < 1)
    {
        Empty();
        return;
    }
    C* out = GetBuffer(static_cast<int>(count));
    traits<C>::copy(out, buffer, count);
    ReleaseBuffer(static_cast<int>(count));
}

// ---------------------------------------------------------------------------
// Number parsing

namespace
{
// The whole text must be the number: the parser leaves errno clear and stops
// at the terminator. A null out pointer is reported and the result stays true.
template <class C, class T, class PARSE>
bool ParseWhole(const STRING_TMPL<C>& s, T* out, const char* nullMessage, PARSE parse)
{
    // Without this test, an empty text could pass the end check below with nothing parsed.
    if (s.IsEmpty())
        return false;
    // Successful library calls do not reset errno, so an old error would otherwise look like a
    // failed parse.
    errno = 0;
    const C* end = nullptr;
    const T v = parse(s.c_str(), &end);
    // For "12x" the parser stops at index 2 while the length is 3, so the result is false. On
    // failure *out keeps its old value.
    if (errno != 0 || end != s.c_str() + s.length())
        return false;
    if (!out)
        STR_REPORT("false", nullMessage);
    else
        *out = v;
    return true;
}
} // namespace

template <class C> bool STRING_TMPL<C>::ToInt(std::int32_t* out, int base) const
{
    return ParseWhole(*this, out, "ToInt(): parsed == NULL",
                      [base](const C* s, const C** end) { return StrToInt32(s, end, base); });
}

template <class C> bool STRING_TMPL<C>::ToInt(std::uint32_t* out, int base) const
{
    return ParseWhole(*this, out, "ToInt(): parsed == NULL",
                      [base](const C* s, const C** end) { return StrToUInt32(s, end, base); });
}

template <class C> bool STRING_TMPL<C>::ToDouble(double* out) const
{
    return ParseWhole(*this, out, "ToDouble(): parsed == NULL",
                      [](const C* s, const C** end) { return StrToDouble(s, end); });
}

template <class C> bool STRING_TMPL<C>::ToQWORD(std::int64_t* out, int base) const
{
    return ParseWhole(*this, out, "ToQWORD(): parsed == NULL",
                      [base](const C* s, const C** end) { return StrToInt64(s, end, base); });
}

template <class C> bool STRING_TMPL<C>::ToQWORD(std::uint64_t* out, int base) const
{
    return ParseWhole(*this, out, "ToQWORD(): parsed == NULL",
                      [base](const C* s, const C** end) { return StrToUInt64(s, end, base); });
}

// Decimal only. A failed parse gives 0, just like the text "0"; use the overload with an out
// pointer to tell them apart.
template <class C> int STRING_TMPL<C>::ToInt() const
{
    std::int32_t v = 0;
    return ToInt(&v, 10) ? v : 0;
}

// As with ToInt(), 0.0 stands for both a failed parse and a real zero.
template <class C> double STRING_TMPL<C>::ToDouble() const
{
    double v = 0.0;
    return ToDouble(&v) ? v : 0.0;
}

// The members defined in this file, for both widths.
template class STRING_TMPL<char>;
// Explicit instantiation covers the members defined above this point, so a new member's definition
// must be placed before these lines.
template class STRING_TMPL<char16_t>;
