// The install model's build: version order, latest versions, region states and
// default labels, package sets, round modes, and repeated builds.
#include <cstdlib>
#include <fstream>

#include "backend/zevr_config.h"
#include "baselib/debugtools/assert.h"
#include "model_fixture.h"
#include "temp_dir.h"

namespace
{

// The index is fixed at 0, so the content id and the time stamp are all that differs in the
// comparisons.
VERSION_DEF V(uint32_t contentId, int64_t timestamp)
{
    return Version(0, contentId, timestamp);
}

// The current version is an index into the item's versions. 1 is the later of the two default
// ones, so nothing is left to update; 0 in the next helper is the older one.
ITEM_SETUP UpToDate(const std::u16string& id, uint32_t region = 1)
{
    ITEM_SETUP setup{id, region};
    setup.current = 1;
    return setup;
}

ITEM_SETUP Updatable(const std::u16string& id, uint32_t region = 1)
{
    ITEM_SETUP setup{id, region};
    setup.current = 0;
    return setup;
}

// The current version keeps its default, which stands for an item that is not on the device.
ITEM_SETUP Offered(const std::u16string& id, uint32_t region = 1)
{
    return ITEM_SETUP{id, region};
}

// Both versions carry the skip mark, so the item is installed at index 0 but has no latest
// version, although index 1 has the later time stamp.
ITEM_SETUP Expired(const std::u16string& id, uint32_t region = 1)
{
    ITEM_SETUP setup{id, region};
    setup.current = 0;
    setup.versions = {Version(0, 1, 10, 100, true), Version(1, 1, 20, 100, true)};
    return setup;
}

// Starts from an updatable item, so the default choice for system software is an update and the
// tests can see a round hold it back.
ITEM_SETUP System(const std::u16string& id, uint32_t region = 1)
{
    ITEM_SETUP setup = Updatable(id, region);
    setup.system = true;
    setup.category = u"software";
    return setup;
}

} // namespace

TEST(VersionOrder, ComparesByTheRuleTheTopBitsSelect)
{
    // The top two bits of each id pick the rule, and the ids decide before the time stamps do:
    // 0xC0000001 at time 9 is not newer than 0xC0000002 at time 1. Under rule 00, 0x200 and 0x400
    // both have low 9 bits of 0, so 30 against 20 decides by time. The last column counts the
    // assertions a comparison reports.
    struct CASE
    {
        uint32_t a;
        int64_t aTime;
        uint32_t b;
        int64_t bTime;
        bool newer;
        size_t reports;
    } cases[] = {
        {5, 20, 5, 10, true, 0}, // same id: the later time stamp
        {5, 10, 5, 20, false, 0},
        {0x203, 1, 0x105, 2, false, 0}, // rule 00 compares the low 9 bits: 0x003 < 0x105
        {0x105, 1, 0x203, 2, true, 0},
        {0x80000010, 1, 0x40000005, 2, true, 0}, // rules 10 and 01 mix, low 22 bits
        {0xC0000001, 9, 0xC0000002, 1, false, 0},
        {0x200, 30, 0x400, 20, true, 0},         // equal low bits: the later time stamp
        {0x200, 20, 0x400, 20, false, 1},        // ... which must differ
        {0xC0000003, 1, 0x00000002, 2, true, 1}, // mixed rules: reported, compared anyway
        {0x00000001, 1, 0x80000002, 2, false, 1},
    };
    for (const CASE& c : cases)
    {
        // A new capture for each row keeps the reports of one comparison out of the count of the
        // next.
        ASSERTION_CAPTURE capture;
        EXPECT_EQ(V(c.a, c.aTime).IsNewerThan(V(c.b, c.bTime)), c.newer) << std::hex << c.a << " vs " << c.b;
        EXPECT_EQ(capture.Count(), c.reports) << std::hex << c.a << " vs " << c.b;
    }
}

