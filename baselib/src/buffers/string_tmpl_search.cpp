// STRING_TMPL: searching and substrings.
#include "string_tmpl_helpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

using namespace string_detail;

// ---------------------------------------------------------------------------
// Search

template <class C> int STRING_TMPL<C>::Find(const C* sub, int start) const
{
    const int n = length();
    // A start equal to the length is accepted, so on "abc" an empty sub is found at 3, while a
    // start of 4 gives -1.
    if (!sub || start < 0 || start > n)
        return -1;
    const C* s = c_str();
    if (sub[0] == 0)
        return start;
    // The first few positions are tried here: for a match that early the
    // library search spends more setting up than searching. Stopping at a
    // zero keeps its rule that the text ends at the first zero.
    if constexpr (sizeof(C) == 1)
    {
        // The eight-byte load below needs eight characters from start on; shorter remainders take
        // the plain loop further down.
        if (n - start >= 8)
        {
            // Eight positions at once: the bytes equal to the first character
            // and the zeros, as bit masks of one word (the lowest hit of each
            // is exact; a hit above it may be false and is checked below).
            constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
            // Subtracting 1 from a zero byte borrows and sets its high bit, and ~v drops bytes
            // whose high bit was set before. The borrow can also flag a 0x01 byte just above a
            // zero one.
            const auto zeroBytes = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
            uint64_t word;
            std::memcpy(&word, s + start, 8);
            const uint64_t zeros = zeroBytes(word);
            // XOR with the first character repeated eight times turns equal bytes into zeros, so
            // the same test finds them. The unsigned cast keeps a negative char from spreading its
            // sign over the word.
            uint64_t hits = zeroBytes(word ^ (kOnes * static_cast<unsigned char>(sub[0])));
            // The lowest zero flag less one is a mask of the bits below it. With a zero in byte 3
            // the flag is bit 31, so hits in bytes 0 to 2 (bits 7, 15 and 23) remain.
            if (zeros != 0)
                hits &= (zeros & -zeros) - 1; // nothing past the text's end
            for (; hits != 0; hits &= hits - 1)
            {
                // The flag of byte b is bit 8b + 7, so bit 23 gives 23 / 8 = 2. This counts on a
                // little-endian load, where the first character is the lowest byte.
                const int p = start + __builtin_ctzll(hits) / 8;
                // Compared from 0, not 1, because a false hit need not even match the first
                // character.
                int k = 0;
                while (sub[k] != 0 && s[p + k] == sub[k])
                    ++k;
                if (sub[k] == 0)
                    return p;
            }
            if (zeros != 0)
                return -1;
            // The first eight starts were each compared to the end of sub, so a match running past
            // them cannot be missed by starting here.
            const C* found = StrStr(s + start + 8, sub);
            return found ? static_cast<int>(found - s) : -1;
        }
    }
    const int early = std::min(n, start + 8);
    for (int p = start; p < early && s[p] != 0; ++p)
    {
        if (s[p] != sub[0])
            continue;
        int k = 1;
        while (sub[k] != 0 && s[p + k] == sub[k])
            ++k;
        if (sub[k] == 0)
            return p;
    }
    // The loop covered each possible start, so there is nothing left for the library search.
    if (early >= n)
        return -1;
    // Starts again at start rather than at early: the loop may have stopped at a zero, and text
    // behind that zero must not be searched.
    const C* found = StrStr(s + start, sub);
    return found ? static_cast<int>(found - s) : -1;
}

template <class C> int STRING_TMPL<C>::Find(C ch, int start) const
{
    // Runs to length(), not to the first zero, so characters behind an embedded zero are found
    // too. A start past the end gives -1.
    const int n = length();
    if (start < 0)
        return -1;
    const C* s = c_str();
    for (int i = start; i < n; ++i)
        if (s[i] == ch)
            return i;
    return -1;
}

template <class C> int STRING_TMPL<C>::FindNoCase(const C* sub, int start) const
{
    // A negative start is reported and then taken as 0, whereas Find returns -1 for it.
    if (start < 0)
    {
        STR_REPORT("0 <= start", nullptr);
        start = 0;
    }
    sub = OrEmpty(sub);
    const int n = length();
    const int m = Len(sub);
    const C* s = c_str();
    // The last start that leaves room for sub is n - m: 3 for lengths 5 and 2. A longer sub makes
    // it negative and no start is tried.
    for (int p = start; p <= n - m; ++p)
    {
        int k = 0;
        while (k < m && FoldUpper(s[p + k]) == FoldUpper(sub[k]))
            ++k;
        if (k == m)
            return p;
    }
    return -1;
}

