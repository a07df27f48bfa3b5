// FUNCTOR_BASE, the base library's callback object, and FUNCTION_FUNCTOR,
// which wraps a plain function and its argument word.
#pragma once

#include <cstdint>

// What a callback is bound to: {function, object or argument}. {0, 0} when
// the callback does not say.
struct FUNCTOR_TARGET
{
    uintptr_t function = 0;
    uintptr_t object = 0;
    bool operator==(const FUNCTOR_TARGET&) const = default;
};

class FUNCTOR_BASE
{
public:
    virtual ~FUNCTOR_BASE() = default;
    virtual int Call() = 0;
    // True when the callback is bound to object.
    virtual bool IsBoundTo(const void* object) const = 0;
    virtual FUNCTOR_TARGET GetTarget() const { return {}; }
};

class FUNCTION_FUNCTOR : public FUNCTOR_BASE
{
public:
    using FUNCTION = int (*)(uintptr_t argument);

    FUNCTION_FUNCTOR(FUNCTION function, uintptr_t argument) : mFunction(function), mArgument(argument) {}

    // function(argument); 0 when there is no function.
    int Call() override { return mFunction != nullptr ? mFunction(mArgument) : 0; }
    // True when the word equals the argument.
    bool IsBoundTo(const void* object) const override
    {
        return reinterpret_cast<uintptr_t>(object) == mArgument;
    }
    FUNCTOR_TARGET GetTarget() const override { return {reinterpret_cast<uintptr_t>(mFunction), mArgument}; }

private:
    FUNCTION mFunction;
    uintptr_t mArgument;
};