TEST_F(ModelFixture, LatestVersionIsTheLastNotSkipped)
{
    ITEM_SETUP skippedLast = Updatable(u"a");
    // With index 1 skipped the search falls back to index 0, even though that is the version
    // already installed.
    skippedLast.versions[1].m_skip = true;
    INSTALL_ITEM* a = Add(skippedLast);
    INSTALL_ITEM* b = Add(Expired(u"b"));
    ITEM_SETUP empty = Offered(u"c");
    empty.versions.clear();
    INSTALL_ITEM* c = Add(empty);
    Build();
    VERSION_DEF latest;
    EXPECT_TRUE(mModel->FindLatestVersion(a->handle, latest));
    EXPECT_EQ(latest.m_index, 0u);
    // 7 is an index no version here has, so it shows whether the call wrote to the result. A false
    // return may still have overwritten it, so callers must go by the return value and not by the
    // contents.
    latest.m_index = 7;
    EXPECT_FALSE(mModel->FindLatestVersion(b->handle, latest));
    EXPECT_EQ(latest.m_index, 0u) << "all skipped: the result holds the first version";
    latest.m_index = 7;
    EXPECT_FALSE(mModel->FindLatestVersion(c->handle, latest));
    EXPECT_EQ(latest.m_index, 7u) << "no versions: the result is untouched";
}

TEST_F(ModelFixture, RegionStateFollowsItsItems)
{
    // The items are added in the order of the row. An up-to-date and an updatable item appear in
    // both orders, and both give the mixed state, so the fold does not depend on which comes
    // first.
    struct CASE
    {
        const char* what;
        std::vector<ITEM_SETUP> items;
        int32_t state;
        const char16_t* label; // the default label, before normalisation
        bool withUpdates;      // something to install or update
    } cases[] = {
        {"not on the device", {Offered(u"a")}, REGION_STATE_NOT_ON_DEVICE, u"Upgrade", true},
        {"off, then on the device", {Offered(u"a"), UpToDate(u"b")}, REGION_STATE_MIXED, u"Upgrade", true},
        {"up to date, then updatable",
         {UpToDate(u"a"), Updatable(u"b")},
         REGION_STATE_MIXED,
         u"Upgrade",
         true},
        {"two up to date", {UpToDate(u"a"), UpToDate(u"b")}, REGION_STATE_UP_TO_DATE, u"Keep", false},
        {"two updatable", {Updatable(u"a"), Updatable(u"b")}, REGION_STATE_UPDATABLE, u"Upgrade", true},
        {"updatable, then up to date",
         {Updatable(u"a"), UpToDate(u"b")},
         REGION_STATE_MIXED,
         u"Upgrade",
         true},
        {"no latest version", {Expired(u"a")}, REGION_STATE_EXPIRED, u"Expired", false},
        {"no latest, then a latest", {Expired(u"a"), Offered(u"b")}, REGION_STATE_MIXED, u"Upgrade", true},
        {"system software", {System(u"a"), System(u"b")}, REGION_STATE_SYSTEM, u"Update system", true},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The model holds pointers to the manager's records, so it is dropped before they are
        // cleared. Build then sets up a new one for the row.
        mModel.reset();
        mManager.records.clear();
        for (const ITEM_SETUP& setup : c.items)
            Add(setup);
        Build();
        REGION_GROUP& region = Region(1);
        EXPECT_EQ(region.m_state, c.state);
        // The stored field is compared here, not GetRegionLabel: a region that is not on the
        // device holds "Upgrade" but reads as "Install".
        EXPECT_EQ(region.m_label, L(c.label));
        std::vector<REGION_GROUP*> updates = mModel->GetRegions(true);
        // Each row has a single region, so the filtered list has either one entry or none. The
        // unfiltered list on the next line has to hold the region in either case.
        EXPECT_EQ(updates.size() == 1, c.withUpdates);
        EXPECT_EQ(mModel->GetRegions(false).size(), 1u);
    }
}

TEST_F(ModelFixture, RegionLabelsAreNormalisedWhenRead)
{
    Add(Offered(u"off", 1));
    Add(UpToDate(u"kept", 2));
    Build();
    // The build stored "Upgrade" for region 1 and "Keep" for region 2; reading turns them into the
    // wording that fits the region's state. An unknown key such as 9 gives an empty text.
    EXPECT_EQ(mModel->GetRegionLabel(1), L(u"Install"));
    EXPECT_EQ(mModel->GetRegionLabel(2), L(u"Keep it as it is"));
    EXPECT_EQ(mModel->GetRegionLabel(9), u"");
}

