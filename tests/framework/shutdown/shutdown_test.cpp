// GCOMDone ends the framework for the whole process, so it has a program of its own.
#include <gtest/gtest.h>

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

int g_alive = 0;

class SERVICE : public ISERVICE
{
public:
    SERVICE() { ++g_alive; }
    ~SERVICE() override { --g_alive; }
};

void Append(std::vector<int>* calls)
{
    calls->push_back(1);
}

} // namespace

TEST(FrameworkShutdown, DestroysMadeComponentsAndStopsTheThread)
{
    static COMPONENT_FACTORY_OF<ISERVICE, SERVICE> factory;
    const FACTORY_RECORD record{&factory, ISERVICE::NAME(), "TEST_SERVICE", 2};
    IREPOSITORY* repository = GCOMInit();
    repository->AddFactories(&record, 1);
    repository->Release(repository->Get<ISERVICE>());
    EXPECT_EQ(g_alive, 1);

    ITHREAD_SERVER* threads = repository->Get<ITHREAD_SERVER>();
    IFRAMEWORK_THREAD* thread = threads->GetFrameworkThread();
    std::vector<int> calls;
    RunFunctionOnThread(thread, DEFERRED_ALWAYS_QUEUE, &calls, &Append);

    GCOMDone();
    EXPECT_EQ(g_alive, 0);
    // What was queued before the end still ran; nothing runs afterwards, and a
    // waiting poster is not left hanging.
    EXPECT_EQ(calls.size(), 1u);
    RunFunctionOnThread(thread, DEFERRED_ALWAYS_QUEUE | DEFERRED_WAIT, &calls, &Append);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(repository->Get<ISERVICE>(), nullptr);
    GCOMDone();
}
