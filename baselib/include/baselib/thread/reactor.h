// Registrations with a reactor, the reactor interfaces, and EVENT_REACTOR, which
// dispatches signalled events to their handlers on the thread that calls it.
#pragma once

#include "baselib/functor.h"
#include "baselib/thread/waitable.h"

#include <cstdint>
#include <vector>

class REACTOR;
class NATIVE_EVENT;
class HANDLE_HOLDER;

// One registration {reactor, handler}; empty when the reactor word is null.
struct CALLBACK_HOLDER
{
    REACTOR* reactor = nullptr;
    void* handler = nullptr;

    // Hands the registration to its reactor's Unregister (itself for a non-zero flag, a copy
    // for 0) and empties it, so a second Release does nothing.
    void Release(int flag);
};

// Registrations that end together: the destructor releases each (flag 2), then empties the list.
class REGISTRATION_LIST
{
public:
    REGISTRATION_LIST() = default;
    REGISTRATION_LIST(const REGISTRATION_LIST&) = delete;
    REGISTRATION_LIST& operator=(const REGISTRATION_LIST&) = delete;
    virtual ~REGISTRATION_LIST();

    void Append(const CALLBACK_HOLDER& registration) { mItems.push_back(registration); }
    int GetCount() const { return static_cast<int>(mItems.size()); }

private:
    std::vector<CALLBACK_HOLDER> mItems;
};

// What a registration is ended through.
class REACTOR
{
public:
    virtual ~REACTOR() = default;
    virtual void Unregister(CALLBACK_HOLDER& registration, int flag) = 0;
    // Watches a handle and calls the functor when it signals. A reactor that watches no
    // handles refuses (the registration stays empty, the functor is deleted).
    virtual void RegisterHandle(CALLBACK_HOLDER& out, FUNCTOR_BASE* functor, HANDLE_HOLDER* holder, int value,
                                CALLBACK_HOLDER* callerRegistration);

    // Wraps {argument, function} in a functor and registers it with RegisterHandle; the
    // registration is appended to the list when one is given and returned.
    CALLBACK_HOLDER AddHandle(CALLBACK_HOLDER& out, uintptr_t argument, FUNCTION_FUNCTOR::FUNCTION function,
                              REGISTRATION_LIST* list, HANDLE_HOLDER* holder, int value,
                              CALLBACK_HOLDER* callerRegistration);
};

// What EVENT_REACTOR calls when a registered event signals.
class EVENT_REACTOR_HANDLER
{
public:
    virtual ~EVENT_REACTOR_HANDLER() = default;
    virtual void OnSignalled() = 0;
};

// Waits for up to 64 events and calls each signalled event's handler. Not locked: one
// thread registers, waits and dispatches.
class EVENT_REACTOR : public REACTOR
{
public:
    // The wait result that ends a dispatch pass without a signal.
    static constexpr int WAIT_TIMEOUT_RESULT = 258;
    static constexpr int MAX_HANDLES = 64;

    EVENT_REACTOR();
    ~EVENT_REACTOR() override;

    // Adds the event with its handler (which the reactor then owns) and fills the
    // registration, also when the handler was refused; appends it to the list when given.
    void Register(CALLBACK_HOLDER& out, EVENT_REACTOR_HANDLER* handler, REGISTRATION_LIST* list,
                  NATIVE_EVENT& event);
    // False (not added) beyond 64 entries or for an event without a handle.
    bool AddEventHandler(EVENT_REACTOR_HANDLER* handler, NATIVE_EVENT& event);
    // Removes and deletes the registration's handler; the flag is not used.
    void Unregister(CALLBACK_HOLDER& registration, int flag) override;
    // Removes the handler and its event, keeping the order of the others, and deletes it
    // (also when it was not registered).
    void RemoveHandler(EVENT_REACTOR_HANDLER* handler);
    // One dispatch pass: every event signalled at the same time is served once. True when
    // something was served. A handler that registers or removes handlers ends the pass.
    bool HandleEvents(int milliseconds);
    // Exchanges the registrations of two reactors.
    void Swap(EVENT_REACTOR& other);
    int GetCount() const { return mNumberOfEventHandlers; }

    // The index of the first signalled event among the first count ones, or
    // WAIT_TIMEOUT_RESULT; returns at once while a change is pending.
    virtual int Wait(int count, int milliseconds);
    // Deletes a reactor (null is fine).
    virtual void Dispose(REACTOR* object) { delete object; }

private:
    void SwapEntries(int a, int b);

    std::vector<THREAD::WAITABLE*> mHandles;
    std::vector<EVENT_REACTOR_HANDLER*> mHandlers;
    int mCapacity = 16;
    int mNumberOfEventHandlers = 0;
    bool mChanged = false;
};
