/*
 * Implements the script-visible array and dictionary objects, with the enumerators that walk them.
 * Properties are reached by token: number tokens index an array, while a dictionary looks other
 * keys up among its entries. Methods arrive through Call with their arguments on the frame's
 * stack, and the returned number tells how many results are there. Most changes to an array go
 * through Splice, which relies on NormaliseRange to bring offset and length within bounds. Bad
 * input is reported and then clipped, ignored or refused.
 */
#include "baselib/object_system/array_dict.h"

#include "baselib/object_system/report.h"
#include "baselib/text/tokenizer.h"

// Afterwards 0 <= offset <= size and offset + length stays within size, whatever came in. A
// negative offset counts from the end, and a negative length leaves that many elements out at the
// end: for size 10, offset -3 and length -1 become offset 7 and length 10 - 7 - 1 = 2, the
// elements 7 and 8.
void NormaliseRange(int32_t& offset, int32_t& length, int32_t size)
{
    if (offset < 0)
        offset += size;
    if (offset < 0)
    {
        OBJSYS_REPORT("(\"offset >= 0\", false)");
        offset = 0;
    }
    // An offset equal to size is allowed: it is the position for adding at the end.
    if (offset > size)
    {
        OBJSYS_REPORT("(\"offset <= size\", false)");
        offset = size;
    }
    if (length < 0)
    {
        length = size - offset + length;
        if (length < 0)
        {
            OBJSYS_REPORT("(\"length >= 0\", false)");
            length = 0;
        }
    }
    // TO_END is tested before the sum so that it is not reported as too long. The sum is made in
    // 64 bits because a large length would overflow 32.
    if (length == ARRAY_OBJECT::TO_END)
        length = size - offset;
    else if (int64_t(offset) + length > size)
    {
        OBJSYS_REPORT("(\"offset + length <= size\", false)");
        length = size - offset;
    }
}

// ---------------------------------------------------------------- ARRAY_OBJECT

namespace
{
// An optional count argument: absent keeps the default, empty means to the
// end, an integer is taken, anything else is reported.
int32_t OptionalCount(const FRAME& frame, int32_t index, int32_t fallback, const char* report)
{
    if (frame.NumParams <= index)
        return fallback;
    const VALUE& arg = frame.Arg(index);
    if (arg.isEmpty())
        return ARRAY_OBJECT::TO_END;
    if (arg.isInteger())
        return arg.getInt();
    // A wrong type does not stop the call; it goes on with the default count.
    OBJSYS_REPORT(report);
    return fallback;
}
} // namespace

// Replaces length elements at offset by the stack values from first up to last, and returns the
// normalised length, which Call passes on as the result count for removals. An empty stack range
// makes it a pure removal, a zero length a pure insertion.
int32_t ARRAY_OBJECT::Splice(int32_t offset, int32_t length, VALUE_STACK& stack, int32_t first, int32_t last)
{
    NormaliseRange(offset, length, GetLength());
    // Done before the values enter the array, as Append does for its single value.
    for (int32_t i = first; i < last; ++i)
        stack[i].makeOwned();
    // The old elements go in behind the new values, at last, so the indices first to last still
    // name the new values in the next step.
    if (length > 0)
        stack.InsertRange(last, mArray, offset, offset + length);
    if (last > first)
        mArray.InsertRange(offset, stack, first, last);
    return length;
}

void ARRAY_OBJECT::Resize(int32_t count)
{
    if (count < 0)
    {
        OBJSYS_REPORT("(\"count >= 0\", false)");
        return;
    }
    // Growing fills up with empty values; shrinking drops elements from the end.
    while (mArray.GetCount() < count)
        mArray.PushEmpty();
    if (mArray.GetCount() > count)
        mArray.RemoveRange(count, mArray.GetCount());
}

void ARRAY_OBJECT::Append(const VALUE& value)
{
    mArray.Push(value);
    mArray[mArray.GetCount() - 1].makeOwned();
}

void ARRAY_OBJECT::AppendFrom(PROPERTY_ENUMERATOR* enumerator)
{
    if (enumerator == nullptr || !enumerator->IsValid())
        return;
    // The enumerator already stands on its first element, so the value is read before Next is
    // called.
    do
    {
        VALUE value;
        enumerator->GetValue(value);
        Append(value);
    } while (enumerator->Next());
}

