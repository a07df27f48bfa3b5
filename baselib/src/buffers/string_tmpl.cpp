// STRING_TMPL: blocks, construction, assignment, queries and comparison.
// The members of the other jobs live in string_tmpl_*.cpp; each file
// instantiates the members it defines.
#include "string_tmpl_helpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

using namespace string_detail;

// ---------------------------------------------------------------------------
// STRING_DATA

template <class C> STRING_DATA<C>* STRING_DATA<C>::Empty()
{
    // One block per width is shared by empty strings, so it must not be written or freed. The
    // is_allocated() tests in AddRef and Release keep it out of the counting.
    return &gStringEmptyBlock<C>.header;
}

template <class C> STRING_DATA<C>* STRING_DATA<C>::Allocate(int n)
{
    if (n <= 0)
    {
        STR_REPORT("length != 0", nullptr);
        return Empty();
    }
    // Header and text share one allocation, with one extra unit for the terminator: 5 char16_t
    // units take the header plus 12 bytes. The count starts at 1 for the caller.
    void* memory = ::operator new[](sizeof(STRING_DATA) + (static_cast<std::size_t>(n) + 1) * sizeof(C));
    auto* block = new (memory) STRING_DATA{n, n, {1}};
    // Only the terminator is set. Capacity and length are both n already, so the caller must fill
    // the text or call SetLength.
    block->data()[n] = 0;
    return block;
}

template <class C> void STRING_DATA<C>::AddRef()
{
    // Relaxed order is enough: the caller already holds a reference, so the block cannot be freed
    // meanwhile.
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
        // The header was built by placement new inside raw memory, so it is destroyed by hand
        // before the memory goes back. The acquire-release decrement makes the other owners' work
        // on the block visible before this point.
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
    // Does not release what the string held before. An even address is stored with bit 0 set as
    // the mark for static text, so 0x1000 becomes 0x1001 and nothing is copied; such a literal
    // must outlive the strings that refer to it. An odd address has no free bit, so its text is
    // copied into a block.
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
    // Equal pointers mean the same string, a shared block or the same literal, so there is nothing
    // to do.
    if (mData == other.mData)
        return *this;
    // A locked string takes over the characters and does not share the other's block, because a
    // locked block has one owner.
    if (IsLocked())
    {
        Assign(other.c_str(), other.length());
        return *this;
    }
    // The swap leaves the old block in copy, whose destructor releases it.
    STRING_TMPL copy(other);
    swap(copy);
    return *this;
}

template <class C> STRING_TMPL<C>& STRING_TMPL<C>::operator=(STRING_TMPL&& other) noexcept
{
    if (mData == other.mData)
        return *this;
    // A locked block cannot change hands, so if either side is locked this falls back to the
    // copying assignment.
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
        // The private copy lies outside this block, so the nested call passes the test above and
        // goes no deeper.
        STRING_TMPL copy(text, count);
        Assign(copy.c_str(), count);
        return;
    }
    // The old text is lost here, which is why a source inside it had to be copied first.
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

// Shares the other's block and raises its count, or takes over a literal pointer, which has no
// count. The text of a locked string is copied so that its block keeps a single owner.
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
    // Releasing first is fine, since other holds its own reference to the block about to be
    // attached.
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
    // A literal has no header in front of its text, so the shared empty block is returned after
    // the report.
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
    // A position equal to the length is allowed and gives the terminator.
    if (pos < 0 || pos > length())
    {
        STR_REPORT("IsStatic() || pos <= GetData()->dataLength_", nullptr);
        return 0; // never read outside the text
    }
    return c_str()[pos];
}

template <class C> std::uint32_t STRING_TMPL<C>::Hash() const
{
    // Multiplies by 31 and adds each unit, modulo 2^32: "ab" gives 97 x 31 + 98 = 3105. Narrow
    // characters are widened as signed on every platform, so the value does not depend on plain
    // char. The loop ends at the first zero, so text behind it has no effect.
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

// The range needs no terminator. If its characters match, the lengths decide: "abc" against the
// range "ab" gives 3 - 2 = 1.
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
    // Null counts as empty text, and every string starts with that.
    text = OrEmpty(text);
    return NCmp(c_str(), text, traits<C>::length(text)) == 0;
}

