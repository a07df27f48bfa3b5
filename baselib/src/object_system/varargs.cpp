/*
 * Reads arguments from a value stack and writes results to the same slots, counted from mBase.
 * Getters fetch a slot through Argument and convert it; setters go through Result, which notes the
 * slot in mWritten. A slot holding a VARIABLE stands for its content in both directions. As
 * results overwrite arguments, an argument must be read before the result with its index is set.
 * Finish comes last: it closes the gaps, drops what is left over and returns the number of
 * results.
 */
#include "baselib/object_system/varargs.h"

#include "baselib/object_system/report.h"
#include "baselib/object_system/variable.h"

namespace
{
VALUE* VariableContent(VALUE& value)
{
    if (!value.isVariable())
        return nullptr;
    // Null also when the object turns out not to be a VARIABLE; the slot itself is then used.
    VARIABLE* variable = dynamic_cast<VARIABLE*>(value.getObject());
    return variable != nullptr ? &variable->Content() : nullptr;
}
} // namespace

const VALUE* VARARGS::Argument(int32_t index)
{
    if (index < 0)
    {
        OBJSYS_REPORT("(\"offset >= 0\", false)");
        return nullptr;
    }
    // An index past the end is an omitted argument and gives null without a report, unlike a
    // negative one. The pointer returned may lead into the stack, so it must not be kept across a
    // call that grows it.
    if (mBase + index >= mStack.GetCount())
        return nullptr;
    VALUE& item = mStack[mBase + index];
    VALUE* content = VariableContent(item);
    return content != nullptr ? content : &item;
}

VALUE* VARARGS::Result(int32_t index)
{
    // The upper bound also protects the shift below, as mWritten has one bit for each result.
    if (index < 0 || index >= MAX_RESULTS)
    {
        OBJSYS_REPORT("(\"offset < 0 || offset >= 32\", false)");
        return nullptr;
    }
    // Slots skipped on the way are filled with empty values; Finish removes those that are never
    // written.
    while (mBase + index >= mStack.GetCount())
        mStack.PushEmpty();
    VALUE& item = mStack[mBase + index];
    // A result written into a variable sets no bit, so Finish takes the variable's slot off the
    // stack and does not count it.
    if (VALUE* content = VariableContent(item))
        return content;
    mWritten |= 1u << index;
    return &item;
}

bool VARARGS::GetInt(int32_t index, int32_t& out)
{
    const VALUE* v = Argument(index);
    return v != nullptr && v->tryInt(out);
}

bool VARARGS::GetInt64(int32_t index, int64_t& out)
{
    const VALUE* v = Argument(index);
    return v != nullptr && v->tryInt64(out);
}

bool VARARGS::GetBool(int32_t index, bool& out)
{
    int32_t n = 0;
    if (!GetInt(index, n))
        return false;
    // Other numbers are reported but still accepted as true. The unsigned cast lets one comparison
    // catch negatives too, as -1 becomes 4294967295.
    if (!((unsigned)n <= 1))
        OBJSYS_REPORT_MSG("(unsigned)iarg <= 1", "BOOL parameter for EXPFUNC must be 0 or 1");
    out = n != 0;
    return true;
}

bool VARARGS::GetDouble(int32_t index, double& out)
{
    const VALUE* v = Argument(index);
    return v != nullptr && v->tryDouble(out);
}

bool VARARGS::GetCString(int32_t index, CSTRING& out)
{
    const VALUE* v = Argument(index);
    return v != nullptr && v->toCSTRING(out);
}

bool VARARGS::GetWString(int32_t index, WSTRING& out)
{
    const VALUE* v = Argument(index);
    return v != nullptr && v->toWSTRING(out);
}

bool VARARGS::GetDate(int32_t index, DATETYPE& out)
{
    const VALUE* v = Argument(index);
    return v != nullptr && v->toDate(out);
}

bool VARARGS::GetTime(int32_t index, TIMETYPE& out)
{
    const VALUE* v = Argument(index);
    return v != nullptr && v->toTime(out);
}

