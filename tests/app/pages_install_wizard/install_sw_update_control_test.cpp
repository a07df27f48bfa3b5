// The system update page's controller on a scripted model and the recording
// view: the decision texts, the space results, the endings with their events,
// and the details of a group.
#include "pages/install/install_sw_update_control.h"

#include "install_model/background_jobs.h"

#include "../pages_install/install_page_fixture.h"

namespace
{

// Items 0-9 are dialog items 1000-1009 on the recording view.
constexpr int kCancel = 1000, kInstall = 1001, kHide = 1002, kMore = 1003, kDecision = 1004, kCaption = 1005,
              kWarning = 1006, kGroups = 1008, kDetails = 1009;

// The events the page fires, with their argument.
class PAGE_EVENTS final : public ZEV_EVENT_FUNCTOR
{
public:
    PAGE_EVENTS()
    {
        for (ZEVEventType id : kIds)
            ZEVR_SubscribeEvent(nullptr, id, this, false);
    }
    ~PAGE_EVENTS() override
    {
        for (ZEVEventType id : kIds)
            ZEVR_UnsubscribeEvent(nullptr, id, this, false);
    }
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t p1, uintptr_t) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        mFired.push_back({id, p1});
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
    std::vector<std::pair<ZEVEventType, intptr_t>> Fired()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mFired;
    }

private:
    static constexpr ZEVEventType kIds[] = {ZEV_EVENT_START_INSTALL, ZEV_EVENT_SHOW_INSTALL_WIZARD,
                                            ZEV_EVENT_WIZARD_CLOSED};
    std::mutex mLock;
    std::vector<std::pair<ZEVEventType, intptr_t>> mFired;
};

class TEST_SW_UPDATE final : public InstallSWUpdateControl
{
public:
    using InstallSWUpdateControl::InstallSWUpdateControl;
    int exits = 0;

protected:
    void ExitProgram() override { ++exits; }
};

class SwUpdateTest : public InstallPageFixture
{
protected:
    // A multi-round install: system software in region 5, maps in regions 1 and 2.
    void BuildSystemUpdate(bool mandatory, bool secondSystemGroup = false)
    {
        mManager.multiRound = true;
        mManager.systemOnly = mandatory;
        Add({.id = u"os", .region = 5, .current = 0, .system = true, .type = u"x-system"});
        Add({.id = u"nav", .region = 5, .current = 0, .system = true, .type = u"x-system"});
        if (secondSystemGroup)
            Add({.id = u"voice", .region = 6, .current = 0, .system = true, .type = u"x-system"});
        Add({.id = u"west", .region = 1, .current = 0});
        Add({.id = u"east", .region = 2, .current = -1});
        Build({1, 2, 5, 6});
    }
    // A fresh model, manager and view for the next case of a table.
    void Reset()
    {
        CBackgroundJobs::GetInstance().WaitForIdle(10000);
        mView.reset();
        mModel.reset();
        mQueue.Drain();
        mManager.records.clear();
        mManager.calculations.clear();
        mView = std::make_unique<RECORDING_VIEW>();
    }
    TEST_SW_UPDATE& Start()
    {
        auto* control = new TEST_SW_UPDATE(mView.get());
        control->RegisterItemIDs();
        control->OnViewCreated();
        return *control;
    }
    std::string TextOf(int item) const
    {
        std::string last;
        const std::string prefix = "SetItemText(" + std::to_string(item) + ", ";
        for (const std::string& line : mView->Calls())
        {
            if (line.compare(0, prefix.size(), prefix) == 0)
                last = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        }
        return last;
    }
    // The last show or enable state of an item, as recorded ("true", "false" or "").
    std::string Last(const std::string& operation, int item)
    {
        const std::vector<std::string> lines = On(operation, item);
        if (lines.empty())
            return "";
        const std::string& line = lines.back();
        return line.substr(line.find(", ") + 2, line.size() - line.find(", ") - 3);
    }

    PAGE_EVENTS mEvents;
};

