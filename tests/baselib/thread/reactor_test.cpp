/*
 * Drives the event reactor through registration, dispatch and removal, and checks how registration
 * holders hand their release back to a reactor. A registration ties a handler to an event, and
 * HandleEvents then calls the handlers whose events are set. Handlers count into variables of the
 * test, so the counts stay readable after a handler is deleted. Recording reactors replace the
 * real one where the test needs to see which flags and arguments reach it.
 */
#include "baselib/debugtools/assert.h"
#include "baselib/thread/native_event.h"
#include "baselib/thread/reactor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{

// A handler that counts its calls and may run an action when signalled.
class COUNTING_HANDLER : public EVENT_REACTOR_HANDLER
{
public:
    // Calls are counted through a reference and deletions through an optional pointer. Both must
    // outlive the handler, since its destructor may still write.
    explicit COUNTING_HANDLER(int& calls, int* deletions = nullptr) : mCalls(calls), mDeletions(deletions) {}
    ~COUNTING_HANDLER() override
    {
        if (mDeletions != nullptr)
            ++*mDeletions;
    }
    void OnSignalled() override
    {
        // Counted before the action, because the action may release this handler's registration
        // and the handler with it. Members must not be used after that.
        ++mCalls;
        // An empty std::function throws when called, so handlers without an action skip it.
        if (mAction)
            mAction();
    }
    std::function<void()> mAction;

private:
    int& mCalls;
    int* mDeletions;
};

TEST(EventReactor, EventsSignalledTogetherAreAllServedInOnePassOnceEach)
{
    EVENT_REACTOR reactor;
    NATIVE_EVENT a(true), b(true), c(false);
    int callsA = 0, callsB = 0, callsC = 0;
    CALLBACK_HOLDER ra, rb, rc;
    reactor.Register(ra, new COUNTING_HANDLER(callsA), nullptr, a);
    reactor.Register(rb, new COUNTING_HANDLER(callsB), nullptr, b);
    reactor.Register(rc, new COUNTING_HANDLER(callsC), nullptr, c);
    a.Set();
    b.Set();
    // a and b stay signalled (manual reset), yet each is served once in the pass.
    EXPECT_TRUE(reactor.HandleEvents(0));
    EXPECT_EQ(1, callsA);
    EXPECT_EQ(1, callsB);
    EXPECT_EQ(0, callsC);
    // With nothing registered there is nothing to serve, and the result is false.
    EXPECT_FALSE(EVENT_REACTOR().HandleEvents(0));
    // Each release removes one entry, so the count is 0 after the third.
    ra.Release(0);
    rb.Release(0);
    rc.Release(0);
    EXPECT_EQ(0, reactor.GetCount());
}

TEST(EventReactor, HandlerThatUnregistersItselfEndsThePass)
{
    EVENT_REACTOR reactor;
    NATIVE_EVENT a(true), b(true);
    int callsA = 0, callsB = 0, deletedA = 0;
    CALLBACK_HOLDER ra, rb;
    auto* handlerA = new COUNTING_HANDLER(callsA, &deletedA);
    // Set through the raw pointer before Register takes the handler over. The lambda releases the
    // registration while its own handler is being called.
    handlerA->mAction = [&] { ra.Release(1); };
    reactor.Register(ra, handlerA, nullptr, a);
    reactor.Register(rb, new COUNTING_HANDLER(callsB), nullptr, b);
    a.Set();
    b.Set();
    EXPECT_TRUE(reactor.HandleEvents(0));
    EXPECT_EQ(1, callsA);
    // Handler a removed its entry, so the pass stops there although b is also set. Event b is
    // manual-reset and keeps its signal for the next pass.
    EXPECT_EQ(0, callsB);
    EXPECT_EQ(1, deletedA);
    EXPECT_EQ(1, reactor.GetCount());
    EXPECT_TRUE(reactor.HandleEvents(0)); // the next pass serves what the cut pass left
    EXPECT_EQ(1, callsB);
    rb.Release(0);
}

TEST(EventReactor, SixtyFifthRegistrationIsRefused)
{
    EVENT_REACTOR reactor;
    // Events are held by pointer so that their addresses stay the same while the vector grows, as
    // the reactor was given references to them.
    std::vector<std::unique_ptr<NATIVE_EVENT>> events;
    std::vector<COUNTING_HANDLER*> handlers;
    int calls = 0;
    for (int i = 0; i < 64; ++i)
    {
        events.push_back(std::make_unique<NATIVE_EVENT>(false));
        handlers.push_back(new COUNTING_HANDLER(calls));
        EXPECT_TRUE(reactor.AddEventHandler(handlers.back(), *events.back()));
    }
    NATIVE_EVENT extra(false);
    // A refused handler stays with the caller, so the unique_ptr frees it.
    auto refused = std::make_unique<COUNTING_HANDLER>(calls);
    EXPECT_FALSE(reactor.AddEventHandler(refused.get(), extra));
    EXPECT_EQ(64, reactor.GetCount());
    // Dispatch still works at the limit, and the registrations move with a swap.
    EVENT_REACTOR other;
    reactor.Swap(other);
    EXPECT_EQ(0, reactor.GetCount());
    EXPECT_EQ(64, other.GetCount());
    // The last of the 64 entries, signalled after the swap: position and handler must both have
    // moved to the other reactor.
    events[63]->Set();
    EXPECT_TRUE(other.HandleEvents(0));
    EXPECT_EQ(1, calls);
    for (COUNTING_HANDLER* handler : handlers)
        other.RemoveHandler(handler);
    EXPECT_EQ(0, other.GetCount());
}

