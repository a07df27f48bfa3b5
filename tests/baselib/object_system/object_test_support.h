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
