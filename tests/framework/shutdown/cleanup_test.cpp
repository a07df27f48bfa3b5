#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/registration/factorymanager.h"
#include "framework/gcom_init.h"

namespace
{

std::vector<std::string> g_cleanups;

void CleanupA()
{
    g_cleanups.push_back("0a");
}
void CleanupB()
{
    g_cleanups.push_back("0b");
}
void CleanupLate()
{
    g_cleanups.push_back("5");
}

PHASE_FUNCTIONS_REGISTRATION registerA(0, nullptr, &CleanupA, 0);
PHASE_FUNCTIONS_REGISTRATION registerLate(5, nullptr, &CleanupLate, 0);
PHASE_FUNCTIONS_REGISTRATION registerB(0, nullptr, &CleanupB, 0);

} // namespace

TEST(FrameworkShutdown, CleanupsRunFromTheLastPhaseDown)
{
    int count = 0;
    PHASE_REGISTRY* const* table = FACTORY_MANAGER::GetPhaseTable(count);
    GCOMInit()->AddInitPhases(table, count);
    EXPECT_TRUE(g_cleanups.empty());
    GCOMDone();
    EXPECT_EQ(g_cleanups, (std::vector<std::string>{"5", "0a", "0b"}));
    GCOMDone();
    EXPECT_EQ(g_cleanups.size(), 3u);
}
