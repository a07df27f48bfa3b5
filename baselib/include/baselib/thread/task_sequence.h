// A sequence that runs tasks one after another; each task finishes during its
// Execute call or later, when it calls TaskDone on its owner.
//
// A started sequence deletes itself once its last task has finished; a sequence
// that is never started is ended with Discard. It belongs to one thread.
#pragma once

#include "baselib/allocless_list.h"
#include "baselib/buffers/string_tmpl.h"

class TASK_SEQUENCE;

class SEQUENCE_TASK
{
public:
    explicit SEQUENCE_TASK(const CSTRING& name) : mName(name) {}
    SEQUENCE_TASK(const SEQUENCE_TASK&) = delete;
    SEQUENCE_TASK& operator=(const SEQUENCE_TASK&) = delete;
    virtual ~SEQUENCE_TASK() = default;

    // 1 when the task finished during the call, 0 when it reports completion later with
    // GetOwner()->TaskDone() (which deletes the task: it must be the task's last act).
    virtual int Execute(bool stopping) = 0;
    // Same meaning as Execute.
    virtual int Stop() = 0;

    TASK_SEQUENCE* GetOwner() const { return mOwner; }
    const CSTRING& GetName() const { return mName; }

    SEQUENCE_TASK* mALL_Next = nullptr;
    SEQUENCE_TASK* mALL_Prev = nullptr;

private:
    friend class TASK_SEQUENCE;
    TASK_SEQUENCE* mOwner = nullptr;
    CSTRING mName;
};

class TASK_SEQUENCE
{
public:
    // Log flags.
    enum
    {
        LOG_EXECUTE = 1,
        LOG_EXECUTE_ASYNC = 2,
        LOG_STOP = 4,
        LOG_STOP_ASYNC = 8,
        LOG_DONE = 16,
    };

    TASK_SEQUENCE() = default;
    TASK_SEQUENCE(const TASK_SEQUENCE&) = delete;
    TASK_SEQUENCE& operator=(const TASK_SEQUENCE&) = delete;

    // Appends a task; the sequence owns it.
    void Add(SEQUENCE_TASK* task);
    // Which steps are logged, at level 3 on the given channel.
    void SetLogging(int flags, const char* channel);
    // Runs the tasks in order. The sequence may be gone when this returns.
    void Start();
    // Stops the running task and runs the rest with the stopping flag set; on a sequence
    // never started, runs every task that way. From inside a task call the stop is carried
    // out when the call returns.
    void Stop();
    // Called by the running task once it has finished.
    void TaskDone();
    // Deletes a sequence that was never started, with its tasks; a started one is reported
    // and left to end by itself.
    void Discard();

    bool IsStarted() const { return mStarted; }
    bool IsStopping() const { return mStopping; }

private:
    ~TASK_SEQUENCE();
    // 1 when the next task finished during its call, else 0.
    int ExecuteNext();
    // Retires the current task and runs the following ones; may delete the sequence.
    void FinishCurrentAndContinue();
    template <class... A> void Log(int flag, const char* format, const A&... args);

    ALLOCLESS_LIST<SEQUENCE_TASK> mTasks;
    bool mStopping = false;
    bool mStarted = false;
    bool mStopPending = false;
    int mLogFlags = 0;
    const char* mSubSystemForLogging = "main";
    int mReentrantTrap = 0;
    SEQUENCE_TASK* mCurrentTask = nullptr;
};
