// STRING_TMPL: modification in place.
#include "string_tmpl_helpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

using namespace string_detail;

// ---------------------------------------------------------------------------
// Modification

template <class C> void STRING_TMPL<C>::SetAt(int pos, C ch)
{
    // Only existing characters can be set; the position of the terminator, length(), is refused.
    if (pos < 0 || pos >= length())
    {
        STR_REPORT("pos < rep.dataLength_", nullptr);
        return;
    }
    // A zero is reported but still stored, and the recorded length stays the same.
    if (ch == 0)
        STR_REPORT("ch!=0", nullptr);
    // Detaches the string from other holders of the block before the write.
    CopyBeforeWrite();
    if (!IsStatic() && Rep()->is_allocated())
        mData[pos] = ch;
}

template <class C> STRING_TMPL<C>& STRING_TMPL<C>::operator+=(const C* text)
{
    if (!text)
    {
        STR_REPORT("right", nullptr);
        return *this;
    }
    ConcatInPlace(text, Len(text));
    return *this;
}

template <class C> STRING_TMPL<C>& STRING_TMPL<C>::operator+=(C ch)
{
    // A zero is reported but still appended, and it counts in the length.
    if (ch == 0)
        STR_REPORT("ch", nullptr);
    ConcatInPlace(&ch, 1);
    return *this;
}

template <class C> STRING_TMPL<C>& STRING_TMPL<C>::operator+=(RANGE range)
{
    if (range.count <= 0 || !range.ptr)
        return *this;
    // An empty string that lacks a private block of sufficient size takes over a newly built one.
    // If it has such a block, say 64 for 10 characters, the text goes in there and the reserved
    // room is kept.
    if (IsEmpty() && (IsStatic() || !Rep()->is_allocated() || Rep()->refCount_.load() > 1 ||
                      Rep()->allocLength_ < range.count))
    {
        STRING_TMPL fresh(range);
        // After the swap, fresh holds the old data and gives it up when it goes out of scope.
        swap(fresh);
        return *this;
    }
    ConcatInPlace(range.ptr, range.count);
    return *this;
}

template <class C> void STRING_TMPL<C>::Append(const C* text, int count)
{
    // Null text or a count below 1 is ignored without a report, unlike null in operator+=.
    if (text && count > 0)
        ConcatInPlace(text, count);
}

template <class C> void STRING_TMPL<C>::Append(const STRING_TMPL& other, int start, int count)
{
    const int n = other.length();
    if (start < 0)
        start = 0;
    if (start >= n || count <= 0)
        return;
    // With 10 characters, start 7 and count 5, only 3 are appended. Subtracting avoids the
    // overflow that start + count could cause.
    count = std::min(count, n - start);
    // other may be this string: keep its block alive while appending.
    const STRING_TMPL keep(other);
    ConcatInPlace(keep.c_str() + start, count);
}

// Replaces count characters from start with n characters of text. The result is built in a
// separate string and swapped in at the end, so text may point into this string.
template <class C> void STRING_TMPL<C>::Splice(int start, int count, const C* text, int n)
{
    const int len = length();
    // A negative start counts from the end: -3 in a text of 10 means 7. The clamp then brings
    // positions outside the text to its nearest end.
    if (start < 0)
        start += len;
    start = std::clamp(start, 0, len);
    // A count past the end (INT_MAX for "the rest") ends at the end.
    int end = count >= 0 ? (count > len - start ? len : start + count) : len + count;
    // A negative count leaves that many characters at the end: with length 10, -2 gives end 8. If
    // it goes beyond the beginning, as -12 does, end becomes the full length.
    if (end < 0)
        end = len;
    // For example, length 10, start 7 and count -5 give end 5, which is before start. The text
    // stays unchanged.
    if (end < start)
    {
        STR_REPORT("false", nullptr);
        return;
    }
    if (!text || n < 0)
        n = 0;
    // Checked in 64 bits, so the int arithmetic for newLength below can't overflow.
    if (static_cast<std::int64_t>(len) - (end - start) + n > INT32_MAX)
        throw std::bad_alloc();
    const int newLength = len - (end - start) + n;
    STRING_TMPL result;
    if (newLength > 0)
    {
        // The three copies fill the buffer exactly: length 10, start 2, end 5 and n = 4 give 2 + 4
        // + 5 = 11 characters.
        result.AllocBuffer(newLength);
        const C* s = c_str();
        traits<C>::copy(result.mData, s, static_cast<std::size_t>(start));
        if (n > 0)
            traits<C>::copy(result.mData + start, text, static_cast<std::size_t>(n));
        traits<C>::copy(result.mData + start + n, s + end, static_cast<std::size_t>(len - end));
    }
    swap(result);
}

