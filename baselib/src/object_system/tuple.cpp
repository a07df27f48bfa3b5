/*
 * Implements counted, fixed-size tuples and the growable value stack that calls run on. A tuple is
 * one block with its values behind the header. Values pass between stack and tuple bit for bit,
 * without touching reference counts, so a value must be destroyed in just one place and a slot
 * moved from is raw memory. The stack's block can move when it grows, which ends references and
 * pointers into it.
 */
#include "baselib/object_system/tuple.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "baselib/object_system/report.h"

namespace
{

// Moves values bit for bit: nothing is released at the old place.
void MoveValues(VALUE* to, const VALUE* from, size_t n)
{
    // memmove, because ranges within one stack can overlap; the test keeps the null pointer of an
    // empty stack out of it.
    if (n > 0)
        std::memmove(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(VALUE));
}
} // namespace

// --- TUPLE

TUPLE* TUPLE::Empty()
{
    // One static instance, count 0, never freed.
    static TUPLE empty;
    return &empty;
}

// Takes over the values: the caller must treat the source slots as raw memory afterwards, and owns
// the returned reference. An oversized request leaves the values with the caller.
TUPLE* TUPLE::MakeTuple(uint32_t n, VALUE* values)
{
    if (n == 0)
        return Empty();
    if (n > MAX_SIZE)
    {
        OBJSYS_REPORT("n <= 0xFFFF");
        return Empty();
    }
    void* block = std::malloc(sizeof(TUPLE) + n * sizeof(VALUE));
    if (block == nullptr)
        throw std::bad_alloc();
    TUPLE* tuple = new (block) TUPLE();
    tuple->mSize = n;
    tuple->mRefCnt = 1;
    MoveValues(tuple->Items(), values, n);
    return tuple;
}

void TUPLE::AddRef()
{
    // Count 0 marks the static empty tuple, which is neither counted nor freed.
    if (mRefCnt == 0)
        return;
    ++mRefCnt;
    if (mRefCnt == 0x10000)
        OBJSYS_REPORT("mRefCnt");
}

void TUPLE::Release()
{
    if (mRefCnt == 0)
        return;
    if (--mRefCnt != 0)
        return;
    VALUE* items = Items();
    for (uint32_t i = 0; i < mSize; ++i)
        items[i].~VALUE();
    // The block came from malloc with placement new, so destructor and free are called separately.
    this->~TUPLE();
    std::free(this);
}

VALUE& TUPLE::GetItem(uint32_t i)
{
    if (i >= mSize)
    {
        OBJSYS_REPORT("i < mSize");
        // Emptied on each bad index, so something written through an earlier bad reference does
        // not show up again.
        static thread_local VALUE dummy;
        dummy.reset();
        dummy = VALUE();
        return dummy;
    }
    return Items()[i];
}

void TUPLE::MakeElementsOwned()
{
    VALUE* items = Items();
    for (uint32_t i = 0; i < mSize; ++i)
        items[i].makeOwned();
}

void TUPLE::ToText(CSTRING& out) const
{
    CSTRING text("(");
    const VALUE* items = Items();
    for (uint32_t i = 0; i < mSize; ++i)
    {
        if (i > 0)
            text += ", ";
        CSTRING item;
        if (items[i].toCSTRING(item))
            text += item;
        else
            text += "[undef]";
    }
    text += ")";
    out = text;
}

// Orders item by item, then by length: (2) comes after (1, 9), and (1, 2) before (1, 2, 3). other
// must not be null.
int TUPLE::Compare(const TUPLE* other) const
{
    if (other == this)
        return 0;
    const uint32_t n = mSize < other->mSize ? mSize : other->mSize;
    for (uint32_t i = 0; i < n; ++i)
    {
        const int c = Items()[i].compare(other->Items()[i]);
        if (c != 0)
            return c;
    }
    return mSize < other->mSize ? -1 : (mSize > other->mSize ? 1 : 0);
}

// --- VALUE_STACK

VALUE_STACK::VALUE_STACK(int32_t capacity)
{
    if (capacity > 0)
        SetCapacity(capacity);
}

VALUE_STACK::~VALUE_STACK()
{
    Clear();
    std::free(pItems);
}

void VALUE_STACK::SetCapacity(int32_t n)
{
    if (n < nCount)
    {
        OBJSYS_REPORT("nCount <= nNewAllocNum");
        return;
    }
    if (n == nAllocNum)
        return;
    // realloc with size 0 has no portable result, so the block is freed here.
    if (n == 0)
    {
        std::free(pItems);
        pItems = nullptr;
        nAllocNum = 0;
        return;
    }
    void* block = std::realloc(static_cast<void*>(pItems), size_t(n) * sizeof(VALUE));
    // On failure the old block is still valid and pItems still points to it.
    if (block == nullptr)
        throw std::bad_alloc();
    pItems = static_cast<VALUE*>(block);
    nAllocNum = n;
}