TEST_F(ModelFixture, MaintenanceOffersKeepAndRemove)
{
    Add(Updatable(u"a"));
    // The model is made here because the collect mode has to be set before the build picks the
    // default labels. In mode 0 an updatable region starts with "Keep", where it would otherwise
    // start with "Upgrade".
    mModel = std::make_unique<CInstallData>(&mManager, &mStates, &mPort);
    mModel->SetCollectMode(0);
    Build();
    EXPECT_EQ(Region(1).m_label, L(u"Keep"));
    EXPECT_EQ(Region(1).m_offeredLabels, (std::vector<std::u16string>{L(u"Keep"), L(u"Remove")}));
}

TEST_F(ModelFixture, ItemOutsideTheRegionTableIsIndexedButInNoRegion)
{
    // Key 9 is not in the region table. The build reports this but does not drop the item: lookups
    // by handle, name and category still find it.
    INSTALL_ITEM* lost = Add(Offered(u"lost", 9));
    ASSERTION_CAPTURE capture;
    Build();
    EXPECT_EQ(mModel->FindItem(lost->handle), lost);
    EXPECT_EQ(mModel->FindNameIndex(u"[lost]"), 0);
    EXPECT_EQ(mModel->FindCategoryIndex(u"maps"), 0);
    EXPECT_TRUE(mModel->GetRegions(false).empty());
    EXPECT_GE(capture.Count(), 1u);
}

TEST_F(ModelFixture, BuildWithoutRegionTableGivesNoRegion)
{
    Add(Offered(u"a"));
    mModel = std::make_unique<CInstallData>(&mManager, &mStates, &mPort);
    ASSERTION_CAPTURE capture;
    // Collection and drain are called directly because this test must not set a region table. The
    // model still becomes ready, so ready does not imply that there are regions.
    mModel->CollectItems();
    mQueue.Drain();
    ASSERT_TRUE(mModel->GetItemsReady());
    EXPECT_TRUE(mModel->GetRegions(false).empty());
}

TEST_F(ModelFixture, NamesAreTranslatedAndRegionsDescribeTheirChanges)
{
    ITEM_SETUP offered = Offered(u"north");
    // Index 1 is the version that will be installed, so its package name is the one that has to
    // reach the region and the package set.
    offered.versions[1].packageNames = {u"pkg-north"};
    offered.versions[1].m_packageFlag = true;
    Add(offered);
    Add(UpToDate(u"kept"));
    Build();
    REGION_GROUP& region = Region(1);
    EXPECT_EQ(region.m_title, u"Region 1");
    EXPECT_EQ(region.m_changingNames, u"[north]") << "only the changing item";
    EXPECT_EQ(region.m_packageNames, u"pkg-north");
    // The set of item names holds every item of the region, while the changing names above leave
    // out the one that is kept.
    EXPECT_EQ(region.m_itemNames, (std::set<std::u16string>{u"[north]", u"[kept]"}));
    EXPECT_EQ(mModel->GetPackagesToInstall(), (std::set<std::u16string>{u"pkg-north"}));
    EXPECT_EQ(region.m_sizeChange, 100) << "the new item's 100 bytes; the kept one changes nothing";
}