bool ARRAY_OBJECT::GetProperty(TOKEN key, VALUE* out)
{
    if (out == nullptr)
        return false;
    if (IsNumberTokenId(key))
    {
        int32_t index = TokenNumber(key);
        // Negative indices count from the end: with three elements, -1 becomes 2, while -4 becomes
        // -1 and is refused.
        if (index < 0)
            index += GetLength();
        if (index < 0 || index >= GetLength())
        {
            OBJSYS_REPORT("(\"0 <= idx && idx < mArray.size()\", false)");
            return false;
        }
        out->assign(mArray[index]);
        return true;
    }
    switch (key)
    {
    case TOKENS::__len:
    case TOKENS::size:
        out->setInt(GetLength());
        return true;
    case OBJECT_TYPE_TAG_ID:
        out->setInt(1);
        return true;
    case ARRAY_INTERFACE_ID:
        out->setRaw(uintptr_t(this), VALUE::T_INTERFACE);
        return true;
    default:
        return false;
    }
}

bool ARRAY_OBJECT::SetProperty(TOKEN key, const VALUE& value)
{
    if (!IsNumberTokenId(key))
        return false;
    int32_t index = TokenNumber(key);
    if (index < 0)
        index += GetLength();
    // Writing one past the end appends. With three elements, index 3 adds a fourth, but index 4 is
    // refused, so no gaps can arise.
    if (index == GetLength())
    {
        Append(value);
        return true;
    }
    if (index < 0 || index > GetLength())
    {
        OBJSYS_REPORT("(\"0 <= idx && idx <= mArray.size()\", false)");
        return false;
    }
    const VALUE copy(value); // value may be an element of this array
    mArray[index].assign(copy);
    return true;
}

uint32_t ARRAY_OBJECT::GetPropertyFlags(TOKEN key)
{
    // Number tokens get these flags without a bounds check; GetProperty and SetProperty do that
    // check on access.
    if (IsNumberTokenId(key))
        return PROPERTY_READ | PROPERTY_WRITE;
    switch (key)
    {
    case TOKENS::__len:
    case TOKENS::size:
        return PROPERTY_READ;
    case TOKENS::__getitem:
    case TOKENS::__splice:
    case TOKENS::append:
    case TOKENS::insert:
    case TOKENS::remove:
    case TOKENS::resize:
    case TOKENS::clear:
    case TOKENS::splice:
        return PROPERTY_CALLABLE;
    default:
        return OBJECT::GetPropertyFlags(key);
    }
}

// Returns a run of elements, one by default. An empty second argument asks for everything up to
// the end, so start 1 in an array of four yields the elements 1, 2 and 3.
int ARRAY_OBJECT::CallGetItem(FRAME& frame)
{
    if (frame.NumParams < 1 || !(frame.Arg(0).isInteger() || frame.Arg(0).isEmpty()))
    {
        OBJSYS_REPORT("(\"arg != last && (arg->isInteger() || arg->isEmpty())\", false)");
        return 0;
    }
    int32_t start = frame.Arg(0).isEmpty() ? GetLength() : frame.Arg(0).getInt();
    int32_t count = OptionalCount(frame, 1, 1, "(\"arg->isInteger()\", false)");
    NormaliseRange(start, count, GetLength());
    VALUE_STACK& stack = frame.Stack;
    // The arguments must have been read by now. Removing them makes the results begin at the place
    // where the parameters stood.
    stack.RemoveRange(frame.FirstParam, stack.GetCount());
    frame.NumParams = 0;
    for (int32_t i = 0; i < count; ++i)
        stack.Push(mArray[start + i]);
    return count;
}

