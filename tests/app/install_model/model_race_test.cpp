// A collection on its job thread while the UI thread reads the model: the
// reader sees the whole model it built until the UI thread takes the new
// collection, and the records it holds stay readable. The install manager
// here makes new records for every collection and frees the ones before, as
// the back end does.
#include <atomic>
#include <thread>

#include "model_fixture.h"

namespace
{

// Counts the deliveries of the event it is subscribed to.
class EVENT_COUNTER final : public ZEV_EVENT_FUNCTOR
{
public:
    explicit EVENT_COUNTER(ZEVEventType id) : mId(id) { ZEVR_SubscribeEvent(this, id, this, false); }
    ~EVENT_COUNTER() override { ZEVR_UnsubscribeEvent(this, mId, this, false); }
    ZEVSTATUS Invoke(ZEVEventType, intptr_t, uintptr_t) override
    {
        ++mCount;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void* owner) const override { return owner == this; }
    int Count() const { return mCount; }

private:
    ZEVEventType mId;
    std::atomic<int> mCount{0};
};

// Runs a whole collection on a thread of its own, as background job 4 does.
void CollectOnAnotherThread(CInstallData& model)
{
    std::thread job([&model] { model.CollectItems(); });
    job.join();
}

std::vector<uint32_t> Keys(const std::vector<REGION_GROUP*>& regions)
{
    std::vector<uint32_t> keys;
    for (const REGION_GROUP* region : regions)
        keys.push_back(region->m_key);
    return keys;
}

class ModelRaceFixture : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        mModel = std::make_unique<CInstallData>(&mRenewing, &mStates, &mPort);
        REGION_TABLE table;
        for (uint32_t key : {1u, 2u, 3u})
            table.regions[key] = {key, u"Region " + std::u16string(1, char16_t(u'0' + key)), u""};
        mModel->SetRegionTable(table);
    }

    RENEWING_INSTALL_MANAGER mRenewing;
};

} // namespace

TEST_F(ModelRaceFixture, CollectionBetweenTheBuildAndTheReadsLeavesTheBuiltModelWhole)
{
    mRenewing.offers = {{u"a", 1}};
    mModel->CollectItems();
    mQueue.Drain();
    mModel->BuildItemModel(); // a page handling the ready event
    ASSERT_TRUE(mModel->GetItemsReady());
    const std::vector<INSTALL_ITEM*> held = mModel->GetItems();
    ASSERT_EQ(held.size(), 1u);
    const uintptr_t handle = held[0]->handle;

    // The next collection runs to its end before the page reads on.
    mRenewing.offers = {{u"b", 2}, {u"c", 3}};
    ASSERTION_CAPTURE failed;
    CollectOnAnotherThread(*mModel);
    EXPECT_TRUE(mModel->GetItemsReady());
    EXPECT_EQ(Keys(mModel->GetRegions(true)), std::vector<uint32_t>{1});
    EXPECT_EQ(mModel->GetItems(), held);
    EXPECT_EQ(mModel->FindItem(handle), held[0]);
    EXPECT_EQ(held[0]->removal_key, u"a") << "the records the page holds are the ones it was given";
    EXPECT_EQ(InstallModelChecks(failed), 0);

    // The UI thread takes the new collection whole.
    mQueue.Drain();
    ASSERT_TRUE(mModel->GetItemsReady());
    EXPECT_EQ(Keys(mModel->GetRegions(true)), (std::vector<uint32_t>{2, 3}));
    ASSERT_EQ(mModel->GetItems().size(), 2u);
    EXPECT_EQ(mModel->GetItems()[0]->removal_key, u"b");
    EXPECT_EQ(held[0]->removal_key, u"a") << "the last set stays readable until the next one is taken";
    EXPECT_EQ(InstallModelChecks(failed), 0);
}

// Collections that end before the UI thread took the one before: the UI
// thread takes only the newest; one asked for before a new collection started
// is never shown.
TEST_F(ModelRaceFixture, OnlyTheNewestCollectionIsTaken)
{
    mRenewing.offers = {{u"a", 1}};
    mModel->CollectItems();
    mQueue.Drain();
    ASSERT_TRUE(mModel->GetItemsReady());

    mRenewing.offers = {{u"b", 2}};
    CollectOnAnotherThread(*mModel);
    mRenewing.offers = {{u"c", 3}};
    CollectOnAnotherThread(*mModel);
    EXPECT_EQ(Keys(mModel->GetRegions(false)), std::vector<uint32_t>{1});
    mQueue.Drain();
    EXPECT_EQ(Keys(mModel->GetRegions(false)), std::vector<uint32_t>{3});

    // A collection that ended for an earlier request: the page asked again
    // meanwhile, so the model waits for the answer to that.
    mRenewing.offers = {{u"b", 2}};
    CollectOnAnotherThread(*mModel);
    mModel->StartCollectingItems(false);
    mModel->BuildItemModel();
    EXPECT_FALSE(mModel->GetItemsReady());
    ASSERT_TRUE(CBackgroundJobs::GetInstance().WaitForIdle(10000));
    mQueue.Drain();
    ASSERT_TRUE(mModel->GetItemsReady());
    EXPECT_EQ(Keys(mModel->GetRegions(false)), std::vector<uint32_t>{2});
}

// A page that asks for the build before the collection was handed over (its
// ready event overtook the hand-over) gets nothing, and hears the ready event
// again once the model is built.
TEST_F(ModelRaceFixture, PageAskingBeforeTheHandOverIsToldAgain)
{
    EVENT_COUNTER ready(ZEV_EVENT_ITEMS_READY);
    mRenewing.offers = {{u"a", 1}};
    mModel->StartCollectingItems(false);
    mModel->BuildItemModel();
    EXPECT_FALSE(mModel->GetItemsReady());
    ASSERT_TRUE(CBackgroundJobs::GetInstance().WaitForIdle(10000));
    const int fromTheBackEnd = ready.Count();
    mQueue.Drain();
    ASSERT_TRUE(mModel->GetItemsReady());
    EXPECT_EQ(Keys(mModel->GetRegions(true)), std::vector<uint32_t>{1});
    EXPECT_EQ(ready.Count(), fromTheBackEnd + 1);
}
