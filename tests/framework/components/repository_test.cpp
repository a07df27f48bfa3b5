/*
 * Exercises the component repository: one instance per process, lookup by interface key, and
 * components made by factories on first demand. A lookup goes from an interface's NAME() record to
 * the component, and each Get is paired with a Release. The greeter classes exist to count
 * constructions, which shows when the factory really runs.
 */
#include <gtest/gtest.h>

#include "baselib/lumcore/ithread_server.h"
#include "baselib/lumcore/ivariant_server.h"
#include "baselib/registration/factorymanager.h"
#include "framework/gcom_init.h"

namespace
{

class IUNKNOWN_TO_ALL
{
public:
    GCOM_INTERFACE_NAME(IUNKNOWN_TO_ALL)
};

class IGREETER
{
public:
    GCOM_INTERFACE_NAME(IGREETER)
    virtual ~IGREETER() = default;
    virtual int Greet() = 0;
};

int g_greetersMade = 0;

class GREETER : public IGREETER
{
public:
    GREETER() { ++g_greetersMade; }
    int Greet() override { return 42; }
};

} // namespace

TEST(Repository, GCOMInitReturnsOneRepository)
{
    IREPOSITORY* repository = GCOMInit();
    ASSERT_NE(repository, nullptr);
    EXPECT_EQ(repository, GCOMInit());
}

TEST(Repository, KeyRecordIsStableAndNamed)
{
    // Compares the addresses of the records, so repeated calls must return the same record and not
    // an equal copy.
    EXPECT_EQ(IGREETER::NAME(), IGREETER::NAME());
    EXPECT_STREQ(IGREETER::NAME()->name, "IGREETER::NAME()");
    EXPECT_STREQ(ITHREAD_SERVER::NAME()->name, "ITHREAD_SERVER::NAME()");
}

TEST(Repository, UnknownKeyGivesNullAndNullReleaseIsAccepted)
{
    IREPOSITORY* repository = GCOMInit();
    EXPECT_EQ(repository->Get<IUNKNOWN_TO_ALL>(), nullptr);
    EXPECT_EQ(repository->Get(nullptr), nullptr);
    repository->Release<IUNKNOWN_TO_ALL>(nullptr);
    repository->Release(ITHREAD_SERVER::NAME(), nullptr);
    repository->Release(nullptr, nullptr);
}

TEST(Repository, ServesItsOwnComponents)
{
    IREPOSITORY* repository = GCOMInit();
    ITHREAD_SERVER* threads = repository->Get<ITHREAD_SERVER>();
    IVARIANT_SERVER* variants = repository->Get<IVARIANT_SERVER>();
    ASSERT_NE(threads, nullptr);
    ASSERT_NE(variants, nullptr);
    EXPECT_EQ(threads, repository->Get<ITHREAD_SERVER>());
    EXPECT_NE(threads->GetFrameworkThread(), nullptr);
    // Released twice because the component was fetched twice above.
    repository->Release(threads);
    repository->Release(threads);
    repository->Release(variants);
}

TEST(Repository, FactoryMakesItsComponentOnceWhenFirstAsked)
{
    // Static, because the repository outlives this test and has been given the factory's address.
    static COMPONENT_FACTORY_OF<IGREETER, GREETER> factory;
    const FACTORY_RECORD record{&factory, IGREETER::NAME(), "TEST_GREETER", 2};
    IREPOSITORY* repository = GCOMInit();
    // InitModule hands the same records over twice.
    repository->AddFactoriesTo(0, &record, 1);
    repository->AddFactories(&record, 1);
    // Registering makes nothing; the first Get below does.
    EXPECT_EQ(g_greetersMade, 0);

    IGREETER* first = repository->Get<IGREETER>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Greet(), 42);
    repository->Release(first);
    // The Release before this did not destroy the component: the same object comes back and the
    // count stays at 1.
    IGREETER* second = repository->Get<IGREETER>();
    EXPECT_EQ(second, first);
    repository->Release(second);
    EXPECT_EQ(g_greetersMade, 1);
}
