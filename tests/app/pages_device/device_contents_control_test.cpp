// The device-contents page's controller: when it validates, what each
// situation shows, the space-check debounce and the volume detach.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "device_contents_fixture.h"

namespace
{
// Each of the events the page needs before it validates, left out in turn.
TEST_F(DeviceContentsFixture, ValidatesOnlyOnceEveryConditionIsKnown)
{
    Add(1, 1); // one item, up to date
    const std::vector<ZEVEventType> needed = {ZEV_EVENT_DEVICE_CONTENT_CHANGED, ZEV_EVENT_ITEMS_CHANGED,
                                              ZEV_EVENT_900087, ZEV_EVENT_EXPIRED_CONTENT, ZEV_EVENT_900100};
    for (ZEVEventType missing : needed)
    {
        SCOPED_TRACE(testing::Message() << std::hex << missing);
        TearDown();
        SetUp();
        EVENT_SCRIPT all = GateEvents();
        EVENT_SCRIPT script;
        for (const SCRIPT_EVENT& event : all.Events())
        {
            if (event.id != missing)
                script.Add(event.id, event.first, event.second);
        }
        Run(script);
        EXPECT_FALSE(Validated());
        EXPECT_EQ(mPage->GetPageState() & DeviceContentsControl::ItemsReady, 0u);
        EXPECT_EQ(LastEnable(kInstall), 0); // not ready: stays disabled
        // A revalidation request goes past the missing condition.
        Run(EVENT_SCRIPT().Add(ZEV_EVENT_CONTENT_REVALIDATE));
        EXPECT_TRUE(Validated());
    }
}

// The region table comes from another thread than the device's events: the
// page validates whichever of them arrives last.
TEST_F(DeviceContentsFixture, ValidatesWhenTheRegionTableComesLast)
{
    Add(1, 1);
    EVENT_SCRIPT all = GateEvents();
    EVENT_SCRIPT script;
    const SCRIPT_EVENT* table = nullptr;
    for (const SCRIPT_EVENT& event : all.Events())
    {
        if (event.id == ZEV_EVENT_ITEMS_CHANGED)
            table = &event;
        else
            script.Add(event.id, event.first, event.second);
    }
    ASSERT_NE(table, nullptr);
    Run(script);
    EXPECT_FALSE(Validated());
    Run(EVENT_SCRIPT().Add(table->id, table->first, table->second));
    EXPECT_TRUE(Validated());
    EXPECT_NE(mPage->GetPageState() & DeviceContentsControl::ItemsReady, 0u);
}

TEST_F(DeviceContentsFixture, ExpiredContentOrRunningWorkHoldsTheValidation)
{
    Add(1, 1);
    EVENT_SCRIPT gate = GateEvents();
    ZEV_EXPIRED_CONTENT_LIST expired = {7};
    EVENT_SCRIPT script;
    for (const SCRIPT_EVENT& event : gate.Events())
    {
        if (event.id == ZEV_EVENT_EXPIRED_CONTENT)
            script.Add(event.id, reinterpret_cast<intptr_t>(&expired));
        else
            script.Add(event.id, event.first, event.second);
    }
    script.Add(ZEV_EVENT_BACKUP_STARTED).Add(ZEV_EVENT_REFRESH, 110);
    Run(script);
    EXPECT_FALSE(Validated());
    // The clean-up's refresh marks the check, but a backup still runs.
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_REFRESH, 113).Add(ZEV_EVENT_900100));
    EXPECT_FALSE(Validated());
    // A content-list change in flight holds it too, until its pair closes.
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_CONTENT_LIST_CHANGING).Add(ZEV_EVENT_RESTORE_FINISHED));
    EXPECT_EQ(mView->CallsOf("SetItemText(1006, \"[Validating device content. Please wait...]\")").size(),
              0u);
    EXPECT_FALSE(mPage->GetPageState() & DeviceContentsControl::ItemsReady);
    mView->ClearCalls();
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_CONTENT_LIST_CHANGED));
    EXPECT_TRUE(Validated());
    EXPECT_TRUE(mPage->GetPageState() & DeviceContentsControl::ItemsReady);
    // An unmatched end changes nothing.
    mView->ClearCalls();
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_CONTENT_LIST_CHANGED));
    EXPECT_FALSE(Validated());
}

