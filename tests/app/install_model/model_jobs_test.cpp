// The install model's jobs and install-time queries on a scripted install
// manager: a result nobody fetches, the system-software report, flagged items
// and the defaults checks.
#include <chrono>
#include <future>
#include <thread>

#include "baselib/debugtools/assert.h"
#include "install_model/idevice_softwares.h"
#include "model_fixture.h"

namespace
{

class RECORDING_SOFTWARES final : public IDEVICE_SOFTWARES
{
public:
    void RegisterSoftware(uint32_t softwareKey, uint32_t timestamp) override
    {
        calls.emplace_back(softwareKey, timestamp);
    }
    std::vector<std::pair<uint32_t, uint32_t>> calls;
};

// A repository serving only the device-softwares component.
class ONE_COMPONENT_REPOSITORY final : public IREPOSITORY
{
public:
    void* Get(const GCOM_KEY* key) override
    {
        return key == IDEVICE_SOFTWARES::NAME() ? &softwares : nullptr;
    }
    void Release(const GCOM_KEY*, void*) override {}
    void AddFactories(const FACTORY_RECORD*, int) override {}
    void AddFactoriesTo(int, const FACTORY_RECORD*, int) override {}
    void AddModule(const void*) override {}
    void AddInitPhases(PHASE_REGISTRY* const*, int) override {}
    RECORDING_SOFTWARES softwares;
};

bool WaitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 400; ++i)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

ITEM_SETUP SystemItem(int32_t current)
{
    ITEM_SETUP setup{u"os", 1};
    setup.system = true;
    setup.current = current;
    setup.versions[1].m_softwareKey = 5001;
    setup.versions[1].m_timestamp = (int64_t(7) << 32) | 1234;
    setup.versions[1].m_handle = 77;
    setup.flags = 1;
    return setup;
}

} // namespace

TEST_F(ModelFixture, UnfetchedSpaceResultDoesNotBlockTheNextRequestForEver)
{
    Add(ITEM_SETUP{u"a"});
    Build();
    mModel->SetSpaceResultTimeout(200);
    int gone = 0, waiting = 0;
    mModel->RequestSpaceCalculation(&gone); // its page never fetches
    mModel->RequestSpaceCalculation(&waiting);
    EXPECT_TRUE(WaitUntil([&] { return mManager.CalculationCount() == 2; }));
    std::list<_DRIVESIZEDETAILS> sizes;
    EXPECT_TRUE(mModel->GetSizes(&waiting, sizes));
    EXPECT_EQ(sizes.size(), 1u);
    EXPECT_TRUE(CBackgroundJobs::GetInstance().WaitForIdle(10000));
}

// The UI thread never waits for a calculation: a choice changed while the
// back end calculates goes through at once, and the calculation goes on with
// the choices as they were when it started.
TEST_F(ModelFixture, ChoicesChangeWhileTheBackEndCalculates)
{
    INSTALL_ITEM* item = Add(ITEM_SETUP{u"a"});
    Build();
    const uint32_t before = item->action;
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    bool releasedByTheTest = false;
    std::vector<uint32_t> readAtTheEnd;
    mManager.whileCalculating = [&](const std::vector<INSTALL_ITEM*>& items)
    {
        entered.set_value();
        // A back end still calculating when the choice is made; it gives up
        // after a while so a model that makes the choice wait does not hang.
        releasedByTheTest = released.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        for (const INSTALL_ITEM* chosen : items)
            readAtTheEnd.push_back(chosen->action);
    };
    int page = 0;
    mModel->RequestSpaceCalculation(&page);
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    mModel->SetItemAction(*item, L(u"Don't install")); // takes the item lock on the UI thread
    EXPECT_FALSE(mModel->GetItems().empty());
    release.set_value();
    ASSERT_TRUE(CBackgroundJobs::GetInstance().WaitForIdle(10000));

    EXPECT_TRUE(releasedByTheTest) << "the choice waited for the calculation";
    EXPECT_NE(item->action, before);
    EXPECT_EQ(readAtTheEnd, std::vector<uint32_t>{before}) << "one set of choices for the whole calculation";
    std::list<_DRIVESIZEDETAILS> sizes;
    mModel->GetSizes(&page, sizes);
}