TEST_F(SwUpdateTest, DecisionTextsListOnlySystemSoftwareAndAskForTheSpace)
{
    struct CASE
    {
        bool mandatory;
        bool secondGroup;
        const char16_t* decision;
        size_t rows;
    };
    const CASE cases[] = {
        {true, false,
         u"You need to upgrade your system by installing this mandatory update before you can continue to "
         u"install your content updates.",
         1},
        // Several groups of which one is system software still speak of "these system updates".
        {false, false,
         u"You can upgrade the system of your navigation device by installing these system updates.", 1},
        {false, true,
         u"You can upgrade the system of your navigation device by installing these system updates.", 2},
    };
    for (const CASE& c : cases)
    {
        Reset();
        BuildSystemUpdate(c.mandatory, c.secondGroup);
        Start();
        EXPECT_EQ(mModel->GetInstallRoundMode(), 0);
        EXPECT_EQ(mView->CallsOf("AddListItem").size(), c.rows) << c.mandatory;
        EXPECT_EQ(TextOf(kDecision), RecordText(T(c.decision))) << c.mandatory << c.secondGroup;
        EXPECT_EQ(TextOf(kCancel), c.mandatory ? RecordText(T(u"Exit")) : "") << c.mandatory;
        EXPECT_EQ(Last("ShowItem", kGroups), "true");
        EXPECT_EQ(TextOf(kWarning), RecordText(T(u"Checking available space...")));
        EXPECT_EQ(Last("EnableItem", kInstall), "false");
        EXPECT_EQ(Last("EnableItem", kMore), "false");
        EXPECT_EQ(Calculations(), 1u);
    }
}

TEST_F(SwUpdateTest, OneGroupAndNoGroupAtAll)
{
    // One group with updates: the single wording.
    mManager.multiRound = true;
    Add({.id = u"os", .region = 5, .current = 0, .system = true, .type = u"x-system"});
    Build({5});
    Start();
    EXPECT_EQ(TextOf(kDecision),
              RecordText(T(u"You can upgrade the system of your navigation device by installing this system "
                           u"update.")));

    // Nothing to update: the list goes, Install stays off, no space is asked for.
    Reset();
    Add({.id = u"west", .region = 1, .current = 1});
    Build({1});
    Start();
    EXPECT_EQ(TextOf(kDecision), RecordText(T(u"You don't have any new contents this time.")));
    EXPECT_EQ(Last("ShowItem", kGroups), "false");
    EXPECT_EQ(Last("EnableItem", kInstall), "false");
    EXPECT_EQ(Calculations(), 0u);
}

TEST_F(SwUpdateTest, SpaceResultsDecideInstallAndTheMoreCaption)
{
    auto entry = [](const char16_t* name, int64_t remaining = -1)
    {
        _DRIVESIZEDETAILS d;
        d.name = name;
        d.m_remainingSpaceAfterInstall = remaining;
        return d;
    };
    struct CASE
    {
        std::list<_DRIVESIZEDETAILS> sizes;
        int problem;
    };
    const CASE cases[] = {
        {{entry(u"Internal memory")}, 0},
        // A download cache with room left is no shortage.
        {{entry(u"Internal memory"), entry(u"Download cache", 5000)}, 0},
        {{entry(u"Internal memory"), entry(u"Not fit")}, 2},
        // The download cache ends the walk: a later "Not fit" does not change the kind.
        {{entry(u"Download cache"), entry(u"Not fit")}, 1},
        {{entry(u"Not fit"), entry(u"Download cache")}, 1},
    };
    for (const CASE& c : cases)
    {
        Reset();
        mManager.sizes = c.sizes;
        BuildSystemUpdate(false);
        TEST_SW_UPDATE& control = Start();
        Answer(control);
        EXPECT_EQ(control.GetSpaceProblem(), c.problem);
        EXPECT_TRUE(control.HaveSizes());
        EXPECT_EQ(Last("EnableItem", kMore), "true");
        EXPECT_EQ(Last("EnableItem", kInstall), c.problem == 0 ? "true" : "false") << c.problem;
        EXPECT_EQ(Last("ShowItem", kWarning), c.problem == 0 ? "false" : "true") << c.problem;
        EXPECT_EQ(TextOf(kMore), c.problem == 0 ? "" : RecordText(T(u"Configure device"))) << c.problem;
    }
}

TEST_F(SwUpdateTest, NoSizesLeaveBothButtonsOff)
{
    mManager.sizes.clear();
    BuildSystemUpdate(false);
    TEST_SW_UPDATE& control = Start();
    Answer(control);
    EXPECT_FALSE(control.HaveSizes());
    EXPECT_EQ(Last("EnableItem", kInstall), "false");
    EXPECT_EQ(Last("EnableItem", kMore), "false");
}

