/*
 * Checks how AUTOGCOM holds a component: it asks the repository in g_pRepository for it when
 * constructed and gives it back once, either through Release or when the holder goes out of scope.
 * The fixture puts a counting fake into that global before each test and restores the earlier
 * pointer afterwards, so the tests read their results from the fake's maps.
 */
#include <gtest/gtest.h>

#include <map>

#include "baselib/debugtools/assert.h"
#include "baselib/lumcore/autogcom.h"

namespace
{

class ICOUNTER
{
public:
    GCOM_INTERFACE_NAME(ICOUNTER)
    int value = 5;
};

class IMISSING
{
public:
    GCOM_INTERFACE_NAME(IMISSING)
};

// Serves ICOUNTER only and counts the calls per key.
class FAKE_REPOSITORY : public IREPOSITORY
{
public:
    void* Get(const GCOM_KEY* key) override
    {
        // A key seen for the first time starts at zero, so the tests can also read counts for keys
        // that were not requested.
        ++gets[key];
        return key == ICOUNTER::NAME() ? &counter : nullptr;
    }
    void Release(const GCOM_KEY* key, void* component) override
    {
        ++releases[key];
        lastReleased = component;
    }
    void AddFactories(const FACTORY_RECORD*, int) override {}
    void AddFactoriesTo(int, const FACTORY_RECORD*, int) override {}
    void AddModule(const void*) override {}
    void AddInitPhases(PHASE_REGISTRY* const*, int) override {}

    ICOUNTER counter;
    std::map<const GCOM_KEY*, int> gets;
    std::map<const GCOM_KEY*, int> releases;
    void* lastReleased = nullptr;
};

class AutoGcomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old pointer has to be saved before the global is overwritten, or TearDown could not
        // restore it.
        saved = g_pRepository;
        g_pRepository = &repository;
    }
    void TearDown() override { g_pRepository = saved; }

    FAKE_REPOSITORY repository;
    IREPOSITORY* saved = nullptr;
};

} // namespace

TEST_F(AutoGcomTest, AcquiresOnConstructionAndReleasesOnceInAll)
{
    {
        AUTOGCOM<ICOUNTER> counter;
        EXPECT_EQ(counter->value, 5);
        counter.Release();
        EXPECT_EQ(counter.mObject, nullptr);
        // With mObject already null this call and the destructor both do nothing, which keeps the
        // release count at 1.
        counter.Release();
    }
    EXPECT_EQ(repository.gets[ICOUNTER::NAME()], 1);
    EXPECT_EQ(repository.releases[ICOUNTER::NAME()], 1);
    EXPECT_EQ(repository.lastReleased, &repository.counter);
}

TEST_F(AutoGcomTest, MissingComponentIsNullAndReportedPerUse)
{
    ASSERTION_CAPTURE capture;
    {
        AUTOGCOM<IMISSING> missing;
        EXPECT_EQ(missing.operator->(), nullptr);
        EXPECT_EQ(missing.operator->(), nullptr);
    }
    // Construction adds no report; the two come from the two uses of operator->.
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_NE(capture.Entries()[0].find("mObject != 0"), std::string::npos);
    // Nothing was held, so nothing is given back.
    EXPECT_EQ(repository.releases[IMISSING::NAME()], 0);
}

TEST_F(AutoGcomTest, ReadsTheSlotAtTheTimeOfUse)
{
    // The slot is a reference to the global pointer itself, so assigning to it switches the
    // repository for holders made later.
    IREPOSITORY*& slot = GetRepositorySlot();
    EXPECT_EQ(slot, &repository);
    slot = nullptr;
    AUTOGCOM<ICOUNTER> none;
    EXPECT_EQ(none.mObject, nullptr);
    slot = &repository;
    AUTOGCOM<ICOUNTER> some;
    EXPECT_NE(some.mObject, nullptr);
}
