/*
 * Subscribes recording callbacks, fires event ids and compares what was recorded, from a plain
 * single-thread delivery up to many threads subscribing, firing and ending sets at once. Separate
 * hub objects receive the same fire, so the ids are shared between tests, and a test must end its
 * subscriptions before it returns: hub destructors do this for the hubs, explicit unsubscribe
 * calls for the library set. Callbacks write to captured locals, which must live as long as the
 * subscription. The single-thread tests check right after the fire, relying on delivery inside
 * that call; the threaded ones meet through promises, joins and a probe event, with no sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend/zevr.h"

#include "allocation_count.h"

namespace
{

// These ids are reused from test to test, so a subscription that outlived its test would add
// entries to a later one's log. kProbe is kept apart from kEventA so that a callback running for
// kEventA can fire it and learn whether its own set still receives events.
constexpr ZEVEventType kEventA = 0x9F0001;
constexpr ZEVEventType kEventB = 0x9F0002;
constexpr ZEVEventType kProbe = 0x9F0003;

// An event functor running a test body; counts its deletions.
class TEST_FUNCTOR : public ZEV_EVENT_FUNCTOR
{
public:
    using BODY = std::function<void(ZEVEventType, intptr_t, uintptr_t)>;

    // The counter is borrowed and must outlive the functor, which may be deleted as late as the
    // destructor of the hub holding it. Tests that don't look at deletion leave it null.
    explicit TEST_FUNCTOR(BODY body, std::atomic<int>* deleted = nullptr)
        : mBody(std::move(body)), mDeleted(deleted)
    {
    }
    ~TEST_FUNCTOR() override
    {
        // Counting here tells a functor that was deleted from one that merely stopped being
        // called, and a double deletion would show as 2. The counter is atomic because a set may
        // be ended on a thread other than the one that reads it.
        if (mDeleted != nullptr)
            ++*mDeleted;
    }

    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t second) override
    {
        // Nothing is caught here, so an exception from the body travels on into the code that
        // delivers the event; CallbackThatThrowsLeavesItsDelivery depends on that.
        mBody(id, first, second);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    // Answers false for every pointer: the body is a closure, with no target object to compare.
    bool IsBoundTo(const void*) const override { return false; }

private:
    BODY mBody;
    std::atomic<int>* mDeleted;
};

struct RECEIVED
{
    ZEVEventType id;
    intptr_t first;
    uintptr_t second;
    // Compares all three fields, so an EXPECT_EQ on a vector of these checks the id, both words,
    // the number of deliveries and their order together.
    bool operator==(const RECEIVED&) const = default;
};

// A subscriber in the manner of the controllers: its own hub and a member
// callback, the member fixed at compile time or chosen at run time.
class SUBSCRIBER
{
public:
    // Several subscribers can share one order vector; each adds its own tag to it, which shows who
    // was called before whom. Without a vector only the received list is kept.
    explicit SUBSCRIBER(std::vector<int>* order = nullptr, int tag = 0, bool fixedMember = true)
        : mOrder(order), mTag(tag), mFixedMember(fixedMember)
    {
    }

    void Subscribe(ZEVEventType id)
    {
        // Both forms bind the raw this pointer, so a subscriber has to stay at its address while
        // subscribed: the tests keep it as a local or behind a unique_ptr and never copy or move
        // it.
        mHub.Subscribe(nullptr, id,
                       mFixedMember ? MakeMemberFunctor<&SUBSCRIBER::OnEvent>(this)
                                    : MakeMemberFunctor(this, &SUBSCRIBER::OnEvent),
                       false);
    }

    ZEVSTATUS OnEvent(ZEVEventType id, intptr_t first, uintptr_t second)
    {
        // This push_back can allocate when the vector is full, which is why the allocation test
        // reserves room first.
        received.push_back({id, first, second});
        if (mOrder != nullptr)
            mOrder->push_back(mTag);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

    // Destroying the subscriber destroys this hub and with it the subscriptions, so no explicit
    // unsubscribe is needed; later.reset() in a test below uses exactly this.
    ZEV_EVENT_HUB mHub;
    std::vector<RECEIVED> received;

private:
    std::vector<int>* mOrder;
    int mTag;
    bool mFixedMember;
};

} // namespace

TEST(EventHub, DeliversToEverySubscriberOfTheIdInOrderBeforeFireReturns)
{
    std::vector<int> order;
    // The second one takes the run-time member form, so both forms stand in one list. The third
    // listens to the other id: its tag 3 must not appear after the first fire.
    SUBSCRIBER first(&order, 1), second(&order, 2, false), other(&order, 3);
    first.Subscribe(kEventA);
    second.Subscribe(kEventA);
    other.Subscribe(kEventB);

    // Words carry full pointers.
    int payload = 0;
    const intptr_t word = reinterpret_cast<intptr_t>(&payload);
    // All bits of the second word are set, so a narrowing anywhere on the way would make the
    // comparison with the received record fail.
    EXPECT_TRUE(ZEVR_FireEvent2(nullptr, kEventA, word, ~uintptr_t{0}).Succeeded());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(first.received, (std::vector<RECEIVED>{{kEventA, word, ~uintptr_t{0}}}));

    // The last argument of this call is a completion functor, not a data word; with null there,
    // handlers see 0 as their second word.
    ZEVR_FireEvent(nullptr, kEventB, -5, nullptr);
    EXPECT_EQ(other.received, (std::vector<RECEIVED>{{kEventB, -5, 0}}));
    EXPECT_EQ(first.received.size(), 1u);
}

// Repeated events to callbacks of every form that return the success status
// allocate nothing, for one subscriber and for several.
TEST(EventHub, RepeatedDeliveriesReturningSuccessAllocateNothing)
{
    SUBSCRIBER fixed(nullptr, 0, true), chosen(nullptr, 0, false);
    int own = 0;
    ZEV_EVENT_HUB hub;
    fixed.Subscribe(kEventA);
    chosen.Subscribe(kEventB);
    // Each subscriber records 21 events, well under 64, so its push_back never grows the vector
    // while allocations are being counted.
    fixed.received.reserve(64);
    chosen.received.reserve(64);
    hub.Subscribe(nullptr, kEventB, new TEST_FUNCTOR([&](ZEVEventType, intptr_t, uintptr_t) { ++own; }), false);
    // One delivery of each id before the count starts keeps anything allocated only on a first
    // delivery out of the result. With the 20 rounds below this gives the 21 calls expected at the
    // end.
    ZEVR_FireEvent2(nullptr, kEventA, 0, 0);
    ZEVR_FireEvent2(nullptr, kEventB, 0, 0);
    if (AllocationsOfThisThread() < 0)
        GTEST_SKIP() << "the sanitizer's operator new counts nothing";
    // The counter belongs to this thread, so the difference covers the callbacks only because they
    // run inside the fire calls made here.
    const long before = AllocationsOfThisThread();
    for (int i = 0; i < 20; ++i)
    {
        ZEVR_FireEvent2(nullptr, kEventA, i, 0);
        ZEVR_FireEvent2(nullptr, kEventB, i, 0);
    }
    EXPECT_EQ(AllocationsOfThisThread() - before, 0);
    EXPECT_EQ(fixed.received.size(), 21u);
    EXPECT_EQ(chosen.received.size(), 21u);
    EXPECT_EQ(own, 21);
}

TEST(EventHub, HandlersMayFireAgainDuringADelivery)
{
    std::vector<std::string> log;
    ZEV_EVENT_HUB hub;
    hub.Subscribe(nullptr, kEventA,
                  new TEST_FUNCTOR(
                      [&](ZEVEventType, intptr_t depth, uintptr_t)
                      {
                          log.push_back("A" + std::to_string(depth));
                          // Ends the recursion at depth 2. A0 fires A1 and A1 fires A2 before any
                          // of them reaches its B line, so the B entries come while the calls
                          // unwind: B2, B1, B0.
                          if (depth < 2)
                              ZEVR_FireEvent(nullptr, kEventA, depth + 1, nullptr);
                          ZEVR_FireEvent(nullptr, kEventB, depth, nullptr);
                      }),
                  false);
    hub.Subscribe(nullptr, kEventB,
                  new TEST_FUNCTOR([&](ZEVEventType, intptr_t depth, uintptr_t)
                                   { log.push_back("B" + std::to_string(depth)); }),
                  false);
    ZEVR_FireEvent(nullptr, kEventA, 0, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"A0", "A1", "A2", "B2", "B1", "B0"}));
}

TEST(EventHub, SubscriptionMadeDuringADeliveryGetsTheNextEvent)
{
    SUBSCRIBER late;
    ZEV_EVENT_HUB hub;
    hub.Subscribe(nullptr, kEventA,
                  new TEST_FUNCTOR(
                      [&](ZEVEventType, intptr_t, uintptr_t)
                      {
                          // This is still true at the second fire, because this functor runs
                          // before late does, so late subscribes a second time. That newer
                          // subscription again misses the event in progress, and late holds one
                          // record of event 2, not two.
                          if (late.received.empty())
                              late.Subscribe(kEventA);
                      }),
                  false);
    ZEVR_FireEvent(nullptr, kEventA, 1, nullptr);
    EXPECT_TRUE(late.received.empty());
    ZEVR_FireEvent(nullptr, kEventA, 2, nullptr);
    EXPECT_EQ(late.received, (std::vector<RECEIVED>{{kEventA, 2, 0}}));
}

// A nested delivery after a new subscription sees the newer subscriber list;
// the outer delivery goes on over the list it started with.
TEST(EventHub, OuterDeliveryKeepsItsListWhileANestedOneSeesTheNewSubscriber)
{
    std::vector<std::string> log;
    ZEV_EVENT_HUB hub, late;
    // Builds a body that logs its name and depth. The name is copied as a pointer to a string
    // literal, and the log is held by reference.
    auto record = [&](const char* who)
    { return [&log, who](ZEVEventType, intptr_t depth, uintptr_t) { log.push_back(who + std::to_string(depth)); }; };
    hub.Subscribe(nullptr, kEventA,
                  new TEST_FUNCTOR(
                      [&](ZEVEventType, intptr_t depth, uintptr_t)
                      {
                          log.push_back("first" + std::to_string(depth));
                          // Only the outer event subscribes and fires again; without the check the
                          // nested event of depth 1 would do the same and never stop.
                          if (depth == 0)
                          {
                              late.Subscribe(nullptr, kEventA, new TEST_FUNCTOR(record("late")), false);
                              ZEVR_FireEvent(nullptr, kEventA, 1, nullptr);
                          }
                      }),
                  false);
    hub.Subscribe(nullptr, kEventA, new TEST_FUNCTOR(record("second")), false);
    ZEVR_FireEvent(nullptr, kEventA, 0, nullptr);
    // The nested event 1 goes to first, second and late. The outer event 0 then resumes with
    // second and stops there: a late0 entry would mean it had picked up the newer list.
    EXPECT_EQ(log, (std::vector<std::string>{"first0", "first1", "second1", "late1", "second0"}));
    late.UnsubscribeAll(0);
    log.clear();
    ZEVR_FireEvent(nullptr, kEventA, 2, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"first2", "second2"}));
}

// Each form of callback: a functor of its own, a member fixed at compile
// time, a member chosen at run time.
TEST(EventHub, SubscriptionEndedDuringADeliveryGetsNothingMore)
{
    for (bool fixedMember : {true, false})
    {
        SCOPED_TRACE(fixedMember ? "fixed member" : "run-time member");
        auto later = std::make_unique<SUBSCRIBER>(nullptr, 0, fixedMember);
        // Takes the opposite form to later, so each pass of the loop has both member forms in the
        // list.
        auto last = std::make_unique<SUBSCRIBER>(nullptr, 0, !fixedMember);
        int lastCalls = 0;
        ZEV_EVENT_HUB first, own;
        first.Subscribe(nullptr, kEventA,
                        new TEST_FUNCTOR(
                            [&](ZEVEventType, intptr_t, uintptr_t)
                            {
                                // Ends two sets that come next in the list being delivered: one by
                                // destroying its owner, the other by an explicit call. The running
                                // functor belongs to neither of them.
                                later.reset();
                                own.UnsubscribeAll(0);
                            }),
                        false);
        later->Subscribe(kEventA);
        own.Subscribe(nullptr, kEventA, new TEST_FUNCTOR([&](ZEVEventType, intptr_t, uintptr_t) { ++lastCalls; }),
                      false);
        last->Subscribe(kEventA);
        ZEVR_FireEvent(nullptr, kEventA, 0, nullptr);
        EXPECT_EQ(later, nullptr);
        EXPECT_EQ(lastCalls, 0);
        // The last subscriber stands behind the two ended ones, so its single record shows that
        // the delivery skipped them and went on to the end of the list.
        EXPECT_EQ(last->received.size(), 1u);
    }
}

// A callback that throws leaves its delivery as a return would: ending its
// set from another thread right after does not wait for a callback that no
// longer runs, and the next fires (nested ones too) are delivered.
TEST(EventHub, CallbackThatThrowsLeavesItsDelivery)
{
    for (bool alone : {true, false})
    {
        SCOPED_TRACE(alone ? "alone" : "with another subscriber");
        std::vector<std::string> log;
        auto throwing = std::make_unique<ZEV_EVENT_HUB>();
        throwing->Subscribe(nullptr, kEventA,
                            new TEST_FUNCTOR(
                                [&](ZEVEventType, intptr_t first, uintptr_t)
                                {
                                    log.push_back("A" + std::to_string(first));
                                    if (first == 1)
                                        throw std::runtime_error("handler failed");
                                }),
                            false);
        ZEV_EVENT_HUB other;
        if (!alone)
            other.Subscribe(nullptr, kEventA,
                            new TEST_FUNCTOR(
                                [&](ZEVEventType, intptr_t first, uintptr_t)
                                {
                                    log.push_back("B" + std::to_string(first));
                                    if (first == 2)
                                        ZEVR_FireEvent(nullptr, kEventA, 3, nullptr);
                                }),
                            false);
        ZEVR_FireEvent(nullptr, kEventA, 0, nullptr); // the next fire repeats an event delivered before
        // The exception comes out of the fire call itself and cuts the delivery short: the other
        // subscriber stands behind the throwing one, so there is no B1 in the log.
        EXPECT_THROW(ZEVR_FireEvent2(nullptr, kEventA, 1, 0), std::runtime_error);
        // If the callback that threw still counted as running, UnsubscribeAll would wait for it on
        // this other thread and the join would never return.
        std::thread([&] { throwing->UnsubscribeAll(0); }).join();
        ZEVR_FireEvent(nullptr, kEventA, 2, nullptr);
        // With the throwing set ended, event 2 reaches only the other subscriber, whose handler
        // fires event 3 from inside: B2, then B3. Alone, nobody is left and the log stays at A1.
        const std::vector<std::string> expected =
            alone ? std::vector<std::string>{"A0", "A1"} : std::vector<std::string>{"A0", "B0", "A1", "B2", "B3"};
        EXPECT_EQ(log, expected);
    }
}

TEST(EventHub, HandlerEndingItsOwnSetIsDeletedOnlyAfterItReturns)
{
    std::atomic<int> deleted{0};
    auto hub = std::make_unique<ZEV_EVENT_HUB>();
    int calls = 0;
    int deletedInside = -1;
    TEST_FUNCTOR* functor = new TEST_FUNCTOR(
        [&](ZEVEventType id, intptr_t, uintptr_t)
        {
            ++calls;
            if (id == kEventB)
            {
                // Called from inside the set's own callback on the same thread, so it must return
                // without waiting for that callback. The closure goes on using its captures on the
                // next line, hence the functor has to live until the callback returns.
                hub->UnsubscribeAll(0);
                deletedInside = deleted.load();
            }
        },
        &deleted);
    // One functor for two ids: it is deleted once.
    hub->Subscribe(nullptr, kEventA, functor, false);
    hub->Subscribe(nullptr, kEventB, functor, false);
    ZEVR_FireEvent(nullptr, kEventA, 0, nullptr);
    ZEVR_FireEvent(nullptr, kEventB, 0, nullptr);
    EXPECT_EQ(deletedInside, 0);
    EXPECT_EQ(deleted.load(), 1);
    ZEVR_FireEvent(nullptr, kEventA, 0, nullptr);
    // One call for each id and none for the third fire: ending the set from the kEventB callback
    // ended its kEventA subscription as well.
    EXPECT_EQ(calls, 2);
    hub.reset();
    EXPECT_EQ(deleted.load(), 1);
}

TEST(EventHub, DestructorDeletesEachFunctorOnce)
{
    std::atomic<int> deleted{0};
    {
        ZEV_EVENT_HUB hub;
        TEST_FUNCTOR* shared = new TEST_FUNCTOR([](ZEVEventType, intptr_t, uintptr_t) {}, &deleted);
        // The same functor goes in under 152 ids, one of them with a different last argument. The
        // hub must still see it as one object: the expected 2 is this functor plus the separate
        // one below.
        for (ZEVEventType id = 0x9F1000; id < 0x9F1000 + 152; ++id)
            hub.Subscribe(nullptr, id, shared, id == 0x9F1001);
        hub.Subscribe(nullptr, kEventA, new TEST_FUNCTOR([](ZEVEventType, intptr_t, uintptr_t) {}, &deleted),
                      false);
    }
    EXPECT_EQ(deleted.load(), 2);
}

TEST(EventHub, NullFunctorIsRefused)
{
    ZEV_EVENT_HUB hub;
    // The hub has to answer with exactly the misuse status; the library call is only required to
    // fail.
    EXPECT_EQ(hub.Subscribe(nullptr, kEventA, nullptr, false), ZEVSTATUS(ZEVSTATUS_SYSTEM_EMISUSAGE));
    EXPECT_TRUE(ZEVR_SubscribeEvent(nullptr, kEventA, nullptr, false).Failed());
}

TEST(EventHub, LibrarySetMatchesAllFourArgumentsAndLeavesFunctorsToTheCaller)
{
    std::atomic<int> deleted{0};
    std::vector<intptr_t> seen;
    // The test keeps ownership here, unlike with the hubs, which delete what they are given. Both
    // subscriptions must therefore be gone before this pointer is destroyed at the end of the
    // test.
    auto functor = std::make_unique<TEST_FUNCTOR>(
        [&](ZEVEventType, intptr_t first, uintptr_t) { seen.push_back(first); }, &deleted);
    int ownerA = 0, ownerB = 0;
    // One kept functor, subscribed per owner.
    ZEVR_SubscribeEvent(&ownerA, kEventA, functor.get(), false);
    ZEVR_SubscribeEvent(&ownerB, kEventA, functor.get(), false);

    ZEVR_FireEvent(nullptr, kEventA, 1, nullptr); // no sender: both
    ZEVR_FireEvent(&ownerA, kEventA, 2, nullptr); // only the subscription of ownerA
    int stranger = 0;
    ZEVR_FireEvent(&stranger, kEventA, 3, nullptr); // nobody
    // Event 1 has no sender and arrives once per subscription, so the one functor logs it twice.
    // Event 2 matches only the subscription of its sender, and event 3 matches none.
    EXPECT_EQ(seen, (std::vector<intptr_t>{1, 1, 2}));

    // Only the last argument differs from the subscription, so nothing is removed, and the next
    // call can still succeed. The third call repeats it and fails because the entry is gone.
    EXPECT_TRUE(ZEVR_UnsubscribeEvent(&ownerA, kEventA, functor.get(), true).Failed());
    EXPECT_TRUE(ZEVR_UnsubscribeEvent(&ownerA, kEventA, functor.get(), false).Succeeded());
    EXPECT_TRUE(ZEVR_UnsubscribeEvent(&ownerA, kEventA, functor.get(), false).Failed());
    seen.clear();
    ZEVR_FireEvent(nullptr, kEventA, 4, nullptr);
    ZEVR_FireEvent(&ownerA, kEventA, 5, nullptr); // the one left is ownerB's
    ZEVR_FireEvent(&ownerB, kEventA, 6, nullptr);
    EXPECT_EQ(seen, (std::vector<intptr_t>{4, 6}));
    EXPECT_TRUE(ZEVR_UnsubscribeEvent(&ownerB, kEventA, functor.get(), false).Succeeded());
    EXPECT_EQ(deleted.load(), 0);
}

TEST(EventHub, CompletionIsCalledOnceAfterDeliveryAndDeleted)
{
    struct COMPLETION : ZEV_COMPLETION_FUNCTOR
    {
        COMPLETION(std::vector<std::string>& log, bool& deleted) : log(log), deleted(deleted) {}
        ~COMPLETION() override { deleted = true; }
        ZEVSTATUS Invoke(const ZEVSTATUS& status, intptr_t first, uintptr_t second) override
        {
            // Logs one word for all the checks, so a failed status, a changed first word or a
            // non-zero second word turns up as "wrong" in the sequence compared below.
            log.push_back(status.Succeeded() && first == 7 && second == 0 ? "done" : "wrong");
            return status;
        }
        bool IsBoundTo(const void*) const override { return false; }
        std::vector<std::string>& log;
        bool& deleted;
    };
    std::vector<std::string> log;
    bool deleted = false;
    ZEV_EVENT_HUB hub;
    hub.Subscribe(nullptr, kEventA,
                  new TEST_FUNCTOR([&](ZEVEventType, intptr_t, uintptr_t) { log.push_back("event"); }),
                  false);
    // Ownership of the completion passes to the call. The test reads both the log and the deletion
    // flag right after it returns, so the completion must have run and been deleted by then.
    ZEVR_FireEvent(nullptr, kEventA, 7, new COMPLETION(log, deleted));
    EXPECT_EQ(log, (std::vector<std::string>{"event", "done"}));
    EXPECT_TRUE(deleted);
}

TEST(EventHub, UnsubscribeFromAnotherThreadWaitsForTheRunningCallback)
{
    std::atomic<int> running{0};
    std::atomic<bool> unsubscribeReturned{false};
    std::atomic<bool> callbackSawReturn{false};
    std::atomic<int> callsAfterReturn{0};
    std::promise<void> entered;
    std::atomic<bool> probeDelivered{false};

    auto hub = std::make_unique<ZEV_EVENT_HUB>();
    hub->Subscribe(nullptr, kProbe,
                   new TEST_FUNCTOR([&](ZEVEventType, intptr_t, uintptr_t) { probeDelivered = true; }),
                   false);
    hub->Subscribe(nullptr, kEventA,
                   new TEST_FUNCTOR(
                       [&](ZEVEventType, intptr_t, uintptr_t)
                       {
                           if (unsubscribeReturned)
                               ++callsAfterReturn;
                           ++running;
                           // A promise accepts a value once and throws on a second call, so this
                           // callback must not be entered twice.
                           entered.set_value();
                           // Stay in the callback until the other thread has ended the
                           // set: from then on the probe is no longer delivered.
                           do
                           {
                               // The flag is cleared before each probe. As the fire returns only
                               // after delivery, a flag that is still false afterwards means the
                               // set no longer receives.
                               probeDelivered = false;
                               ZEVR_FireEvent(nullptr, kProbe, 0, nullptr);
                               std::this_thread::yield();
                           } while (probeDelivered);
                           // The set has ended but this callback still runs, so UnsubscribeAll
                           // should still be waiting on the other thread and the flag should still
                           // be false.
                           callbackSawReturn = unsubscribeReturned.load();
                           --running;
                       }),
                   false);

    std::thread firing([] { ZEVR_FireEvent(nullptr, kEventA, 0, nullptr); });
    // The ending thread starts only once the callback is running; otherwise the set could end
    // before the event arrived, and there would be nothing to wait for.
    entered.get_future().wait();
    int runningAtReturn = -1;
    std::thread ending(
        [&]
        {
            hub->UnsubscribeAll(0);
            // Read directly after the return: a 1 here would mean that UnsubscribeAll came back
            // while the callback was still inside its body.
            runningAtReturn = running.load();
            unsubscribeReturned = true;
        });
    ending.join();
    firing.join();

    EXPECT_EQ(runningAtReturn, 0);
    EXPECT_FALSE(callbackSawReturn.load());
    ZEVR_FireEvent(nullptr, kEventA, 0, nullptr);
    EXPECT_EQ(callsAfterReturn.load(), 0);
}

TEST(EventHub, SubscriptionMadeWhileTheSetIsEndingOnAnotherThreadIsEndedToo)
{
    std::atomic<int> deleted{0};
    std::atomic<int> lateCalls{0};
    std::promise<void> entered;
    std::atomic<bool> probeDelivered{false};

    auto hub = std::make_unique<ZEV_EVENT_HUB>();
    // The callback needs its own pointer, since reset() on the unique_ptr clears the stored
    // pointer before it runs the hub's destructor.
    ZEV_EVENT_HUB* set = hub.get();
    hub->Subscribe(nullptr, kProbe,
                   new TEST_FUNCTOR([&](ZEVEventType, intptr_t, uintptr_t) { probeDelivered = true; }),
                   false);
    hub->Subscribe(nullptr, kEventA,
                   new TEST_FUNCTOR(
                       [&](ZEVEventType, intptr_t first, uintptr_t)
                       {
                           if (first != 0)
                               return;
                           entered.set_value();
                           // Once the probe no longer arrives the other thread has ended the
                           // set and waits for this callback; it subscribes once more.
                           do
                           {
                               probeDelivered = false;
                               ZEVR_FireEvent(nullptr, kProbe, 0, nullptr);
                               std::this_thread::yield();
                           } while (probeDelivered);
                           // The hub object still exists here because its destructor is waiting
                           // for this very callback. The new subscription therefore arrives after
                           // the destructor began ending the set, and has to be ended by it too.
                           set->Subscribe(nullptr, kEventB,
                                          new TEST_FUNCTOR([&](ZEVEventType, intptr_t, uintptr_t)
                                                           { ++lateCalls; },
                                                           &deleted),
                                          false);
                       }),
                   false);

    std::thread firing([] { ZEVR_FireEvent(nullptr, kEventA, 0, nullptr); });
    entered.get_future().wait();
    std::thread ending([&] { hub.reset(); });
    ending.join();
    firing.join();

    // The set is gone: what it subscribed meanwhile is neither called nor kept.
    ZEVR_FireEvent(nullptr, kEventB, 0, nullptr);
    EXPECT_EQ(lateCalls.load(), 0);
    // Only the late functor carries this counter, so 1 means it was deleted, and exactly once.
    EXPECT_EQ(deleted.load(), 1);
}

TEST(EventHub, SubscribersComingAndGoingWhileOtherThreadsFire)
{
    constexpr ZEVEventType kBusy = 0x9F0010;
    struct PAGE
    {
        explicit PAGE(std::atomic<int>* violations) : violations(violations)
        {
            hub.Subscribe(nullptr, kBusy,
                          new TEST_FUNCTOR(
                              [this](ZEVEventType, intptr_t, uintptr_t)
                              {
                                  // Reads the page itself, so a call after the page was freed
                                  // touches freed memory. The this-> is needed because the bare
                                  // name would find the constructor's parameter, which the lambda
                                  // does not capture.
                                  if (gone)
                                      ++*this->violations;
                                  ++calls;
                              }),
                          false);
        }
        std::atomic<int>* violations;
        ZEV_EVENT_HUB hub;
        std::atomic<bool> gone{false};
        std::atomic<int> calls{0};
    };

    std::atomic<int> violations{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> firing;
    for (int i = 0; i < 3; ++i)
        firing.emplace_back(
            [&]
            {
                while (!stop)
                    ZEVR_FireEvent(nullptr, kBusy, 0, nullptr);
            });
    for (int round = 0; round < 300; ++round)
    {
        auto page = std::make_unique<PAGE>(&violations);
        page->hub.UnsubscribeAll(0);
        // Set only after UnsubscribeAll has returned. Any earlier, a callback still finishing on a
        // firing thread would be counted as a violation although it is allowed to run.
        page->gone = true;
        page.reset();
    }
    stop = true;
    for (std::thread& thread : firing)
        thread.join();
    EXPECT_EQ(violations.load(), 0);
}

// Every thread subscribes, fires and ends its own pages while the others
// deliver to them, nested deliveries change the lists under an outer one, and
// short-lived threads fire and exit meanwhile. A page's callback touches the
// page, so a delivery after its end (or to a freed page) shows here or under
// the sanitizers.
TEST(EventHub, ThreadsSubscribingEndingAndExitingWhileAllDeliver)
{
    constexpr ZEVEventType kBusy = 0x9F0020;
    constexpr ZEVEventType kNested = 0x9F0021;
    struct PAGE
    {
        explicit PAGE(std::atomic<int>* violations) : violations(violations)
        {
            hub.Subscribe(nullptr, kBusy,
                          new TEST_FUNCTOR(
                              [this](ZEVEventType, intptr_t depth, uintptr_t)
                              {
                                  if (gone)
                                      ++*this->violations;
                                  ++calls;
                                  // A nested delivery while the lists change around it.
                                  if (depth == 0)
                                      ZEVR_FireEvent(nullptr, kNested, 1, nullptr);
                              }),
                          false);
            hub.Subscribe(nullptr, kNested,
                          new TEST_FUNCTOR(
                              [this](ZEVEventType, intptr_t, uintptr_t)
                              {
                                  if (gone)
                                      ++*this->violations;
                                  ++calls;
                              }),
                          false);
        }
        std::atomic<int>* violations;
        ZEV_EVENT_HUB hub;
        std::atomic<bool> gone{false};
        std::atomic<int> calls{0};
    };

    std::atomic<int> violations{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back(
            [&]
            {
                for (int round = 0; round < 200; ++round)
                {
                    auto page = std::make_unique<PAGE>(&violations);
                    for (int fire = 0; fire < 3; ++fire)
                        ZEVR_FireEvent(nullptr, kBusy, 0, nullptr);
                    page->hub.UnsubscribeAll(0);
                    page->gone = true;
                    // Other threads' pages may still receive this one, but the page just ended
                    // must not: its gone flag is set and would count the call.
                    ZEVR_FireEvent(nullptr, kBusy, 0, nullptr);
                    page.reset();
                }
            });
    std::thread spawner(
        [&]
        {
            // Starts one thread after another, each firing five times and exiting, so threads keep
            // ending while the workers change the lists.
            while (!stop)
                std::thread([] {
                    for (int fire = 0; fire < 5; ++fire)
                        ZEVR_FireEvent(nullptr, kBusy, 0, nullptr);
                }).join();
        });
    for (std::thread& worker : workers)
        worker.join();
    // Set after the workers are joined, so the short-lived threads keep coming for as long as
    // pages are being made and ended.
    stop = true;
    spawner.join();
    EXPECT_EQ(violations.load(), 0);
}

// The set's functor is running further up this thread's stack when a nested
// callback ends the set: it is deleted once, when that outer callback returns.
TEST(EventHub, SetEndedInANestedCallbackDeletesItsFunctorAfterTheOuterCallback)
{
    std::atomic<int> deleted{0};
    auto ending = std::make_unique<ZEV_EVENT_HUB>();
    ZEV_EVENT_HUB other;
    int deletedAfterNested = -1;
    int outerCalls = 0;
    ending->Subscribe(nullptr, kEventA,
                      new TEST_FUNCTOR(
                          [&](ZEVEventType, intptr_t, uintptr_t)
                          {
                              ++outerCalls;
                              ZEVR_FireEvent(nullptr, kEventB, 0, nullptr);
                              // Runs after the nested callback has destroyed the hub that holds
                              // this functor, and still reaches its variables through the
                              // functor's closure. An early deletion would make this a read of
                              // freed memory.
                              deletedAfterNested = deleted.load();
                          },
                          &deleted),
                      false);
    other.Subscribe(nullptr, kEventB,
                    new TEST_FUNCTOR([&](ZEVEventType, intptr_t, uintptr_t) { ending.reset(); }), false);
    ZEVR_FireEvent(nullptr, kEventA, 0, nullptr);
    EXPECT_EQ(deletedAfterNested, 0);
    EXPECT_EQ(deleted.load(), 1);
    ZEVR_FireEvent(nullptr, kEventA, 0, nullptr);
    // The second fire finds no subscription for the id, so the count stays at the one outer call.
    EXPECT_EQ(outerCalls, 1);
}