// The expired contents are found by a collection, so their clean-up follows a
// validation: its refresh has the page collect the device's contents again,
// and the model no longer holds what the clean-up removed.
TEST_F(DeviceContentsFixture, TheExpiredContentsCleanUpIsReadByANewCollection)
{
    Add(1, 1);
    Add(2, 1);
    Run(GateEvents());
    ASSERT_TRUE(Validated());
    ASSERT_EQ(g_InstallData->GetItems().size(), 2u);
    mManager.records.pop_back(); // the clean-up deleted it
    mView->ClearCalls();
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_REFRESH, 110));
    EXPECT_FALSE(Validated()) << "only the clean-up's reason reads the device again";
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_REFRESH, 113));
    EXPECT_TRUE(Validated());
    EXPECT_EQ(g_InstallData->GetItems().size(), 1u);
    EXPECT_NE(mPage->GetPageState() & DeviceContentsControl::ItemsReady, 0u);
}

TEST_F(DeviceContentsFixture, NothingToInstallShowsTheContentOverview)
{
    Add(1, 1);
    Run(GateEvents());
    EXPECT_EQ(LastTitle(), "SetTitleText(\"Content overview\")");
    EXPECT_EQ(LastEnable(kInstall), 0);
    EXPECT_EQ(LastEnable(kMore), 1);
    EXPECT_EQ(LastShow(kBrowse), 1);
    EXPECT_EQ(LastShow(kRegionList), 0);
    EXPECT_TRUE(
        Has("SetItemText(1004, \"[You can see more details of your installed contents or delete unused "
            "contents (to free up some space) by pressing More button...]\")"));
    EXPECT_EQ(mManager.Calculations(), 1); // the map's colours are checked for space too
    EXPECT_EQ(mView->CallsOf("AddListItem").size(), 0u);
}

// Region rows and the status sentence for one region, several, and the
// mandatory round of a system update.
TEST_F(DeviceContentsFixture, UpdatesListTheRegionsWithTheirSentence)
{
    struct CASE
    {
        std::vector<uint32_t> updatable;
        bool systemOnly;
        size_t rows;
        const char* status;
    } cases[] = {
        {{1}, false, 1, "The following region has new contents available for installation:"},
        {{1, 2}, false, 2, "The following regions have new contents available for installation:"},
        {{1, 2},
         true,
         1,
         "You need to upgrade your system by installing this mandatory update before you can continue to "
         "install "
         "your content updates."},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.status);
        TearDown();
        mManager.records.clear();
        SetUp();
        for (uint32_t region : c.updatable)
            Add(region, 0, c.systemOnly && region == 2);
        mManager.multiRound = c.systemOnly;
        mManager.systemOnly = c.systemOnly;
        Run(GateEvents(c.updatable));
        EXPECT_EQ(LastTitle(), "SetTitleText(\"New contents available\")");
        EXPECT_EQ(mView->CallsOf("AddListItem").size(), c.rows);
        EXPECT_TRUE(Has("SetItemText(1006, \"[" + std::string(c.status) + "]\")"));
        EXPECT_TRUE(mPage->IsInstallOffered());
        EXPECT_EQ(mView->CallsOf("SetMapRegionState").size() >= c.updatable.size(), true);
    }
}

TEST_F(DeviceContentsFixture, UpdatesNeedALoginWhenTheConfigurationSaysSo)
{
    Add(1, 0);
    mPort.loginRequired = true;
    Run(GateEvents());
    EXPECT_TRUE(
        Has("SetItemText(1006, \"[You can update some contents on your device.]\\u000A[But you need to "
            "log in first.]\")"));
    EXPECT_EQ(LastEnable(kInstall), 0);
    EXPECT_EQ(LastEnable(kMore), 0);
    EXPECT_FALSE(mPage->IsInstallOffered());
    EXPECT_EQ(mManager.Calculations(), 0);
    // Logging in alone changes nothing until the next summary.
    mView->ClearCalls();
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_USER_LOGGED_IN, 1));
    EXPECT_EQ(LastEnable(kInstall), -1);
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_900087));
    EXPECT_TRUE(mPage->IsInstallOffered());
}

TEST_F(DeviceContentsFixture, FirstRoundOfAMultiRoundInstallAsksForTheSystemUpdateFirst)
{
    Add(1, 0);
    mManager.multiRound = true;
    mManager.firstRoundPending = true;
    Run(GateEvents());
    EXPECT_GE(mPort.Fired(ZEV_EVENT_SHOW_SWUPDATE_PAGE, 0), 1);
    EXPECT_EQ(LastShow(kSystemUpdates), 1);
    EXPECT_EQ(mManager.Calculations(), 0);
    EXPECT_EQ(mModel->GetInstallRoundMode(), 0);
}