void VALUE_STACK::Grow(int32_t needed)
{
    if (needed <= nAllocNum)
        return;
    // Capacity grows by half plus 2, from 0 to 2, 5, 9 and 15, unless more is needed at once.
    int32_t capacity = nAllocNum + nAllocNum / 2 + 2;
    if (capacity < needed)
        capacity = needed;
    SetCapacity(capacity);
}

int32_t VALUE_STACK::PushEmpty()
{
    Grow(nCount + 1);
    new (&pItems[nCount]) VALUE();
    return nCount++;
}

int32_t VALUE_STACK::Push(const VALUE& value)
{
    // value may sit in this stack: copy it before the block moves.
    VALUE copy(value);
    return Push(std::move(copy));
}

int32_t VALUE_STACK::Push(VALUE&& value)
{
    // Moved out first, since value may sit in the block that Grow replaces.
    VALUE moved(std::move(value));
    Grow(nCount + 1);
    new (&pItems[nCount]) VALUE(std::move(moved));
    return nCount++;
}

int32_t VALUE_STACK::PushInt(int32_t n)
{
    return Push(VALUE(n));
}

int32_t VALUE_STACK::PushObject(OBJECT* object)
{
    return Push(VALUE(object));
}

void VALUE_STACK::RemoveAt(int32_t index)
{
    if (index < 0 || index >= nCount)
    {
        OBJSYS_REPORT("Id >= 0 && Id < nCount");
        return;
    }
    RemoveRange(index, index + 1);
}

// Removes from up to but not including to. Removing 1 to 3 of 6 values destroys slots 1 and 2,
// slides slots 3 to 5 down and leaves 4 values.
void VALUE_STACK::RemoveRange(int32_t from, int32_t to)
{
    if (!(0 <= from && to <= nCount && from <= to))
    {
        OBJSYS_REPORT("0<= From && To <= nCount && From <= To");
        return;
    }
    if (from == to)
        return;
    for (int32_t i = from; i < to; ++i)
        pItems[i].~VALUE();
    MoveValues(pItems + from, pItems + to, size_t(nCount - to));
    nCount -= to - from;
}

void VALUE_STACK::Clear()
{
    // Counted down first, so a value's release never sees itself listed.
    while (nCount > 0)
    {
        --nCount;
        pItems[nCount].~VALUE();
    }
}

void VALUE_STACK::MakeOwnedFrom(int32_t position)
{
    for (int32_t i = position < 0 ? 0 : position; i < nCount; ++i)
        pItems[i].makeOwned();
}

TUPLE* VALUE_STACK::ExtractToTuple(int32_t first, int32_t last)
{
    if (first > last)
    {
        OBJSYS_REPORT("first <= last");
        return TUPLE::Empty();
    }
    if (first < 0 || last > nCount)
    {
        OBJSYS_REPORT("0<= From && To <= nCount && From <= To");
        return TUPLE::Empty();
    }
    const int32_t n = last - first;
    if (n == 0)
        return TUPLE::Empty();
    // Checked before MakeTuple, which would return the empty tuple while the code below still
    // dropped the values from the stack.
    if (uint32_t(n) > TUPLE::MAX_SIZE)
    {
        OBJSYS_REPORT("n <= 0xFFFF");
        return TUPLE::Empty();
    }
    TUPLE* tuple = TUPLE::MakeTuple(uint32_t(n), pItems + first);
    MoveValues(pItems + first, pItems + last, size_t(nCount - last));
    nCount -= n;
    return tuple;
}

TUPLE* VALUE_STACK::DetachAllToTuple()
{
    return ExtractToTuple(0, nCount);
}

// Moves values out of source and closes the gap there. Inserting 0 to 2 of [x, y, z] at position 1
// of [a, b] gives [a, x, y, b] and leaves [z]. Bad ranges change neither stack.
bool VALUE_STACK::InsertRange(int32_t position, VALUE_STACK& source, int32_t first, int32_t last)
{
    const int32_t n = last - first;
    if (n < 0 || position < 0 || position > nCount || first < 0 || last > source.nCount || &source == this)
    {
        OBJSYS_REPORT("(\"insNumElems < 0 || headSizeInBytes < 0 || tailSizeInBytes < 0 || src_end_ptr < "
                      "last_ptr || source_first < Source.begin()\", false)");
        return false;
    }
    if (n == 0)
        return true;
    if (nCount + n > nAllocNum)
    {
        // A full stack of 4 taking 1 more asks for 7 slots, so repeated small inserts do not
        // reallocate each time.
        const int32_t wider = nCount + nCount / 2 + 1;
        SetCapacity(nCount + n > wider ? nCount + n : wider);
    }
    MoveValues(pItems + position + n, pItems + position, size_t(nCount - position));
    MoveValues(pItems + position, source.pItems + first, size_t(n));
    nCount += n;
    MoveValues(source.pItems + first, source.pItems + last, size_t(source.nCount - last));
    source.nCount -= n;
    return true;
}
