// Test aids for the object system: counted objects, objects that push
// results, and an assertion check by text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../datamodel/datamodel_test_support.h"
#include "baselib/debugtools/assert.h"
#include "baselib/object_system/object.h"
#include "baselib/object_system/tuple.h"

// Counts live instances; optionally callable, running a function per call.
class COUNTED_OBJECT : public OBJECT
{
public:
    static inline int live = 0;
    COUNTED_OBJECT() : OBJECT(KIND_LIBRARY) { ++live; }
    ~COUNTED_OBJECT() override { --live; }

    uint32_t GetPropertyFlags(TOKEN key) override
    {
        return key == TOKENS::__call && onCall ? PROPERTY_CALLABLE : OBJECT::GetPropertyFlags(key);
    }
    bool GetProperty(TOKEN key, VALUE* out) override
    {
        if (key == TOKENS::__WHICH && !which.isEmpty())
        {
            out->assign(which);
            return true;
        }
        return false;
    }
    int Call(TOKEN method, FRAME& frame) override
    {
        if (method != TOKENS::__call || !onCall)
            return -2;
        return onCall(frame);
    }

    VALUE which;
    std::function<int(FRAME&)> onCall;
};

// Reports whose condition text is exactly condition.
inline int CountReports(const ASSERTION_CAPTURE& capture, const std::string& condition)
{
    int n = 0;
    const std::string tail = "Condition: " + condition;
    for (const std::string& entry : capture.Entries())
        if (entry.size() >= tail.size() && entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0)
            ++n;
    return n;
}

// Calls method with args on a fresh stack; the values left on it (the
// results). n receives Call's answer.
inline std::vector<VALUE> CallMethod(OBJECT& object, TOKEN method, const std::vector<VALUE>& args,
                                     int* n = nullptr)
{
    VALUE_STACK stack;
    for (const VALUE& a : args)
        stack.Push(a);
    FRAME frame(stack, int32_t(args.size()));
    const int answer = object.Call(method, frame);
    if (n != nullptr)
        *n = answer;
    FinishFrame(frame, answer);
    std::vector<VALUE> results;
    for (int32_t i = 0; i < stack.GetCount(); ++i)
        results.push_back(stack[i]);
    return results;
}

inline VALUE Text(const char* s)
{
    return VALUE(s, VALUE::T_TEXT);
}
