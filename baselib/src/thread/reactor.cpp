/*
 * Dispatches signalled events to their handlers and hands out registrations that can be undone.
 * EVENT_REACTOR keeps two parallel arrays, wait objects and handlers, in which one index belongs
 * to one registration, so each change must touch both. HandleEvents waits on them and calls
 * OnSignalled; adding, removing or Swap raises mChanged, which ends the running pass because its
 * indices may no longer fit. Releasing a CALLBACK_HOLDER leads through Unregister to
 * RemoveHandler, which deletes the handler.
 */
#include "baselib/thread/reactor.h"

#include "baselib/debugtools/assert.h"
#include "baselib/thread/native_event.h"

#include <algorithm>
#include <utility>

void CALLBACK_HOLDER::Release(int flag)
{
    // No reactor means released already, so a second Release does nothing.
    if (reactor == nullptr)
        return;
    REACTOR* owner = reactor;
    if (flag != 0)
    {
        owner->Unregister(*this, flag);
    }
    else
    {
        // With a zero flag Unregister gets a copy, so whatever it writes to the holder is not seen
        // here.
        CALLBACK_HOLDER copy = *this;
        owner->Unregister(copy, flag);
    }
    reactor = nullptr;
}

REGISTRATION_LIST::~REGISTRATION_LIST()
{
    for (CALLBACK_HOLDER& registration : mItems)
        registration.Release(2);
    mItems.clear();
}

void REACTOR::RegisterHandle(CALLBACK_HOLDER& out, FUNCTOR_BASE* functor, HANDLE_HOLDER* holder, int value,
                             CALLBACK_HOLDER* callerRegistration)
{
    ASSERT_MSG(false, "REACTOR::RegisterHandle(): this reactor watches no handles");
    // The functor belongs to this call, so it is freed although nothing gets registered.
    delete functor;
    out = CALLBACK_HOLDER{};
}

CALLBACK_HOLDER REACTOR::AddHandle(CALLBACK_HOLDER& out, uintptr_t argument,
                                   FUNCTION_FUNCTOR::FUNCTION function, REGISTRATION_LIST* list,
                                   HANDLE_HOLDER* holder, int value, CALLBACK_HOLDER* callerRegistration)
{
    RegisterHandle(out, new FUNCTION_FUNCTOR(function, argument), holder, value, callerRegistration);
    if (list != nullptr)
        list->Append(out);
    return out;
}

EVENT_REACTOR::EVENT_REACTOR()
{
    mHandles.reserve(static_cast<size_t>(mCapacity));
    mHandlers.reserve(static_cast<size_t>(mCapacity));
}

EVENT_REACTOR::~EVENT_REACTOR()
{
    // The handlers still registered belong to whoever forgot to unregister them.
    ASSERT_AS(mNumberOfEventHandlers == 0, "mNumberOfEventHandlers==0");
}

void EVENT_REACTOR::Register(CALLBACK_HOLDER& out, EVENT_REACTOR_HANDLER* handler, REGISTRATION_LIST* list,
                             NATIVE_EVENT& event)
{
    AddEventHandler(handler, event);
    out.reactor = this;
    out.handler = handler;
    if (list != nullptr)
        list->Append(out);
}

bool EVENT_REACTOR::AddEventHandler(EVENT_REACTOR_HANDLER* handler, NATIVE_EVENT& event)
{
    THREAD::WAITABLE* handle = event.GetHandle();
    if (mNumberOfEventHandlers == mCapacity)
    {
        // Grows by 16 up to MAX_HANDLES. At the limit the minimum is no larger than the present
        // capacity, and the event is refused.
        const int grown = std::min(MAX_HANDLES, mCapacity + 16);
        if (grown <= mCapacity)
        {
            ASSERT_MSG(false, "EVENT_REACTOR: more than 64 events");
            return false;
        }
        mCapacity = grown;
        mHandles.reserve(static_cast<size_t>(mCapacity));
        mHandlers.reserve(static_cast<size_t>(mCapacity));
    }
    if (handle == nullptr)
    {
        ASSERT(false);
        return false;
    }
    mHandles.push_back(handle);
    mHandlers.push_back(handler);
    ++mNumberOfEventHandlers;
    mChanged = true;
    return true;
}

void EVENT_REACTOR::Unregister(CALLBACK_HOLDER& registration, int flag)
{
    RemoveHandler(static_cast<EVENT_REACTOR_HANDLER*>(registration.handler));
}

void EVENT_REACTOR::RemoveHandler(EVENT_REACTOR_HANDLER* handler)
{
    auto found = std::find(mHandlers.begin(), mHandlers.end(), handler);
    if (found != mHandlers.end())
    {
        // Taken before the erase, which invalidates the iterator.
        const auto index = found - mHandlers.begin();
        mHandlers.erase(found);
        mHandles.erase(mHandles.begin() + index);
        --mNumberOfEventHandlers;
    }
    // Runs even if the handler was not in the arrays, so the pointer is dead for the caller in
    // either case.
    delete handler;
    mChanged = true;
}

void EVENT_REACTOR::Swap(EVENT_REACTOR& other)
{
    std::swap(mHandles, other.mHandles);
    std::swap(mHandlers, other.mHandlers);
    std::swap(mCapacity, other.mCapacity);
    std::swap(mNumberOfEventHandlers, other.mNumberOfEventHandlers);
    // Both reactors are marked, so a pass running in either one stops.
    mChanged = true;
    other.mChanged = true;
}

int EVENT_REACTOR::Wait(int count, int milliseconds)
{
    // After a change the caller's count may be stale, so this reports a timeout without waiting.
    if (mChanged)
        return WAIT_TIMEOUT_RESULT;
    const int result =
        THREAD::WaitForAny(mHandles.data(), std::min(count, mNumberOfEventHandlers), milliseconds);
    return result < 0 ? WAIT_TIMEOUT_RESULT : result;
}

void EVENT_REACTOR::SwapEntries(int a, int b)
{
    std::swap(mHandles[a], mHandles[b]);
    std::swap(mHandlers[a], mHandlers[b]);
}

bool EVENT_REACTOR::HandleEvents(int milliseconds)
{
    mChanged = false;
    int n = mNumberOfEventHandlers;
    int timeout = milliseconds;
    bool handled = false;
    // Each served entry moves behind the range, so one pass serves it at most once.
    while (n > 0)
    {
        const int result = Wait(n, timeout);
        if (result < 0 || result >= n)
            break;
        handled = true;
        // The handler may unregister and thereby delete itself, so afterwards only the reactor's
        // own mChanged is looked at.
        mHandlers[result]->OnSignalled();
        if (mChanged)
            break;
        // With three entries and index 0 signalled, entries 0 and 2 trade places and the next wait
        // covers indices 0 and 1 only.
        SwapEntries(result, n - 1);
        --n;
        // Only the first wait may block; later ones just collect what is already signalled.
        timeout = 0;
    }
    return handled;
}
