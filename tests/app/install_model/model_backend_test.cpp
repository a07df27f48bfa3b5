// The install model against the real back end and the in-process demo
// service: collection through the background job, the space requests, the
// delete-mode decision, the install start and the once-per-process check.
#include <thread>

#include "../../backend_install/install_fixture.h"
#include "model_fixture.h"

namespace
{

// Counts over what the recorder holds at the moment of the call, including events from earlier
// steps. A test that wants only its own events has to clear the recorder first.
size_t CountOf(INSTALL_RECORDER& recorder, ZEVEventType id)
{
    size_t count = 0;
    for (const INSTALL_EVENT& event : recorder.Events())
        count += event.id == id ? 1 : 0;
    return count;
}

// Waits up to 20 s for count events of that id.
bool WaitForCount(INSTALL_RECORDER& recorder, ZEVEventType id, size_t count)
{
    // 400 polls with a 50 ms pause make up the 20 s. The count is read before the first pause, so
    // events that are already recorded return at once.
    for (int i = 0; i < 400; ++i)
    {
        if (CountOf(recorder, id) >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The result refers into the caller's list, so that list has to outlive it. When every row is one
// of the two named ones, the test is marked failed and a static empty row is returned, which lets
// the caller finish its remaining checks.
const _DRIVESIZEDETAILS& DeviceRow(const std::list<_DRIVESIZEDETAILS>& sizes)
{
    for (const _DRIVESIZEDETAILS& row : sizes)
    {
        if (row.name != u"Download cache" && row.name != u"Not fit")
            return row;
    }
    ADD_FAILURE() << "no device row";
    static _DRIVESIZEDETAILS none;
    return none;
}

} // namespace

class ModelBackendFixture : public InstallFixture
{
protected:
    void SetUp() override
    {
        InstallFixture::SetUp();
        // The queue is installed before a model exists, because a collection posts its build there
        // and the tests decide with Drain when that build runs.
        SetUiThreadQueue(&mQueue);
        // With translation off, the tests of this fixture can pass plain keys such as "Keep" or
        // "Remove" as labels. The tests on the scripted managers have to wrap them in L() instead.
        mPort.translate = false;
        mPort.backendRemovable = true;
    }

    void TearDown() override
    {
        // The order matters: a job still running may use the model, so the jobs end before the
        // model goes. The queue is drained while it is still installed, and the recorder, a member
        // of this fixture, is unsubscribed before the fixture is destroyed.
        CBackgroundJobs::GetInstance().WaitForIdle(20000);
        mModel.reset();
        mQueue.Drain();
        SetUiThreadQueue(nullptr);
        for (ZEVEventType id : {ZEV_EVENT_ITEMS_BUSY, ZEV_EVENT_BACKUP_RECOMMENDED})
            ZEVR_UnsubscribeEvent(nullptr, id, &mModelEvents, false);
        InstallFixture::TearDown();
    }

    void Configure(const std::string& extra)
    {
        // The reload makes the new text count for a back end that is already running, so a test
        // may call this again halfway, as the delete-mode table does for each row.
        WriteConfig(Service().BaseUrl().toString().toStdString(), extra);
        ZEVR_LoadConfig();
    }

    // The back end on the device, the model on the real managers, its
    // regions prepared and its items collected and built as the program does.
    void StartModel(const std::string& extra = "")
    {
        // The configuration carries the base URL of this test's service, so it has to be written
        // and loaded before the back end is initialised.
        Configure(extra);
        ZEVR_ResetServiceUrl();
        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
        // Both recorders subscribe before the rescan and the jobs start, otherwise the event that
        // carries the region table could pass unseen.
        for (ZEVEventType id : InstallEventIds())
            ZEVR_SubscribeEvent(nullptr, id, &mRecorder, false);
        for (ZEVEventType id : {ZEV_EVENT_ITEMS_BUSY, ZEV_EVENT_BACKUP_RECOMMENDED})
            ZEVR_SubscribeEvent(nullptr, id, &mModelEvents, false);
        mStarted = true;
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
        ASSERT_TRUE(ZEVR_IsDeviceConnected());
        // Two null managers select the real ones. Constructing the model also makes it the global
        // g_InstallData, which the next line checks and which the last test has to undo for its
        // second model.
        mModel = std::make_unique<CInstallData>(nullptr, nullptr, &mPort);
        ASSERT_EQ(g_InstallData, mModel.get());
        ASSERT_TRUE(CBackgroundJobs::GetInstance().StartJob3());
        ASSERT_TRUE(CBackgroundJobs::GetInstance().StartJob6());
        // The events are searched only after both jobs have ended, so what they report is already
        // recorded.
        ASSERT_TRUE(CBackgroundJobs::GetInstance().WaitForIdle(20000));
        // Each ZEV_EVENT_ITEMS_CHANGED holds the address of a region table in its first value. The
        // loop does not stop at a match, so the table of the latest event is the one taken.
        const REGION_TABLE* table = nullptr;
        for (const INSTALL_EVENT& event : mRecorder.Events())
        {
            if (event.id == ZEV_EVENT_ITEMS_CHANGED)
                table = reinterpret_cast<const REGION_TABLE*>(event.first);
        }
        ASSERT_NE(table, nullptr);
        // The model needs its regions before it builds: without a table the build succeeds but
        // yields no region at all.
        mModel->SetRegionTable(*table);
        mRecorder.Clear();
        // The job only collects and posts the build; Drain then runs the build on this thread.
        // Draining before the job is idle could find an empty queue and leave the items not ready.
        mModel->StartCollectingItems(false);
        ASSERT_TRUE(CBackgroundJobs::GetInstance().WaitForIdle(20000));
        mQueue.Drain();
        ASSERT_TRUE(mModel->GetItemsReady());
    }

    // A missing key marks the test failed without stopping it. The shared static item is returned
    // so that callers can dereference the result without a null check.
    INSTALL_ITEM* ModelItem(const std::u16string& id)
    {
        for (INSTALL_ITEM* item : mModel->GetItems())
        {
            if (item->removal_key == id)
                return item;
        }
        ADD_FAILURE() << "no item";
        static INSTALL_ITEM none;
        return &none;
    }

    // Everything kept, then the given removals.
    void KeepAllBut(const std::vector<std::u16string>& removed)
    {
        // New items start with their default choice, which may be an update. Setting all of them
        // to "Keep" first leaves the listed removals as the only changes; an item that is not
        // installed stays off the device under "Keep".
        for (INSTALL_ITEM* item : mModel->GetItems())
            mModel->SetItemAction(*item, u"Keep");
        for (const std::u16string& id : removed)
            mModel->SetItemAction(*ModelItem(id), u"Remove");
    }

    SCRIPTED_PORT mPort;
    TEST_UI_QUEUE mQueue;
    INSTALL_RECORDER mModelEvents;
    std::unique_ptr<CInstallData> mModel;
};

TEST_F(ModelBackendFixture, CollectsAndBuildsOnTheUiThread)
{
    StartModel();
    std::vector<INSTALL_EVENT> busy = mModelEvents.Events();
    // Guards the index size() - 2 below. Only the last two events are compared, 1 for busy and
    // then 0 for ready, so earlier pairs do no harm.
    ASSERT_GE(busy.size(), 2u);
    EXPECT_EQ(busy[busy.size() - 2].statusCode, 1u);
    EXPECT_EQ(busy.back().statusCode, 0u) << "ready once built";

    INSTALL_ITEM* map = ModelItem(u"map_western_europe");
    EXPECT_EQ(mModel->FindItem(map->handle), map);
    EXPECT_EQ(map->action, uint32_t(INSTALL_ACTION_LATEST));
    EXPECT_TRUE(map->has_update);
    REGION_GROUP* region = mModel->FindRegionGroup(map->region_key);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->m_name, u"Western Europe");
    EXPECT_TRUE(region->m_hasUpdatableItem);
    // Status 3 means that the latest version will be installed, which agrees with the default
    // action checked above.
    EXPECT_EQ(mModel->GetItemStatus(map->handle), 3);
    // The system software is kept by the back end whatever the label says.
    INSTALL_ITEM* software = ModelItem(u"software_navigation");
    mModel->SetItemAction(*software, u"Remove");
    EXPECT_EQ(software->action, uint32_t(INSTALL_ACTION_KEEP));
    EXPECT_EQ(software->target_version, software->current_version);
}

// The back end makes new records for every collection and ends the ones
// before: those the UI thread reads stay alive until it takes the new set,
// and the set before that stays for the pages still holding it.
TEST_F(ModelBackendFixture, HeldRecordsOutliveTheNextCollection)
{
    StartModel();
    // This copies the pointers, not the records, so comparing against it later compares addresses.
    // The keys are copied as text below to show that the old records still hold what they held.
    const std::vector<INSTALL_ITEM*> held = mModel->GetItems();
    ASSERT_FALSE(held.empty());
    std::vector<std::u16string> names;
    for (const INSTALL_ITEM* item : held)
        names.push_back(item->removal_key);
    auto namesOf = [](const std::vector<INSTALL_ITEM*>& items)
    {
        std::vector<std::u16string> out;
        for (const INSTALL_ITEM* item : items)
            out.push_back(item->removal_key);
        return out;
    };

    // The collection runs off the UI thread, as it does in the background job, and is joined at
    // once. Its result then waits in the queue while the model still hands out the old set.
    std::thread job([this] { mModel->CollectItems(); });
    job.join();
    ASSERT_TRUE(mModel->GetItemsReady());
    EXPECT_EQ(mModel->GetItems(), held) << "the model keeps its set until the UI thread takes the next";
    EXPECT_EQ(namesOf(held), names);

    mQueue.Drain();
    ASSERT_TRUE(mModel->GetItemsReady());
    // Since the old records are still alive, the new ones cannot have taken over their addresses.
    // Different pointers with equal keys therefore prove a new set of the same items.
    EXPECT_NE(mModel->GetItems(), held);
    EXPECT_EQ(namesOf(mModel->GetItems()), names);
    EXPECT_EQ(namesOf(held), names) << "the set before stays for the pages holding it";
}

TEST_F(ModelBackendFixture, SpaceRequestsAreServedInOrderAndReleasedOnce)
{
    StartModel();
    // Only the addresses of these two variables are used: they tell the model which page is
    // asking.
    int first = 0, second = 0; // two pages asking
    mRecorder.Clear();
    mModel->RequestSpaceCalculation(&first);
    mModel->RequestSpaceCalculation(&second);
    ASSERT_TRUE(WaitForCount(mRecorder, ZEV_EVENT_SPACE_CALCULATED, 1));
    // The pause gives a second calculation that started too early the time to show up in the
    // count.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(mModel->GetCalculationCount(), 1u) << "the second waits for the first result to be fetched";

    // The other page reading the first result does not release the next one.
    std::list<_DRIVESIZEDETAILS> before;
    // The second page receives the first calculation's sizes here, but the release depends on who
    // asked. Only a fetch by &first lets the waiting request go ahead.
    mModel->GetSizes(&second, before);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(CountOf(mRecorder, ZEV_EVENT_SPACE_CALCULATED), 1u);

    // The choices change before the first requester fetches: the second
    // calculation sees them.
    KeepAllBut({u"skin_day_night"});
    std::list<_DRIVESIZEDETAILS> mine;
    mModel->GetSizes(&first, mine);
    ASSERT_TRUE(WaitForCount(mRecorder, ZEV_EVENT_SPACE_CALCULATED, 2));
    std::list<_DRIVESIZEDETAILS> after;
    mModel->GetSizes(&second, after);
    // Neither the extra read nor the changed choices started a calculation of their own: two
    // requests, two calculations.
    EXPECT_EQ(mModel->GetCalculationCount(), 2u);
    EXPECT_GT(DeviceRow(before).m_addedSize, 0) << "the defaults update the map";
    // Everything else kept: the change is the skin going.
    EXPECT_GT(DeviceRow(after).m_removedSize, 0) << "the skin goes";
    // The added size is a net figure. If removing the skin frees 100 bytes and nothing else
    // changes, the removed size is 100 and the added size is -100.
    EXPECT_EQ(DeviceRow(after).m_addedSize, -DeviceRow(after).m_removedSize);
}

TEST_F(ModelBackendFixture, DeleteModeDecision)
{
    StartModel();
    constexpr int YES = INSTALL_MODEL_PORT::QUESTION_YES;
    // A stored 0 transfers without a question, 1 shows "Warning" first, and 2 or no value starts
    // with "Deleting". A no to "Deleting" leads on to "Warning", where yes gives mode 1 and no
    // cancels. Mode 2 alone does not mean cancelled: with nothing to remove the result is true and
    // the mode is also 2.
    struct CASE
    {
        const char* what;
        std::string config;
        bool removing;
        int setting; // -1: no stored value
        std::vector<int> answers;
        bool result;
        int mode;
        std::vector<std::u16string> asked;
    } cases[] = {
        {"transfer hidden", "[modules]\nshow_transfer_button = false\n", true, 0, {}, true, 1, {}},
        {"device family deletes", "[install]\nquenlo = true\n", true, 0, {}, true, 1, {}},
        {"nothing to remove", "", false, 1, {}, true, 2, {}},
        {"ask, yes: transfer", "", true, -1, {YES}, true, 0, {u"Deleting"}},
        {"ask, no, then yes: delete", "", true, 2, {0, YES}, true, 1, {u"Deleting", u"Warning"}},
        {"ask, no, no: cancelled", "", true, 2, {0, 0}, false, 2, {u"Deleting", u"Warning"}},
        {"delete, yes", "", true, 1, {YES}, true, 1, {u"Warning"}},
        {"delete, no: cancelled", "", true, 1, {0}, false, 2, {u"Warning"}},
        {"transfer", "", true, 0, {}, true, 0, {}},
        {"other values transfer", "", true, 7, {}, true, 0, {}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The configuration is written anew for each row, so a section from the row before cannot
        // decide the next one.
        Configure(c.config);
        KeepAllBut(c.removing ? std::vector<std::u16string>{u"skin_day_night"}
                              : std::vector<std::u16string>{});
        // A missing value and a stored 0 differ: the first asks, the second transfers silently.
        // The map is therefore emptied and filled only for settings from 0 up.
        mPort.settings.clear();
        if (c.setting >= 0)
            mPort.settings[u"delete_mode"] = uint32_t(c.setting);
        mPort.answers.assign(c.answers.begin(), c.answers.end());
        mPort.asked.clear();
        EXPECT_EQ(mModel->ConfirmDeleteMode(), c.result);
        EXPECT_EQ(mModel->GetDeleteMode(), c.mode);
        // The exact list is compared, so a question too many fails just like one that was left
        // out.
        EXPECT_EQ(mPort.asked, c.asked);
    }
}

TEST_F(ModelBackendFixture, InstallStartPassesTheTransferChoice)
{
    StartModel();
    KeepAllBut({u"skin_day_night"});
    // Without a decision the install asks first; cancelled, nothing starts.
    mPort.answers = {0, 0};
    {
        // A cancelled decision makes StartInstall return 0 and report one assertion, which is
        // counted here.
        ASSERTION_CAPTURE capture;
        EXPECT_EQ(mModel->StartInstall(), 0);
        EXPECT_EQ(capture.Count(), 1u);
    }
    EXPECT_EQ(mPort.asked.size(), 2u);
    EXPECT_TRUE(fs::exists(DeviceDir() / "content/skin_day_night.object"));

    // With 0 stored the decision needs no answer. Confirming before the start means that
    // StartInstall finds a decision and does not ask.
    mPort.settings[u"delete_mode"] = 0;
    ASSERT_TRUE(mModel->ConfirmDeleteMode());
    mRecorder.Clear();
    mModel->StartInstall();
    ASSERT_TRUE(mRecorder.WaitFor(ZEV_EVENT_INSTALL_DONE));
    // The done event alone is not taken as the end: the files are looked at only after the install
    // itself has finished.
    ZEVR_WaitForInstallEnd();
    EXPECT_FALSE(fs::exists(DeviceDir() / "content/skin_day_night.object"));
    EXPECT_TRUE(fs::exists(WorkingDir() / "store/content/skin_day_night.object")) << "transferred to the PC";
}

TEST_F(ModelBackendFixture, InstallStartDeletesWhenTheUserSaysSo)
{
    StartModel();
    KeepAllBut({u"skin_day_night"});
    mPort.settings[u"delete_mode"] = 1;
    // A stored 1 still asks "Warning", so one yes has to be ready. The missing file in the store
    // is what sets this outcome apart from a transfer, since the device file goes in both.
    mPort.answers = {INSTALL_MODEL_PORT::QUESTION_YES};
    ASSERT_TRUE(mModel->ConfirmDeleteMode());
    mRecorder.Clear();
    mModel->StartInstall();
    ASSERT_TRUE(mRecorder.WaitFor(ZEV_EVENT_INSTALL_DONE));
    ZEVR_WaitForInstallEnd();
    EXPECT_FALSE(fs::exists(DeviceDir() / "content/skin_day_night.object"));
    EXPECT_FALSE(fs::exists(WorkingDir() / "store/content/skin_day_night.object"));
}

TEST_F(ModelBackendFixture, BackupRecommendationFiresOncePerProcess)
{
    StartModel("[install]\nquenlo_behavior = 1\n");
    mModel->CheckQuenloBehaviorOnce();
    mModel->CheckQuenloBehaviorOnce();
    // A call from another thread shows that the check is not made once for each thread.
    std::thread([this] { mModel->CheckQuenloBehaviorOnce(); }).join();
    EXPECT_EQ(CountOf(mModelEvents, ZEV_EVENT_BACKUP_RECOMMENDED), 1u);

    // A first check that found another behaviour counts as the one check.
    CInstallData other(nullptr, nullptr, &mPort);
    // The second model checks first without the setting and then with it. The count has to stay at
    // the 1 that the first model caused.
    Configure("");
    other.CheckQuenloBehaviorOnce();
    Configure("[install]\nquenlo_behavior = 1\n");
    other.CheckQuenloBehaviorOnce();
    EXPECT_EQ(CountOf(mModelEvents, ZEV_EVENT_BACKUP_RECOMMENDED), 1u);
    // Constructing the second model touched the global pointer, so it is set back to the fixture's
    // model while both still exist.
    g_InstallData = mModel.get();
}
