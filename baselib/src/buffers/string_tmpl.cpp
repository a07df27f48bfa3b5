// STRING_TMPL: block management, buffer access, search, replace, formatting
// and number parsing. Both instantiations are made at the end of this file.
#include "baselib/buffers/string_tmpl.h"

#include "baselib/text/wide_case.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace
{

// Reports a failed check with a condition text of its own.
#define STR_REPORT(cond, ...)                                                                                \
    ASSERTION_HANDLER::AssertionFailed(ASSERTION_HANDLER::GetInstance(), __FILE__, __LINE__, cond,           \
                                       ##__VA_ARGS__)

template <class C> using traits = std::char_traits<C>;

template <class C> const C* EmptyText()
{
    static const C zero = 0;
    return &zero;
}

template <class C> const C* OrEmpty(const C* text)
{
    return text ? text : EmptyText<C>();
}

template <class C> int Len(const C* text)
{
    return text ? static_cast<int>(traits<C>::length(text)) : 0;
}

template <class C> int Cmp(const C* a, const C* b)
{
    if constexpr (std::is_same_v<C, char>)
        return std::strcmp(a, b);
    else
        return wcscmp(a, b);
}

template <class C> int NCmp(const C* a, const C* b, std::size_t n)
{
    if constexpr (std::is_same_v<C, char>)
        return std::strncmp(a, b, n);
    else
        return wcsncmp(a, b, n);
}

template <class C> int ICmp(const C* a, const C* b)
{
    if constexpr (std::is_same_v<C, char>)
        return _stricmp(a, b);
    else
        return _wcsicmp(a, b);
}

template <class C> int INCmp(const C* a, const C* b, std::size_t n)
{
    if constexpr (std::is_same_v<C, char>)
        return _strnicmp(a, b, n);
    else
        return _wcsnicmp(a, b, n);
}

template <class C> const C* StrStr(const C* s, const C* sub)
{
    if constexpr (std::is_same_v<C, char>)
        return std::strstr(s, sub);
    else
        return wcsstr(s, sub);
}

template <class C> bool InSet(const C* set, C c)
{
    if (c == 0)
        return false;
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

template <class C> bool InRange(STRING_RANGE<C> set, C c)
{
    for (int i = 0; i < set.count; ++i)
        if (set.ptr[i] == c)
            return true;
    return false;
}

template <class C> C FoldUpper(C c)
{
    if constexpr (std::is_same_v<C, char>)
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    else
        return ToUpperWide(c);
}

template <class C> bool IsBlank(C c)
{
    return c == 9 || c == 10 || c == 13 || c == 32;
}

// Counted search, so a range need not end at a terminator.
template <class C> int FindRange(const C* s, int length, int start, const C* sub, int subLength)
{
    if (subLength <= 0)
        return -1;
    for (int p = start; p + subLength <= length; ++p)
    {
        if (s[p] == sub[0] && traits<C>::compare(s + p, sub, static_cast<std::size_t>(subLength)) == 0)
            return p;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// STRING_DATA

template <class C> STRING_DATA<C>* STRING_DATA<C>::Empty()
{
    return &gStringEmptyBlock<C>.header;
}

template <class C> STRING_DATA<C>* STRING_DATA<C>::Allocate(int n)
{
    if (n <= 0)
    {
        STR_REPORT("length != 0", nullptr);
        return Empty();
    }
    void* memory = ::operator new[](sizeof(STRING_DATA) + (static_cast<std::size_t>(n) + 1) * sizeof(C));
    auto* block = new (memory) STRING_DATA{n, n, {1}};
    block->data()[n] = 0;
    return block;
}

template <class C> void STRING_DATA<C>::AddRef()
{
    if (is_allocated())
        refCount_.fetch_add(1, std::memory_order_relaxed);
}

template <class C> void STRING_DATA<C>::Release()
{
    if (!is_allocated())
        return;
    // A locked block has exactly one owner.
    if (refCount_.load(std::memory_order_relaxed) == kLocked ||
        refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        this->~STRING_DATA();
        ::operator delete[](static_cast<void*>(this));
    }
}

// ---------------------------------------------------------------------------
// Construction and assignment

template <class C> STRING_TMPL<C>::STRING_TMPL(const STRING_TMPL& other) : STRING_TMPL()
{
    AttachData(other);
}

template <class C> STRING_TMPL<C>::STRING_TMPL(STRING_TMPL&& other) noexcept : STRING_TMPL()
{
    if (other.IsLocked())
        AttachData(other); // a locked block keeps its one owner
    else
    {
        mData = other.mData;
        other.SetEmptyData();
    }
}

template <class C> STRING_TMPL<C>::STRING_TMPL(const C* text) : STRING_TMPL(text, Len(text)) {}

template <class C> STRING_TMPL<C>::STRING_TMPL(const C* text, int count) : STRING_TMPL()
{
    if (text && count > 0)
    {
        AllocBuffer(count);
        traits<C>::copy(mData, text, static_cast<std::size_t>(count));
    }
}

template <class C> STRING_TMPL<C>::STRING_TMPL(RANGE range) : STRING_TMPL(range.ptr, range.count) {}

template <class C> void STRING_TMPL<C>::SetLiteral(const C* literal)
{
    if (!literal || !literal[0])
        SetEmptyData();
    else if ((reinterpret_cast<std::uintptr_t>(literal) & 1) == 0)
        mData = reinterpret_cast<C*>(reinterpret_cast<std::uintptr_t>(literal) + 1); // bit 0: static
    else
    {
        const int n = Len(literal);
        AllocBuffer(n);
        traits<C>::copy(mData, literal, static_cast<std::size_t>(n));
    }
}

template <class C> STRING_TMPL<C>::STRING_TMPL(C ch, int count) : STRING_TMPL()
{
    if (count > 0)
    {
        AllocBuffer(count);
        traits<C>::assign(mData, static_cast<std::size_t>(count), ch);
    }
}

template <class C> void STRING_TMPL<C>::ReleaseData()
{
    if (!IsStatic())
        Rep()->Release();
}

template <class C> STRING_TMPL<C>& STRING_TMPL<C>::operator=(const STRING_TMPL& other)
{
    if (mData == other.mData)
        return *this;
    if (IsLocked())
    {
        Assign(other.c_str(), other.length());
        return *this;
    }
    STRING_TMPL copy(other);
    swap(copy);
    return *this;
}

template <class C> STRING_TMPL<C>& STRING_TMPL<C>::operator=(STRING_TMPL&& other) noexcept
{
    if (mData == other.mData)
        return *this;
    if (IsLocked() || other.IsLocked())
        return *this = static_cast<const STRING_TMPL&>(other);
    ReleaseData();
    mData = other.mData;
    other.SetEmptyData();
    return *this;
}

template <class C> STRING_TMPL<C>& STRING_TMPL<C>::operator=(const C* text)
{
    Assign(text, Len(text));
    return *this;
}

template <class C> void STRING_TMPL<C>::Assign(const C* text, int count)
{
    if (!text || count < 0)
        count = 0;
    // The source may lie in this string's own block, which the allocation
    // below may release.
    const C* own = c_str();
    if (count > 0 && text >= own && text <= own + (IsStatic() ? length() : Rep()->allocLength_))
    {
        STRING_TMPL copy(text, count);
        Assign(copy.c_str(), count);
        return;
    }
    AllocBeforeWrite(count);
    if (count == 0)
        return;
    if (IsStatic() || !Rep()->is_allocated())
    {
        STR_REPORT("rightLen == 0", nullptr);
        return;
    }
    traits<C>::move(mData, text, static_cast<std::size_t>(count));
}

template <class C> void STRING_TMPL<C>::AttachData(const STRING_TMPL& other)
{
    if (mData == other.mData)
        return;
    if (!other.IsStatic() && other.IsLocked())
    {
        STRING_TMPL copy(other.c_str(), other.length());
        swap(copy);
        return;
    }
    ReleaseData();
    mData = other.mData;
    if (!IsStatic())
        Rep()->AddRef();
}

template <class C> STRING_TMPL<C> STRING_TMPL<C>::DeepCopy() const
{
    return STRING_TMPL(c_str(), length());
}

// ---------------------------------------------------------------------------
// Queries

template <class C> typename STRING_TMPL<C>::data_type* STRING_TMPL<C>::GetData() const
{
    if (IsStatic())
    {
        STR_REPORT("!IsStatic()", nullptr);
        return data_type::Empty();
    }
    return Rep();
}

template <class C> int STRING_TMPL<C>::GetAllocLength() const
{
    if (IsStatic())
    {
        STR_REPORT("!IsStatic()", nullptr);
        return -1;
    }
    return Rep()->allocLength_;
}

template <class C> C STRING_TMPL<C>::GetAt(int pos) const
{
    if (pos < 0 || pos > length())
    {
        STR_REPORT("IsStatic() || pos <= GetData()->dataLength_", nullptr);
        return 0; // never read outside the text
    }
    return c_str()[pos];
}

template <class C> std::uint32_t STRING_TMPL<C>::Hash() const
{
    std::uint32_t h = 0;
    for (const C* p = c_str(); *p; ++p)
    {
        if constexpr (std::is_same_v<C, char>)
            h = h * 31 + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
        else
            h = h * 31 + static_cast<std::uint32_t>(*p);
    }
    return h;
}

// ---------------------------------------------------------------------------
// Comparison

template <class C> int STRING_TMPL<C>::Compare(const C* text) const
{
    return Cmp(c_str(), OrEmpty(text));
}

template <class C> int STRING_TMPL<C>::Compare(RANGE range) const
{
    if (range.count > 0)
    {
        if (const int r = NCmp(c_str(), range.ptr, static_cast<std::size_t>(range.count)))
            return r;
    }
    return length() - range.count;
}

template <class C> int STRING_TMPL<C>::CompareNoCase(const C* text) const
{
    return ICmp(c_str(), OrEmpty(text));
}

template <class C> int STRING_TMPL<C>::CompareNoCase(RANGE range) const
{
    if (range.count > 0)
    {
        if (const int r = INCmp(c_str(), range.ptr, static_cast<std::size_t>(range.count)))
            return r;
    }
    return length() - range.count;
}

template <class C> int STRING_TMPL<C>::CompareNatural(const C* text) const
{
    return NaturalCompare(c_str(), OrEmpty(text));
}

template <class C> bool STRING_TMPL<C>::StartsWith(const C* text) const
{
    text = OrEmpty(text);
    return NCmp(c_str(), text, traits<C>::length(text)) == 0;
}

template <class C> bool STRING_TMPL<C>::StartsWith(RANGE range) const
{
    if (length() < range.count)
        return false;
    return range.count <= 0 ||
           traits<C>::compare(c_str(), range.ptr, static_cast<std::size_t>(range.count)) == 0;
}

template <class C> bool STRING_TMPL<C>::StartsWithNoCase(RANGE range) const
{
    if (length() < range.count)
        return false;
    return range.count <= 0 || INCmp(c_str(), range.ptr, static_cast<std::size_t>(range.count)) == 0;
}

template <class C> bool STRING_TMPL<C>::EndsWith(RANGE range) const
{
    const int n = length();
    if (n < range.count)
        return false;
    return range.count <= 0 || traits<C>::compare(c_str() + n - range.count, range.ptr,
                                                  static_cast<std::size_t>(range.count)) == 0;
}

template <class C> bool STRING_TMPL<C>::EndsWithNoCase(RANGE range) const
{
    const int n = length();
    if (n < range.count)
        return false;
    return range.count <= 0 ||
           INCmp(c_str() + n - range.count, range.ptr, static_cast<std::size_t>(range.count)) == 0;
}

template <class C> int STRING_TMPL<C>::CommonPrefixLength(const C* text, int start) const
{
    const int n = length();
    if (!text || start < 0 || start > n)
        return 0;
    const C* s = c_str() + start;
    int k = 0;
    while (s[k] && text[k] && s[k] == text[k])
        ++k;
    return k;
}

// ---------------------------------------------------------------------------
// Search

template <class C> int STRING_TMPL<C>::Find(const C* sub, int start) const
{
    const int n = length();
    if (!sub || start < 0 || start > n)
        return -1;
    const C* s = c_str();
    if (sub[0] == 0)
        return start;
    // The first few positions are tried here: for a match that early the
    // library search spends more setting up than searching. Stopping at a
    // zero keeps its rule that the text ends at the first zero.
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
    if (early >= n)
        return -1;
    const C* found = StrStr(s + start, sub);
    return found ? static_cast<int>(found - s) : -1;
}

template <class C> int STRING_TMPL<C>::Find(C ch, int start) const
{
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
    if (start < 0)
    {
        STR_REPORT("0 <= start", nullptr);
        start = 0;
    }
    sub = OrEmpty(sub);
    const int n = length();
    const int m = Len(sub);
    const C* s = c_str();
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
    return STRING_TMPL(c_str() + n - count, count);
}

template <class C> typename STRING_TMPL<C>::RANGE STRING_TMPL<C>::ToRange(int n) const
{
    return RANGE(c_str(), std::clamp(n, 0, length()));
}

template <class C> STRING_TMPL<C> STRING_TMPL<C>::SplitFirst(const C* set)
{
    const int at = FindOneOf(set, 0);
    if (at < 0)
    {
        STRING_TMPL all(*this);
        Empty();
        return all;
    }
    STRING_TMPL before = Left(at);
    *this = Mid(at + 1);
    return before;
}

// ---------------------------------------------------------------------------
// Modification

template <class C> void STRING_TMPL<C>::SetAt(int pos, C ch)
{
    if (pos < 0 || pos >= length())
    {
        STR_REPORT("pos < rep.dataLength_", nullptr);
        return;
    }
    if (ch == 0)
        STR_REPORT("ch!=0", nullptr);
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
    if (ch == 0)
        STR_REPORT("ch", nullptr);
    ConcatInPlace(&ch, 1);
    return *this;
}

template <class C> STRING_TMPL<C>& STRING_TMPL<C>::operator+=(RANGE range)
{
    if (range.count <= 0 || !range.ptr)
        return *this;
    if (IsEmpty() && (IsStatic() || !Rep()->is_allocated() || Rep()->refCount_.load() > 1 ||
                      Rep()->allocLength_ < range.count))
    {
        STRING_TMPL fresh(range);
        swap(fresh);
        return *this;
    }
    ConcatInPlace(range.ptr, range.count);
    return *this;
}

template <class C> void STRING_TMPL<C>::Append(const C* text, int count)
{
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
    count = std::min(count, n - start);
    // other may be this string: keep its block alive while appending.
    const STRING_TMPL keep(other);
    ConcatInPlace(keep.c_str() + start, count);
}

template <class C> void STRING_TMPL<C>::Splice(int start, int count, const C* text, int n)
{
    const int len = length();
    if (start < 0)
        start += len;
    start = std::clamp(start, 0, len);
    // A count past the end (INT_MAX for "the rest") ends at the end.
    int end = count >= 0 ? (count > len - start ? len : start + count) : len + count;
    if (end < 0)
        end = len;
    if (end < start)
    {
        STR_REPORT("false", nullptr);
        return;
    }
    if (!text || n < 0)
        n = 0;
    if (static_cast<std::int64_t>(len) - (end - start) + n > INT32_MAX)
        throw std::bad_alloc();
    const int newLength = len - (end - start) + n;
    STRING_TMPL result;
    if (newLength > 0)
    {
        result.AllocBuffer(newLength);
        const C* s = c_str();
        traits<C>::copy(result.mData, s, static_cast<std::size_t>(start));
        if (n > 0)
            traits<C>::copy(result.mData + start, text, static_cast<std::size_t>(n));
        traits<C>::copy(result.mData + start + n, s + end, static_cast<std::size_t>(len - end));
    }
    swap(result);
}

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
    for (int p = FindRange(s, len, start, oldText.ptr, oldText.count); p >= 0;
         p = FindRange(s, len, p + oldText.count, oldText.ptr, oldText.count))
        ++found;
    if (found == 0)
        return 0;
    const std::int64_t newLength =
        static_cast<std::int64_t>(len) + static_cast<std::int64_t>(found) * (newText.count - oldText.count);
    if (newLength < 0)
        STR_REPORT("0 <= NewLength", nullptr);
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
    int from = 0;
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
    swap(result);
    return found;
}

template <class C> int STRING_TMPL<C>::Replace(C what, C with, int start)
{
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
    if (IsEmpty())
        return;
    CopyBeforeWrite();
    const int n = length();
    for (int i = 0; i < n; ++i)
    {
        if constexpr (std::is_same_v<C, char>)
        {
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
    std::reverse(mData, mData + length());
}

namespace
{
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
        traits<C>::move(p, p + k, static_cast<std::size_t>(n - k));
        s.GetData()->SetLength(n - k);
    }
    else
        s = s.Mid(k);
}
} // namespace

template <class C> void STRING_TMPL<C>::TrimRight()
{
    const int n = length();
    const int k = CountTrailing(c_str(), n, [](C c) { return IsBlank(c); });
    if (k > 0)
        CutRight(*this, n - k);
}

template <class C> void STRING_TMPL<C>::TrimRight(const C* set)
{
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
        CutRight(*this, n);
        return;
    }
    ReserveAppend(n - len);
    traits<C>::assign(mData + len, static_cast<std::size_t>(n - len), fill);
    Rep()->SetLength(n);
}

template <class C> void STRING_TMPL<C>::Empty()
{
    ReleaseData();
    SetEmptyData();
}

// ---------------------------------------------------------------------------
// Buffer access

template <class C> C* STRING_TMPL<C>::GetBuffer(int minLength)
{
    if (IsStatic())
        MakeAllocated(0, std::max(minLength, 0));
    data_type* rep = Rep();
    if (minLength < 1 && !rep->is_allocated())
        return STRING_TMPL_INTERN<C>::WriteableEmptyBuffer;
    if (rep->is_allocated() && rep->refCount_.load() <= 1 && rep->allocLength_ >= minLength)
        return mData;
    const int oldLength = rep->dataLength_;
    const int size = std::max(minLength, oldLength);
    if (size < 1)
    {
        Empty();
        return STRING_TMPL_INTERN<C>::WriteableEmptyBuffer;
    }
    data_type* block = data_type::Allocate(size);
    traits<C>::copy(block->data(), mData, static_cast<std::size_t>(oldLength) + 1);
    block->SetLength(oldLength);
    const bool locked = IsLocked();
    ReleaseData();
    PointAt(block);
    if (locked)
        block->refCount_.store(data_type::kLocked); // a locked string stays locked when it grows
    return mData;
}

template <class C> void STRING_TMPL<C>::ReleaseBuffer(int newLength)
{
    if (IsStatic())
    {
        STR_REPORT("!IsStatic()", nullptr);
        return;
    }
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
        if (newLength < 0)
            newLength = length();
        GetBuffer(newLength);
    }
    data_type* rep = Rep();
    int len = newLength;
    if (newLength < 0)
    {
        const C* end = traits<C>::find(mData, static_cast<std::size_t>(rep->allocLength_) + 1, C(0));
        if (!end)
        {
            STR_REPORT("len <= myData->allocLength_",
                       "ReleaseBuffer(): Buffer overflow? no terminating zero found in allocated storage");
            len = rep->allocLength_;
        }
        else
            len = static_cast<int>(end - mData);
    }
    else if (newLength > rep->allocLength_)
    {
        STR_REPORT("len <= myData->allocLength_",
                   "ReleaseBuffer(): Buffer overflow; newLength is more than allocLength");
        len = rep->allocLength_;
    }
    rep->SetLength(len);
}

template <class C> C* STRING_TMPL<C>::LockBuffer(int minLength)
{
    C* buffer = GetBuffer(minLength);
    if (IsStatic() || !Rep()->is_allocated())
        return buffer;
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
        Rep()->refCount_.store(1);
        ReleaseBuffer(newLength);
    }
    else
        STR_REPORT("false", "UnlockBuffer(): buffer is not locked");
}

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
    traits<C>::copy(block->data(), mData, static_cast<std::size_t>(rep->dataLength_));
    ReleaseData();
    PointAt(block);
}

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
    if (rep->allocLength_ != n || (rep->dataLength_ != 0 && rep->refCount_.load() > 1))
    {
        ReleaseData();
        AllocBuffer(n);
    }
    Rep()->SetLength(0);
}

