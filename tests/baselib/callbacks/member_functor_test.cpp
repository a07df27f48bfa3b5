/*
 * Checks that functors bound to an object and a member function reach that member with unchanged
 * arguments, and that deferred calls run where their flags say. The controller and dialog types
 * record what arrives, so a test builds a functor, invokes it and reads the record. The tests hold
 * the created functors in a unique_ptr, while the bound object is a local declared earlier and so
 * outlives them. For deferred calls, a fake thread keeps posted messages until RunPosted, which
 * lets a test compare the state before and after delivery.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/callbacks/deferred_call.h"
#include "baselib/callbacks/zev_functor.h"

namespace
{

class CONTROLLER_BASE
{
public:
    virtual ~CONTROLLER_BASE() = default;
    // Returns the low 32 bits of first as the status, so a test can recognise its own argument in
    // the result.
    virtual ZEVSTATUS OnEvent(ZEVEventType id, intptr_t first, uintptr_t second)
    {
        events.push_back({id, first, second});
        return ZEVSTATUS(static_cast<uint32_t>(first));
    }
    struct EVENT
    {
        ZEVEventType id;
        intptr_t first;
        uintptr_t second;
    };
    std::vector<EVENT> events;
};

class CONTROLLER : public CONTROLLER_BASE
{
public:
    ZEVSTATUS OnDone(const ZEVSTATUS& status, intptr_t, uintptr_t)
    {
        done.push_back(status.code);
        return status;
    }
    int Command() { return 17; }
    std::vector<uint32_t> done;
};

// A dialog with several bases, so its members need a this-adjustment.
struct OTHER_BASE
{
    // The virtual table pointer and the padding give this base a size, so the CONTROLLER_BASE part
    // of DIALOG starts at a non-zero offset.
    virtual ~OTHER_BASE() = default;
    int padding = 0;
};
struct DIALOG : OTHER_BASE, CONTROLLER_BASE
{
    void SetProgress(double value) { progress = value; }
    void SetText(WSTRING text)
    {
        text += u"!";
        shown = text;
    }
    double progress = 0;
    WSTRING shown;
};

} // namespace

TEST(MemberFunctor, EventFormPassesTheWordsAndReturnsTheMembersStatus)
{
    CONTROLLER controller;
    std::unique_ptr<ZEV_EVENT_FUNCTOR> functor(MakeMemberFunctor(&controller, &CONTROLLER::OnEvent));
    ASSERT_NE(functor, nullptr);
    // An address fills a whole word. The recorded event must keep all of it, while the status
    // holds just the low 32 bits, hence the cast in the first comparison.
    const intptr_t pointerWord = reinterpret_cast<intptr_t>(&controller);
    ZEVSTATUS status = functor->Invoke(0x900000, pointerWord, ~uintptr_t{0});
    EXPECT_EQ(status.code, static_cast<uint32_t>(pointerWord));
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].first, pointerWord);
    EXPECT_EQ(controller.events[0].second, ~uintptr_t{0});
}

TEST(MemberFunctor, CompletionFormForwardsTheStatus)
{
    CONTROLLER controller;
    std::unique_ptr<ZEV_COMPLETION_FUNCTOR> functor(MakeMemberFunctor(&controller, &CONTROLLER::OnDone));
    EXPECT_TRUE(functor->Invoke(ZEVSTATUS_SYSTEM_EMISUSAGE, 0, 0).Failed());
    // 0xB is the code of the status passed in, so the member saw the original status and not a
    // converted one.
    EXPECT_EQ(controller.done, (std::vector<uint32_t>{0xB}));
}

TEST(MemberFunctor, IsBoundOnlyToItsOwnObject)
{
    CONTROLLER a, b;
    std::unique_ptr<ZEV_EVENT_FUNCTOR> functor(MakeMemberFunctor(&a, &CONTROLLER::OnEvent));
    EXPECT_TRUE(functor->IsBoundTo(&a));
    EXPECT_FALSE(functor->IsBoundTo(&b));
    EXPECT_FALSE(functor->IsBoundTo(nullptr));
    const FUNCTOR_TARGET target = functor->GetTarget();
    EXPECT_EQ(target.object, reinterpret_cast<uintptr_t>(&a));
    EXPECT_NE(target.function, 0u);
    std::unique_ptr<ZEV_EVENT_FUNCTOR> other(MakeMemberFunctor(&b, &CONTROLLER::OnEvent));
    // The function part of a target depends on the member alone: functors for a and b differ in
    // object but agree here.
    EXPECT_EQ(other->GetTarget().function, target.function);
}

// The member as a template argument: Invoke and the direct call reach the
// same member (of a base needing a this-adjustment too), and the target is
// the one the run-time form reports.
TEST(MemberFunctor, FixedMemberFormCallsTheMemberDirectlyAndReportsTheSameTarget)
{
    DIALOG dialog;
    std::unique_ptr<ZEV_EVENT_FUNCTOR> fixed(MakeMemberFunctor<&CONTROLLER_BASE::OnEvent>(&dialog));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->Invoke(0x900001, 9, 1).code, 9u);
    // A direct call is a plain function pointer plus the context it needs as first argument; the
    // two must be used together.
    const ZEV_EVENT_FUNCTOR::DIRECT_CALL direct = fixed->GetDirectCall();
    ASSERT_NE(direct.call, nullptr);
    direct.call(direct.context, 0x900002, 10, 2);
    ASSERT_EQ(dialog.events.size(), 2u);
    EXPECT_EQ(dialog.events[1].id, 0x900002u);
    EXPECT_EQ(dialog.events[1].first, 10);
    EXPECT_EQ(dialog.events[1].second, 2u);

    EXPECT_TRUE(fixed->IsBoundTo(&dialog));
    std::unique_ptr<ZEV_EVENT_FUNCTOR> chosen(MakeMemberFunctor(&dialog, &CONTROLLER_BASE::OnEvent));
    EXPECT_EQ(fixed->GetTarget(), chosen->GetTarget());

    // The run-time form's direct call reaches the member too.
    const ZEV_EVENT_FUNCTOR::DIRECT_CALL other = chosen->GetDirectCall();
    ASSERT_NE(other.call, nullptr);
    other.call(other.context, 0x900003, 11, 3);
    ASSERT_EQ(dialog.events.size(), 3u);
    EXPECT_EQ(dialog.events[2].first, 11);
}

TEST(MemberFunctor, AbstractBaseHasNoTarget)
{
    // Overrides just the two calls it needs, so GetTarget and GetDirectCall run in their base
    // versions. A null call there means that callers have to test it before calling.
    struct BARE : ZEV_EVENT_FUNCTOR
    {
        ZEVSTATUS Invoke(ZEVEventType, intptr_t, uintptr_t) override { return ZEVSTATUS(); }
        bool IsBoundTo(const void*) const override { return false; }
    };
    BARE bare;
    EXPECT_EQ(bare.GetTarget(), (FUNCTOR_TARGET{0, 0}));
    EXPECT_EQ(bare.GetDirectCall().call, nullptr);
}

TEST(MemberFunctor, FunctorBaseBinderCallsTheMember)
{
    CONTROLLER controller;
    std::unique_ptr<FUNCTOR_BASE> command(MakeFunctorBase(&controller, &CONTROLLER::Command));
    EXPECT_EQ(command->Call(), 17);
    EXPECT_TRUE(command->IsBoundTo(&controller));
}

TEST(DialogDelegate, ReachesAMemberOfASecondBase)
{
    DIALOG dialog;
    std::unique_ptr<DIALOG_DELEGATE<double>> progress(
        MakeDialogDelegate<double>(&dialog, &DIALOG::SetProgress));
    progress->Invoke(0.75);
    EXPECT_EQ(dialog.progress, 0.75);
    EXPECT_TRUE(progress->IsBoundTo(&dialog));
}

TEST(DialogDelegate, TextFormLeavesTheCallersStringIntact)
{
    DIALOG dialog;
    std::unique_ptr<DIALOG_DELEGATE<WSTRING>> text(MakeDialogDelegate<WSTRING>(&dialog, &DIALOG::SetText));
    WSTRING message(u"Download error");
    // SetText appends to its own by-value parameter, so message must still lack the exclamation
    // mark afterwards.
    text->Invoke(message);
    EXPECT_TRUE(message == WSTRING(u"Download error"));
    EXPECT_TRUE(dialog.shown == WSTRING(u"Download error!"));
}

namespace
{

// A thread object that queues messages and runs them when told; Enter/Leave counted.
class FAKE_THREAD : public IFRAMEWORK_THREAD
{
public:
    bool IsCurrentThread() const override { return current; }
    void Enter() override { ++entered; }
    void Leave() override { ++left; }
    void* AllocMessage(size_t bytes) override
    {
        // Word-sized elements keep the buffer aligned for pointers. The division rounds down and
        // one word is added, so with 8-byte words 20 bytes give 3 words (24 bytes), and 16 bytes
        // give 3 as well. The vector may grow without moving the buffers, because it holds
        // pointers to them.
        buffers.push_back(std::make_unique<uintptr_t[]>(bytes / sizeof(uintptr_t) + 1));
        return buffers.back().get();
    }
    void PostMessage(void* buffer, bool wait) override { posted.push_back({buffer, wait}); }
    void RunPosted()
    {
        for (auto& [buffer, wait] : posted)
        {
            // A message starts with the function to call, followed by its data. The pointer is
            // copied out bytewise, then called with the address just behind it.
            DEFERRED_ENTRY entry;
            std::memcpy(&entry, buffer, sizeof(entry));
            entry(static_cast<char*>(buffer) + sizeof(void*));
        }
        // Forgetting the messages keeps a second RunPosted from delivering them twice; their
        // memory stays in buffers until the thread object dies.
        posted.clear();
    }

    bool current = false;
    int entered = 0;
    int left = 0;
    std::vector<std::unique_ptr<uintptr_t[]>> buffers;
    std::vector<std::pair<void*, bool>> posted;
};

struct TARGET
{
    void Run() { ++runs; }
    int runs = 0;
};

void Bump(int* counter)
{
    ++*counter;
}

} // namespace

TEST(DeferredCall, FlagsChooseWhereTheMemberRuns)
{
    struct CASE
    {
        // Columns two and one are the input, the rest the expected result; entered stands for both
        // the Enter and the Leave count.
        unsigned flags;
        bool onThread;
        int runsAtOnce;
        size_t posted;
        bool waited;
        int entered;
    };
    // Without flags the call is queued from another thread but runs directly on the right one,
    // with no Enter. DEFERRED_ALWAYS_QUEUE queues even there, and DEFERRED_WAIT sets the wait mark
    // of the message. DEFERRED_RUN_NOW runs in the caller between Enter and Leave, and wins over
    // DEFERRED_ALWAYS_QUEUE.
    const CASE cases[] = {
        {0, false, 0, 1, false, 0},
        {0, true, 1, 0, false, 0},
        {DEFERRED_ALWAYS_QUEUE, true, 0, 1, false, 0},
        {DEFERRED_WAIT, false, 0, 1, true, 0},
        {DEFERRED_RUN_NOW, false, 1, 0, false, 1},
        {DEFERRED_RUN_NOW | DEFERRED_ALWAYS_QUEUE, true, 1, 0, false, 1},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.flags * 10 + c.onThread);
        FAKE_THREAD thread;
        thread.current = c.onThread;
        TARGET target;
        RunOnThread(&thread, c.flags, &target, &TARGET::Run);
        EXPECT_EQ(target.runs, c.runsAtOnce);
        ASSERT_EQ(thread.posted.size(), c.posted);
        if (c.posted != 0)
        {
            EXPECT_EQ(thread.posted[0].second, c.waited);
        }
        EXPECT_EQ(thread.entered, c.entered);
        EXPECT_EQ(thread.left, c.entered);
        thread.RunPosted();
        // Whether the member ran at once or from the queue, the total is one, so no row both runs
        // and queues it.
        EXPECT_EQ(target.runs, 1);
    }
}

TEST(DeferredCall, RunNowLeavesTheThreadAlsoWhenTheCallThrows)
{
    struct FAILING
    {
        void Run() { throw std::runtime_error("no memory"); }
    };
    FAKE_THREAD thread;
    FAILING target;
    // The exception must reach the caller, and Leave must still happen on the way out; otherwise
    // the thread would stay entered.
    EXPECT_THROW(RunOnThread(&thread, DEFERRED_RUN_NOW, &target, &FAILING::Run), std::runtime_error);
    EXPECT_EQ(thread.entered, 1);
    EXPECT_EQ(thread.left, 1);
}

TEST(DeferredCall, PlainFunctionIsQueuedWithItsArgument)
{
    FAKE_THREAD thread;
    int counter = 0;
    RunFunctionOnThread(&thread, DEFERRED_WAIT, &counter, &Bump);
    // The fake only notes the wait request and returns, so the function has not run yet even with
    // DEFERRED_WAIT.
    EXPECT_EQ(counter, 0);
    ASSERT_EQ(thread.posted.size(), 1u);
    EXPECT_TRUE(thread.posted[0].second);
    thread.RunPosted();
    EXPECT_EQ(counter, 1);
    // Without a thread object the caller runs it.
    RunFunctionOnThread<int*>(nullptr, 0, &counter, &Bump);
    EXPECT_EQ(counter, 2);
}
