// VARARGS: typed access of a native function to its arguments on the value
// stack, and results written to the same positions (argument i and result i
// are the stack item at base + i). A position holding a variable stands for
// the variable's content. Finish compacts the written results.
#pragma once

#include <cstdint>

#include "baselib/object_system/tuple.h"

class VARARGS
{
public:
    static constexpr int32_t MAX_RESULTS = 32;

    VARARGS(VALUE_STACK& stack, int32_t base) : mStack(stack), mBase(base) {}
    virtual ~VARARGS() = default;

    // False when the argument does not exist; otherwise the conversion's
    // answer.
    virtual bool GetInt(int32_t index, int32_t& out);
    bool GetInt64(int32_t index, int64_t& out);
    // Through GetInt; other than 0 or 1 is reported, any non-zero is true.
    bool GetBool(int32_t index, bool& out);
    bool GetDouble(int32_t index, double& out);
    bool GetCString(int32_t index, CSTRING& out);
    bool GetWString(int32_t index, WSTRING& out);
    bool GetDate(int32_t index, DATETYPE& out);
    bool GetTime(int32_t index, TIMETYPE& out);
    bool GetDateTime(int32_t index, DATETIMETYPE& out);
    bool GetTimeSpan(int32_t index, TIMESPANTYPE& out);
    bool GetGcoor(int32_t index, GCOOR& out);
    // assign's answer: true only when out changed.
    bool GetValue(int32_t index, VALUE& out);
    // Models are not argument kinds: reported, false.
    bool GetModel(int32_t index, MODEL*& out);

    // The setter's answer, 0 for a refused position (outside 0..31).
    virtual int SetInt(int32_t index, int32_t value);
    int SetInt(int32_t index, const int32_t* value) { return value != nullptr ? SetInt(index, *value) : 0; }
    int SetBool(int32_t index, bool value) { return SetInt(index, value ? 1 : 0); }
    int SetDouble(int32_t index, double value);
    int SetCString(int32_t index, const CSTRING& value);
    int SetWString(int32_t index, const WSTRING& value);
    int SetGcoor(int32_t index, const GCOOR& value);
    int SetDate(int32_t index, const DATETYPE& value);
    int SetTime(int32_t index, const TIMETYPE& value);
    int SetDateTime(int32_t index, const DATETIMETYPE& value);
    int SetTimeSpan(int32_t index, const TIMESPANTYPE& value);
    int SetValue(int32_t index, const VALUE& value);

    // Leaves the written results, in order, where the arguments began; their
    // number.
    int Finish();

protected:
    // Null when there is no such argument.
    const VALUE* Argument(int32_t index);
    // Null when refused; grows the stack up to the position.
    VALUE* Result(int32_t index);

private:
    VALUE_STACK& mStack;
    int32_t mBase;
    uint32_t mWritten = 0;
};