template <class C> void STRING_TMPL<C>::ReserveAppend(int n)
{
    if (n < 0)
        STR_REPORT("0 <= appendLength", nullptr);
    if (n < 1)
        return;
    const int len = length();
    if (!IsStatic() && Rep()->is_allocated() && Rep()->refCount_.load() <= 1 &&
        Rep()->allocLength_ - len >= n)
        return;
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
// Building blocks

template <class C> void STRING_TMPL<C>::AllocBuffer(int n)
{
    if (n <= 0)
        SetEmptyData();
    else
        PointAt(data_type::Allocate(n));
}

template <class C> void STRING_TMPL<C>::CopyBeforeWrite()
{
    if (!IsStatic() && (!Rep()->is_allocated() || Rep()->refCount_.load() < 2))
        return;
    const int n = length();
    if (n == 0)
    {
        STR_REPORT("!IsEmpty()", nullptr);
        Empty();
        return;
    }
    data_type* block = data_type::Allocate(n);
    traits<C>::copy(block->data(), c_str(), static_cast<std::size_t>(n));
    ReleaseData();
    PointAt(block);
}

template <class C> void STRING_TMPL<C>::AllocBeforeWrite(int n)
{
    if (!IsStatic() && Rep()->is_allocated() && Rep()->refCount_.load() <= 1 && Rep()->allocLength_ >= n)
    {
        Rep()->SetLength(std::max(n, 0));
        return;
    }
    const bool locked = IsLocked();
    ReleaseData();
    AllocBuffer(n);
    if (locked && Rep()->is_allocated())
        Rep()->refCount_.store(data_type::kLocked);
}

template <class C> void STRING_TMPL<C>::MakeAllocated(int extra, int minimum)
{
    if (!IsStatic())
    {
        STR_REPORT("IsStatic()", nullptr);
        return;
    }
    const int len = length();
    const int size = std::max(len + extra, minimum);
    if (size < 1)
    {
        SetEmptyData();
        return;
    }
    data_type* block = data_type::Allocate(size);
    traits<C>::copy(block->data(), c_str(), static_cast<std::size_t>(len));
    block->SetLength(len);
    PointAt(block);
}

namespace
{
// Appends up to this length allocate exactly.
constexpr int kExactAppendLength = 64;
} // namespace

template <class C> void STRING_TMPL<C>::ConcatInPlace(const C* text, int n)
{
    if (!text || n <= 0)
        return;
    if (IsStatic())
        MakeAllocated(n, 0);
    data_type* rep = Rep();
    const int len = rep->dataLength_;
    if (rep->is_allocated() && rep->refCount_.load() <= 1 && rep->allocLength_ - len >= n)
    {
        traits<C>::move(mData + len, text, static_cast<std::size_t>(n));
        rep->SetLength(len + n);
        return;
    }
    const std::int64_t total = static_cast<std::int64_t>(len) + n;
    if (total > INT32_MAX)
        throw std::bad_alloc();
    // Past a short text the block doubles, so that a text built by appends
    // costs linear time; FreeExtra gives the room back.
    std::int64_t capacity = total;
    if (total > kExactAppendLength)
        capacity = std::min<std::int64_t>(INT32_MAX, std::max<std::int64_t>(total, 2 * std::int64_t(len)));
    data_type* block = data_type::Allocate(static_cast<int>(capacity));
    traits<C>::copy(block->data(), mData, static_cast<std::size_t>(len));
    traits<C>::copy(block->data() + len, text, static_cast<std::size_t>(n)); // text may lie in the old block
    block->SetLength(static_cast<int>(total));
    const bool locked = IsLocked();
    data_type* old = rep;
    PointAt(block);
    if (locked)
    {
        old->refCount_.store(1); // a locked block has this one owner
        block->refCount_.store(data_type::kLocked);
    }
    old->Release();
}

template <class C>
void STRING_TMPL<C>::ConcatCopy(const C* left, int leftCount, const C* right, int rightCount)
{
    if (!IsStatic() && Rep()->is_allocated())
    {
        STR_REPORT("IsStatic() || !GetData()->is_allocated()", "call ConcatCopy() on default-inited string");
        Empty();
    }
    if ((!left && leftCount > 0) || (!right && rightCount > 0))
    {
        STR_REPORT("aLeft != 0 && right != 0", nullptr);
        if (!left)
            leftCount = 0;
        if (!right)
            rightCount = 0;
    }
    leftCount = std::max(leftCount, 0);
    rightCount = std::max(rightCount, 0);
    const std::int64_t total = static_cast<std::int64_t>(leftCount) + rightCount;
    if (total > INT32_MAX)
        throw std::bad_alloc();
    AllocBuffer(static_cast<int>(total));
    if (total == 0)
        return;
    traits<C>::copy(mData, left, static_cast<std::size_t>(leftCount));
    traits<C>::copy(mData + leftCount, right, static_cast<std::size_t>(rightCount));
}

template <class C> void STRING_TMPL<C>::CopyTo(STRING_TMPL& target, int count, int position, int extra) const
{
    const int len = length();
    position = std::clamp(position, 0, len);
    count = std::clamp(count, 0, len - position);
    extra = std::max(extra, 0);
    STRING_TMPL result;
    if (count + extra > 0)
    {
        result.AllocBuffer(count + extra);
        traits<C>::copy(result.mData, c_str() + position, static_cast<std::size_t>(count));
        result.Rep()->SetLength(count);
    }
    target.swap(result);
}

// ---------------------------------------------------------------------------
// Formatting

template <class C> void STRING_TMPL<C>::FormatV(const C* format, FORMAT_ARGS args)
{
    constexpr std::size_t kLimit = 4096;
    C buffer[kLimit + 1];
    std::size_t count = FormatToBufferV(buffer, kLimit + 1, format, args);
    if (count > kLimit)
    {
        STR_REPORT("false", "STRING_TMPL::FormatV()'s 4kB buffer is exceeded");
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
    if (s.IsEmpty())
        return false;
    errno = 0;
    const C* end = nullptr;
    const T v = parse(s.c_str(), &end);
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

template <class C> int STRING_TMPL<C>::ToInt() const
{
    std::int32_t v = 0;
    return ToInt(&v, 10) ? v : 0;
}

template <class C> double STRING_TMPL<C>::ToDouble() const
{
    double v = 0.0;
    return ToDouble(&v) ? v : 0.0;
}

template struct STRING_DATA<char>;
template struct STRING_DATA<char16_t>;
template class STRING_TMPL<char>;
template class STRING_TMPL<char16_t>;