TEST_F(ModelFixture, PackageSetsFollowTheRounds)
{
    ITEM_SETUP system = System(u"os");
    // The empty name must not become an entry of its own: the expected sets below contain only
    // "pkg-os" for this item.
    system.versions[1].packageNames = {u"pkg-os", u""};
    system.versions[1].m_packageFlag = true;
    system.flags = 2;
    ITEM_SETUP map = Updatable(u"map");
    map.versions[1].packageNames = {u"pkg-map"};
    map.versions[1].m_packageFlag = true;
    Add(system);
    Add(map);
    mManager.multiRound = false;
    Build();
    EXPECT_EQ(mModel->GetPackagesToInstall(), (std::set<std::u16string>{u"pkg-os", u"pkg-map"}));

    // A multi-round install: the build sets the second round, where system
    // software stays; packages flagged for the first round are kept apart.
    mModel.reset();
    mManager.multiRound = true;
    // The flag is changed on the record itself and takes effect with the next Build. With 4 set,
    // the map's package leaves the second round's list and appears in the list for mode 0.
    mManager.records[1]->item_flags = 4;
    ASSERTION_CAPTURE capture;
    Build();
    EXPECT_EQ(mModel->GetPackagesToInstall(), (std::set<std::u16string>{}));
    // Changing the round works out the package set again from the same items, with no further
    // build.
    mModel->SetInstallRoundMode(0);
    EXPECT_EQ(mModel->GetPackagesToInstall(), (std::set<std::u16string>{u"pkg-map"}));

    // Only system software may change: its first-round packages are the list.
    mModel.reset();
    mManager.multiRound = false;
    mManager.systemOnly = true;
    mManager.records[1]->item_flags = 0;
    Build();
    EXPECT_EQ(mModel->GetPackagesToInstall(), (std::set<std::u16string>{u"pkg-os"}));
}

TEST_F(ModelFixture, SpeedcamSwitchDropsOnlyTheirPackageNames)
{
    TempDir runtime("quorvex-model-config");
    std::filesystem::create_directories(runtime / "config");
    std::ofstream(runtime / "config/backend.cfg") << "[features]\nhide_speedcams_hack = true\n";
    // The text is copied before setenv, since that call may invalidate what getenv returned.
    // Afterwards the old pointer is only compared with null, to tell an unset variable from an
    // empty one.
    const char* old = std::getenv("QUORVEX_RUNTIME_DIR");
    std::string previous = old != nullptr ? old : "";
    ::setenv("QUORVEX_RUNTIME_DIR", runtime.String().c_str(), 1);
    // The configuration is read again only now, because the variable decides which directory it
    // comes from.
    ZEVR_LoadConfig();

    ITEM_SETUP cams = Offered(u"cams");
    cams.type = u"x-speedcam";
    cams.versions[1].packageNames = {u"pkg-cams"};
    cams.versions[1].m_packageFlag = true;
    ITEM_SETUP map = Offered(u"map");
    map.versions[1].packageNames = {u"pkg-map"};
    map.versions[1].m_packageFlag = true;
    INSTALL_ITEM* camsItem = Add(cams);
    Add(map);
    Build();
    EXPECT_EQ(mModel->GetPackagesToInstall(), (std::set<std::u16string>{u"pkg-map"}));
    EXPECT_EQ(camsItem->action, uint32_t(INSTALL_ACTION_LATEST)) << "everything else about them is unchanged";
    // The region's own text keeps both packages. Only the set of packages to install leaves the
    // speedcam one out.
    EXPECT_EQ(Region(1).m_packageNames, u"pkg-cams, pkg-map");

    // The environment belongs to the whole process, so the variable is restored and the
    // configuration loaded once more; otherwise later tests would run with the switch on. The
    // checks above are EXPECTs, so this part is reached even when one fails.
    if (old != nullptr)
        ::setenv("QUORVEX_RUNTIME_DIR", previous.c_str(), 1);
    else
        ::unsetenv("QUORVEX_RUNTIME_DIR");
    ZEVR_LoadConfig();
}