// The first "Download cache" decides even when "Not fit" follows.
TEST_F(DeviceContentsFixture, SpaceAnswersShowOrHideTheNoFitWarning)
{
    struct CASE
    {
        std::vector<std::u16string> storages;
        int noFit;
    } cases[] = {
        {{u"Internal"}, 0},
        {{u"Internal", u"Not fit"}, 2},
        {{u"Download cache", u"Not fit"}, 1},
        {{u"Not fit", u"Download cache"}, 1},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.noFit);
        TearDown();
        mManager.records.clear();
        SetUp();
        Add(1, 0);
        mManager.SetSizes(c.storages);
        mView->Result("GetListCheckStates").checks = {{1, 1}};
        const int before = mManager.Calculations();
        Run(GateEvents());
        ASSERT_EQ(mManager.Calculations() - before, 1);
        EXPECT_EQ(mPage->GetNoFit(), c.noFit);
        EXPECT_EQ(LastShow(kNoFitPicture), c.noFit != 0 ? 1 : 0);
        EXPECT_EQ(LastEnable(kInstall), c.noFit != 0 ? 0 : 1);
        if (c.noFit != 0)
        {
            EXPECT_TRUE(Has("SetItemTextColor(1005, 255)"));
        }
    }
}

TEST_F(DeviceContentsFixture, NoRowCheckedKeepsInstallDisabledAfterTheSpaceAnswer)
{
    Add(1, 0);
    mManager.SetSizes({u"Internal"});
    mView->Result("GetListCheckStates").checks = {{1, 0}};
    Run(GateEvents());
    EXPECT_EQ(LastEnable(kInstall), 0);
}

TEST_F(DeviceContentsFixture, CheckBoxChangesWithinTheDelayStartOneCalculation)
{
    Add(1, 0);
    Add(2, 0);
    Run(GateEvents());
    const int before = mManager.Calculations();
    mView->ClearCalls();
    mPage->OnListValueChanged(0, 1, 0);
    mPage->OnListValueChanged(1, 2, 0);
    EXPECT_EQ(mView->CallsOf("SetTimer"),
              (std::vector<std::string>{"SetTimer(6754, 1000)", "SetTimer(6754, 1000)"}));
    EXPECT_EQ(mView->CallsOf("KillTimer").size(), 2u);
    EXPECT_EQ(mModel->GetRegionLabel(1), u"[Keep]");
    EXPECT_EQ(LastEnable(kInstall), 0);
    Settle();
    EXPECT_EQ(mManager.Calculations(), before);
    mPage->OnTimer(DeviceContentsControl::TIMER_SPACE_DEBOUNCE);
    Settle();
    EXPECT_EQ(mManager.Calculations(), before + 1);
    // Checked again: the region is upgraded.
    mPage->OnListValueChanged(0, 1, 1);
    EXPECT_EQ(mModel->GetRegionLabel(1), u"[Upgrade]");
}

TEST_F(DeviceContentsFixture, DetachesAtOnceOrAfterTheDelay)
{
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_DETACH_VOLUME, 0));
    EXPECT_EQ(mPort.detaches, 1);
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_DETACH_VOLUME, 1500));
    EXPECT_EQ(mPort.detaches, 1);
    EXPECT_TRUE(Has("SetTimer(6755, 1500)"));
    mPage->OnTimer(DeviceContentsControl::TIMER_DETACH);
    EXPECT_EQ(mPort.detaches, 2);
    EXPECT_TRUE(Has("KillTimer(6755)"));
}

TEST_F(DeviceContentsFixture, DetailsListTheRegionsUpdatesWithTheirReason)
{
    INSTALL_ITEM* map = Add(1, 0);
    map->versions[1].dealTypes = {u"New roads", u"Unused"};
    map->versions[1].rights = {RIGHT_INFO{}};
    INSTALL_ITEM* plain = Add(1, 0);
    plain->description = u"A plain update";
    plain->content_type = u"x-other";
    Add(2, 0);
    Run(GateEvents());
    std::vector<PACKAGE_ROW> rows;
    // Records the rows as the page hands them over.
    class VIEW final : public RECORDING_VIEW
    {
    public:
        explicit VIEW(std::vector<PACKAGE_ROW>* rows) : mRows(rows) {}
        void AddListItem(int listId, const void* row) override
        {
            if (listId == 1009)
                mRows->push_back(*static_cast<const PACKAGE_ROW*>(row));
        }
        bool StartSlideOpen(int) override { return true; }

    private:
        std::vector<PACKAGE_ROW>* mRows;
    };
    auto view = std::make_unique<VIEW>(&rows);
    auto* page = new DeviceContentsControl(view.get(), &mPort);
    page->RegisterItemIDs();
    page->FillRegionList();
    page->OnListNotify(1008, 0, 0, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].reason, u"[New roads]"); // one deal type per right
    EXPECT_EQ(rows[0].typeText, u"[maps]");
    EXPECT_EQ(rows[0].versionText, u"N/A");
    EXPECT_EQ(rows[1].reason, u"A plain update");
    EXPECT_EQ(rows[1].iconIndex, -1);
    EXPECT_EQ(rows[1].typeText, u"");
    EXPECT_EQ(
        view->CallsOf("SetItemText").back(),
        "SetItemText(1016, \"[The following new contents are going to be installed in region Region 1]\")");
    EXPECT_EQ(view->CallsOf("EnableItem"),
              (std::vector<std::string>{"EnableItem(1000, false)", "EnableItem(1001, false)"}));
    view.reset();
}