bool VARARGS::GetDateTime(int32_t index, DATETIMETYPE& out)
{
    const VALUE* v = Argument(index);
    return v != nullptr && v->toDateTime(out);
}

bool VARARGS::GetTimeSpan(int32_t index, TIMESPANTYPE& out)
{
    const VALUE* v = Argument(index);
    return v != nullptr && v->toTimeSpan(out);
}

bool VARARGS::GetGcoor(int32_t index, GCOOR& out)
{
    const VALUE* v = Argument(index);
    return v != nullptr && v->toGcoor(out);
}

bool VARARGS::GetValue(int32_t index, VALUE& out)
{
    const VALUE* v = Argument(index);
    if (v == nullptr)
        return false;
    const VALUE copy(*v); // out may live on the same stack
    return out.assign(copy) != 0;
}

bool VARARGS::GetModel(int32_t, MODEL*&)
{
    OBJSYS_REPORT("Not supported!");
    return false;
}

int VARARGS::SetInt(int32_t index, int32_t value)
{
    VALUE* r = Result(index);
    return r != nullptr ? r->setInt(value) : 0;
}

int VARARGS::SetDouble(int32_t index, double value)
{
    VALUE* r = Result(index);
    return r != nullptr ? r->setDouble(value) : 0;
}

int VARARGS::SetCString(int32_t index, const CSTRING& value)
{
    VALUE* r = Result(index);
    return r != nullptr ? r->setText(value, VALUE::T_TEXT) : 0;
}

int VARARGS::SetWString(int32_t index, const WSTRING& value)
{
    VALUE* r = Result(index);
    return r != nullptr ? r->setWideText(value) : 0;
}

int VARARGS::SetGcoor(int32_t index, const GCOOR& value)
{
    VALUE* r = Result(index);
    // Same layout as PackGcoor, Long in the upper half, because toGcoor unpacks it when the value
    // is read.
    return r != nullptr ? r->setInt64(int64_t((uint64_t(uint32_t(value.Long)) << 32) | uint32_t(value.Lat)))
                        : 0;
}

int VARARGS::SetDate(int32_t index, const DATETYPE& value)
{
    // The int tag matters: toDate reads an int as a packed date but an int64 as Unix time.
    return SetInt(index, int32_t(value.GetPacked()));
}

int VARARGS::SetTime(int32_t index, const TIMETYPE& value)
{
    return SetInt(index, value.GetTotalMilliseconds());
}

int VARARGS::SetDateTime(int32_t index, const DATETIMETYPE& value)
{
    return SetInt(index, int32_t(value.ToUnixTime()));
}

int VARARGS::SetTimeSpan(int32_t index, const TIMESPANTYPE& value)
{
    VALUE* r = Result(index);
    return r != nullptr ? r->setInt64(value.GetTotalMilliseconds()) : 0;
}

int VARARGS::SetValue(int32_t index, const VALUE& value)
{
    const VALUE copy(value); // value may sit on the stack that grows
    VALUE* r = Result(index);
    return r != nullptr ? r->assign(copy) : 0;
}

int VARARGS::Finish()
{
    const int32_t start = mBase;
    // Bit by bit, a written slot is kept by stepping over it and an unwritten one is removed,
    // which pulls the next slot down to mBase. With slots 0 and 2 written the mask is 101 in
    // binary: slot 0 stays, slot 1 goes, the former slot 2 moves into its place and stays, and the
    // answer is 2.
    for (uint32_t mask = mWritten; mask != 0; mask >>= 1)
    {
        if ((mask & 1) != 0)
            ++mBase;
        else if (mBase < mStack.GetCount())
            mStack.RemoveAt(mBase);
    }
    mWritten = 0;
    // Whatever lies beyond the highest written slot goes as well. mBase now points behind the
    // results, so the old argument indexes no longer apply.
    if (mBase < mStack.GetCount())
        mStack.RemoveRange(mBase, mStack.GetCount());
    return mBase - start;
}