// Goes through the text twice: first to count the matches, then to build the result in a buffer
// allocated once at its final size. Returns the number of matches replaced.
template <class C> int STRING_TMPL<C>::Replace(RANGE oldText, RANGE newText, int start)
{
    if (oldText.count <= 0 || !oldText.ptr)
        return 0;
    const int len = length();
    if (start < 0 || start > len)
    {
        STR_REPORT("start <= this->GetLength()", nullptr);
        return 0;
    }
    const C* s = c_str();
    int found = 0;
    // Each search resumes after the previous match, so matches don't overlap: "aa" is found once
    // in "aaa".
    for (int p = FindRange(s, len, start, oldText.ptr, oldText.count); p >= 0;
         p = FindRange(s, len, p + oldText.count, oldText.ptr, oldText.count))
        ++found;
    if (found == 0)
        return 0;
    // Two matches of 3 characters replaced by 5 turn length 10 into 14. The product is taken in 64
    // bits, as many matches could overflow an int.
    const std::int64_t newLength =
        static_cast<std::int64_t>(len) + static_cast<std::int64_t>(found) * (newText.count - oldText.count);
    if (newLength < 0)
        STR_REPORT("0 <= NewLength", nullptr);
    // Nothing remains, so no buffer is needed, but the matches still count.
    if (newLength < 1)
    {
        Empty();
        return found;
    }
    if (newLength > INT32_MAX)
        throw std::bad_alloc();
    STRING_TMPL result;
    result.AllocBuffer(static_cast<int>(newLength));
    C* out = result.mData;
    // from starts at 0 although the search begins at start, so the text before start is copied
    // along with the first piece.
    int from = 0;
    // This pass must find the same matches as the first one, because the buffer was sized from
    // that count.
    for (int p = FindRange(s, len, start, oldText.ptr, oldText.count); p >= 0;
         p = FindRange(s, len, from, oldText.ptr, oldText.count))
    {
        traits<C>::copy(out, s + from, static_cast<std::size_t>(p - from));
        out += p - from;
        if (newText.count > 0)
            traits<C>::copy(out, newText.ptr, static_cast<std::size_t>(newText.count));
        out += newText.count;
        from = p + oldText.count;
    }
    traits<C>::copy(out, s + from, static_cast<std::size_t>(len - from));
    // Until here the old text was only read, so oldText and newText may be parts of this string.
    swap(result);
    return found;
}

template <class C> int STRING_TMPL<C>::Replace(C what, C with, int start)
{
    // A zero is refused on either side, so this call can't put a terminator inside the text.
    if (what == 0 || with == 0)
    {
        STR_REPORT("ReplaceWhat != 0 && NewChar != 0", nullptr);
        return 0;
    }
    const int len = length();
    if (start < 0 || start > len)
    {
        STR_REPORT("start <= GetLength()", nullptr);
        return 0;
    }
    int count = 0;
    for (int i = start; i < len; ++i)
    {
        // c_str() is called anew each time, since CopyBeforeWrite may move the text to another
        // block at the first match.
        if (c_str()[i] != what)
            continue;
        if (count++ == 0)
            CopyBeforeWrite(); // private only once something changes
        mData[i] = with;
    }
    return count;
}

template <class C> void STRING_TMPL<C>::MakeUpper()
{
    // An empty text has nothing to change, so no private copy is made.
    if (IsEmpty())
        return;
    CopyBeforeWrite();
    const int n = length();
    for (int i = 0; i < n; ++i)
    {
        if constexpr (std::is_same_v<C, char>)
        {
            // Only a to z are changed for char, whatever the locale; bytes of other characters are
            // left alone.
            if (mData[i] >= 'a' && mData[i] <= 'z')
                mData[i] = static_cast<char>(mData[i] - 32);
        }
        else
            mData[i] = ToUpperWide(mData[i]);
    }
}

template <class C> void STRING_TMPL<C>::MakeLower()
{
    if (IsEmpty())
        return;
    // The copy comes before the loop, because the loop writes straight through mData and would
    // change a shared text.
    CopyBeforeWrite();
    const int n = length();
    for (int i = 0; i < n; ++i)
    {
        if constexpr (std::is_same_v<C, char>)
        {
            if (mData[i] >= 'A' && mData[i] <= 'Z')
                mData[i] = static_cast<char>(mData[i] + 32);
        }
        else
            mData[i] = ToLowerWide(mData[i]);
    }
}

template <class C> void STRING_TMPL<C>::MakeReverse()
{
    if (IsEmpty())
        return;
    CopyBeforeWrite();
    // Reverses single C units. The range stops at length(), so the terminator stays in place.
    std::reverse(mData, mData + length());
}