template <class C> bool STRING_TMPL<C>::StartsWith(RANGE range) const
{
    // Must come first: the counted comparison below does not stop at the terminator and would read
    // past a shorter text.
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
    // Compares the tail: for "photo.png" and a range of 4 it begins at 9 - 4 = 5, the dot.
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

// start applies to this string only: "abcdef" from 2 against "cdx" gives 2. The terminators end
// the loop, and a start outside the text gives 0.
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
// Building blocks

template <class C> void STRING_TMPL<C>::AllocBuffer(int n)
{
    // Replaces the pointer without releasing the old block; callers that hold one must release it
    // first or keep a pointer to it.
    if (n <= 0)
        SetEmptyData();
    else
        PointAt(data_type::Allocate(n));
}

template <class C> void STRING_TMPL<C>::CopyBeforeWrite()
{
    // A block with no other owner can be written as it is, and the shared empty block has no text
    // to change. Literals go on to the copy, since their memory must not be written.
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
    // Only now, because the copy above still read from the old block.
    ReleaseData();
    PointAt(block);
}

// Prepares for overwriting, so the old text is not carried over. A sole owner with enough room
// keeps its block: capacity 20 and n = 5 just set the length to 5.
template <class C> void STRING_TMPL<C>::AllocBeforeWrite(int n)
{
    if (!IsStatic() && Rep()->is_allocated() && Rep()->refCount_.load() <= 1 && Rep()->allocLength_ >= n)
    {
        Rep()->SetLength(std::max(n, 0));
        return;
    }
    // Read before the release, which may free the block that holds the mark. The lock then passes
    // to the new block, if there is one.
    const bool locked = IsLocked();
    ReleaseData();
    AllocBuffer(n);
    if (locked && Rep()->is_allocated())
        Rep()->refCount_.store(data_type::kLocked);
}

// Moves a literal into a block of its own with room to grow. "abc" with extra 5 and minimum 0 gets
// capacity 8 and length 3. There is nothing to release, as a literal carries no count.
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
    // Appending in place needs both a sole owner and enough spare room; otherwise other strings
    // would see the change or the text would run over the block's end.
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
    // Appending 10 to a length of 60 asks for 70 and allocates 120, while 10 added to 20 allocates
    // exactly 30.
    if (total > kExactAppendLength)
        capacity = std::min<std::int64_t>(INT32_MAX, std::max<std::int64_t>(total, 2 * std::int64_t(len)));
    data_type* block = data_type::Allocate(static_cast<int>(capacity));
    traits<C>::copy(block->data(), mData, static_cast<std::size_t>(len));
    traits<C>::copy(block->data() + len, text, static_cast<std::size_t>(n)); // text may lie in the old block
    block->SetLength(static_cast<int>(total));
    // The lock belongs to the string, so it moves to the new block along with the text.
    const bool locked = IsLocked();
    data_type* old = rep;
    PointAt(block);
    if (locked)
    {
        old->refCount_.store(1); // a locked block has this one owner
        block->refCount_.store(data_type::kLocked);
    }
    // Released last, after both copies have been read from it. If other strings share the old
    // block, this only drops one reference.
    old->Release();
}

template <class C>
void STRING_TMPL<C>::ConcatCopy(const C* left, int leftCount, const C* right, int rightCount)
{
    // AllocBuffer below would drop a block without releasing it, so the string must not own one at
    // this point.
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
    // Two int counts can add up to more than an int holds, so the sum is made in 64 bits and
    // checked before it is narrowed.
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
    // Position is held to the text first, then count to what follows it: length 10, position 8 and
    // count 5 copy 2 characters. With extra 6 the block has capacity 8 but length 2.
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
    // The result is complete before target changes, so target may be this very string.
    target.swap(result);
}

// The members defined in this file, for both widths.
template struct STRING_DATA<char>;
// The definitions live in this .cpp, so these instantiations are what gives other files something
// to link against.
template struct STRING_DATA<char16_t>;
template class STRING_TMPL<char>;
template class STRING_TMPL<char16_t>;