// At the program's end the jobs are joined: one waiting for a fetch that
// will not come, and those queued behind it, end at once.
TEST_F(ModelFixture, DroppedSpaceRequestsEndTheirJobsAtOnce)
{
    Add(ITEM_SETUP{u"a"});
    Build();
    int gone = 0, queued = 0;
    mModel->RequestSpaceCalculation(&gone); // its page never fetches; the timeout is a minute
    mModel->RequestSpaceCalculation(&queued);
    EXPECT_TRUE(WaitUntil([&] { return mManager.CalculationCount() == 1; }));
    EXPECT_FALSE(CBackgroundJobs::GetInstance().WaitForIdle(100)) << "the second waits for the fetch";
    mModel->DropSpaceRequests();
    EXPECT_TRUE(CBackgroundJobs::GetInstance().WaitForIdle(5000));
    EXPECT_EQ(mManager.CalculationCount(), 1) << "nothing is calculated once dropped";
}

TEST_F(ModelFixture, JobsReachTheInstallManager)
{
    Build();
    ASSERT_TRUE(CBackgroundJobs::GetInstance().StartJob3());
    ASSERT_TRUE(CBackgroundJobs::GetInstance().StartJob6());
    ASSERT_TRUE(CBackgroundJobs::GetInstance().WaitForIdle(10000));
    EXPECT_EQ(mManager.prepared, 1);
    EXPECT_EQ(mManager.regionsPrepared, 1);
    EXPECT_EQ(CBackgroundJobs::GetInstance().GetRunningCount(), 0);

    // Without a model a space job reports and ends.
    CInstallData* model = g_InstallData;
    g_InstallData = nullptr;
    ASSERTION_CAPTURE capture;
    ASSERT_TRUE(CBackgroundJobs::GetInstance().StartJob5());
    ASSERT_TRUE(CBackgroundJobs::GetInstance().WaitForIdle(10000));
    EXPECT_EQ(capture.Count(), 1u);
    g_InstallData = model;
}

TEST_F(ModelFixture, SystemSoftwareIsReportedUntilItsVersionIsDone)
{
    INSTALL_ITEM* os = Add(SystemItem(0));
    Build();
    IREPOSITORY* previous = GetRepositorySlot();
    ONE_COMPONENT_REPOSITORY repository;
    GetRepositorySlot() = &repository;

    EXPECT_TRUE(mModel->HasFlaggedLatestItem(true));
    ASSERT_TRUE(mModel->RegisterSystemSoftware());
    ASSERT_EQ(repository.softwares.calls.size(), 1u);
    EXPECT_EQ(repository.softwares.calls[0], std::make_pair(5001u, 1234u)) << "the time stamp's low 32 bits";

    mModel->MarkVersionDone(0); // handle 0 names no version
    EXPECT_FALSE(os->versions[0].m_done);
    mModel->MarkVersionDone(77);
    EXPECT_TRUE(os->versions[1].m_done);
    EXPECT_FALSE(mModel->HasFlaggedLatestItem(true));
    EXPECT_TRUE(mModel->HasFlaggedLatestItem(false));
    EXPECT_FALSE(mModel->RegisterSystemSoftware());
    EXPECT_EQ(repository.softwares.calls.size(), 1u);

    // Without the component nothing is reported, and nothing breaks.
    os->versions[1].m_done = false;
    GetRepositorySlot() = nullptr;
    {
        ASSERTION_CAPTURE capture;
        EXPECT_FALSE(mModel->RegisterSystemSoftware());
    }
    GetRepositorySlot() = previous;
}

TEST_F(ModelFixture, NothingToDoAndDefaults)
{
    ITEM_SETUP updatable{u"a", 1};
    updatable.current = 0;
    ITEM_SETUP offered{u"b", 2};
    Add(updatable);
    Add(offered);
    Build();
    EXPECT_TRUE(mModel->AllAtDefaults());
    EXPECT_FALSE(mModel->NothingToDo());
    for (INSTALL_ITEM* item : mModel->GetItems())
        mModel->SetItemAction(*item, L(u"Keep"));
    EXPECT_TRUE(mModel->NothingToDo()) << "kept and not installed";
    EXPECT_FALSE(mModel->AllAtDefaults());
    mModel->SetInstallRoundMode(1);
    EXPECT_TRUE(mModel->AllAtDefaults());
}

TEST_F(ModelFixture, StartInstallAsksWhenNoModeWasDecided)
{
    ITEM_SETUP on{u"a", 1};
    on.current = 1;
    INSTALL_ITEM* item = Add(on);
    Build();
    mModel->SetItemAction(*item, L(u"Remove"));
    mPort.answers = {INSTALL_MODEL_PORT::QUESTION_YES};
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(mModel->StartInstall(), 1);
    EXPECT_EQ(mPort.asked, std::vector<std::u16string>{L(u"Deleting")});
    EXPECT_EQ(mManager.installs, std::vector<bool>{true});
    mModel->SetDeleteMode(PLSETTINGS::DELETEMODE_DELETE);
    mModel->StartInstall();
    EXPECT_EQ(mManager.installs, (std::vector<bool>{true, false}));
}