int ARRAY_OBJECT::Call(TOKEN method, FRAME& frame)
{
    VALUE_STACK& stack = frame.Stack;
    const int32_t first = frame.FirstParam;
    const int32_t end = frame.FirstParam + frame.NumParams;
    const char* needsPosition = "(\"arg != last && arg->isInteger()\", false)";
    switch (method)
    {
    case TOKENS::append:
        // A zero-length range at the end turns the splice into adding all arguments in order.
        Splice(GetLength(), 0, stack, first, end);
        return 0;
    case TOKENS::insert:
    {
        if (frame.NumParams < 1 || !(frame.Arg(0).isInteger() || frame.Arg(0).isEmpty()))
        {
            OBJSYS_REPORT("(\"arg != last && (arg->isInteger() || arg->isEmpty())\", false)");
            return 0;
        }
        const int32_t position = frame.Arg(0).isEmpty() ? GetLength() : frame.Arg(0).getInt();
        // The position argument is left out of the inserted values by starting at first + 1. An
        // empty position means the end.
        Splice(position, 0, stack, first + 1, end);
        return 0;
    }
    case TOKENS::remove:
    {
        if (frame.NumParams < 1 || !frame.Arg(0).isInteger())
        {
            OBJSYS_REPORT(needsPosition);
            return 0;
        }
        const int32_t position = frame.Arg(0).getInt();
        const int32_t count =
            OptionalCount(frame, 1, 1, "(\"arg[1].isEmpty() || arg[1].isInteger()\", false)");
        // The range from end to end is empty, so nothing is put in; the count of removed elements
        // becomes the count of results.
        return Splice(position, count, stack, end, end);
    }
    case TOKENS::splice:
    {
        if (frame.NumParams < 1 || !frame.Arg(0).isInteger())
        {
            OBJSYS_REPORT(needsPosition);
            return 0;
        }
        const int32_t position = frame.Arg(0).getInt();
        const int32_t count = OptionalCount(frame, 1, TO_END, "(\"arg->isInteger()\", false)");
        // New values begin at the third argument. With first 4 and a single parameter, end is 5
        // and first + 2 would be 6, so the start is held at 5 and the range is empty.
        const int32_t values = first + 2 < end ? first + 2 : end;
        return Splice(position, count, stack, values, end);
    }
    case TOKENS::__splice:
    {
        if (frame.NumParams < 1 || !frame.Arg(0).isInteger())
        {
            OBJSYS_REPORT(needsPosition);
            return 0;
        }
        // Replaces exactly one element, by as many values as follow the index, so the array may
        // grow or, with no values, shrink.
        return Splice(frame.Arg(0).getInt(), 1, stack, first + 1, end);
    }
    case TOKENS::__getitem:
        return CallGetItem(frame);
    case TOKENS::resize:
        if (frame.NumParams < 1 || !frame.Arg(0).isInteger())
        {
            OBJSYS_REPORT(needsPosition);
            return OBJECT::Call(method, frame);
        }
        Resize(frame.Arg(0).getInt());
        return 0;
    case TOKENS::clear:
        // Surplus arguments are reported, but the array is emptied all the same.
        if (frame.NumParams > 0)
            OBJSYS_REPORT("arg == last");
        Resize(0);
        return 0;
    default:
        return OBJECT::Call(method, frame);
    }
}

PROPERTY_ENUMERATOR* ARRAY_OBJECT::CreateEnumerator()
{
    // Each enumerator has its own position, so several can walk the same array.
    return new ARRAY_ENUMERATOR(this);
}

// ---------------------------------------------------------------- DICT_OBJECT

bool DICT_OBJECT::GetProperty(TOKEN key, VALUE* out)
{
    if (out == nullptr)
        return false;
    // The built-in keys are matched before the entries, so an entry stored under one of them is
    // not what this returns.
    switch (key)
    {
    case TOKENS::__len:
        out->setInt(GetLength());
        return true;
    case OBJECT_TYPE_TAG_ID:
        out->setInt(2);
        return true;
    case DICT_INTERFACE_ID:
        out->setRaw(uintptr_t(this), VALUE::T_INTERFACE);
        return true;
    default:
        break;
    }
    const auto it = mEntries.find(key);
    if (it == mEntries.end())
        return false;
    out->assign(it->second);
    return true;
}

bool DICT_OBJECT::SetProperty(TOKEN key, const VALUE& value)
{
    if (key == TOKENS::__len)
        OBJSYS_REPORT("Property != LCUI___len");
    const VALUE copy(value); // value may be an entry of this dictionary
    mEntries[key].assign(copy);
    return true;
}

uint32_t DICT_OBJECT::GetPropertyFlags(TOKEN key)
{
    if (key == TOKENS::__len)
        return PROPERTY_READ;
    // A key without an entry is still writable, as SetProperty creates the entry on first use.
    const uint32_t readable = HasEntry(key) ? PROPERTY_READ : 0;
    if (key == TOKENS::remove || key == TOKENS::clear)
        return PROPERTY_WRITE | PROPERTY_CALLABLE | readable;
    return PROPERTY_WRITE | readable;
}

