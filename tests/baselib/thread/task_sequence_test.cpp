/*
 * Runs task sequences and a counted lock and compares what happened with an expected order. Each
 * scripted task writes its execution, stop and deletion to a journal, so one list shows both the
 * control flow and the lifetimes. A sequence owns its tasks, deletes each when it is finished, and
 * deletes itself after the last one, so its pointer is not used after that. The lock tests check
 * hold counts within one thread and refusal and exclusion between threads.
 */
#include "baselib/debugtools/assert.h"
#include "baselib/thread/counted_lock.h"
#include "baselib/thread/task_sequence.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{

// What the tasks of one test did, in order.
struct JOURNAL
{
    // The journal must outlive its tasks, because their destructors still add entries.
    std::vector<std::string> entries;
    // These pointers do not own the tasks. One is valid only until its sequence has finished that
    // task.
    std::vector<class SCRIPTED_TASK*> pending; // tasks that went on asynchronously
};

// A task that finishes at once, later, or asks for a stop, as scripted.
class SCRIPTED_TASK : public SEQUENCE_TASK
{
public:
    enum MODE
    {
        AT_ONCE,
        LATER,
        DONE_INSIDE,
        STOP_INSIDE,
    };
    SCRIPTED_TASK(JOURNAL& journal, const char* name, MODE mode)
        : SEQUENCE_TASK(CSTRING(name)), mJournal(journal), mMode(mode)
    {
    }
    ~SCRIPTED_TASK() override { mJournal.entries.push_back(std::string("delete ") + GetName().c_str()); }

    // Returns 1 when the task is finished, and 0 when its end is reported separately through
    // TaskDone or follows from a stop.
    int Execute(bool stopping) override
    {
        mJournal.entries.push_back(std::string("execute ") + GetName().c_str() +
                                   (stopping ? " stopping" : ""));
        switch (mMode)
        {
        case AT_ONCE:
            return 1;
        case DONE_INSIDE:
            // Reports the end while Execute is still on the stack. The return of 0 leaves that
            // report as the only one, so the task is not finished twice.
            GetOwner()->TaskDone();
            return 0;
        case STOP_INSIDE:
            GetOwner()->Stop();
            // Members are still used after Stop has returned, which works because the sequence
            // carries the stop out only after Execute returns.
            mJournal.pending.push_back(this);
            return 0;
        case LATER:
        default:
            mJournal.pending.push_back(this);
            return 0;
        }
    }
    int Stop() override
    {
        mJournal.entries.push_back(std::string("stop ") + GetName().c_str());
        // With 1 the task counts as ended by the stop, so the sequence can delete it and go on.
        return 1;
    }

private:
    JOURNAL& mJournal;
    MODE mMode;
};

TEST(TaskSequence, TasksThatFinishAtOnceRunToTheEndInsideStart)
{
    JOURNAL journal;
    auto* sequence = new TASK_SEQUENCE;
    sequence->Add(new SCRIPTED_TASK(journal, "a", SCRIPTED_TASK::AT_ONCE));
    // Placed between two immediate tasks to show that reporting from inside and returning 1 give
    // the same order.
    sequence->Add(new SCRIPTED_TASK(journal, "b", SCRIPTED_TASK::DONE_INSIDE));
    sequence->Add(new SCRIPTED_TASK(journal, "c", SCRIPTED_TASK::AT_ONCE));
    sequence->Start(); // deletes itself before returning
    EXPECT_EQ(
        (std::vector<std::string>{"execute a", "delete a", "execute b", "delete b", "execute c", "delete c"}),
        journal.entries);
}

TEST(TaskSequence, AsynchronousTaskContinuesTheSequenceWhenItReportsDone)
{
    JOURNAL journal;
    auto* sequence = new TASK_SEQUENCE;
    sequence->Add(new SCRIPTED_TASK(journal, "a", SCRIPTED_TASK::LATER));
    sequence->Add(new SCRIPTED_TASK(journal, "b", SCRIPTED_TASK::AT_ONCE));
    sequence->Start();
    // Start returned after task a gave 0: b has not run and a is still alive.
    EXPECT_EQ((std::vector<std::string>{"execute a"}), journal.entries);
    ASSERT_EQ(1u, journal.pending.size());
    // Continues from outside: a is deleted, b runs and is deleted, and the sequence deletes itself
    // before the call returns.
    journal.pending[0]->GetOwner()->TaskDone();
    EXPECT_EQ((std::vector<std::string>{"execute a", "delete a", "execute b", "delete b"}), journal.entries);
}

TEST(TaskSequence, StopOnASequenceNeverStartedRunsEveryTaskStopping)
{
    JOURNAL journal;
    auto* sequence = new TASK_SEQUENCE;
    sequence->Add(new SCRIPTED_TASK(journal, "a", SCRIPTED_TASK::AT_ONCE));
    sequence->Add(new SCRIPTED_TASK(journal, "b", SCRIPTED_TASK::AT_ONCE));
    // Tasks are still executed, but with the stopping flag, so each can wind up in its own way.
    // The sequence is gone afterwards.
    sequence->Stop();
    EXPECT_EQ((std::vector<std::string>{"execute a stopping", "delete a", "execute b stopping", "delete b"}),
              journal.entries);
}