TEST_F(DeviceContentsFixture, ClosedWizardWaitsForPendingContentButNotForEver)
{
    mPort.pendingContent = true;
    for (int i = 0; i < DeviceContentsControl::kMaxWizardClosedRetries + 5; ++i)
        mPage->OnWizardClosed();
    EXPECT_EQ(mPort.Fired(ZEV_EVENT_WIZARD_CLOSED, 0), DeviceContentsControl::kMaxWizardClosedRetries);
}

TEST_F(DeviceContentsFixture, RefreshCompletionRunsOnTheUiThread)
{
    Add(1, 1);
    Run(GateEvents().Add(ZEV_EVENT_90001C));
    mView->ClearCalls();
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_REFRESH_DEVICE_CONTENTS));
    ASSERT_EQ(mPort.refreshes.size(), 1u);
    // The back end calls the completion on its own thread: nothing happens there.
    std::thread backend([this] { mPort.refreshes[0]->Invoke(ZEVSTATUS_SYSTEM_SUCCESS, 0, 0); });
    backend.join();
    EXPECT_TRUE(mPage->GetPageState() & DeviceContentsControl::RefreshPending);
    EXPECT_EQ(mPort.listings, 0);
    mQueue.Drain();
    EXPECT_FALSE(mPage->GetPageState() & DeviceContentsControl::RefreshPending);
    EXPECT_EQ(mPort.listings, 1);
    EXPECT_TRUE(Validated());
}

TEST_F(DeviceContentsFixture, RegionOutlinesBecomeOwnedHotspotsOnTheMap)
{
    REGION_OUTLINES outlines;
    outlines.word = 1;
    outlines.regions[3] = {0x2E7DB8, 170, 31, 182, 40};
    EVENT_SCRIPT script;
    script.Add(ZEV_EVENT_REGIONS_CHANGED, script.Keep(outlines));
    Run(script);
    ASSERT_EQ(mPage->GetHotspots().size(), 1u);
    const HOTSPOT& hotspot = *mPage->GetHotspots().at(3);
    EXPECT_EQ(hotspot.maskColour, RGB(0x2E, 0x7D, 0xB8));
    EXPECT_EQ(hotspot.bounds.left, 170 * kMapPixelsPerDegree);
    EXPECT_EQ(hotspot.bounds.bottom, (40 - (90 - kMapNorth)) * kMapPixelsPerDegree); // the picture starts at kMapNorth
    EXPECT_TRUE(Has("LoadMap(ptr)"));
}
} // namespace

// The system update's sentence comes composed (its parts translated, the file
// names filled in): it is shown as it is, also after a language change, and
// never asked for as a key.
TEST_F(DeviceContentsFixture, TheSystemUpdateSentenceIsShownAsComposed)
{
    Run(GateEvents({1}));
    EVENT_SCRIPT script;
    script.Add(ZEV_EVENT_ROOTSW_UPDATE).Add(ZEV_EVENT_LANGUAGE_CHANGED);
    Run(script);
    size_t shown = 0;
    for (const std::string& call : mView->Calls())
        shown += call == "SetItemText(1006, \"system update\")" ? 1 : 0;
    EXPECT_EQ(shown, 2u);
    EXPECT_FALSE(Has("SetItemText(1006, \"[system update]\")"));
}

