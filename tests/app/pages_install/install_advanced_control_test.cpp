// The advanced install page's controller on a scripted model and a recording view.
#include "pages/install/install_advanced_control.h"

#include <set>

#include "baselib/debugtools/assert.h"

#include "install_page_fixture.h"

namespace
{

// The same numbers stand as digits inside the expected call strings, such as "ShowItem(1006,
// true)" for kWarning, so an id that changes has to change in both places.
constexpr int kCancel = 1000, kExpand = 1002, kWarning = 1006, kAdditional = 1007, kList = 1011,
              kByCountry = 1012, kDetails = 1018;

// Keeps copies of the row records and row updates the page hands over.
class ROW_VIEW final : public RECORDING_VIEW
{
public:
    // The list id is the only clue to the record type behind the untyped pointer, so each cast has
    // to match what the page passes for that id. Rows of other lists are recorded by the base
    // class but not copied.
    void AddListItem(int listId, const void* row) override
    {
        RECORDING_VIEW::AddListItem(listId, row);
        if (listId == kList)
            rows.push_back(*static_cast<const ADVANCED_ROW*>(row));
        else if (listId == kDetails)
            details.push_back(*static_cast<const VERSION_DETAIL_ROW*>(row));
    }
    // Clearing the copies here makes rows and details hold the latest fill instead of the sum of
    // several. Any id other than kList clears details.
    void BeginFillList(int listId) override
    {
        RECORDING_VIEW::BeginFillList(listId);
        if (listId == kList)
            rows.clear();
        else
            details.clear();
    }
    // Kind 1 carries a ROW_STATE_UPDATE, which is copied before the base class records the call;
    // other kinds go to the base class alone.
    int SetData(int kind, const void* data) override
    {
        if (kind == 1)
            updates.push_back(*static_cast<const ROW_STATE_UPDATE*>(data));
        return RECORDING_VIEW::SetData(kind, data);
    }
    // Returns a pointer into rows, or null when no row has the key. The pointer goes stale with
    // the next fill, which clears the vector and adds to it again.
    const ADVANCED_ROW* Row(uint32_t key) const
    {
        for (const ADVANCED_ROW& row : rows)
        {
            if (row.key == key)
                return &row;
        }
        return nullptr;
    }

