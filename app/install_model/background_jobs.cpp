/*
 * Runs numbered jobs on threads of their own. A starter passes its number to Start, which lists
 * and counts a worker and launches its thread; the thread calls Run, then marks the worker ended
 * and lowers the count, and the last one wakes WaitForIdle. A thread cannot join itself, so ended
 * ones are joined by the next Start or WaitForIdle. The list, the count and the ended flags are
 * shared and are touched under m_lock.
 */
#include "install_model/background_jobs.h"

#include <exception>
#include <thread>

#include "backend/iinstall_manager.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "install_model/install_data.h"

CBackgroundJobs& CBackgroundJobs::GetInstance()
{
    static CBackgroundJobs instance;
    return instance;
}

bool CBackgroundJobs::StartJob0()
{
    return Start(0);
}
bool CBackgroundJobs::StartJob1()
{
    return Start(1);
}
bool CBackgroundJobs::StartJob2()
{
    return Start(2);
}
bool CBackgroundJobs::StartJob3()
{
    return Start(3);
}
bool CBackgroundJobs::StartJob4()
{
    return Start(4);
}
bool CBackgroundJobs::StartJob5()
{
    return Start(5);
}
bool CBackgroundJobs::StartJob6()
{
    return Start(6);
}

bool CBackgroundJobs::Start(int32_t job)
{
    auto* record = new BACKGROUND_JOB{job};
    std::lock_guard<std::mutex> lock(m_lock);
    JoinEnded();
    ++m_running;
    m_workers.emplace_back();
    // The address stays valid while other workers come and go, because a std::list does not move
    // its elements.
    WORKER* worker = &m_workers.back();
    try
    {
        // Started under the lock, so the thread's end finds its place filled in.
        worker->thread = std::thread(
            [record, worker]
            {
                Run(record);
                CBackgroundJobs& jobs = GetInstance();
                std::lock_guard<std::mutex> ended(jobs.m_lock);
                worker->ended = true;
                if (--jobs.m_running == 0)
                    jobs.m_idle.notify_all();
            });
    }
    catch (const std::exception& error)
    {
        DebugLog({"main", 1, __FILE__}, "background job %d: no thread (%s)", job, error.what());
        // Run will not get the record, so it is freed here. The lock is still held, so the last
        // worker in the list is the one added above.
        delete record;
        m_workers.pop_back();
        --m_running;
        return false;
    }
    return true;
}

void CBackgroundJobs::Run(BACKGROUND_JOB* record)
{
    // Jobs 0 to 2 need the installer; if none is returned, the job ends without doing anything.
    IRootSwInstaller* installer = nullptr;
    if (record->job >= 0 && record->job <= 2)
        ZEVR_GetRootSwInstallManager(installer);
    CInstallData* model = g_InstallData;
    switch (record->job)
    {
    case 0:
        if (installer != nullptr)
            installer->StartUpdate(0);
        break;
    case 1:
        if (installer != nullptr)
            installer->CancelUpdate();
        break;
    case 2:
        if (installer != nullptr)
            installer->OnDeviceDisconnected();
        break;
    case 3:
        if (model != nullptr)
            model->RunInstallManagerJob1();
        break;
    case 4:
        if (model != nullptr)
            model->CollectItems();
        break;
    case 5:
        if (ASSERT_AS(model != nullptr, "g_InstallData"))
            model->CalculateSpace();
        break;
    case 6:
        if (model != nullptr)
            model->RunInstallManagerJob2();
        break;
    default:
        break;
    }
    delete record;
}

void CBackgroundJobs::JoinEnded()
{
    for (auto it = m_workers.begin(); it != m_workers.end();)
    {
        // A running worker is skipped: its thread needs m_lock to finish, so joining it under the
        // lock would deadlock.
        if (!it->ended)
        {
            ++it;
            continue;
        }
        // Past its last touch of the list: the join is short.
        it->thread.join();
        it = m_workers.erase(it);
    }
}

void CBackgroundJobs::JoinAll()
{
    WaitForIdle(-1);
}

bool CBackgroundJobs::WaitForIdle(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The condition is checked before waiting, so with no job running this returns at once, even
    // for a time of 0.
    auto idle = [this] { return m_running == 0; };
    bool done = true;
    if (milliseconds < 0)
        m_idle.wait(lock, idle);
    else
        done = m_idle.wait_for(lock, std::chrono::milliseconds(milliseconds), idle);
    JoinEnded();
    return done;
}

int CBackgroundJobs::GetRunningCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_running;
}
