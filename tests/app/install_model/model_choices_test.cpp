// The install model's choices: labels to actions, region normalisation, group
// folding, click cycling, chosen versions and default region labels.
#include "baselib/debugtools/assert.h"
#include "model_fixture.h"

namespace
{

// The default current index of 0 is the older of two versions, so the item can be updated. Passing
// 1 makes it up to date.
ITEM_SETUP On(const std::u16string& id, int32_t current = 0, uint32_t region = 1)
{
    ITEM_SETUP setup{id, region};
    setup.current = current;
    return setup;
}

ITEM_SETUP Off(const std::u16string& id, uint32_t region = 1)
{
    return ITEM_SETUP{id, region};
}

// Both versions are marked as skipped. With a current version of -1 the item is neither installed
// nor installable.
ITEM_SETUP NoLatest(const std::u16string& id, int32_t current)
{
    ITEM_SETUP setup{id, 1};
    setup.current = current;
    setup.versions = {Version(0, 1, 10, 100, true), Version(1, 1, 20, 100, true)};
    return setup;
}

} // namespace

TEST_F(ModelFixture, LabelsBecomeItemActionsAndKeepWhatWasNotChosenForRemoval)
{
    INSTALL_ITEM* on = Add(On(u"on"));
    INSTALL_ITEM* off = Add(Off(u"off"));
    INSTALL_ITEM* expiredOn = Add(NoLatest(u"expired-on", 0));
    INSTALL_ITEM* expiredOff = Add(NoLatest(u"expired-off", -1));
    INSTALL_ITEM* fixed = Add(On(u"fixed"));
    // The port refuses removal for the names listed here, which is how "Remove" on this item ends
    // as a keep at index 0.
    mPort.fixed = {u"fixed"};
    Build();
    // The outcome depends on the label and on what is installed. "Keep" on an item at index 0
    // keeps it with target 0, while the same label on one that is not installed gives a removal
    // with target -1. The last column tells whether an assertion is reported on the way.
    struct CASE
    {
        INSTALL_ITEM* item;
        std::u16string label;
        uint32_t action;
        int32_t target;
        bool reported;
    } cases[] = {
        {on, L(u"Upgrade"), INSTALL_ACTION_LATEST, 1, false},
        {off, L(u"Update system"), INSTALL_ACTION_LATEST, 1, false},
        {off, L(u"Install"), INSTALL_ACTION_LATEST, 1, false},
        {on, L(u"Remove"), INSTALL_ACTION_REMOVE, -1, false},
        {fixed, L(u"Remove"), INSTALL_ACTION_KEEP, 0, false}, // the back end keeps it
        {on, L(u"Keep"), INSTALL_ACTION_KEEP, 0, false},
        {on, L(u"Keep it as it is"), INSTALL_ACTION_KEEP, 0, false},
        {off, L(u"Keep"), INSTALL_ACTION_REMOVE, -1, false}, // nothing to keep: not installed
        {off, L(u"Don't install"), INSTALL_ACTION_REMOVE, -1, false},
        {off, L(u"Expired"), INSTALL_ACTION_REMOVE, -1, false},
        {expiredOff, L(u"Upgrade"), INSTALL_ACTION_REMOVE, -1, true},
        // Installed content is kept where a label does not ask for its removal.
        {on, L(u"Don't install"), INSTALL_ACTION_KEEP, 0, true},
        {expiredOn, L(u"Upgrade"), INSTALL_ACTION_KEEP, 0, true},
        {expiredOn, L(u"Expired"), INSTALL_ACTION_KEEP, 0, false},
        // Not a label: unchanged.
        {on, u"Upgrade", INSTALL_ACTION_CHOSEN, 1, true},
    };
    for (const CASE& c : cases)
    {
        ASSERTION_CAPTURE capture;
        // Each row starts from a chosen version, an action that none of these labels sets. A text
        // that is no label is thus recognised by the action staying as it was.
        c.item->action = INSTALL_ACTION_CHOSEN;
        c.item->target_version = 1;
        mModel->SetItemAction(*c.item, c.label);
        // The messages show the lengths of the UTF-16 texts in place of the texts themselves.
        EXPECT_EQ(c.item->action, c.action) << c.item->raw_name.size() << " " << c.label.size();
        EXPECT_EQ(c.item->target_version, c.target) << c.item->raw_name.size() << " " << c.label.size();
        EXPECT_EQ(capture.Count() > 0, c.reported) << c.item->raw_name.size() << " " << c.label.size();
    }
}