// A reactor that records what reaches Unregister.
class RECORDING_REACTOR : public REACTOR
{
public:
    // Keeps only the flag, so a test can check how many releases arrived and in what order.
    void Unregister(CALLBACK_HOLDER& registration, int flag) override { mFlags.push_back(flag); }
    std::vector<int> mFlags;
};

TEST(CallbackHolder, ReleaseReachesTheReactorOnceAndAnEmptyOneNever)
{
    RECORDING_REACTOR reactor;
    CALLBACK_HOLDER registration{&reactor, nullptr};
    registration.Release(2);
    // The first release empties the holder, so this second one does not reach the reactor and one
    // flag is recorded.
    registration.Release(2);
    EXPECT_EQ((std::vector<int>{2}), reactor.mFlags);
    CALLBACK_HOLDER empty;
    empty.Release(0);
    EXPECT_EQ(1u, reactor.mFlags.size());
}

// A handle reactor that keeps the functor it is given and calls it on demand.
class HANDLE_RECORDING_REACTOR : public RECORDING_REACTOR
{
public:
    // The functor received in RegisterHandle belongs to this reactor, which keeps it past the
    // release of the registration.
    ~HANDLE_RECORDING_REACTOR() override { delete mFunctor; }
    void RegisterHandle(CALLBACK_HOLDER& out, FUNCTOR_BASE* functor, HANDLE_HOLDER* holder, int value,
                        CALLBACK_HOLDER* callerRegistration) override
    {
        mFunctor = functor;
        mValue = value;
        mCallerRegistration = callerRegistration;
        // Filling out is what makes the registration live: a later Release finds this reactor
        // through it.
        out = CALLBACK_HOLDER{this, functor};
    }
    FUNCTOR_BASE* mFunctor = nullptr;
    int mValue = -1;
    CALLBACK_HOLDER* mCallerRegistration = nullptr;
};

// The argument carries the address of an int as an integer, so a call can be seen from outside.
int Terminated(uintptr_t argument)
{
    ++*reinterpret_cast<int*>(argument);
    return 0;
}

TEST(Reactor, AddHandleWrapsTheFunctionAndItsArgumentAndListsTheRegistration)
{
    HANDLE_RECORDING_REACTOR reactor;
    int calls = 0;
    // Two holders: out receives the registration, while own is only passed through and must arrive
    // as the same pointer.
    CALLBACK_HOLDER out, own;
    {
        REGISTRATION_LIST list;
        const CALLBACK_HOLDER result =
            reactor.AddHandle(out, reinterpret_cast<uintptr_t>(&calls), &Terminated, &list, nullptr, 0, &own);
        EXPECT_EQ(&reactor, result.reactor);
        EXPECT_EQ(&reactor, out.reactor);
        EXPECT_EQ(&own, reactor.mCallerRegistration);
        EXPECT_EQ(0, reactor.mValue);
        EXPECT_EQ(1, list.GetCount());
        ASSERT_NE(nullptr, reactor.mFunctor);
        // Calls Terminated with the stored address, which raises calls from 0 to 1. The function
        // and its argument were therefore both kept.
        reactor.mFunctor->Call();
        EXPECT_EQ(1, calls);
    }
    EXPECT_EQ((std::vector<int>{2}), reactor.mFlags); // the list released its registration

    // A reactor without handles refuses and leaves the registration empty.
    EVENT_REACTOR events;
    ASSERTION_CAPTURE capture;
    CALLBACK_HOLDER refused;
    // The event reactor reports this request once and does not fill the holder.
    events.AddHandle(refused, 0, &Terminated, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(nullptr, refused.reactor);
    EXPECT_EQ(1u, capture.Count());
}

TEST(RegistrationList, DestructionReleasesEveryRegistrationWithFlagTwo)
{
    RECORDING_REACTOR reactor;
    {
        REGISTRATION_LIST list;
        list.Append(CALLBACK_HOLDER{&reactor, nullptr});
        // An empty holder between two live ones: it is skipped, so three entries give two flags.
        list.Append(CALLBACK_HOLDER{});
        list.Append(CALLBACK_HOLDER{&reactor, nullptr});
    }
    EXPECT_EQ((std::vector<int>{2, 2}), reactor.mFlags);
}

} // namespace