    std::vector<ADVANCED_ROW> rows;
    std::vector<VERSION_DETAIL_ROW> details;
    std::vector<ROW_STATE_UPDATE> updates;
};

class TEST_ADVANCED final : public InstallAdvancedControl
{
public:
    using InstallAdvancedControl::InstallAdvancedControl;
    // The answer HasConnectedDevice gives. It is read at each call, so a test can take the device
    // away while the page is open.
    bool device = true;
    // Runs inside ShowPackageDetails, which lets a test send commands to the page while the
    // package details are still open.
    std::function<void(uint32_t)> onDetails;
    std::vector<uint32_t> detailsShown;

protected:
    bool HasConnectedDevice() override { return device; }
    // The handle is stored before the hook runs, so detailsShown is up to date even if the hook
    // calls back into the page.
    void ShowPackageDetails(uint32_t handle) override
    {
        detailsShown.push_back(handle);
        if (onDetails)
            onDetails(handle);
    }
};

class InstallAdvancedTest : public InstallPageFixture
{
protected:
    // The ROW_VIEW goes in after the base class's set-up, so it is the view that stays in mView
    // when the test body begins.
    void SetUp() override
    {
        InstallPageFixture::SetUp();
        mView = std::make_unique<ROW_VIEW>();
    }
    // The cast is unchecked: a test that replaces mView has to put another ROW_VIEW there.
    ROW_VIEW& View() { return static_cast<ROW_VIEW&>(*mView); }
    // Opens a page on the current view. The item ids are registered before OnViewCreated, where
    // the page starts to use the view. A test that wants a second page replaces mView first and
    // then calls this again.
    TEST_ADVANCED& Start()
    {
        auto* control = new TEST_ADVANCED(mView.get());
        control->RegisterItemIDs();
        control->OnViewCreated();
        // Every fill asks for the space; the answers are fetched so the next one runs.
        Answer(*control);
        return *control;
    }
    // A set compares without regard to row order; two rows with the same key would count as one.
    std::set<uint32_t> Keys()
    {
        std::set<uint32_t> keys;
        for (const ADVANCED_ROW& row : View().rows)
            keys.insert(row.key);
        return keys;
    }
    // Runs each text through T, version names included, so the expected lists do not depend on the
    // language in use.
    static std::vector<std::u16string> Options(std::initializer_list<const char16_t*> keys)
    {
        std::vector<std::u16string> out;
        for (const char16_t* key : keys)
            out.push_back(T(key));
        return out;
    }
};

// The three items are system software on the device, content on the device, and content not on it.
// In these tests current is the index of the installed version, with -1 for none, and v1 is the
// newer version.
TEST_F(InstallAdvancedTest, TheListFollowsTheRoundAndTheCollectMode)
{
    Add({.id = u"os", .region = 1, .current = 0, .system = true}); // handle 1
    Add({.id = u"map", .region = 2, .current = 0});                // handle 2
    Add({.id = u"new", .region = 3, .current = -1});               // handle 3
    Build();
    // The option lists are compared only if their row exists, so a case without row 1 leaves
    // osOptions empty.
    struct CASE
    {
        const char* name;
        bool multiRound;
        bool systemOnly;
        int round;
        int collect;
        std::set<uint32_t> keys;
        std::vector<std::u16string> osOptions, mapOptions;
    };
    // Round 0 lists what is on the device, rows 1 and 2; round 1 drops the system item and adds
    // row 3. In round 0 only the system item is offered v1, while the map has to wait for round 1.
    // With systemOnly set, or collect mode 0, neither of the two is offered v1.
    const CASE cases[] = {
        {"one round",
         false,
         false,
         2,
         1,
         {1, 2, 3},
         Options({u"v0", u"v1", u"Remove"}),
         Options({u"v0", u"v1", u"Remove"})},
        {"first round",
         true,
         false,
         0,
         1,
         {1, 2},
         Options({u"v0", u"v1", u"Remove"}),
         Options({u"v0", u"Remove"})},
        {"second round", true, false, 1, 1, {2, 3}, {}, Options({u"v0", u"v1", u"Remove"})},
        {"system update only",
         true,
         true,
         1,
         1,
         {1, 2},
         Options({u"v0", u"Remove"}),
         Options({u"v0", u"Remove"})},
        {"maintenance",
         false,
         false,
         2,
         0,
         {1, 2, 3},
         Options({u"v0", u"Remove"}),
         Options({u"v0", u"Remove"})},
    };
    for (const CASE& c : cases)
    {
        // A new view starts with no rows, and the flags and modes are set before Start because
        // Start already fills the list.
        mView = std::make_unique<ROW_VIEW>();
        mManager.multiRound = c.multiRound;
        mManager.systemOnly = c.systemOnly;
        mModel->SetInstallRoundMode(c.round);
        mModel->SetCollectMode(c.collect);
        Start();
        EXPECT_EQ(Keys(), c.keys) << c.name;
        // The key comparison above reports a row that is absent, so this lookup only guards the
        // dereference.
        if (const ADVANCED_ROW* os = View().Row(1))
        {
            EXPECT_EQ(os->options, c.osOptions) << c.name;
        }
        if (const ADVANCED_ROW* map = View().Row(2))
        {
            EXPECT_EQ(map->options, c.mapOptions) << c.name;
        }
        // An item with nothing on the device has an empty "before" text, and its last option
        // declines the installation instead of removing something.
        if (const ADVANCED_ROW* fresh = View().Row(3))
        {
            EXPECT_EQ(fresh->options.back(), T(u"Don't install")) << c.name;
            EXPECT_EQ(fresh->before, u"") << c.name;
        }
    }
}

// Handles follow the order of the Add calls, not the regions: the map is row 1 and the system item
// is row 2.
TEST_F(InstallAdvancedTest, FirstRoundShowsKeptItemsAsUpToDateAndAbsentOnesAsStayingOff)
{
    Add({.id = u"map", .region = 2, .current = 0});
    Add({.id = u"os", .region = 1, .current = -1, .system = true});
    mManager.multiRound = true;
    Build();
    mModel->SetInstallRoundMode(0);
    Start();
    // An ASSERT, because the next line dereferences the row and the test has to stop here if it is
    // null.
    ASSERT_NE(View().Row(1), nullptr);
    EXPECT_EQ(View().Row(1)->actionState, 1u); // an older version kept reads as kept
    EXPECT_NE(View().Row(2), nullptr);         // system software is listed though not on the device
}

TEST_F(InstallAdvancedTest, ExpiredVersionsGetRowsOfTheirOwnUnderTheExpiredGroup)
{
    Add({.id = u"mixed",
         .region = 1,
         .current = 0,
         .versions = {Version(0, 1, 10, 100, true), Version(1, 1, 20)}});
    Add({.id = u"gone", .region = 2, .current = 0, .versions = {Version(0, 1, 10, 100, true)}});
    // Expired versions the device does not hold (deleted by the clean-up, or never there) have no row.
    Add({.id = u"deleted", .region = 1, .current = -1, .versions = {Version(0, 1, 10, 100, true), Version(1, 1, 20)}});
    Add({.id = u"newer", .region = 1, .current = 1, .versions = {Version(0, 1, 10, 100, true), Version(1, 1, 20)}});
    Add({.id = u"never", .region = 2, .current = -1, .versions = {Version(0, 1, 10, 100, true)}});
    Build();
    TEST_ADVANCED& control = Start();
    // An expired row's key is the item's handle plus 1000. Item 1 holds the expired v0 and can
    // still get v1, so it has rows 1 and 1001. Item 2 has nothing but its expired version and
    // appears as 1002 alone. Items 3 and 4 do not hold theirs and get an ordinary row only, and
    // item 5 has no row at all.
    EXPECT_EQ(Keys(), (std::set<uint32_t>{1, 1001, 1002, 3, 4}));
    const ADVANCED_ROW* expired = View().Row(1001);
    ASSERT_NE(expired, nullptr);
    EXPECT_TRUE(expired->isExpiredRow);
    EXPECT_EQ(expired->statusFrame, 0u);
    EXPECT_EQ(expired->before, T(u"v0") + u"(" + T(u"Expired") + u")");
    // Removal is the single option of an expired row, so "after" reads Remove without any choice
    // having been made.
    EXPECT_EQ(expired->after, T(u"Remove"));
    EXPECT_EQ(expired->options, Options({u"Remove"}));
    // The tooltip depends on the key: an expired row gives the reason, an ordinary row its
    // region's name, and a key that belongs to no row a fallback text.
    EXPECT_EQ(control.GetListItemTooltip(kList, 1001, nullptr), T(u"Expired"));
    EXPECT_EQ(control.GetListItemTooltip(kList, 1, nullptr), mModel->GetRegionName(1));
    EXPECT_EQ(control.GetListItemTooltip(kList, 77, nullptr), T(u"Unknown"));
    std::u16string caption;
    int group = -5;
    // The expired group gets false here, where the ordinary groups in the grouping test get true
    // with a caption and an index.
    EXPECT_FALSE(control.GetListGroupInfo(kList, T(u"Expired"), &caption, &group, nullptr, nullptr));
    // Its drop-down and its cells are ignored.
    mView->ClearCalls();
    control.OnListRowButton(kList, 1001, T(u"Remove"));
    control.OnListNotify(kList, 0, 1001, 4);
    control.OnListNotify(kList, 0, 1001, 2);
    // An empty log rules out every kind of reaction: no text change, no row update and no details
    // sliding open.
    EXPECT_TRUE(mView->Calls().empty());
}

TEST_F(InstallAdvancedTest, StatusFramesFollowTheItemsChoice)
{
    Add({.id = u"a", .current = -1});
    Add({.id = u"b", .current = 0});
    Add({.id = u"c", .current = 1});
    Build();
    TEST_ADVANCED& control = Start();
    // The references point at the live records. Each case writes an action straight into one of
    // them and asks for the frame again without refilling the list, so the frame has to come from
    // the item's present state.
    INSTALL_ITEM& off = *mManager.records[0];
    INSTALL_ITEM& old = *mManager.records[1];
    INSTALL_ITEM& latest = *mManager.records[2];
    struct CASE
    {
        const char* name;
        INSTALL_ITEM* item;
        uint32_t action;
        int32_t target;
        uint32_t frame;
    };
    // The frame depends on the installed version as well as on the action. Removal gives 0 for an
    // item on the device but 6 for one that is not there. Frame 5 covers both a fresh install of
    // v0 and the step from v0 to v1. Keeping v0 gives 4 while v1 exists, and keeping v1 gives 2.
    const CASE cases[] = {
        {"install the latest", &off, INSTALL_ACTION_LATEST, 1, 1},
        {"install an older one", &off, INSTALL_ACTION_CHOSEN, 0, 5},
        {"stays off", &off, INSTALL_ACTION_REMOVE, -1, 6},
        {"removed", &old, INSTALL_ACTION_REMOVE, -1, 0},
        {"upgraded", &old, INSTALL_ACTION_LATEST, 1, 5},
        {"kept though updatable", &old, INSTALL_ACTION_KEEP, 0, 4},
        {"up to date", &latest, INSTALL_ACTION_KEEP, 1, 2},
    };
    for (const CASE& c : cases)
    {
        c.item->action = c.action;
        c.item->target_version = c.target;
        EXPECT_EQ(control.GetStatusFrame(c.item->handle), c.frame) << c.name;
    }
    // An unknown handle falls back to frame 0, the same frame a removal shows.
    EXPECT_EQ(control.GetStatusFrame(999), 0u);
    // In the first round a kept older version is simply on the device.
    mModel->SetInstallRoundMode(0);
    // Set again so that this check does not hang on which case of the table touched the item last.
    // The same state gave frame 4 above.
    old.action = INSTALL_ACTION_KEEP;
    old.target_version = 0;
    EXPECT_EQ(control.GetStatusFrame(old.handle), 2u);
}

TEST_F(InstallAdvancedTest, GroupButtonsCycleTheGroupOfTheCurrentGrouping)
{
    Add({.id = u"alpha", .region = 1, .current = 0, .category = u"maps"});  // 1
    Add({.id = u"beta", .region = 1, .current = 0, .category = u"speed"});  // 2
    Add({.id = u"alpha", .region = 2, .current = 0, .category = u"speed"}); // 3
    Build();
    TEST_ADVANCED& control = Start();
    struct CASE
    {
        int grouping;
        int group;
        std::set<uint32_t> changed;
    };
    // Grouping 0 is by name, 1 by category and 2 by region. Region 1 holds items 1 and 2, the name
    // "alpha" items 1 and 3, and the category "speed" items 2 and 3, so each pair differs and a
    // button that used the wrong grouping would show.
    const CASE cases[] = {{2, 1, {1, 2}},
                          {0, mModel->FindNameIndex(u"alpha"), {1, 3}},
                          {1, mModel->FindCategoryIndex(u"speed"), {2, 3}}};
    for (const CASE& c : cases)
    {
        // The three grouping commands have consecutive ids, 1012 to 1014, in the order of the
        // grouping numbers.
        control.OnCommand(kByCountry + (c.grouping == 0 ? 0 : c.grouping == 1 ? 1 : 2), c.grouping);
        ASSERT_EQ(control.GetGrouping(), c.grouping);
        // The regrouping refills the list and so asks for the space; its answer is fetched before
        // the count is taken, which leaves only the button's own request to be counted below.
        Answer(control);
        const size_t before = Calculations();
        mView->ClearCalls();
        View().updates.clear();
        control.OnListGroupButton(kList, c.group, u"");
        std::set<uint32_t> changed;
        // A recorded line looks like "SetListItemText(1011, 3, 4, ...": list, key, column, text.
        // Only column 4 counts. The text after the first comma starts with the key, and stoul
        // stops at the next comma, which gives 3 here.
        for (const std::string& line : mView->CallsOf("SetListItemText"))
        {
            if (line.find(", 4, ") != std::string::npos)
                changed.insert(uint32_t(std::stoul(line.substr(line.find(", ") + 2))));
        }
        EXPECT_EQ(changed, c.changed) << c.grouping;
        // Each changed row gets two updates, for parts 3 and 4, while the group's caption and the
        // space calculation come once for the whole group.
        EXPECT_EQ(View().updates.size(), 2 * c.changed.size()) << c.grouping;
        EXPECT_EQ(mView->CallsOf("SetListGroupText").size(), 1u) << c.grouping;
        EXPECT_EQ(Calculations(), before + 1) << c.grouping;
        Answer(control);
        // The group row's button reads the caption the model holds now.
        std::u16string groupName = c.grouping == 2   ? mModel->GetRegionName(1)
                                   : c.grouping == 0 ? std::u16string(u"alpha")
                                                     : std::u16string(u"speed");
        std::u16string caption;
        int group = -1;
        COLORREF colour = 0;
        // The colour is compared with the one for the returned caption, so the check holds
        // whichever choice the button has cycled to.
        EXPECT_TRUE(control.GetListGroupInfo(kList, groupName, &caption, &group, nullptr, &colour));
        EXPECT_EQ(group, c.group) << c.grouping;
        EXPECT_EQ(colour, InstallAdvancedControl::GetGroupColour(caption));
    }
}

TEST_F(InstallAdvancedTest, ItemsOutsideEveryRegionGroupUnderOthersWithoutAFailedCheck)
{
    Add({.id = u"app", .region = 0, .current = 0}); // 1: the back end's "no region"
    Add({.id = u"map", .region = 1, .current = 0}); // 2
    Build();
    // Counting begins before Start, so a check that fails while the list is being filled is
    // caught.
    ASSERTION_COUNTER failures;
    TEST_ADVANCED& control = Start();
    EXPECT_EQ(failures.GetCount(), 0);
    EXPECT_EQ(control.GetListItemTooltip(kList, 1, nullptr), T(u"Others"));
    EXPECT_EQ(control.GetListItemTooltip(kList, 2, nullptr), mModel->GetRegionName(1));
}

TEST_F(InstallAdvancedTest, GroupColoursByCaption)
{
    Build();
    struct CASE
    {
        const char16_t* caption;
        COLORREF colour;
    };
    // The lookup takes the translated caption. COLORREF(-1) means no colour of its own, which is
    // also the result for a caption it does not know, such as "Custom". An expired group shares
    // the colour of a removal.
    for (CASE c : {CASE{u"Remove", RGB(201, 201, 201)}, CASE{u"Don't install", COLORREF(-1)}, CASE{u"Install", RGB(110, 175, 75)},
                   CASE{u"Keep it as it is", RGB(225, 228, 131)}, CASE{u"Expired", RGB(201, 201, 201)},
                   CASE{u"Custom", COLORREF(-1)}})
        EXPECT_EQ(InstallAdvancedControl::GetGroupColour(T(c.caption)), c.colour) << RecordText(c.caption);
}

TEST_F(InstallAdvancedTest, SpaceAnswersShowTheSummaryOrTheWarning)
{
    Add({.id = u"a", .current = 0});
    Build();
    struct CASE
    {
        const char* name;
        std::vector<std::pair<const char16_t*, std::pair<int64_t, int64_t>>> sizes; // name, remaining, added
        bool warning;
        int64_t additional;
        bool workingFolder;
        const char16_t* remainingText; // null: the formatted size
    };
    // The first row decides. A cache that ends at -700 means 700 more in the working directory,
    // and the 90 of the "Not fit" row behind it is not used. A leading "Not fit" row gives its
    // added size, 90. A remaining size of exactly -1 is shown as "N/A" and raises no warning.
    const CASE cases[] = {
        {"fits", {{u"internal", {5000, 300}}}, false, 0, false, nullptr},
        {"exactly -1 left", {{u"internal", {-1, 0}}}, false, 0, false, u"N/A"},
        {"cache first", {{u"Download cache", {-700, 0}}, {u"Not fit", {0, 90}}}, true, 700, true, nullptr},
        {"not fit, then a storage", {{u"Not fit", {0, 90}}, {u"internal", {5, 0}}}, true, 90, false, nullptr},
    };
    // One page serves all the cases: each swaps the manager's size rows, clears the log and lets
    // the page take an answer again.
    TEST_ADVANCED& control = Start();
    // These have to be the flags the page itself formats with, since whole strings are compared.
    // The additional space below goes without the long units.
    const int flags = CMainAppControl::SIZE_NEGATIVE_ALLOWED | CMainAppControl::SIZE_LONG_UNITS;
    for (const CASE& c : cases)
    {
        mManager.sizes.clear();
        for (const auto& [name, counts] : c.sizes)
        {
            _DRIVESIZEDETAILS d;
            d.name = name;
            d.m_remainingSpaceAfterInstall = counts.first;
            d.m_addedSize = counts.second;
            mManager.sizes.push_back(d);
        }
        mView->ClearCalls();
        Answer(control);
        EXPECT_EQ(Called("ShowItem(1006, true)"), c.warning) << c.name;
        if (c.warning)
        {
            // In a warning the increment text 1004 is hidden and button 1001 disabled, whatever
            // has been chosen.
            EXPECT_TRUE(Called("ShowItem(1004, false)")) << c.name;
            EXPECT_TRUE(Called("EnableItem(1001, false)")) << c.name;
            EXPECT_EQ(On("SetItemText", kWarning).size(), 1u) << c.name;
        }
        else
        {
            std::u16string remaining = c.remainingText != nullptr ? c.remainingText : u"";
            if (c.remainingText == nullptr)
                CMainAppControl::FormatSize(remaining, c.sizes[0].second.first, flags);
            EXPECT_TRUE(Called("SetItemText(1005, " + RecordText(remaining) + ")")) << c.name;
            std::u16string increment;
            CMainAppControl::FormatSize(increment, c.sizes[0].second.second, flags);
            EXPECT_TRUE(Called("SetItemText(1004, " + RecordText(increment) + ")")) << c.name;
            // Without a warning the button still depends on the plan, so the expected value is
            // taken from the model.
            EXPECT_TRUE(
                Called(std::string("EnableItem(1001, ") + (mModel->NothingToDo() ? "false" : "true") + ")"))
                << c.name;
        }
        if (c.additional != 0)
        {
            std::u16string size;
            CMainAppControl::FormatSize(size, c.additional, CMainAppControl::SIZE_NEGATIVE_ALLOWED);
            const char16_t* format = c.workingFolder
                                         ? u"Additional space required in your working directory: %s"
                                         : u"Additional space required: %s";
            EXPECT_TRUE(Called("SetItemText(1007, " +
                               RecordText(FormatToStd(CMainAppControl::TranslateText(format), size.c_str())) +
                               ")"))
                << c.name;
        }
        else
        {
            EXPECT_TRUE(On("SetItemText", kAdditional).empty()) << c.name;
        }
    }
}

TEST_F(InstallAdvancedTest, ExpirationTextsCountWhatIsLeft)
{
    const int64_t now = 1700000000;
    const int64_t hour = 3600, day = 24 * hour;
    struct CASE
    {
        int64_t expiry;
        const char16_t* alt;
        std::u16string text;
    };
    // Remaining times follow the expiry text without a space, while the expired notice has one in
    // between.
    auto left = [](const std::u16string& middle) { return u"end(" + middle + u")"; };
    // 3 days and 17 hours read as 4 days. Hours and minutes are written without padding, so 5
    // hours 7 minutes is "5:7". In 40 days the month takes more than 30 and leaves 9. With an
    // expiry of 0 the alternative text is read as a time: 1700000600 lies 600 seconds ahead, hence
    // 10 minutes. An expiry of 0 without it gives no text.
    const CASE cases[] = {
        {now + 3 * day + 17 * hour, u"", left(u"4 " + T(u"days left"))},
        {now + 5 * hour + 7 * 60, u"", left(u"5:7 " + T(u"hours left"))},
        {now + 400 * day + 5 * hour, u"", left(u"1 " + T(u"years") + u" 1 " + T(u"months left"))},
        {now + 40 * day, u"", left(u"1 " + T(u"months") + u" 9 " + T(u"days left"))},
        {now + 59 * 60, u"", left(u"59 " + T(u"minutes left"))},
        {now - 10, u"", u"end (" + T(u"expired") + u")"},
        {1893452401, u"", u""},
        {0, u"", u""},
        {0, u"1700000600", left(u"10 " + T(u"minutes left"))},
    };
    for (const CASE& c : cases)
    {
        RIGHT_INFO right;
        right.expiry = c.expiry;
        right.expiryText = u"end";
        right.altExpiry = c.alt;
        EXPECT_EQ(InstallAdvancedControl::FormatExpiration(right, now), c.text) << c.expiry - now;
    }
    Build();
    TEST_ADVANCED control(nullptr);
    // The overload without a time asks this clock. Fixing it keeps the result from drifting with
    // the real time.
    control.SetClock([] { return int64_t(1700000000); });
    RIGHT_INFO soon;
    // 120 seconds give 2 minutes. No expiry text is set, so the result begins with the bracket.
    soon.expiry = now + 120;
    EXPECT_EQ(control.FormatExpiration(soon), u"(2 " + T(u"minutes left") + u")");
}

TEST_F(InstallAdvancedTest, VersionDetailsListEveryRightAndOpenPackageDetails)
{
    VERSION_DEF first = Version(0, 1, 10);
    first.m_softwareKey = 41;
    first.rights = {RIGHT_INFO{0, u"", u""}, RIGHT_INFO{0, u"", u""}};
    // Deal types and package names are matched to the rights by position and may be shorter lists;
    // a right beyond their end gets empty texts.
    first.dealTypes = {u"Buy"}; // the second right has neither
    first.packageNames = {u"Pack A"};
    Add({.id = u"alpha", .current = 0, .versions = {first, Version(1, 1, 20)}});
    // Differs from the id "alpha", so the heading checked below shows which of the two names is
    // used.
    mManager.records[0]->display_name = u"Alpha map";
    Build();
    TEST_ADVANCED& control = Start();
    mView->ClearCalls();
    // Column 2 of the main list opens the version details; column 4 is the one that cycles the
    // choice.
    control.OnListNotify(kList, 0, 1, 2);
    ASSERT_EQ(View().details.size(), 2u);
    EXPECT_EQ(View().details[0].version, u"v0");
    EXPECT_EQ(View().details[0].right, u"Buy");
    EXPECT_EQ(View().details[0].package, u"Pack A");
    // The row carries the version's software key. The click on the details list below passes 41
    // back, and the package details are asked for with it.
    EXPECT_EQ(View().details[0].data, 41u);
    EXPECT_EQ(View().details[1].right, u"");
    EXPECT_TRUE(Called(
        "SetItemText(1016, " +
        RecordText(FormatToStd(CMainAppControl::TranslateText(u"Version details for %s:"), u"Alpha map")) +
        ")"));
    EXPECT_TRUE(Called("StartSlideOpen(0)"));
    // Cancel is ignored while the package details run.
    control.onDetails = [&](uint32_t) { control.OnCommand(kCancel, 0); };
    control.OnListNotify(kDetails, 0, 41, 2);
    EXPECT_EQ(control.detailsShown, std::vector<uint32_t>{41});
    // Had the nested Cancel gone through, the view would have ended and an event been fired while
    // ShowPackageDetails was still running.
    EXPECT_TRUE(mView->CallsOf("EndView").empty());
    EXPECT_TRUE(mFired.Fired().empty());
}

TEST_F(InstallAdvancedTest, ExpandAlternatesAndAGroupingChangeCollapsesAgain)
{
    Add({.id = u"a", .current = 0});
    Build();
    TEST_ADVANCED& control = Start();
    mView->ClearCalls();
    control.OnCommand(kExpand, 0);
    control.OnCommand(kExpand, 0);
    control.OnCommand(kExpand, 0);
    // The button shows what the next press does: "-" once the list is expanded, "+" once it is
    // collapsed. The whole log is compared, so a press may make no other call.
    const std::vector<std::string> expected = {"ExpandListItems(1011, true)",  "SetItemText(1002, \"-\")",
                                               "ExpandListItems(1011, false)", "SetItemText(1002, \"+\")",
                                               "ExpandListItems(1011, true)",  "SetItemText(1002, \"-\")"};
    EXPECT_EQ(mView->Calls(), expected);
    // Three presses have left the list expanded. The regrouping has to reset that state too, or
    // the next press would collapse a list that is collapsed already.
    control.OnCommand(kByCountry, 0);
    EXPECT_TRUE(Called("SetItemText(1002, \"+\")"));
    Answer(control);
    mView->ClearCalls();
    control.OnCommand(kExpand, 0);
    EXPECT_TRUE(Called("ExpandListItems(1011, true)"));
}

TEST_F(InstallAdvancedTest, EndingsFireTheirEventsAndGiveTheMainWindowBack)
{
    Add({.id = u"a", .current = 0});
    mManager.multiRound = true;
    Build();
    struct CASE
    {
        int round;
        ZEVEventType fired;
    };
    size_t count = 0;
    for (CASE c : {CASE{0, ZEV_EVENT_SHOW_SWUPDATE_PAGE}, CASE{1, ZEV_EVENT_WIZARD_CLOSED}})
    {
        mView = std::make_unique<ROW_VIEW>();
        mModel->SetInstallRoundMode(c.round);
        TEST_ADVANCED& control = Start();
        control.OnCommand(kCancel, 0);
        // The event log runs on across the cases, so the running count shows that each ending
        // fires exactly one event.
        ASSERT_EQ(mFired.Fired().size(), ++count);
        EXPECT_EQ(mFired.Fired().back(), c.fired);
        EXPECT_TRUE(Called("EndView(0)"));
    }
    // The last page has ended, so the disconnect needs one of its own. It ends the view with 1
    // where Cancel gave 0, and fires no event.
    mView = std::make_unique<ROW_VIEW>();
    TEST_ADVANCED& control = Start();
    control.OnDeviceDisconnected();
    EXPECT_TRUE(Called("EndView(1)"));
    EXPECT_EQ(mFired.Fired().size(), count);
}

TEST_F(InstallAdvancedTest, DropDownChoicesNeedADevice)
{
    Add({.id = u"a", .current = 0});
    Build();
    TEST_ADVANCED& control = Start();
    control.device = false;
    const uint32_t before = mManager.records[0]->action;
    control.OnListRowButton(kList, 1, T(u"v1"));
    EXPECT_EQ(mManager.records[0]->action, before);
    control.device = true;
    mView->ClearCalls();
    control.OnListRowButton(kList, 1, T(u"v1"));
    // A version picked by name is stored as CHOSEN with its index, even though v1 is also the
    // latest one.
    EXPECT_EQ(mManager.records[0]->action, uint32_t(INSTALL_ACTION_CHOSEN));
    EXPECT_EQ(mManager.records[0]->target_version, 1);
    // One choice refreshes part 3 of the row and then part 4, in that order.
    EXPECT_EQ(View().updates.size(), 2u);
    EXPECT_EQ(View().updates[0].part, 3u);
    EXPECT_EQ(View().updates[1].part, 4u);
}

} // namespace