TEST_F(ModelFixture, RegionLabelsNormaliseByState)
{
    // No items are needed: the build is there only to provide a model to call.
    Build();
    // The state decides as much as the label does. For a region that is not on the device
    // "Upgrade" reads "Install", but "Update system" reads "Don't install". The system rows end in
    // just two texts, "Update system" and "Don't install", which the click test on a system region
    // relies on.
    struct CASE
    {
        int32_t state;
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {REGION_STATE_UP_TO_DATE, u"Upgrade", u"Keep it as it is"},
        {REGION_STATE_UP_TO_DATE, u"Keep", u"Keep it as it is"},
        {REGION_STATE_NOT_ON_DEVICE, u"Update system", u"Don't install"},
        {REGION_STATE_UPDATABLE, u"Keep it as it is", u"Keep"},
        {REGION_STATE_MIXED, u"Keep it as it is", u"Keep"},
        {REGION_STATE_SYSTEM, u"Remove", u"Update system"},
        {REGION_STATE_SYSTEM, u"Upgrade", u"Update system"},
        {REGION_STATE_SYSTEM, u"Install", u"Update system"},
        {REGION_STATE_UPDATABLE, u"Update system", u"Upgrade"},
        {REGION_STATE_UP_TO_DATE, u"Don't install", u"Remove"},
        {REGION_STATE_MIXED, u"Don't install", u"Remove"},
        {REGION_STATE_NOT_ON_DEVICE, u"Keep", u"Don't install"},
        {REGION_STATE_SYSTEM, u"Keep", u"Don't install"},
        {REGION_STATE_NOT_ON_DEVICE, u"Upgrade", u"Install"},
        {REGION_STATE_EXPIRED, u"Expired", u"Expired"},
        {REGION_STATE_EXPIRED, u"Update system", u"Upgrade"},
    };
    for (const CASE& c : cases)
    {
        // The region stands alone and belongs to no model, so the result can only come from its
        // state and label.
        REGION_GROUP region;
        region.m_state = c.state;
        region.m_label = L(c.in);
        mModel->NormaliseRegionLabel(region);
        EXPECT_EQ(region.m_label, L(c.out)) << c.state;
    }
}

TEST_F(ModelFixture, NextLabelOnAClick)
{
    // The raw next label is tested here, before any region state is applied to it. After "Remove"
    // comes "Upgrade", unless the keep preference or maintenance turns it into "Keep". From "Keep
    // it as it is" a removable region goes to "Remove", and one that is not goes to "Upgrade".
    struct CASE
    {
        const char16_t* in;
        bool maintenance;
        bool preferKeep;
        bool removable;
        const char16_t* out;
    } cases[] = {
        {u"Expired", false, false, true, u"Expired"},
        {u"Update system", false, false, false, u"Keep"},
        {u"Remove", false, false, false, u"Upgrade"},
        {u"Remove", false, true, false, u"Keep"},
        {u"Remove", true, false, false, u"Keep"},
        {u"Keep it as it is", false, false, true, u"Remove"},
        {u"Keep it as it is", false, false, false, u"Upgrade"},
        {u"Keep it as it is", false, true, false, u"Keep"},
        {u"Keep", false, false, false, u"Upgrade"},
        {u"Keep", true, false, false, u"Remove"},
        {u"Upgrade", false, false, false, u"Remove"},
        {u"Don't install", false, false, false, u"Install"},
        {u"Don't install", true, false, false, u"Update system"},
        {u"Custom", false, false, false, u"Upgrade"},
        {u"Custom", true, false, false, u"Keep"},
    };
    mModel = std::make_unique<CInstallData>(&mManager, &mStates, &mPort);
    for (const CASE& c : cases)
    {
        // Collect mode 0 is the maintenance mode, and 1 stands for a normal install here.
        mModel->SetCollectMode(c.maintenance ? 0 : 1);
        std::u16string label = L(c.in);
        // The label is both input and output, so it is set again from the row each time and not
        // carried over.
        mModel->NextLabel(label, c.preferKeep, c.removable);
        EXPECT_EQ(label, L(c.out)) << c.maintenance << c.preferKeep << c.removable;
    }
}