int DICT_OBJECT::Call(TOKEN method, FRAME& frame)
{
    if (method == TOKENS::remove)
    {
        // Each argument slot is overwritten by the value removed for it, so the results stand in
        // argument order and their number equals NumParams. An unknown or unusable key leaves an
        // empty value, and so does the second mention of the same key.
        for (int32_t i = 0; i < frame.NumParams; ++i)
        {
            VALUE& slot = frame.Arg(i);
            const TOKEN key = ToIndexKey(slot);
            auto it = key != 0 ? mEntries.find(key) : mEntries.end();
            if (it == mEntries.end())
            {
                slot.clear();
                continue;
            }
            // The value is moved out first because erase destroys the entry.
            VALUE removed(std::move(it->second));
            mEntries.erase(it);
            slot.take(removed);
        }
        return frame.NumParams;
    }
    if (method == TOKENS::clear)
    {
        if (frame.NumParams > 0)
            OBJSYS_REPORT("arg == last");
        mEntries.clear();
        return 0;
    }
    return OBJECT::Call(method, frame);
}

// Adds a new key directly. For an existing key the handler decides: 0 means overwrite with the new
// value, while any other result keeps the stored value as the handler left it. Without a handler
// the new value wins.
void DICT_OBJECT::InsertOrMerge(TOKEN key, const VALUE& value, MERGE_HANDLER* handler)
{
    const auto it = mEntries.find(key);
    if (it == mEntries.end())
    {
        mEntries[key].assign(value);
        return;
    }
    if (handler == nullptr || handler->Resolve(it->second, value) == 0)
        it->second.assign(value);
}

void DICT_OBJECT::FillFrom(PROPERTY_ENUMERATOR* enumerator, MERGE_HANDLER* handler)
{
    if (enumerator == nullptr || !enumerator->IsValid())
        return;
    do
    {
        TOKEN key = 0;
        enumerator->GetKey(key);
        if (!IsValidTokenId(key))
        {
            OBJSYS_REPORT("(\"Key.is_valid()\", false)");
            // In a do-while loop, continue goes to the condition, so Next still runs and the walk
            // moves past the bad key.
            continue;
        }
        VALUE value;
        enumerator->GetValue(value);
        InsertOrMerge(key, value, handler);
    } while (enumerator->Next());
}

PROPERTY_ENUMERATOR* DICT_OBJECT::CreateEnumerator()
{
    return new DICT_ENUMERATOR(this);
}

// ---------------------------------------------------------------- enumerators

bool ARRAY_ENUMERATOR::IsValid()
{
    // The length is read afresh each time, so elements appended during a walk are visited too.
    return curr_idx < Array()->GetLength();
}

void ARRAY_ENUMERATOR::GetKey(TOKEN& out)
{
    out = TOKENIZER::NumberToken(curr_idx);
}

void ARRAY_ENUMERATOR::GetValue(VALUE& out)
{
    if (curr_idx < Array()->GetLength())
    {
        out.assign(Array()->GetAt(curr_idx));
        return;
    }
    OBJSYS_REPORT("(\"curr_idx < mArrayObj->GetLength()\", false)");
    out.clear();
}

bool ARRAY_ENUMERATOR::Next()
{
    // The position moves even at the end; the result tells whether it now stands on an element.
    ++curr_idx;
    return IsValid();
}

bool DICT_ENUMERATOR::IsValid()
{
    return curr_idx < Dict()->GetLength();
}

void DICT_ENUMERATOR::GetKey(TOKEN& out)
{
    if (curr_idx < Dict()->GetLength())
    {
        out = Dict()->GetKeyAt(curr_idx);
        return;
    }
    // Reading past the end gives key 0, which DICT_OBJECT::Call treats as no key.
    OBJSYS_REPORT("(\"curr_idx < mDictObj->GetLength()\", false)");
    out = 0;
}

void DICT_ENUMERATOR::GetValue(VALUE& out)
{
    if (curr_idx < Dict()->GetLength())
    {
        out.assign(Dict()->GetValueAt(curr_idx));
        return;
    }
    OBJSYS_REPORT("(\"curr_idx < mDictObj->GetLength()\", false)");
    out.clear();
}

bool DICT_ENUMERATOR::Next()
{
    ++curr_idx;
    return IsValid();
}