namespace
{
// Once armed, runs a whole collection on another thread when the model ends a
// build (its "items not busy" event), and waits for it: the collection then
// falls between the build a page asked for and the page's reads of the model.
class COLLECT_AFTER_BUILD final : public ZEV_EVENT_FUNCTOR
{
public:
    explicit COLLECT_AFTER_BUILD(CInstallData& model) : mModel(model)
    {
        ZEVR_SubscribeEvent(this, ZEV_EVENT_ITEMS_BUSY, this, false);
    }
    ~COLLECT_AFTER_BUILD() override { ZEVR_UnsubscribeEvent(this, ZEV_EVENT_ITEMS_BUSY, this, false); }
    ZEVSTATUS Invoke(ZEVEventType, intptr_t busy, uintptr_t) override
    {
        if (busy == 0 && mArmed.exchange(false))
        {
            std::thread job([this] { mModel.CollectItems(); });
            job.join();
        }
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void* owner) const override { return owner == this; }
    void Arm() { mArmed = true; }

private:
    CInstallData& mModel;
    std::atomic<bool> mArmed{false};
};
} // namespace

TEST_F(DeviceContentsFixture, CollectionBetweenTheBuildAndTheReadsKeepsTheUpdatesShown)
{
    Add(1, 0);
    COLLECT_AFTER_BUILD collectAfterBuild(*mModel);
    ASSERTION_CAPTURE failed;
    const EVENT_SCRIPT gate = GateEvents(); // its payloads live while the page reads them
    gate.Fire();
    mPage->ProcessEvents(); // validates: the collection starts
    ASSERT_TRUE(CBackgroundJobs::GetInstance().WaitForIdle(10000));
    collectAfterBuild.Arm();
    mPage->ProcessEvents(); // the ready event: the build, a collection, the reads
    EXPECT_EQ(LastTitle(), "SetTitleText(\"New contents available\")");
    EXPECT_TRUE(mPage->IsInstallOffered());
    EXPECT_EQ(InstallModelChecks(failed), 0);
    Settle();
    EXPECT_EQ(LastTitle(), "SetTitleText(\"New contents available\")");
    EXPECT_TRUE(mPage->IsInstallOffered());
    EXPECT_EQ(InstallModelChecks(failed), 0);
}

// The back end announces the items before its call returns, so the page may
// handle the event before the collection is handed over: the UI thread does not
// wait for the collection, and the page fills its lists once the model is built.
TEST_F(DeviceContentsFixture, ReadyEventAheadOfTheHandOverNeitherWaitsNorShowsNoUpdates)
{
    Add(1, 0);
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false, released = false, left = false;
    mManager.afterReady = [&]
    {
        std::unique_lock<std::mutex> hold(lock);
        inside = true;
        changed.notify_all();
        changed.wait_for(hold, std::chrono::seconds(10), [&] { return released; });
        left = true;
    };
    const EVENT_SCRIPT gate = GateEvents(); // its payloads live while the page reads them
    gate.Fire();
    mPage->ProcessEvents(); // validates: the collection starts
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return inside; }));
    }
    mPage->ProcessEvents(); // the ready event, while the collection has not returned
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_FALSE(left) << "the UI thread waited for the collection";
        released = true;
        changed.notify_all();
    }
    EXPECT_EQ(mPage->GetPageState() & DeviceContentsControl::ItemsReady, 0u);
    EXPECT_NE(LastTitle(), "SetTitleText(\"Content overview\")");
    Settle();
    mManager.afterReady = nullptr;
    EXPECT_NE(mPage->GetPageState() & DeviceContentsControl::ItemsReady, 0u);
    EXPECT_EQ(LastTitle(), "SetTitleText(\"New contents available\")");
    EXPECT_EQ(mView->CallsOf("AddListItem").size(), 1u);
}

// The page reads the records it filled its lists from when the user opens a
// region's details: they stay alive while the page shows them, however many
// collections replace them in the model.
TEST_F(DeviceContentsFixture, TheShownRecordsOutliveLaterCollections)
{
    Add(1, 0);
    mManager.renew = true;
    const EVENT_SCRIPT gate = GateEvents();
    Run(gate);
    ASSERT_EQ(mView->CallsOf("AddListItem").size(), 1u);
    const std::weak_ptr<const void> shown = mManager.held;
    for (int i = 0; i < 2; ++i)
    {
        mModel->CollectItems();
        mQueue.Drain(); // the hand-over; the page has not drained its events since
    }
    EXPECT_FALSE(shown.expired()) << "the page still points into that set";
    mPage->ShowRegionDetails(1); // reads freed records without the hold (AddressSanitizer sees it)
    EXPECT_EQ(mView->CallsOf("AddListItem").size(), 2u) << "the region's package row";
}
