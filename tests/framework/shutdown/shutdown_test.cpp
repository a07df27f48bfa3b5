// GCOMDone ends the framework for the whole process, so it has a program of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/callbacks/deferred_call.h"
#include "baselib/lumcore/ithread_server.h"
#include "baselib/registration/factorymanager.h"
#include "framework/gcom_init.h"

namespace
{

class ISERVICE
{
public:
    GCOM_INTERFACE_NAME(ISERVICE)
    virtual ~ISERVICE() = default;
};

std::vector<std::string> g_log;

class SERVICE : public ISERVICE
{
public:
    SERVICE() { g_log.push_back("made"); }
    ~SERVICE() override { g_log.push_back("destroyed"); }
};

void CleanupA()
{
    g_log.push_back("0a");
}
void CleanupB()
{
    g_log.push_back("0b");
}
void CleanupLate()
{
    g_log.push_back("5");
}
void Append(std::vector<int>* calls)
{
    calls->push_back(1);
}

COMPONENT_FACTORY_OF<ISERVICE, SERVICE> g_factory;
PHASE_FUNCTIONS_REGISTRATION registerA(0, nullptr, &CleanupA, 0);
PHASE_FUNCTIONS_REGISTRATION registerLate(5, nullptr, &CleanupLate, 0);
PHASE_FUNCTIONS_REGISTRATION registerB(0, nullptr, &CleanupB, 0);
PHASE_FACTORY_REGISTRATION registerService(3, &g_factory, ISERVICE::NAME(), "TEST_SERVICE", 2);

} // namespace

TEST(FrameworkShutdown, EndsPhasesComponentsAndTheThreadOnce)
{
    IREPOSITORY* repository = GCOMInit();
    int count = 0;
    PHASE_REGISTRY* const* table = FACTORY_MANAGER::GetPhaseTable(count);
    repository->AddInitPhases(table, count);
    repository->Release(repository->Get<ISERVICE>());
    EXPECT_EQ(g_log, (std::vector<std::string>{"made"}));

    ITHREAD_SERVER* threads = repository->Get<ITHREAD_SERVER>();
    IFRAMEWORK_THREAD* thread = threads->GetFrameworkThread();
    std::vector<int> calls;
    RunFunctionOnThread(thread, DEFERRED_ALWAYS_QUEUE, &calls, &Append);

    GCOMDone();
    // Cleanups from the last phase down, then the made components.
    EXPECT_EQ(g_log, (std::vector<std::string>{"made", "5", "0a", "0b", "destroyed"}));
    // What was queued before the end still ran; nothing runs afterwards, and a
    // waiting poster is not left hanging.
    EXPECT_EQ(calls.size(), 1u);
    RunFunctionOnThread(thread, DEFERRED_ALWAYS_QUEUE | DEFERRED_WAIT, &calls, &Append);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(repository->Get<ISERVICE>(), nullptr);

    GCOMDone();
    EXPECT_EQ(g_log.size(), 5u);
}