TEST_F(ModelFixture, RoundModesSetTheDefaultChoices)
{
    INSTALL_ITEM* os = Add(System(u"os"));
    INSTALL_ITEM* map = Add(Updatable(u"map"));
    INSTALL_ITEM* old = Add(Expired(u"old"));
    // System software with nothing newer to install.
    ITEM_SETUP expiredSystem = Expired(u"oldos");
    expiredSystem.system = true;
    expiredSystem.category = u"software";
    INSTALL_ITEM* oldOs = Add(expiredSystem);
    mManager.multiRound = true;
    Build();
    // The rows depend on their order. Mode 0 updates the system item and keeps the map, mode 1
    // does the reverse, and mode 7 must leave exactly what mode 1 set.
    struct CASE
    {
        int mode;
        uint32_t osAction;
        int32_t osTarget;
        uint32_t mapAction;
        int32_t mapTarget;
    } cases[] = {
        {0, INSTALL_ACTION_LATEST, 1, INSTALL_ACTION_KEEP, 0}, // system round: only system software moves
        {1, INSTALL_ACTION_KEEP, 0, INSTALL_ACTION_LATEST, 1}, // its round is over: kept as it is
        {7, INSTALL_ACTION_KEEP, 0, INSTALL_ACTION_LATEST, 1}, // other modes change nothing
    };
    // This gives the item a known state before the loop. No round mode may change it, because it
    // has no latest version to move to.
    old->action = INSTALL_ACTION_KEEP;
    old->target_version = 0;
    for (const CASE& c : cases)
    {
        // The last check in the loop streams the first entry of this capture. That part is
        // evaluated only when the check fails, so an empty capture is never asked for its front.
        ASSERTION_CAPTURE capture;
        mModel->SetInstallRoundMode(c.mode);
        // The mode is stored even when it is one that changes no choice, such as 7.
        EXPECT_EQ(mModel->GetInstallRoundMode(), c.mode);
        EXPECT_EQ(os->action, c.osAction) << c.mode;
        EXPECT_EQ(os->target_version, c.osTarget) << c.mode;
        EXPECT_EQ(map->action, c.mapAction) << c.mode;
        EXPECT_EQ(map->target_version, c.mapTarget) << c.mode;
        if (c.mode == 1)
        {
            EXPECT_EQ(mModel->GetSizeChange(*os), 0) << "kept software changes no size";
        }
        EXPECT_EQ(old->action, uint32_t(INSTALL_ACTION_KEEP)) << "no latest version: left as it is";
        EXPECT_EQ(old->target_version, 0);
        EXPECT_EQ(oldOs->action, uint32_t(INSTALL_ACTION_KEEP)) << c.mode;
        EXPECT_EQ(oldOs->target_version, 0) << c.mode;
        // An item without a latest version is a valid one, no failed check.
        EXPECT_TRUE(capture.Entries().empty()) << c.mode << ": " << capture.Entries().front();
    }
}

TEST_F(ModelFixture, BuildingAgainKeepsOneResultPerCollection)
{
    Add(Updatable(u"a", 1));
    Add(Offered(u"b", 2));
    Add(UpToDate(u"c", 3));
    Build();
    // The model is written out as text because a new build makes new region records, so pointers
    // could not be compared. The state becomes one character by adding it to '0', which gives a
    // digit for values from 0 to 9.
    auto snapshot = [&]
    {
        std::vector<std::u16string> out;
        for (REGION_GROUP* region : mModel->GetRegions(false))
            out.push_back(region->m_name + u"|" + region->m_label + u"|" + char16_t(u'0' + region->m_state) +
                          u"|" + region->m_sizeText + u"|" + region->m_packageNames);
        for (const std::u16string& package : mModel->GetPackagesToInstall())
            out.push_back(package);
        // An empty name marks the end of the list, so names left behind by an earlier build would
        // show up as extra entries.
        for (int i = 0; !mModel->GetNameAt(i).empty(); ++i)
            out.push_back(mModel->GetNameAt(i));
        return out;
    };
    const auto first = snapshot();
    ASSERT_TRUE(mModel->SetRegionAction(2, L(u"Remove")));
    // The label is read back instead of compared with "Remove": region 2 has nothing installed, so
    // the model stores "Don't install" for it.
    const std::u16string chosen = Region(2).m_label;

    // A second page handling the same collection keeps the user's choice.
    REGION_GROUP* before = mModel->FindRegionGroup(2);
    mModel->BuildItemModel();
    // The same address shows that the second call built nothing, which also keeps pointers held by
    // the first page valid.
    EXPECT_EQ(mModel->FindRegionGroup(2), before);
    EXPECT_EQ(Region(2).m_label, chosen);

    // The next collection of the same items builds the same model again.
    mModel->CollectItems();
    mQueue.Drain();
    // A new collection starts from the defaults again, so the user's choice for region 2 is gone.
    EXPECT_EQ(snapshot(), first);
    mModel->CollectItems();
    mQueue.Drain();
    // The third round would reveal names or packages that pile up with each build.
    EXPECT_EQ(snapshot(), first);
}

