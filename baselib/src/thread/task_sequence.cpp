/*
 * Runs a list of owned tasks one after another and deletes itself when none is left. A task
 * finishes at once, by a result of 1, or later through TaskDone; FinishCurrentAndContinue then
 * deletes it and executes the next. While a task's Execute or Stop is on the stack, mReentrantTrap
 * makes TaskDone and Stop leave only a note for the caller. After Start, Stop or TaskDone the
 * sequence may be gone, so callers must not touch it.
 */
#include "baselib/thread/task_sequence.h"

#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"

template <class... A> void TASK_SEQUENCE::Log(int flag, const char* format, const A&... args)
{
    if ((mLogFlags & flag) != 0)
        DebugLog({mSubSystemForLogging, 3, __FILE__}, format, args...);
}

TASK_SEQUENCE::~TASK_SEQUENCE()
{
    ASSERT_AS(mTasks.GetCount() == 0, "empty()");
    ASSERT(!mCurrentTask);
    while (mTasks.GetCount() > 0)
        delete mTasks.pop_front();
    delete mCurrentTask;
}

void TASK_SEQUENCE::Add(SEQUENCE_TASK* task)
{
    if (!ASSERT(task != nullptr))
        return;
    mTasks.push_back(task);
}

void TASK_SEQUENCE::SetLogging(int flags, const char* channel)
{
    mLogFlags = flags;
    mSubSystemForLogging = channel != nullptr ? channel : "main";
}

int TASK_SEQUENCE::ExecuteNext()
{
    if (mCurrentTask != nullptr)
    {
        ASSERT_MSG(false, "mCurrentTask");
        return 0;
    }
    SEQUENCE_TASK* task = mTasks.pop_front();
    if (task == ALLOCLESS_LIST<SEQUENCE_TASK>::End())
        return 1;
    mCurrentTask = task;
    const char* stopping = mStopping ? "true" : "false";
    Log(LOG_EXECUTE, "Execute(%s) request task: %s", stopping, task->GetName());
    // One marks a task call in progress. TaskDone raises it to two instead of deleting the task
    // under its own running method, and that then counts as a result of 1.
    mReentrantTrap = 1;
    task->mOwner = this;
    int result = task->Execute(mStopping);
    if (mReentrantTrap > 1)
        result = 1;
    else if (result == 0)
        Log(LOG_EXECUTE_ASYNC, "Execute(%s) asynch: %s", stopping, task->GetName());
    mReentrantTrap = 0;
    return result;
}

void TASK_SEQUENCE::Start()
{
    ASSERT(!mStarted);
    for (SEQUENCE_TASK* task : mTasks)
        task->mOwner = this;
    mStarted = true;
    if (!ASSERT(mTasks.GetCount() != 0))
    {
        // Nothing to run: the sequence is finished at once.
        delete this;
        return;
    }
    mStopPending = false;
    if (ExecuteNext() == 1)
    {
        FinishCurrentAndContinue();
        return;
    }
    if (mStopPending)
    {
        // Stop returns at once while this flag is set, so it is cleared to let the noted request
        // reach the task now running asynchronously.
        mStopping = false;
        Stop();
    }
}

void TASK_SEQUENCE::TaskDone()
{
    if (mReentrantTrap >= 1)
    {
        ASSERT(mReentrantTrap == 1);
        ++mReentrantTrap;
        return;
    }
    FinishCurrentAndContinue();
}

void TASK_SEQUENCE::FinishCurrentAndContinue()
{
    // A loop rather than recursion, so many tasks that finish at once do not deepen the stack.
    for (;;)
    {
        ASSERT(mCurrentTask);
        if (mCurrentTask != nullptr)
        {
            Log(LOG_DONE, "Task done: %s", mCurrentTask->GetName());
            delete mCurrentTask;
            mCurrentTask = nullptr;
        }
        if (mTasks.GetCount() == 0)
        {
            delete this;
            return;
        }
        // A stop noted during the finished task needs no delivery any more: mStopping is still set
        // and reaches the next task through Execute.
        mStopPending = false;
        if (ExecuteNext() == 1)
            continue;
        if (mStopPending)
        {
            mStopping = false;
            Stop();
        }
        return;
    }
}

void TASK_SEQUENCE::Stop()
{
    if (mStopping)
        return;
    mStopping = true;
    if (!mStarted)
    {
        // A sequence that never started still runs its tasks, with the stop flag passed to
        // Execute, and so reaches its normal end.
        Start();
        return;
    }
    if (mReentrantTrap >= 1)
    {
        mStopPending = true;
        return;
    }
    int result = 1;
    if (mCurrentTask == nullptr)
    {
        ASSERT_MSG(false, "!mCurrentTask");
    }
    else
    {
        Log(LOG_STOP, "Stop request task: %s", mCurrentTask->GetName());
        mReentrantTrap = 1;
        result = mCurrentTask->Stop();
        if (mReentrantTrap > 1)
            result = 1;
        else if (result == 0)
            Log(LOG_STOP_ASYNC, "Stop asynch: %s", mCurrentTask->GetName());
        mReentrantTrap = 0;
    }
    if (result == 1)
        FinishCurrentAndContinue();
}

void TASK_SEQUENCE::Discard()
{
    // A started sequence deletes itself when its last task ends; deleting it here as well
    // would leave that end working on freed memory.
    if (!ASSERT(!mStarted) || !ASSERT(!mCurrentTask))
        return;
    while (mTasks.GetCount() > 0)
        delete mTasks.pop_front();
    delete this;
}
