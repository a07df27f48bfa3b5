/*
 * Hands the phase table built by static registration objects to the repository and checks what
 * ran, and in which order. The registered functions share one log and write "text@phase" into it,
 * so that log is the only evidence the test compares. The registrations happen while globals are
 * constructed, before the test body asks for the table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/lumcore/autogcom.h"
#include "baselib/registration/factorymanager.h"
#include "framework/gcom_init.h"

namespace
{

std::vector<std::string> g_log;

class ISTARTED
{
public:
    GCOM_INTERFACE_NAME(ISTARTED)
    virtual ~ISTARTED() = default;
    virtual const char* Hello() = 0;
};
class STARTED : public ISTARTED
{
public:
    const char* Hello() override { return "made in phase 1"; }
};

void Log(const char* what, uint32_t phase)
{
    g_log.push_back(std::string(what) + "@" + std::to_string(phase));
}
void Early(uint32_t phase)
{
    Log("early", phase);
}
void Late(uint32_t phase)
{
    Log("late", phase);
}
void UsesPhaseOneFactory(uint32_t phase)
{
    // Works only if the phase 1 factory is already known when phase 2 runs; otherwise the log gets
    // "missing".
    AUTOGCOM<ISTARTED> started;
    Log(started.Get() != nullptr ? started->Hello() : "missing", phase);
}
void Running(uint32_t phase)
{
    Log("running", phase);
}

COMPONENT_FACTORY_OF<ISTARTED, STARTED> g_startedFactory;
// Registered ahead of Early although it must run after it: the last argument orders a phase, so 10
// runs before 50 and 50 before 100.
PHASE_FUNCTIONS_REGISTRATION registerLate(2, &Late, nullptr, 50);
PHASE_FUNCTIONS_REGISTRATION registerEarly(2, &Early, nullptr, 10);
PHASE_FUNCTIONS_REGISTRATION registerUse(2, &UsesPhaseOneFactory, nullptr, 100);
PHASE_FUNCTIONS_REGISTRATION registerRunning(PROGRAM_PHASES::Phase_Running, &Running, nullptr, 100);
PHASE_FACTORY_REGISTRATION registerStarted(1, &g_startedFactory, ISTARTED::NAME(), "STARTED", 2);

} // namespace

TEST(StartUpPhases, HostRunsThePhasesInOrderWithTheirFactoriesFirst)
{
    g_pRepository = GCOMInit();
    int count = 0;
    PHASE_REGISTRY* const* table = FACTORY_MANAGER::GetPhaseTable(count);
    // Twelve entries are indexes 0 to 11, and the running phase is logged as 11.
    ASSERT_EQ(count, 12);
    g_log.clear();
    g_pRepository->AddInitPhases(table, count);
    EXPECT_EQ(g_log, (std::vector<std::string>{"early@2", "late@2", "made in phase 1@2", "running@11"}));
    // A second hand-over runs nothing again.
    g_pRepository->AddInitPhases(table, count);
    EXPECT_EQ(g_log.size(), 4u);
}
