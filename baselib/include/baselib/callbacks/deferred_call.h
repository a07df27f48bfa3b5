// Calls deferred to a framework thread: a member call or a plain function call
// packed into a message buffer that the thread runs in posting order.
//
// A buffer is a row of pointer-sized words: the entry routine first, then the
// call's arguments. A value wider than a word (a member-function pointer) takes
// as many whole words as it needs.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "baselib/lumcore/ithread_server.h"

// Flags of RunOnThread and RunFunctionOnThread.
enum DEFERRED_CALL_FLAGS : unsigned
{
    DEFERRED_ALWAYS_QUEUE = 1, // queue even when the caller runs on the thread
    DEFERRED_WAIT = 2,         // return once the queued call has run
    DEFERRED_RUN_NOW = 4,      // run at once on the caller, bracketed by Enter and Leave
};

// The bytes that a value takes in a message buffer: whole pointer-sized words.
template <class T> constexpr size_t ArgBytes()
{
    return (sizeof(T) + sizeof(uintptr_t) - 1) / sizeof(uintptr_t) * sizeof(uintptr_t);
}
template <class... T> constexpr size_t ArgBlockBytes()
{
    return (ArgBytes<T>() + ... + 0);
}

// Writes value at the cursor and moves the cursor past it; a null cursor stays null.
template <class T> void* PackArg(void*& cursor, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "a deferred call carries plain words only");
    if (cursor != nullptr)
    {
        std::memcpy(cursor, &value, sizeof(T));
        cursor = static_cast<char*>(cursor) + ArgBytes<T>();
    }
    return cursor;
}

// Reads the value at the cursor into out and moves the cursor past it.
template <class T> void* UnpackArg(void*& cursor, T& out)
{
    static_assert(std::is_trivially_copyable_v<T>, "a deferred call carries plain words only");
    std::memcpy(&out, cursor, sizeof(T));
    cursor = static_cast<char*>(cursor) + ArgBytes<T>();
    return cursor;
}

namespace deferred_detail
{

// True when the call is to run on the caller right away (steps 1 and 2); runs it then.
template <class CALL> bool RunHere(IFRAMEWORK_THREAD* thread, unsigned flags, CALL call)
{
    if (thread == nullptr)
    {
        // No framework thread to hand the call to: the caller runs it.
        call();
        return true;
    }
    if (flags & DEFERRED_RUN_NOW)
    {
        // Left however the call ends, or the thread would stay entered for good.
        struct ENTERED
        {
            explicit ENTERED(IFRAMEWORK_THREAD* thread) : thread(thread) { thread->Enter(); }
            ~ENTERED() { thread->Leave(); }
            IFRAMEWORK_THREAD* thread;
        } entered(thread);
        call();
        return true;
    }
    if (!(flags & DEFERRED_ALWAYS_QUEUE) && thread->IsCurrentThread())
    {
        call();
        return true;
    }
    return false;
}

template <class C> void MemberEntry(void* arguments)
{
    C* object = nullptr;
    void (C::*member)() = nullptr;
    UnpackArg(arguments, object);
    UnpackArg(arguments, member);
    (object->*member)();
}

template <class A> void FunctionEntry(void* arguments)
{
    A argument{};
    void (*function)(A) = nullptr;
    UnpackArg(arguments, argument);
    UnpackArg(arguments, function);
    function(argument);
}

} // namespace deferred_detail

// Calls object->member() according to flags: at once under Enter/Leave (RUN_NOW),
// directly when the caller already is the thread (unless ALWAYS_QUEUE), else
// queued on the thread, waited for with WAIT. Without a thread it runs directly.
// A buffer that cannot be had drops the call.
template <class C> void RunOnThread(IFRAMEWORK_THREAD* thread, unsigned flags, C* object, void (C::*member)())
{
    if (object == nullptr || member == nullptr)
        return;
    if (deferred_detail::RunHere(thread, flags, [&] { (object->*member)(); }))
        return;
    DEFERRED_ENTRY entry = &deferred_detail::MemberEntry<C>;
    void* buffer = thread->AllocMessage(ArgBlockBytes<DEFERRED_ENTRY, C*, void (C::*)()>());
    if (buffer == nullptr)
        return;
    void* cursor = buffer;
    PackArg(cursor, entry);
    PackArg(cursor, object);
    PackArg(cursor, member);
    thread->PostMessage(buffer, (flags & DEFERRED_WAIT) != 0);
}

// Calls function(argument) with the same flags as RunOnThread. The argument is
// one plain value of at most a pointer's size (a number or a pointer to the
// caller's data, which must outlive the call).
template <class A>
void RunFunctionOnThread(IFRAMEWORK_THREAD* thread, unsigned flags, A argument, void (*function)(A))
{
    static_assert(sizeof(A) <= sizeof(uintptr_t) && std::is_trivially_copyable_v<A>);
    if (function == nullptr)
        return;
    if (deferred_detail::RunHere(thread, flags, [&] { function(argument); }))
        return;
    DEFERRED_ENTRY entry = &deferred_detail::FunctionEntry<A>;
    void* buffer = thread->AllocMessage(ArgBlockBytes<DEFERRED_ENTRY, A, void (*)(A)>());
    if (buffer == nullptr)
        return;
    void* cursor = buffer;
    PackArg(cursor, entry);
    PackArg(cursor, argument);
    PackArg(cursor, function);
    thread->PostMessage(buffer, (flags & DEFERRED_WAIT) != 0);
}
