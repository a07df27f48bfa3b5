/*
 * Checks the registry of start-up and clean-up functions and factories, which is divided into
 * phases. The static objects below fill phase 3 before the tests run, and the tests then run or
 * inspect it. Registrations made inside tests go to phases 4 and 6, so the expected contents of
 * phase 3 do not depend on test order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/debugtools/assert.h"
#include "baselib/lumcore/gcom.h"
#include "baselib/registration/factorymanager.h"

namespace
{

// Shared log of the functions below. A test clears it before each run it checks.
std::vector<std::string> g_calls;

void X(uint32_t)
{
    g_calls.push_back("X");
}
void Y(uint32_t)
{
    g_calls.push_back("Y");
}
void Z(uint32_t argument)
{
    // Includes the argument, to show that RunInits hands its own argument on.
    g_calls.push_back("Z" + std::to_string(argument));
}
void Cleanup1()
{
    g_calls.push_back("c1");
}
void Cleanup2()
{
    g_calls.push_back("c2");
}

class IPROBE
{
public:
    GCOM_INTERFACE_NAME(IPROBE)
    virtual ~IPROBE() = default;
};
class PROBE : public IPROBE
{
};

// Static registration the way the system's source files do it.
PHASE_FUNCTIONS_REGISTRATION registerX(3, &X, &Cleanup1, 100);
// Registered second but with the lowest priority number, so it runs first. The null clean-up adds
// no entry.
PHASE_FUNCTIONS_REGISTRATION registerY(3, &Y, nullptr, 50);
// Has the same priority as X and is registered later, so its init runs before X's.
PHASE_FUNCTIONS_REGISTRATION registerZ(3, &Z, &Cleanup2, 100);
// Defined ahead of the registration that takes its address, and so initialised first.
COMPONENT_FACTORY_OF<IPROBE, PROBE> g_probeFactory;
PHASE_FACTORY_REGISTRATION registerProbe(3, &g_probeFactory, IPROBE::NAME(), "PROBE", 2);

} // namespace

TEST(FactoryManager, InitFunctionsRunByPriorityLaterFirstAmongEquals)
{
    PHASE_REGISTRY* phase = FACTORY_MANAGER::GetPhase(3, true);
    ASSERT_NE(phase, nullptr);
    g_calls.clear();
    phase->RunInits(7);
    // Y has 50; Z and X share 100, where the later registration goes first. Z7 carries the
    // argument 7.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Y", "Z7", "X"}));
    g_calls.clear();
    phase->RunCleanups();
    // Clean-ups run in the opposite order to the inits of X and Z: c1 belongs to X and c2 to Z.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c1", "c2"}));
}

TEST(FactoryManager, FactoriesAreKeptInRegistrationOrder)
{
    // With true as second argument, GetPhase returns an existing phase but does not create one.
    PHASE_REGISTRY* phase = FACTORY_MANAGER::GetPhase(3, true);
    ASSERT_EQ(phase->GetFactoryCount(), 1);
    const FACTORY_RECORD& record = phase->GetFactories()[0];
    EXPECT_EQ(record.factory, &g_probeFactory);
    EXPECT_EQ(record.key, IPROBE::NAME());
    EXPECT_STREQ(record.name, "PROBE");
    EXPECT_EQ(record.kind, 2);
}

TEST(FactoryManager, BothNullAddsNothing)
{
    // Without the second argument the phase is created on demand, so the result is not null.
    PHASE_REGISTRY* phase = FACTORY_MANAGER::GetPhase(4);
    ASSERT_NE(phase, nullptr);
    phase->AddFunctions(nullptr, nullptr, 1);
    EXPECT_EQ(phase->GetInitCount(), 0);
    EXPECT_EQ(phase->GetCleanupCount(), 0);
}

TEST(FactoryManager, ArraysGrowPastOneStep)
{
    PHASE_REGISTRY* phase = FACTORY_MANAGER::GetPhase(6);
    // Priorities fall from 250 to 1, so each new entry belongs in front of all earlier ones, the
    // hardest case for keeping the array sorted.
    for (int i = 0; i < 250; ++i)
        phase->AddFunctions(&X, &Cleanup1, 250 - i);
    ASSERT_EQ(phase->GetInitCount(), 250);
    for (int i = 1; i < 250; ++i)
        ASSERT_LE(phase->GetInits()[i - 1].priority, phase->GetInits()[i].priority);
    int count = 0;
    // Called for its side effect: it trims the arrays to their size, so the capacity checked next
    // is exactly 250.
    FACTORY_MANAGER::GetPhaseTable(count);
    EXPECT_EQ(phase->inits.capacity, 250);
}

TEST(FactoryManager, PhaseBounds)
{
    ASSERTION_CAPTURE capture;
    // Valid phases are 0 to 11. Both 12 and -1 lie just outside, and each is reported and gives
    // null.
    EXPECT_EQ(FACTORY_MANAGER::GetPhase(12, false), nullptr);
    EXPECT_EQ(FACTORY_MANAGER::GetPhase(-1, false), nullptr);
    EXPECT_GE(capture.Count(), 2u);
    capture.Clear();
    // A phase never used stays absent when asked without creation.
    EXPECT_EQ(FACTORY_MANAGER::GetPhase(9, true), nullptr);
    // The second query shows that the first did not create the phase.
    EXPECT_EQ(FACTORY_MANAGER::GetPhase(9, true), nullptr);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(FactoryManager, PhaseTableAlwaysHasTwelveEntries)
{
    int count = 0;
    PHASE_REGISTRY* const* table = FACTORY_MANAGER::GetPhaseTable(count);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(table[3], FACTORY_MANAGER::GetPhase(3, true));
    // Phases nobody has used have a null slot in the table, so a caller must check before using
    // one.
    EXPECT_EQ(table[10], nullptr);
    EXPECT_EQ(table[3]->inits.capacity, table[3]->inits.count);
}