TEST_F(ModelFixture, UpToDateRegionCyclesToRemoveOnlyWhenRemovable)
{
    // Each item has a region of its own, so one region can be removed and the other cannot.
    INSTALL_ITEM* a = Add(On(u"a", 1, 1));
    INSTALL_ITEM* b = Add(On(u"b", 1, 2));
    mPort.fixed = {u"b"};
    Build();
    EXPECT_EQ(mModel->GetRegionLabel(1), L(u"Keep it as it is"));
    EXPECT_EQ(mModel->CycleRegionAction(1, false, false), L(u"Remove"));
    EXPECT_EQ(a->action, uint32_t(INSTALL_ACTION_REMOVE));
    // Nothing removable: the click comes back to where it was.
    EXPECT_EQ(mModel->GetRegionLabel(2), L(u"Keep it as it is"));
    // The step after "Keep it as it is" is "Upgrade" for a region that cannot be removed. In an
    // up-to-date region that reads as "Keep it as it is" again, so the click appears to do
    // nothing.
    EXPECT_EQ(mModel->CycleRegionAction(2, false, false), L(u"Keep it as it is"));
    EXPECT_EQ(b->action, uint32_t(INSTALL_ACTION_KEEP));
    // The target is the version already installed, so the click leaves nothing to do for this
    // item.
    EXPECT_EQ(b->target_version, 1);
    EXPECT_EQ(mModel->CycleRegionAction(9, false, false), u"");
}

TEST_F(ModelFixture, SystemRegionNeverShowsRemoveAndKeepsTheSoftware)
{
    ITEM_SETUP os = On(u"os", 0);
    os.system = true;
    INSTALL_ITEM* item = Add(os);
    Build();
    ASSERT_EQ(Region(1).m_state, REGION_STATE_SYSTEM);
    // "Don't install" on installed software keeps it but reports an assertion, so reports are
    // expected during the clicks.
    ASSERTION_CAPTURE capture;
    // Four clicks go round twice. "Update system" leads to "Keep", which a system region shows as
    // "Don't install"; from there "Install" follows, which it shows as "Update system".
    for (int click = 0; click < 4; ++click)
    {
        std::u16string label = mModel->CycleRegionAction(1, false, false);
        EXPECT_NE(label, L(u"Remove"));
        if (label == L(u"Update system"))
        {
            EXPECT_EQ(item->action, uint32_t(INSTALL_ACTION_LATEST));
        }
        else
        {
            EXPECT_EQ(label, L(u"Don't install"));
            // "Don't install" on installed software keeps it on the device.
            EXPECT_EQ(item->action, uint32_t(INSTALL_ACTION_KEEP));
            EXPECT_EQ(item->target_version, 0);
        }
    }
}

TEST_F(ModelFixture, RegionRemovalWithNothingInstalledBecomesDontInstall)
{
    INSTALL_ITEM* a = Add(Off(u"a"));
    Build();
    // The call succeeds although there is nothing to remove. The items still get the remove
    // action, and only the wording of the region changes.
    ASSERT_TRUE(mModel->SetRegionAction(1, L(u"Remove")));
    EXPECT_EQ(Region(1).m_label, L(u"Don't install"));
    EXPECT_EQ(a->action, uint32_t(INSTALL_ACTION_REMOVE));
    // Nothing was installed, so nothing is freed. Choosing the update below adds the item's full
    // 100 bytes.
    EXPECT_EQ(Region(1).m_sizeChange, 0);
    ASSERT_TRUE(mModel->SetRegionAction(1, L(u"Upgrade")));
    EXPECT_EQ(Region(1).m_label, L(u"Install"));
    EXPECT_EQ(Region(1).m_sizeChange, 100);
    // A key without a region is refused with false.
    EXPECT_FALSE(mModel->SetRegionAction(9, L(u"Upgrade")));
}