TEST_F(ModelFixture, CollectionDropsTheRecordsOfThePreviousOne)
{
    INSTALL_ITEM* a = Add(Updatable(u"a"));
    Build();
    ASSERT_EQ(mModel->FindItem(a->handle), a);
    REGION_GROUP* held = mModel->FindRegionGroup(1); // a page's pointer
    ASSERT_NE(held, nullptr);
    mModel->StartCollectingItems(false);
    // Until the build the model hands out nothing.
    ASSERTION_CAPTURE capture;
    // This holds even if the job has already finished, because its build waits in the queue until
    // this thread drains it.
    EXPECT_TRUE(mModel->GetItems().empty());
    EXPECT_TRUE(mModel->GetRegions(false).empty());
    // The job has to be idle before the drain, or the single expected build might not be posted
    // yet.
    ASSERT_TRUE(CBackgroundJobs::GetInstance().WaitForIdle(10000));
    EXPECT_EQ(mQueue.Drain(), 1) << "the collection posts its build to the UI thread";
    EXPECT_TRUE(mModel->GetItemsReady());
    EXPECT_EQ(mModel->GetItems().size(), 1u);
    EXPECT_EQ(held->m_name, u"Region 1") << "the last build's records outlive the next build";
}

TEST_F(ModelFixture, ItemStatusTable)
{
    INSTALL_ITEM* item = Add(Updatable(u"a"));
    INSTALL_ITEM* off = Add(Offered(u"b"));
    INSTALL_ITEM* old = Add(Expired(u"c"));
    Build();
    // The fields are overwritten directly, so each status follows from the action and the two
    // indices. For "Remove", a current version of 0 gives 4 and one of -1 gives 5.
    struct CASE
    {
        INSTALL_ITEM* item;
        uint32_t action;
        int32_t current;
        int32_t target;
        int status;
    } cases[] = {
        {item, INSTALL_ACTION_REMOVE, 0, -1, 4}, // will be removed
        {off, INSTALL_ACTION_REMOVE, -1, -1, 5}, // stays off the device
        {off, INSTALL_ACTION_KEEP, -1, -1, 5},   {item, INSTALL_ACTION_LATEST, 1, 1, 1}, // up to date
        {item, INSTALL_ACTION_LATEST, 0, 1, 3}, // the latest will be installed
        {off, INSTALL_ACTION_LATEST, -1, 1, 3},  {item, INSTALL_ACTION_CHOSEN, 1, 0, 2}, // another version
        {old, INSTALL_ACTION_KEEP, 0, 0, 0}, // no latest version: reported
    };
    for (const CASE& c : cases)
    {
        ASSERTION_CAPTURE capture;
        c.item->action = c.action;
        c.item->current_version = c.current;
        c.item->target_version = c.target;
        EXPECT_EQ(mModel->GetItemStatus(c.item->handle), c.status)
            << c.action << " " << c.current << " " << c.target;
    }
    // An unknown handle gives 0, the same value as an item without a latest version, so a caller
    // cannot tell the two apart by the status.
    EXPECT_EQ(mModel->GetItemStatus(99), 0);
}

TEST_F(ModelFixture, LabelTableAnswersBothWays)
{
    Build();
    EXPECT_EQ(mModel->GetActionCode(L(u"Keep")), CInstallData::LABEL_KEEP);
    // Two labels share one code, so going from label to code and back is not exact: "Update
    // system" comes back as "Upgrade".
    EXPECT_EQ(mModel->GetActionCode(L(u"Update system")), CInstallData::LABEL_UPGRADE);
    EXPECT_EQ(mModel->GetActionName(CInstallData::LABEL_UPGRADE), L(u"Upgrade"));
    EXPECT_EQ(mModel->GetActionCode(u"Keep"), 0) << "an untranslated key is no label";
    // Unknown input has its own answer each way: code 0 for a text and an empty text for a code.
    EXPECT_EQ(mModel->GetActionName(42), u"");
}