namespace
{
// Counts the characters at the end that satisfy pred, stopping at the first that doesn't: two for
// "ab" followed by two spaces. If all match, the result is n.
template <class C, class Pred> int CountTrailing(const C* s, int n, Pred pred)
{
    int k = 0;
    while (k < n && pred(s[n - 1 - k]))
        ++k;
    return k;
}
template <class C, class Pred> int CountLeading(const C* s, int n, Pred pred)
{
    int k = 0;
    while (k < n && pred(s[k]))
        ++k;
    return k;
}

// Shortens a non-empty text to its first n characters, in place when the
// block is private.
template <class C> void CutRight(STRING_TMPL<C>& s, int n)
{
    // Cutting everything releases the block instead of keeping one with length 0. A private block
    // shortened below keeps its size for later appends, while a shared or static text is replaced
    // by a new string, so other holders see no change.
    if (n == 0)
        s.Empty();
    else if (!s.IsStatic() && s.GetData()->refCount_.load() <= 1)
        s.GetData()->SetLength(n);
    else
        s = s.Left(n);
}

// Drops the first k of the n characters, in place when the block is private.
template <class C> void CutLeft(STRING_TMPL<C>& s, int k, int n)
{
    if (k == n)
        s.Empty();
    else if (!s.IsStatic() && s.GetData()->refCount_.load() <= 1)
    {
        C* p = s.GetData()->data();
        // Source and target may overlap, so this needs move, not copy. With k = 2 and n = 5, three
        // characters move from index 2 to index 0.
        traits<C>::move(p, p + k, static_cast<std::size_t>(n - k));
        s.GetData()->SetLength(n - k);
    }
    else
        s = s.Mid(k);
}
} // namespace

// The text is only touched when something is to be cut, so a string without trailing blanks keeps
// sharing its block. The other trims do likewise.
template <class C> void STRING_TMPL<C>::TrimRight()
{
    const int n = length();
    const int k = CountTrailing(c_str(), n, [](C c) { return IsBlank(c); });
    if (k > 0)
        CutRight(*this, n - k);
}

template <class C> void STRING_TMPL<C>::TrimRight(const C* set)
{
    // A null set acts as an empty one, so nothing is trimmed.
    set = OrEmpty(set);
    const int n = length();
    const int k = CountTrailing(c_str(), n, [set](C c) { return InSet(set, c); });
    if (k > 0)
        CutRight(*this, n - k);
}

template <class C> void STRING_TMPL<C>::TrimRight(RANGE set)
{
    const int n = length();
    const int k = CountTrailing(c_str(), n, [set](C c) { return InRange(set, c); });
    if (k > 0)
        CutRight(*this, n - k);
}

template <class C> void STRING_TMPL<C>::TrimLeft()
{
    const int n = length();
    const int k = CountLeading(c_str(), n, [](C c) { return IsBlank(c); });
    if (k > 0)
        CutLeft(*this, k, n);
}

template <class C> void STRING_TMPL<C>::TrimLeft(const C* set)
{
    set = OrEmpty(set);
    const int n = length();
    const int k = CountLeading(c_str(), n, [set](C c) { return InSet(set, c); });
    if (k > 0)
        CutLeft(*this, k, n);
}

template <class C> void STRING_TMPL<C>::Trim()
{
    // Trimming the right end first leaves fewer characters for TrimLeft to move. A text of blanks
    // is already empty after this call.
    TrimRight();
    TrimLeft();
}

template <class C> void STRING_TMPL<C>::Trim(const C* set)
{
    TrimRight(set);
    TrimLeft(set);
}

template <class C> void STRING_TMPL<C>::resize(int n, C fill)
{
    const int len = length();
    if (n < 0)
        n = 0;
    if (n == len)
        return;
    if (n < len)
    {
        // Shrinking to 0 goes through Empty and so gives up the block.
        CutRight(*this, n);
        return;
    }
    // The block must be private and large enough before the direct write below. Growing from 3 to
    // 8 fills indexes 3 to 7.
    ReserveAppend(n - len);
    traits<C>::assign(mData + len, static_cast<std::size_t>(n - len), fill);
    // The length is recorded after the fill, through a new Rep(), as ReserveAppend may have
    // changed the block.
    Rep()->SetLength(n);
}

template <class C> void STRING_TMPL<C>::Empty()
{
    // The block must be released while the string still points at it; SetEmptyData then replaces
    // that pointer. Any reserved room is lost, unlike with Preallocate.
    ReleaseData();
    SetEmptyData();
}

// The members defined in this file, for both widths.
template class STRING_TMPL<char>;
template class STRING_TMPL<char16_t>;