TEST_F(SwUpdateTest, EndingsFireTheirEventsAndEndTheView)
{
    // Cancel of an optional update: the wizard closes into the second round.
    BuildSystemUpdate(false);
    TEST_SW_UPDATE& optional = Start();
    optional.OnCommand(kCancel, 0);
    EXPECT_EQ(mModel->GetInstallRoundMode(), 1);
    EXPECT_EQ(optional.exits, 0);
    ASSERT_EQ(mEvents.Fired().size(), 1u);
    EXPECT_EQ(mEvents.Fired()[0], std::make_pair(ZEV_EVENT_WIZARD_CLOSED, intptr_t(0)));
    EXPECT_TRUE(Called("EndView(1)"));

    // "More..." opens the basic wizard with argument 1.
    mView = std::make_unique<RECORDING_VIEW>();
    Start().OnCommand(kMore, 0);
    ASSERT_EQ(mEvents.Fired().size(), 2u);
    EXPECT_EQ(mEvents.Fired()[1], std::make_pair(ZEV_EVENT_SHOW_INSTALL_WIZARD, intptr_t(1)));
    EXPECT_TRUE(Called("EndView(1)"));

    // Install when the delete question is declined: the page stays.
    mView = std::make_unique<RECORDING_VIEW>();
    TEST_SW_UPDATE& declined = Start();
    // The start's space calculation reads the choices on a job's thread.
    ASSERT_TRUE(CBackgroundJobs::GetInstance().WaitForIdle(10000));
    mManager.records[2]->action = INSTALL_ACTION_REMOVE;
    mPort.settings[u"delete_mode"] = PLSETTINGS::DELETEMODE_DELETE;
    mPort.answers = {2 /* No */};
    declined.OnCommand(kInstall, 0);
    EXPECT_EQ(mEvents.Fired().size(), 2u);
    EXPECT_FALSE(Called("EndView(1)"));
    // Accepted: the install starts.
    mPort.answers = {INSTALL_MODEL_PORT::QUESTION_YES};
    declined.OnCommand(kInstall, 0);
    ASSERT_EQ(mEvents.Fired().size(), 3u);
    EXPECT_EQ(mEvents.Fired()[2].first, ZEV_EVENT_START_INSTALL);
    EXPECT_TRUE(Called("EndView(1)"));

    // A disconnect ends the page without an event.
    mView = std::make_unique<RECORDING_VIEW>();
    Start().OnDeviceDisconnected();
    EXPECT_TRUE(Called("EndView(1)"));
    EXPECT_EQ(mEvents.Fired().size(), 3u);
}

TEST_F(SwUpdateTest, LeavingAMandatoryUpdateEndsTheProgram)
{
    BuildSystemUpdate(true);
    TEST_SW_UPDATE& control = Start();
    control.OnCommand(kCancel, 0);
    EXPECT_EQ(control.exits, 1);
    EXPECT_TRUE(mEvents.Fired().empty());
    EXPECT_TRUE(Called("EndView(1)"));
}

TEST_F(SwUpdateTest, DetailsListTheGroupsItemsAndSlide)
{
    BuildSystemUpdate(false);
    TEST_SW_UPDATE& control = Start();
    const size_t before = mView->CallsOf("AddListItem").size();
    control.OnListNotify(kGroups, 0, 5, 2);
    EXPECT_TRUE(Called("BeginFillList(" + std::to_string(kDetails) + ")"));
    EXPECT_EQ(mView->CallsOf("AddListItem").size() - before, 2u); // the two system items of region 5
    EXPECT_EQ(On("SetItemText", kCaption).size(), 1u);
    EXPECT_EQ(mView->CallsOf("StartSlideOpen").size(), 1u);

    // A details row's cell carries no group key: the details stay as they are.
    control.OnListNotify(kGroups, 0, 0, 1);
    EXPECT_EQ(mView->CallsOf("StartSlideOpen").size(), 1u);

    control.OnListSelChanged(kDetails, 0);
    control.OnCommand(kHide, 0);
    EXPECT_EQ(mView->CallsOf("StartSlideClose").size(), 2u);
    int extra = 0;
    EXPECT_EQ(control.GetListItemTooltip(kGroups, 5, &extra), T(u"Unknown"));
    EXPECT_EQ(extra, 150);
}

} // namespace
