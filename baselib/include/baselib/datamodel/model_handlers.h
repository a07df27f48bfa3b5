// Change handlers: the FUNCTOR_BASE objects a typed model calls before it
// tells its viewers of a change.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "baselib/functor.h"

// Calls a member function (no arguments) of its owner.
template <class OWNER> class MEMBER_HANDLER : public FUNCTOR_BASE
{
public:
    using MEMBER = void (OWNER::*)();

    MEMBER_HANDLER(OWNER* owner, MEMBER member) : mOwner(owner), mMember(member) {}

    int Call() override
    {
        if (mOwner != nullptr && mMember != nullptr)
            (mOwner->*mMember)();
        return 0;
    }
    bool IsBoundTo(const void* object) const override { return object == static_cast<const void*>(mOwner); }
    // {member function, owner}; the member is identified by its first word.
    FUNCTOR_TARGET GetTarget() const override
    {
        uintptr_t function = 0;
        std::memcpy(&function, &mMember, sizeof(function));
        return {function, reinterpret_cast<uintptr_t>(mOwner)};
    }

private:
    static_assert(sizeof(MEMBER) >= sizeof(uintptr_t));
    OWNER* mOwner;
    MEMBER mMember;
};

// Calls a plain function with its argument.
class FUNCTION_HANDLER : public FUNCTOR_BASE
{
public:
    using FUNCTION = void (*)(void* argument);

    FUNCTION_HANDLER(void* argument, FUNCTION function) : mArgument(argument), mFunction(function) {}

    int Call() override
    {
        if (mFunction != nullptr)
            mFunction(mArgument);
        return 0;
    }
    bool IsBoundTo(const void* object) const override { return object == mArgument; }
    FUNCTOR_TARGET GetTarget() const override
    {
        return {reinterpret_cast<uintptr_t>(mFunction), reinterpret_cast<uintptr_t>(mArgument)};
    }

private:
    void* mArgument;
    FUNCTION mFunction;
};

// Two handlers called in turn, both owned.
class PAIR_HANDLER : public FUNCTOR_BASE
{
public:
    PAIR_HANDLER(FUNCTOR_BASE* first, FUNCTOR_BASE* second) : mFirst(first), mSecond(second) {}
    ~PAIR_HANDLER() override;
    PAIR_HANDLER(const PAIR_HANDLER&) = delete;
    PAIR_HANDLER& operator=(const PAIR_HANDLER&) = delete;

    // The first, then the second; the second's result.
    int Call() override;
    // True when either handler is bound to object.
    bool IsBoundTo(const void* object) const override;

    // Drops x from the pair. When x is one of the two, the other is handed
    // back as the survivor and the pair forgets it; the caller keeps the
    // survivor and deletes the pair, and x with it. Otherwise x is looked for
    // inside the two: a nested pair that hands back a survivor is deleted
    // (with x) and replaced by the survivor; the answer is then null.
    FUNCTOR_BASE* Remove(FUNCTOR_BASE* x);

    FUNCTOR_BASE* GetFirst() const { return mFirst; }
    FUNCTOR_BASE* GetSecond() const { return mSecond; }

private:
    FUNCTOR_BASE* mFirst;
    FUNCTOR_BASE* mSecond;
};

// The remove query on any handler: a pair answers as above, every other
// handler with null.
FUNCTOR_BASE* RemoveHandler(FUNCTOR_BASE* handler, FUNCTOR_BASE* x);
