// CBackgroundJobs: runs the long back-end calls of the install model and of the
// system-files installer on worker threads, one thread per job, so the page
// that asks stays responsive; results come back as the back end's events.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

// One job to run: made by a starter, freed by the job's thread after the job.
struct BACKGROUND_JOB
{
    int32_t job = -1;
};

class CBackgroundJobs
{
public:
    // The process's instance, made on first use.
    static CBackgroundJobs& GetInstance();

    // Each starts a thread of its own for one job and returns at once; false
    // when no thread could be made. Jobs 0-2 drive the system-files installer
    // (start the update, cancel it, tell it the device went away); jobs 3-6
    // run g_InstallData's RunInstallManagerJob1, CollectItems, CalculateSpace
    // and RunInstallManagerJob2.
    bool StartJob0();
    bool StartJob1();
    bool StartJob2();
    bool StartJob3();
    bool StartJob4();
    bool StartJob5();
    bool StartJob6();

    // Own addition for shutdown and tests: waits until no job runs; false when
    // some still ran after the time (milliseconds, negative: no limit). The
    // threads of the jobs that ended are joined.
    bool WaitForIdle(int milliseconds);
    // Waits for every job and joins its thread (the program's end).
    void JoinAll();
    int GetRunningCount();

private:
    CBackgroundJobs() = default;
    bool Start(int32_t job);
    static void Run(BACKGROUND_JOB* record);

    // Joins the threads of the jobs that ended (under m_lock).
    void JoinEnded();

    struct WORKER
    {
        std::thread thread;
        bool ended = false;
    };

    std::mutex m_lock;
    std::condition_variable m_idle;
    int m_running = 0;
    std::list<WORKER> m_workers;
};