TEST(TaskSequence, StopFromInsideATaskIsCarriedOutWhenItsCallReturns)
{
    JOURNAL journal;
    auto* sequence = new TASK_SEQUENCE;
    sequence->Add(new SCRIPTED_TASK(journal, "a", SCRIPTED_TASK::STOP_INSIDE));
    sequence->Add(new SCRIPTED_TASK(journal, "b", SCRIPTED_TASK::AT_ONCE));
    // Execute of a asks for the stop and returns 0. Then a.Stop is called and returns 1, a is
    // deleted, and b is executed with the flag set.
    sequence->Start();
    EXPECT_EQ((std::vector<std::string>{"execute a", "stop a", "delete a", "execute b stopping", "delete b"}),
              journal.entries);
}

TEST(TaskSequence, DiscardDeletesAnUnstartedSequenceAndRefusesAStartedOne)
{
    JOURNAL journal;
    auto* unstarted = new TASK_SEQUENCE;
    unstarted->Add(new SCRIPTED_TASK(journal, "a", SCRIPTED_TASK::AT_ONCE));
    // Deletes the task without executing it, so the journal holds a single entry.
    unstarted->Discard();
    EXPECT_EQ((std::vector<std::string>{"delete a"}), journal.entries);

    auto* started = new TASK_SEQUENCE;
    started->Add(new SCRIPTED_TASK(journal, "b", SCRIPTED_TASK::LATER));
    started->Start();
    {
        ASSERTION_CAPTURE capture;
        // Reported once and otherwise without effect: the sequence still waits for b, and the
        // pointer stays valid for the lines below.
        started->Discard();
        EXPECT_EQ(1u, capture.Count());
    }
    journal.pending.back()->GetOwner()->TaskDone(); // ends the sequence, which deletes itself
    EXPECT_EQ("delete b", journal.entries.back());
}

TEST(CountedLock, ReleaseIsTrueOnlyForTheOutermostHold)
{
    COUNTED_LOCK lock;
    lock.Acquire();
    lock.Acquire();
    EXPECT_EQ(2, lock.GetCount());
    // Two holds go to one, so the lock is still taken and the result is false. The next release
    // goes from 1 to 0 and returns true.
    EXPECT_FALSE(lock.Release());
    EXPECT_TRUE(lock.Release());
    EXPECT_EQ(0, lock.GetCount());
    ASSERTION_CAPTURE capture;
    EXPECT_FALSE(lock.Release()); // nothing held: reported, nothing released
    EXPECT_EQ(1u, capture.Count());
    EXPECT_EQ(0, lock.GetCount());
}

TEST(CountedLock, ReleaseFromAThreadWithoutAHoldIsRefused)
{
    COUNTED_LOCK lock;
    // Two promises fix the order: the holder acquires, this thread tries its release, and only
    // then does the holder let go.
    std::promise<void> held;
    std::promise<void> released;
    std::thread holder(
        [&]
        {
            lock.Acquire();
            held.set_value();
            released.get_future().wait();
            // The refused attempt must not have used up the hold, so this release is still the
            // outermost one.
            EXPECT_TRUE(lock.Release());
        });
    held.get_future().wait();
    {
        ASSERTION_CAPTURE capture;
        // The hold is the other thread's: nothing is released, and the lock stays taken.
        EXPECT_FALSE(lock.Release());
        EXPECT_EQ(1u, capture.Count());
    }
    // The count can be read from a thread that does not hold the lock.
    EXPECT_EQ(1, lock.GetCount());
    released.set_value();
    holder.join();
    EXPECT_EQ(0, lock.GetCount());
}

TEST(CountedLock, HoldersKeepTheLockFromOtherThreads)
{
    COUNTED_LOCK lock;
    int value = 0;
    {
        COUNTED_LOCK_HOLDER holder(lock);
        // Copying a holder takes a hold of its own, so each of the two destructors gives back one.
        COUNTED_LOCK_HOLDER copy(holder);
        EXPECT_EQ(2, lock.GetCount());
        // Adds the third hold for as long as the reference lives. The same thread may nest these
        // holds without blocking itself.
        LOCKED_REFERENCE<int> reference(value, lock);
        *reference = 5;
        EXPECT_EQ(3, lock.GetCount());
    }
    EXPECT_EQ(0, lock.GetCount());
    std::thread writers[4];
    for (auto& writer : writers)
        writer = std::thread(
            [&]
            {
                for (int i = 0; i < 1000; ++i)
                {
                    // Created inside the loop, so each increment is done under the lock and the
                    // lock is given up between rounds.
                    LOCKED_REFERENCE<int> reference(value, lock);
                    ++*reference;
                }
            });
    for (auto& writer : writers)
        writer.join();
    // The 5 stored above plus 4 threads times 1000 increments. A lost update would leave less.
    EXPECT_EQ(4005, value);
}

} // namespace