TEST_F(ModelFixture, GroupLabelsFoldTheirItems)
{
    // Two items of one name that disagree; two up to date; two not installed.
    INSTALL_ITEM* updated = Add(On(u"map", 0, 1));
    INSTALL_ITEM* kept = Add(On(u"map", 0, 2));
    Add(On(u"voice", 1, 1));
    Add(On(u"voice", 1, 2));
    Add(Off(u"poi", 1));
    Add(Off(u"poi", 2));
    Build();
    // The item is changed behind the model's back, so the group labels are out of date until
    // RefreshGroups folds the items again. One "map" then updates and the other is kept, which
    // makes the group "Custom".
    kept->action = INSTALL_ACTION_KEEP;
    kept->target_version = 0;
    (void)updated;
    // The argument selects what is folded: 0 is used before name labels are read, 1 before
    // category labels and 2 before region labels.
    mModel->RefreshGroups(0);
    EXPECT_EQ(mModel->GetNameGroupLabel(u"[map]"), L(u"Custom"));
    EXPECT_EQ(mModel->GetNameGroupLabel(u"[voice]"), L(u"Keep it as it is"));
    for (INSTALL_ITEM* item : mModel->GetItems())
    {
        // The raw name has no brackets. The groups are looked up by the bracketed name that the
        // model shows.
        if (item->raw_name == u"poi")
        {
            item->action = INSTALL_ACTION_REMOVE;
            item->target_version = -1;
        }
    }
    mModel->RefreshGroups(0);
    EXPECT_EQ(mModel->GetNameGroupLabel(u"[poi]"), L(u"Don't install"));

    // A click on the up-to-date group removes its items.
    EXPECT_EQ(mModel->CycleNameGroup(mModel->FindNameIndex(u"[voice]")), L(u"Remove"));
    // Region 1 now holds an update, a removal and a not-installed item.
    mModel->RefreshGroups(2);
    // The three items of region 1 no longer agree: "map" is updated, "voice" is removed by the
    // click above, and "poi" stays out.
    EXPECT_EQ(Region(1).m_label, L(u"Custom"));
    mModel->RefreshGroups(1);
    EXPECT_EQ(mModel->GetCategoryGroupLabel(u"maps"), L(u"Custom"));
}