template <class C> int STRING_TMPL<C>::ReverseFind(C ch) const
{
    const C* s = c_str();
    const int n = length();
    // Zero stands for the terminator here, so the result is the length even when the text holds
    // zeros.
    if (ch == 0)
        return n;
    for (int i = n - 1; i >= 0; --i)
        if (s[i] == ch)
            return i;
    return -1;
}

namespace
{
// The first position from start whose character's membership is wanted.
template <class C, class MEMBER>
int ScanFrom(const STRING_TMPL<C>& s, int start, bool wanted, MEMBER isMember)
{
    const int n = s.length();
    // A start equal to the length is no error; it just finds nothing.
    if (start < 0 || start > n)
    {
        STR_REPORT("start <= (int)length()", nullptr);
        return -1;
    }
    const C* p = s.c_str();
    for (int i = start; i < n; ++i)
        if (isMember(p[i]) == wanted)
            return i;
    return -1;
}
} // namespace

template <class C> int STRING_TMPL<C>::FindOneOf(const C* set, int start) const
{
    set = OrEmpty(set);
    return ScanFrom(*this, start, true, [set](C c) { return InSet(set, c); });
}

template <class C> int STRING_TMPL<C>::FindOneOf(RANGE set, int start) const
{
    return ScanFrom(*this, start, true, [set](C c) { return InRange(set, c); });
}

template <class C> int STRING_TMPL<C>::FindFirstNotOf(const C* set, int start) const
{
    set = OrEmpty(set);
    return ScanFrom(*this, start, false, [set](C c) { return InSet(set, c); });
}

template <class C> int STRING_TMPL<C>::FindFirstNotOf(RANGE set, int start) const
{
    return ScanFrom(*this, start, false, [set](C c) { return InRange(set, c); });
}

template <class C> int STRING_TMPL<C>::ReverseFindOneOf(const C* set, int pos) const
{
    const int n = length();
    // Any pos outside the text means "from the last character". For an empty text pos becomes -1
    // and the loop is skipped.
    if (pos < 0 || pos >= n)
        pos = n - 1;
    set = OrEmpty(set);
    const C* s = c_str();
    for (int i = pos; i >= 0; --i)
        if (InSet(set, s[i]))
            return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Substrings

template <class C> STRING_TMPL<C> STRING_TMPL<C>::Mid(int start, int count) const
{
    const int n = length();
    if (start < 0)
        start = 0;
    if (count < 0)
        count = 0;
    if (start >= n)
        return STRING_TMPL();
    // Compared with n - start because start + count could overflow: Mid(2, INT_MAX) on five
    // characters gets a count of 3.
    if (count > n - start)
        count = n - start;
    if (start == 0 && count == n)
        return *this;
    return STRING_TMPL(c_str() + start, count);
}

template <class C> STRING_TMPL<C> STRING_TMPL<C>::Mid(int start) const
{
    return Mid(start, length());
}

template <class C> STRING_TMPL<C> STRING_TMPL<C>::Left(int count) const
{
    const int n = length();
    count = std::clamp(count, 0, n);
    return STRING_TMPL(c_str(), count);
}

template <class C> STRING_TMPL<C> STRING_TMPL<C>::Right(int count) const
{
    const int n = length();
    count = std::clamp(count, 0, n);
    // Right(2) of "hello" starts at 5 - 2 = 3 and gives "lo".
    return STRING_TMPL(c_str() + n - count, count);
}

template <class C> typename STRING_TMPL<C>::RANGE STRING_TMPL<C>::ToRange(int n) const
{
    return RANGE(c_str(), std::clamp(n, 0, length()));
}

template <class C> STRING_TMPL<C> STRING_TMPL<C>::SplitFirst(const C* set)
{
    // With "," as set, "a,b,c" returns "a" and leaves "b,c"; a leading separator returns an empty
    // string. Without a separator the whole text is returned and this string becomes empty.
    const int at = FindOneOf(set, 0);
    if (at < 0)
    {
        STRING_TMPL all(*this);
        Empty();
        return all;
    }
    // Taken before the assignment below overwrites the text it is cut from.
    STRING_TMPL before = Left(at);
    *this = Mid(at + 1);
    return before;
}

// The members defined in this file, for both widths.
template class STRING_TMPL<char>;
template class STRING_TMPL<char16_t>;