TEST_F(ModelFixture, ItemClickCycles)
{
    INSTALL_ITEM* item = Add(On(u"a", 0));
    ITEM_SETUP system = Off(u"os");
    system.system = true;
    INSTALL_ITEM* os = Add(system);
    INSTALL_ITEM* fixed = Add(On(u"fixed", 0));
    INSTALL_ITEM* old = Add(NoLatest(u"old", 0));
    mPort.fixed = {u"fixed"};
    Build();
    // The next step depends on the installed version as well as on the action. A kept item at
    // index 0 goes to the latest, index 1, while one already at index 1 goes to removal. Where
    // removal is refused, the click skips it and lands on keep.
    struct CASE
    {
        const char* what;
        INSTALL_ITEM* item;
        uint32_t action;
        int32_t current;
        bool firstRound;
        uint32_t nextAction;
        int32_t nextTarget;
    } cases[] = {
        {"install to remove", item, INSTALL_ACTION_LATEST, 0, false, INSTALL_ACTION_REMOVE, -1},
        {"not removable: straight to keep", fixed, INSTALL_ACTION_LATEST, 0, false, INSTALL_ACTION_KEEP, 0},
        {"removed, on the device: keep", item, INSTALL_ACTION_REMOVE, 0, false, INSTALL_ACTION_KEEP, 0},
        {"not installed: install", item, INSTALL_ACTION_REMOVE, -1, false, INSTALL_ACTION_LATEST, 1},
        {"first round: others stay out", item, INSTALL_ACTION_REMOVE, -1, true, INSTALL_ACTION_REMOVE, -1},
        {"first round: system goes in", os, INSTALL_ACTION_REMOVE, -1, true, INSTALL_ACTION_LATEST, 1},
        {"kept old: update", item, INSTALL_ACTION_KEEP, 0, false, INSTALL_ACTION_LATEST, 1},
        {"kept latest: remove", item, INSTALL_ACTION_KEEP, 1, false, INSTALL_ACTION_REMOVE, -1},
        {"chosen, first round: remove", item, INSTALL_ACTION_CHOSEN, 0, true, INSTALL_ACTION_REMOVE, -1},
        {"no latest, kept: remove", old, INSTALL_ACTION_KEEP, 0, false, INSTALL_ACTION_REMOVE, -1},
        {"no latest, removed: keep again", old, INSTALL_ACTION_REMOVE, 0, false, INSTALL_ACTION_KEEP, 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERTION_CAPTURE capture;
        mManager.multiRound = c.firstRound;
        // Setting the round resets the items to that round's default choices, so it has to come
        // before the row's own values are written.
        mModel->SetInstallRoundMode(c.firstRound ? 0 : 1);
        c.item->action = c.action;
        c.item->current_version = c.current;
        // The target starts at the installed version, so a new target in the result comes from the
        // click.
        c.item->target_version = c.current;
        mModel->CycleItemAction(c.item->handle);
        EXPECT_EQ(c.item->action, c.nextAction);
        EXPECT_EQ(c.item->target_version, c.nextTarget);
    }
}

TEST_F(ModelFixture, ChosenVersionsAndTheirTexts)
{
    ITEM_SETUP setup = On(u"a", 0);
    // Without a label of its own the later version is shown as "Latest", and that text also
    // selects it.
    setup.versions[1].m_label = u"";
    INSTALL_ITEM* on = Add(setup);
    INSTALL_ITEM* off = Add(Off(u"b"));
    Build();
    // A version's label is the catalogue's, shown and chosen as it is; "Latest" stands in for none.
    mModel->SetItemVersionByLabel(on->handle, L(u"v0"));
    EXPECT_EQ(on->target_version, -1); // a translated label names no version
    mModel->SetItemVersionByLabel(on->handle, u"v0");
    EXPECT_EQ(on->action, uint32_t(INSTALL_ACTION_CHOSEN));
    // The catalogue label "v0" selects index 0. This counts as a chosen version even though it is
    // the one already installed.
    EXPECT_EQ(on->target_version, 0);
    EXPECT_EQ(mModel->GetItemVersionLabel(on->handle), u"v0");
    mModel->SetItemVersionByLabel(on->handle, L(u"Latest"));
    EXPECT_EQ(on->target_version, 1);
    EXPECT_EQ(mModel->GetItemVersionLabel(on->handle), L(u"Latest"));
    // A text naming no version: removed from the device, nothing installed.
    mModel->SetItemVersionByLabel(on->handle, L(u"Remove"));
    EXPECT_EQ(on->action, uint32_t(INSTALL_ACTION_REMOVE));
    EXPECT_EQ(mModel->GetItemVersionLabel(on->handle), L(u"Remove"));
    mModel->SetItemVersionByLabel(off->handle, L(u"Don't install"));
    // An item that was never installed gets keep with target -1 here, while the same label given
    // through SetItemAction sets remove. The target of -1 is what both have in common.
    EXPECT_EQ(off->action, uint32_t(INSTALL_ACTION_KEEP));
    EXPECT_EQ(off->target_version, -1);
    EXPECT_EQ(mModel->GetItemVersionLabel(off->handle), L(u"Don't install"));
    ASSERTION_CAPTURE capture;
    // An unknown handle does not give an empty text but the label for removal.
    EXPECT_EQ(mModel->GetItemVersionLabel(99), L(u"Remove"));
}

TEST_F(ModelFixture, DefaultRegionLabelsAfterTheSystemRound)
{
    ITEM_SETUP os = On(u"os", 0, 1);
    os.system = true;
    INSTALL_ITEM* system = Add(os);
    INSTALL_ITEM* map = Add(On(u"map", 0, 2));
    INSTALL_ITEM* kept = Add(On(u"voice", 1, 3));
    {
        ASSERTION_CAPTURE capture;
        // A temporary model that has collected nothing refuses the reset with false instead of
        // working on an empty set of regions.
        EXPECT_FALSE(CInstallData(&mManager, &mStates, &mPort).ResetRegionActions()) << "nothing built yet";
    }
    // This is set before the build, which reads it and puts the model into the second round.
    mManager.multiRound = true;
    Build();
    ASSERT_TRUE(mModel->ResetRegionActions());
    // Round 2: the system region is done; its installed software stays.
    EXPECT_EQ(Region(1).m_label, L(u"Don't install"));
    // The region's label says "Don't install", yet the installed software is not removed: its
    // action is keep and its target is the current index 0.
    EXPECT_EQ(system->action, uint32_t(INSTALL_ACTION_KEEP));
    EXPECT_EQ(system->target_version, 0);
    EXPECT_EQ(Region(2).m_label, L(u"Upgrade"));
    EXPECT_EQ(map->action, uint32_t(INSTALL_ACTION_LATEST));
    EXPECT_EQ(Region(3).m_label, L(u"Keep it as it is"));
    EXPECT_EQ(kept->action, uint32_t(INSTALL_ACTION_KEEP));

    // One round only: the system region updates.
    mModel.reset();
    // The number of rounds is taken in by the build, so the model is dropped and built again to
    // see the change.
    mManager.multiRound = false;
    Build();
    ASSERT_TRUE(mModel->ResetRegionActions());
    EXPECT_EQ(Region(1).m_label, L(u"Update system"));
    EXPECT_EQ(system->action, uint32_t(INSTALL_ACTION_LATEST));
}
