// The basic install wizard's controller on a scripted model and a recording view.
#include "pages/install/install_more_control.h"

#include <QString>

#include "install_model/install_size_info.h"
#include "pages/install_progress/space_info_bar.h"
#include "install_page_fixture.h"

namespace
{

// The expected call strings spell these ids out as digits, such as 1012 for kAdditional, so both
// have to change together.
constexpr int kUpgradeAll = 1003, kInfo = 1008, kSize = 1009, kWarning = 1011, kAdditional = 1012,
              kRegions = 1016, kDetails = 1017, kCountries = 1020;

class TEST_WIZARD final : public InstallMoreControl
{
public:
    // The device answers are fixed here and do not change later, so the worker thread can read
    // them without a lock.
    TEST_WIZARD(IView* view, int mode, bool device, int32_t kind)
        : InstallMoreControl(view, mode), mDevice(device), mKind(kind)
    {
    }
    // The worker asks the device through this object: it must end first.
    ~TEST_WIZARD() override { JoinSetUp(); }
    using InstallMoreControl::JoinSetUp;

protected:
    // The kind is written whether or not a device is present, so the return value decides if it
    // means anything. Callers may pass null for it.
    bool ReadConnectedDevice(int32_t* kind) override
    {
        if (kind != nullptr)
            *kind = mKind;
        return mDevice;
    }

private:
    bool mDevice;
    int32_t mKind;
};

class InstallMoreTest : public InstallPageFixture
{
protected:
    // Three regions: 1 up to date on the device, 2 not on it, 3 updatable.
    void BuildThreeRegions()
    {
        Add({.id = u"alpha", .region = 1, .current = 1});
        Add({.id = u"beta", .region = 2, .current = -1});
        Add({.id = u"gamma", .region = 3, .current = 0});
        Build();
    }
    // Stops short of the timers: the page exists, but no worker runs and the list is empty until a
    // test fires TIMER_START.
    TEST_WIZARD& Start(bool device = true, int32_t kind = 0)
    {
        auto* control = new TEST_WIZARD(mView.get(), 1, device, kind);
        control->RegisterItemIDs();
        control->OnViewCreated();
        return *control;
    }
    // Start, set-up worker and its posted fill, then the refresh timer.
    TEST_WIZARD& StartReady()
    {
        TEST_WIZARD& control = Start();
        // The order matters. The worker posts the list fill to the queue, so it has to be joined
        // before the queue is drained, or the drain could find nothing yet. The refresh timer then
        // makes the first space request, whose answer is left for the test to fetch.
        control.OnTimer(InstallMoreControl::TIMER_START);
        control.JoinSetUp();
        mQueue.Drain();
        control.OnTimer(InstallMoreControl::TIMER_REFRESH);
        return control;
    }
    // Counts the additions to either list since the log was last cleared, not the rows on display.
    std::vector<std::string> RowsAdded() { return mView->CallsOf("AddListItem"); }
};

TEST_F(InstallMoreTest, StartHidesTheSpaceTextsDisablesApplyAndLoadsTheMap)
{
    BuildThreeRegions();
    // Only region 2 gets an outline, so the map has one hotspot although the model has three
    // regions. The values are a colour followed by left, top, right and bottom in degrees.
    REGION_OUTLINES outlines;
    outlines.word = 7;
    outlines.regions[2] = {0xFF0000, 1, 2, 30, 40};
    mManager.definitions = &outlines;
    TEST_WIZARD& control = Start(true, 0);
    for (int hidden : {1015, kSize, kWarning, kAdditional, kCountries, kUpgradeAll, 1001})
        EXPECT_TRUE(Called("ShowItem(" + std::to_string(hidden) + ", false)")) << hidden;
    EXPECT_TRUE(Called("EnableItem(1002, false)"));
    // Timer 222 is TIMER_START; 223 and 224 in the later tests are TIMER_REFRESH and TIMER_SPACE.
    // The tests fire them by calling OnTimer themselves.
    EXPECT_TRUE(Called("SetTimer(222, 100)"));
    EXPECT_EQ(mView->CallsOf("LoadMap").size(), 1u);
    const MAP_DESC& map = control.GetMapDesc();
    EXPECT_EQ(map.version, 7u);
    ASSERT_EQ(map.hotspots.size(), 1u);
    EXPECT_EQ(map.hotspots[0]->id, 2);
    EXPECT_EQ(map.hotspots[0]->name, mModel->GetRegionName(2));
    // The hotspot starts with the state that belongs to the region's label, so map and list agree
    // from the beginning.
    EXPECT_EQ(map.hotspots[0]->state, mModel->GetActionCode(mModel->GetRegionLabel(2)));
    EXPECT_EQ(map.hotspots[0]->bounds.right, 30 * kMapPixelsPerDegree); // degrees to picture pixels
    // The outline keeps red in the high byte, 0xFF0000, while RGB puts red in the low byte, so the
    // colour has to be converted and not just copied.
    EXPECT_EQ(map.hotspots[0]->maskColour, RGB(255, 0, 0));
    EXPECT_EQ(map.stateColours.size(), 9u);
}

TEST_F(InstallMoreTest, AdvancedIsOfferedForDevicesOfKindTwoAndWhenTheDeviceCannotBeRead)
{
    BuildThreeRegions();
    struct CASE
    {
        bool device;
        int32_t kind;
        bool shown;
    };
    // A device that can be read decides by its kind. If it cannot be read the kind is ignored and
    // the button is offered.
    for (CASE c : {CASE{true, 2, true}, CASE{true, 0, false}, CASE{false, 0, true}})
    {
        // A new view starts an empty log, so a call from the previous case cannot satisfy this
        // one.
        mView = std::make_unique<RECORDING_VIEW>();
        Start(c.device, c.kind);
        EXPECT_TRUE(Called(std::string("ShowItem(1001, ") + (c.shown ? "true" : "false") + ")"))
            << c.device << " " << c.kind;
    }
}

TEST_F(InstallMoreTest, SetUpFillsTheListOnTheUiThreadAndRequestsSpaceOnce)
{
    BuildThreeRegions();
    TEST_WIZARD& control = Start();
    control.OnTimer(InstallMoreControl::TIMER_START);
    EXPECT_TRUE(Called("ShowBusyIndicator()"));
    // The start timer ends itself when it fires; otherwise it would come round again every 100 ms.
    EXPECT_TRUE(Called("KillTimer(222)"));
    // After the join the worker has finished, so an empty list here is a firm result and not a
    // matter of timing.
    control.JoinSetUp();
    EXPECT_TRUE(RowsAdded().empty()); // nothing touches the view off the UI thread
    // Draining runs the posted fill on the test's own thread, which plays the UI thread.
    mQueue.Drain();
    EXPECT_EQ(RowsAdded().size(), 3u);
    EXPECT_TRUE(Called("ZoomMap(0, null, true, false)"));
    EXPECT_TRUE(Called("SetTimer(223, 100)"));
    EXPECT_TRUE(Called("EnableItem(1001, true)"));
    control.OnTimer(InstallMoreControl::TIMER_REFRESH);
    EXPECT_TRUE(Called("KillTimer(223)"));
    // The request comes from the refresh timer alone; a second one during the fill would make this
    // 2.
    EXPECT_EQ(Calculations(), 1u);
    // The timer only starts one worker.
    control.OnTimer(InstallMoreControl::TIMER_START);
    control.JoinSetUp();
    mQueue.Drain();
    // The log has not been cleared, so a second fill would have brought the count to 6.
    EXPECT_EQ(RowsAdded().size(), 3u);
}

TEST_F(InstallMoreTest, WithoutADeviceTheListStaysEmptyAndTheBusyIndicatorStays)
{
    BuildThreeRegions();
    TEST_WIZARD& control = Start(false, 0);
    control.OnTimer(InstallMoreControl::TIMER_START);
    control.JoinSetUp();
    // Drained as in the normal case, so a fill posted in spite of the absent device would show up
    // as rows.
    mQueue.Drain();
    EXPECT_TRUE(RowsAdded().empty());
    EXPECT_TRUE(mView->CallsOf("HideBusyIndicator").empty());
}

TEST_F(InstallMoreTest, MultiRoundInstallsListOnlyTheRegionsOfTheRound)
{
    Add({.id = u"os", .region = 1, .current = 0, .system = true});
    Add({.id = u"map", .region = 2, .current = 0});
    Add({.id = u"new", .region = 3, .current = -1});
    mManager.multiRound = true;
    Build();
    struct CASE
    {
        int round;
        size_t rows;
    };
    // Round 1 leaves the system region out; round 0 the region not on the device.
    for (CASE c : {CASE{1, 2}, CASE{0, 2}})
    {
        // The new view makes the row count start at zero, and the round is set before Start so
        // that the set-up worker finds it.
        mView = std::make_unique<RECORDING_VIEW>();
        mModel->SetInstallRoundMode(c.round);
        TEST_WIZARD& control = Start();
        control.OnTimer(InstallMoreControl::TIMER_START);
        control.JoinSetUp();
        mQueue.Drain();
        EXPECT_EQ(RowsAdded().size(), c.rows) << c.round;
    }
}

TEST_F(InstallMoreTest, RowTextsColoursAndMapStatesFollowTheLabel)
{
    Add({.id = u"alpha", .region = 1, .current = 1});
    // The only version is expired and not on the device, so there is nothing to keep, to install
    // or to remove.
    Add({.id = u"old", .region = 2, .current = -1, .versions = {Version(0, 1, 10, 100, true)}});
    Build();
    TEST_WIZARD& control = StartReady();
    // A "Keep" of which nothing is on the device reads as not installing it: nothing is removed.
    Region(2).m_label = T(u"Keep");
    // The model still returns the plain "Keep", so the different reading below is the row's own
    // work.
    ASSERT_EQ(mModel->GetRegionLabel(2), T(u"Keep"));
    mView->ClearCalls();
    control.UpdateRegionRow(2, true, false);
    // A neutral choice: no background, not the removal's colour.
    EXPECT_TRUE(Called("SetListItemColor(1016, 2, 1, " + std::to_string(COLORREF(-1)) + ")"));
    EXPECT_TRUE(Called("SetListItemText(1016, 2, 2, \"\")"));
    EXPECT_TRUE(Called("SetMapRegionState(2, " + std::to_string(CInstallData::LABEL_DONT_INSTALL) + ")"));
    // Kept on the device with nothing newer: "Keep it as it is".
    Region(1).m_label = T(u"Keep");
    mView->ClearCalls();
    // With false as the second argument the row is updated but the map is not told; the call for
    // region 2 passed true and did set the map state.
    control.UpdateRegionRow(1, false, false);
    EXPECT_TRUE(Called("SetListItemColor(1016, 1, 1, " + std::to_string(RGB(225, 228, 131)) + ")"));
    EXPECT_TRUE(Called("SetListItemText(1016, 1, 1, " + RecordText(T(u"Keep it as it is")) + ")"));
    EXPECT_TRUE(mView->CallsOf("SetMapRegionState").empty());
    // An unknown region changes nothing.
    mView->ClearCalls();
    // Both flags are set here, so the empty log shows that the unknown region stops the list part
    // as well as the map part.
    control.UpdateRegionRow(99, true, true);
    EXPECT_TRUE(mView->Calls().empty());
}

TEST_F(InstallMoreTest, ChoicesWithinOneQuietSecondLeadToOneCalculation)
{
    BuildThreeRegions();
    TEST_WIZARD& control = StartReady();
    ASSERT_EQ(Calculations(), 1u);
    // The first answer is fetched so that it does not hold up the next calculation.
    Answer(control);
    mView->ClearCalls();
    // Column 4 steps to the next choice and column 96 switches the update on or off.
    control.OnListNotify(kRegions, 0, 3, 4);  // cycle
    control.OnListNotify(kRegions, 0, 2, 96); // toggle
    // Each choice stops the timer and sets it again, which restarts the wait: two choices give two
    // pairs of calls and still no new calculation.
    EXPECT_EQ(mView->CallsOf("SetTimer").size(), 2u);
    EXPECT_EQ(mView->CallsOf("KillTimer").size(), 2u);
    EXPECT_EQ(Calculations(), 1u);
    // The timer stops itself before the request, so one pause leads to one calculation and not to
    // one every second.
    control.OnTimer(InstallMoreControl::TIMER_SPACE);
    EXPECT_TRUE(Called("KillTimer(224)"));
    EXPECT_EQ(Calculations(), 2u);
    Answer(control);
    // "Upgrade all" asks at once.
    control.OnCommand(kUpgradeAll, 0);
    EXPECT_EQ(Calculations(), 3u);
    Answer(control);
}

TEST_F(InstallMoreTest, AClosedWizardDoesNotHoldTheNextCalculationBack)
{
    BuildThreeRegions();
    // Much longer than the 5000 waited below. The second calculation can only finish in time if
    // closing the wizard releases the first answer; sitting out the timeout would fail the test.
    mModel->SetSpaceResultTimeout(60000);
    StartReady(); // its first answer is never fetched
    ASSERT_EQ(Calculations(), 1u);
    mView.reset(); // "Advanced..." closes the wizard
    mModel->RequestSpaceCalculation(&mManager);
    EXPECT_TRUE(CBackgroundJobs::GetInstance().WaitForIdle(5000));
    EXPECT_EQ(mManager.CalculationCount(), 2u);
    std::list<_DRIVESIZEDETAILS> sizes;
    // Fetches the second answer, so none is left waiting when the test ends.
    mModel->GetSizes(&mManager, sizes);
}

TEST_F(InstallMoreTest, ToggleSetsTheUpdateLabelAndComboSetsTheChosenOne)
{
    BuildThreeRegions();
    TEST_WIZARD& control = StartReady();
    // Region 3 has v0 on the device and v1 available, so the toggle selects the upgrade; region 1
    // already has v1 and ends up kept.
    control.OnListNotify(kRegions, 0, 3, 96);
    EXPECT_EQ(mModel->GetRegionLabel(3), T(u"Upgrade"));
    control.OnListNotify(kRegions, 0, 1, 96); // nothing updatable: kept
    EXPECT_EQ(mModel->GetRegionLabel(1), T(u"Keep it as it is"));
    mView->ClearCalls();
    EXPECT_EQ(control.OnListComboChanged(0, 3, 0, T(u"Remove")), 1);
    EXPECT_EQ(mModel->GetRegionLabel(3), T(u"Remove"));
    EXPECT_TRUE(Called("SetMapRegionState(3, " + std::to_string(CInstallData::LABEL_REMOVE) + ")"));
    // A choice from the combo box starts the same one-second wait as a click in the list.
    EXPECT_TRUE(Called("SetTimer(224, 1000)"));
    mView->ClearCalls();
    // The combo change reports 1 for an unknown region too; the empty log is what shows that it
    // did nothing.
    EXPECT_EQ(control.OnListComboChanged(0, 77, 0, T(u"Remove")), 1);
    EXPECT_TRUE(mView->Calls().empty());
}

// One answer of the back end with what the page should make of it. The state is 0 if the plan
// fits, 1 if the working folder is short of room and 2 if the device is.
struct SPACE_CASE
{
    const char* name;
    std::vector<_DRIVESIZEDETAILS> sizes;
    int state;
    int64_t additional; // 0: the line stays hidden
    const char16_t* additionalFormat;
    int64_t total; // the storages' size together (the storage bar's test follows it to the bar)
};

// Sets the fields the warning logic is tested on; the others keep their defaults.
_DRIVESIZEDETAILS Storage(const char16_t* name, int64_t total, int64_t remaining, int64_t added)
{
    _DRIVESIZEDETAILS d;
    d.name = name;
    d.m_totalSpace = total;
    d.m_remainingSpaceAfterInstall = remaining;
    d.m_addedSize = added;
    return d;
}

TEST_F(InstallMoreTest, SpaceAnswersSetTheWarningTheAdditionalSpaceAndTheSummary)
{
    BuildThreeRegions();
    // A cache left at -4000 means 4000 more in the working folder, and the walk stops there, so
    // the card behind it is not counted. With one storage the 1000 still free is taken off the
    // 9000 that do not fit, giving 8000. With two storages the free space is not combined, so 9000
    // stays and the sentence changes.
    const SPACE_CASE cases[] = {
        {"fits", {Storage(u"internal", 500, 1000, 30)}, 0, 0, nullptr, 500},
        {"a download cache with room is neither a shortage nor a storage",
         {Storage(u"internal", 500, 1000, 30), Storage(u"Download cache", 800, 5000, 30)},
         0,
         0,
         nullptr,
         500},
        {"cache ends the walk",
         {Storage(u"internal", 500, 1000, 30), Storage(u"Download cache", 0, -4000, 0),
          Storage(u"card", 700, 10, 0)},
         1,
         4000,
         u"Additional space required in your working directory: %s",
         500},
        {"one storage: missing minus remaining",
         {Storage(u"Not fit", 0, 0, 9000), Storage(u"internal", 500, 1000, 0)},
         2,
         8000,
         u"Additional space required: %s",
         500},
        {"two storages: missing as it is",
         {Storage(u"Not fit", 0, 0, 9000), Storage(u"internal", 500, 1000, 0), Storage(u"card", 100, 50, 0)},
         2,
         9000,
         u"Additional space required for contents of size %s.",
         600},
    };
    for (const SPACE_CASE& c : cases)
    {
        mView = std::make_unique<RECORDING_VIEW>();
        TEST_WIZARD& control = StartReady();
        mManager.sizes.assign(c.sizes.begin(), c.sizes.end());
        mView->ClearCalls();
        Answer(control);
        // The state is read from the page as well as from the view, since both kinds of shortage
        // show the same warning item.
        EXPECT_EQ(control.GetSpaceState(), c.state) << c.name;
        EXPECT_EQ(Called("ShowItem(1011, true)"), c.state != 0) << c.name;
        if (c.state != 0)
        {
            EXPECT_TRUE(Called("EnableItem(1002, false)")) << c.name;
        }
        // The storage bar and the size text go away only for the working folder.
        EXPECT_EQ(Called("ShowItem(1021, false)"), c.state == 1) << c.name;
        if (c.additional != 0)
        {
            std::u16string size;
            CMainAppControl::FormatSize(size, c.additional, CMainAppControl::SIZE_NEGATIVE_ALLOWED);
            EXPECT_TRUE(Called(
                "SetItemText(1012, " +
                RecordText(FormatToStd(CMainAppControl::TranslateText(c.additionalFormat), size.c_str())) +
                ")"))
                << c.name;
        }
        else
        {
            EXPECT_TRUE(mView->CallsOf("SetItemText(1012").empty()) << c.name;
        }
        // The storage bar gets its summary in every case, warnings included, and the busy
        // indicator goes away with any answer.
        EXPECT_TRUE(Called("SetData(0, ptr)")) << c.name;
        EXPECT_TRUE(Called("HideBusyIndicator()")) << c.name;
    }
}

// The view's side of SetData: the summary the storage bar gets.
class SUMMARY_VIEW final : public RECORDING_VIEW
{
public:
    // Copies the summary of kind 0, so it can be read after the call has returned. A null pointer
    // leaves the last summary in place.
    int SetData(int kind, const void* data) override
    {
        if (kind == 0 && data != nullptr)
            summary = *static_cast<const INSTALL_SIZE_INFO*>(data);
        return RECORDING_VIEW::SetData(kind, data);
    }
    INSTALL_SIZE_INFO summary;
};

// Plans of known sizes on a device of 10000 bytes, 4000 used, 3000 of them by content, go from the
// back end's rows through the wizard's summary to the storage bar: each part's width (a tenth of a
// pixel per byte) and the text under the pointer at each part.
TEST_F(InstallMoreTest, TheStorageBarShowsEachPlansSizes)
{
    BuildThreeRegions();
    constexpr int64_t kTotal = 10000, kUsed = 4000, kContent = 3000;
    // The back end reports the size of the content here too, and it has to agree with
    // m_contentSize in the rows below.
    mManager.reservedSize = kContent;
    // The back end's rows for a plan writing `written` and removing `removed` bytes.
    auto rows = [&](int64_t written, int64_t removed)
    {
        _DRIVESIZEDETAILS device;
        device.name = u"internal";
        device.m_totalSpace = kTotal;
        device.m_usedSpace = kUsed;
        device.m_freeSpace = kTotal - kUsed;
        device.m_contentSize = kContent;
        device.m_removedSize = removed;
        // The free 6000 plus what is removed, less what is written. Writing 8000 gives -2000: the
        // device row then shows 0 remaining, and a "Not fit" row carries the 2000 that are short,
        // positive as added size and negative as remaining space.
        const int64_t after = device.m_freeSpace + removed - written;
        device.m_remainingSpaceAfterInstall = std::max<int64_t>(after, 0);
        device.m_addedSize = written - removed;
        std::list<_DRIVESIZEDETAILS> list{device};
        if (after < 0)
        {
            _DRIVESIZEDETAILS notFit;
            notFit.name = u"Not fit";
            notFit.m_addedSize = -after;
            notFit.m_remainingSpaceAfterInstall = after;
            list.push_back(notFit);
        }
        return list;
    };
    struct PART
    {
        int width; // -1: reaches the bar's right edge
        const char16_t* text; // under the pointer; null: not looked at (empty part)
    };
    struct CASE
    {
        const char* name;
        int64_t written, removed;
        PART reserved, current, increment, freeAfter, overflow;
    };
    // The reserved part is used less content, 1000 bytes or 100 pixels. Content to be removed
    // leaves the current part: 3000 - 1000 is 200 pixels in the third case, where 6000 + 1000 -
    // 2000 leaves 5000 free. In the last case everything but the 3000 of content counts as
    // reserved, hence 700 pixels.
    const CASE cases[] = {
        {"adds only", 2000, 0,
         {100, u"Reserved or indelible: 1000"},
         {300, u"Current content size on device: 3000"},
         {200, u"Size increment after installation: 2000"},
         {-1, u"4000 free of 10000 after installation"},
         {50, nullptr}},
        {"removes only", 0, 1500,
         {100, u"Reserved or indelible: 1000"},
         {150, u"Size decrement after installation: -1500"},
         {0, nullptr},
         {-1, u"7500 free of 10000 after installation"},
         {50, nullptr}},
        {"adds and removes", 2000, 1000,
         {100, u"Reserved or indelible: 1000"},
         {200, u"Size decrement after installation: -1000"},
         {200, u"Size increment after installation: 2000"},
         {-1, u"5000 free of 10000 after installation"},
         {50, nullptr}},
        // The device is full: everything but the content is taken, the overflow says what is missing.
        {"more than fits", 8000, 0,
         {700, u"Reserved or indelible: 7000"},
         {-1, u"Current content size on device: 3000"},
         {0, nullptr},
         {0, nullptr},
         {50, u"Please free up 2000 storage space on your device!"}},
    };
    // Texts stay untranslated and sizes are plain decimals, so the expected sentences can be
    // written out in the table.
    const SPACE_BAR_TEXTS texts{[](const std::u16string& text) { return text; },
                                [](int64_t size) { return QString::number(size).toStdU16String(); }};
    // The overflow part takes 50 of the 1050 pixels in each case. The remaining 1000 stand for
    // 10000 bytes, which gives the tenth of a pixel per byte.
    const RECT client{0, 0, 1050, 20};
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto view = std::make_unique<SUMMARY_VIEW>();
        // Taken before the pointer moves into mView; the object itself stays where it is, so the
        // reference is good until mView is replaced.
        SUMMARY_VIEW& summaryView = *view;
        mView = std::move(view);
        TEST_WIZARD& control = StartReady();
        mManager.sizes = rows(c.written, c.removed);
        Answer(control);
        const INSTALL_SIZE_INFO& summary = summaryView.summary;
        // The caption says what the bar shows as taken: the reserved part and the content.
        std::u16string used;
        // The width times ten is the reserved size in bytes: 100 pixels give 1000, so the caption
        // says 4000. In the last case 7000 and 3000 make the full 10000.
        CMainAppControl::FormatSize(used, c.reserved.width * 10 + kContent, CMainAppControl::SIZE_LONG_UNITS);
        EXPECT_TRUE(Called("SetItemText(1013, " + RecordText(T(u"Space used on device:") + u" " + used) + ")"));
        // Only the last plan needs more than the 6000 that are free.
        EXPECT_EQ(summary.m_notFit, c.written - c.removed > kTotal - kUsed);
        const SPACE_BAR_LAYOUT layout = SPACE_BAR_LAYOUT::Compute(summary, client);
        // The order has to match the part numbers from SPACE_PART_RESERVED to SPACE_PART_OVERFLOW,
        // because the loop uses one index for this array and for the layout.
        const PART* parts[] = {&c.reserved, &c.current, &c.increment, &c.freeAfter, &c.overflow};
        for (int i = SPACE_PART_RESERVED; i <= SPACE_PART_OVERFLOW; ++i)
        {
            SCOPED_TRACE(i);
            const RECT& r = layout.parts[i];
            // A width of -1 checks where the part ends instead of its size: it has to fill the bar
            // with no gap at the right.
            if (parts[i]->width < 0)
                EXPECT_EQ(r.right, layout.bar.right);
            else
                EXPECT_EQ(r.right - r.left, parts[i]->width);
            // Parts without an expected text are not hit-tested; an empty one has no point of its
            // own to aim at.
            if (parts[i]->text == nullptr)
                continue;
            // The centre keeps clear of the edges, where two parts meet and rounding could decide
            // between them.
            const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            const SPACE_BAR_PART hit = layout.HitTest(centre, client);
            EXPECT_EQ(hit, SPACE_BAR_PART(i));
            EXPECT_EQ(SpaceBarText(summary, hit, texts), parts[i]->text);
        }
    }
}

TEST_F(InstallMoreTest, ApplyStaysDisabledUntilTheFirstAnswerAndWhileNothingChanges)
{
    Add({.id = u"alpha", .region = 1, .current = 1});
    Build();
    TEST_WIZARD& control = StartReady();
    EXPECT_TRUE(mView->CallsOf("EnableItem(1002, true)").empty());
    mView->ClearCalls();
    // The only item is up to date and kept, so the first answer finds nothing to apply and the
    // button stays off.
    Answer(control);
    EXPECT_TRUE(Called("EnableItem(1002, false)")); // nothing to do
    Region(1).m_label.clear();
    control.OnListNotify(kRegions, 0, 1, 4); // cycled to removal
    mView->ClearCalls();
    Answer(control);
    // The expected state comes from the model, so the button is tested against the plan and not
    // against a particular step of the cycle.
    EXPECT_EQ(Called("EnableItem(1002, true)"), !mModel->NothingToDo());
}

TEST_F(InstallMoreTest, RegionInfoSentencesFollowTheStateAndCountTheCountries)
{
    Add({.id = u"alpha", .region = 1, .current = 1});
    Add({.id = u"beta", .region = 2, .current = 1});
    Add({.id = u"gamma", .region = 2, .current = 1});
    // Region 1 has one item, region 2 has two and region 3 none, which covers the singular, the
    // plural and the empty countries text.
    Build();
    TEST_WIZARD& control = StartReady();
    struct CASE
    {
        int32_t state;
        const char16_t* first;
        const char16_t* second;
    };
    // State 9 stands for a value without a sentence of its own: the first part is empty, and the
    // joined text begins with the space.
    const CASE cases[] = {
        {0, u"You don't have any contents from region %s yet.", u"Right-click to zoom in to this region."},
        {1, u"%s is selected for removal.", u"Click to select it for keeping it as it is."},
        {4, u"%s is going to be installed.", u"Click it if you don't want to install it."},
        {7, u"%s is selected to be kept as it is.", u"Click to select it for upgrade."},
        {8, u"%s is expired.", u"Right-click to zoom in to this region."},
        {9, nullptr, u"Right-click to zoom in to this region."},
    };
    // Built by hand instead of taken from the map, so states can be tried that the items would not
    // produce. The countries are still looked up in the model by the id.
    HOTSPOT hotspot;
    hotspot.id = 1;
    hotspot.name = u"Nordland";
    for (const CASE& c : cases)
    {
        hotspot.state = c.state;
        mView->ClearCalls();
        control.ShowRegionInfo(&hotspot);
        const std::u16string first =
            c.first != nullptr ? FormatToStd(CMainAppControl::TranslateText(c.first), u"Nordland") : u"";
        EXPECT_TRUE(Called("SetItemText(1008, " + RecordText(first + u" " + T(c.second)) + ")")) << c.state;
    }
    const std::u16string tail = u" " + T(u"Click on its name in the list to see the details.");
    // The log still holds the last case's calls, so this checks the countries line of region 1.
    EXPECT_TRUE(
        Called("SetItemText(1020, " + RecordText(T(u"You have 1 country in this region.") + tail) + ")"));
    EXPECT_TRUE(Called("ShowItem(1020, true)"));
    hotspot.id = 2;
    control.ShowRegionInfo(&hotspot);
    EXPECT_TRUE(Called(
        "SetItemText(1020, " +
        RecordText(FormatToStd(CMainAppControl::TranslateText(u"You have %d countries in this region."), 2) +
                   tail) +
        ")"));
    hotspot.id = 3; // no names
    mView->ClearCalls();
    control.ShowRegionInfo(&hotspot);
    EXPECT_TRUE(Called("SetItemText(1020, \"\")"));
    mView->ClearCalls();
    // Null means the pointer is over no region: the countries line is hidden and the info line is
    // written once.
    control.ShowRegionInfo(nullptr);
    EXPECT_TRUE(Called("ShowItem(1020, false)"));
    EXPECT_EQ(On("SetItemText", kInfo).size(), 1u);
}

TEST_F(InstallMoreTest, RightClicksZoomToTheRegionOrBackToTheFittedView)
{
    BuildThreeRegions();
    REGION_OUTLINES outlines;
    // Only region 2 has an outline, so it is the one region with a hotspot to zoom to.
    outlines.regions[2] = {0x00FF00, 0, 0, 10, 10};
    mManager.definitions = &outlines;
    TEST_WIZARD& control = StartReady();
    POINT at{5, 6};
    // The scripted view reports this as its present zoom. It differs from the region's 0.8, so the
    // right click zooms in at the clicked point and item 1006 is enabled.
    mView->Result("GetMapZoom").real = 0.5;
    mView->ClearCalls();
    control.OnMapClick(2, &at, 1);
    EXPECT_TRUE(Called("StartSlideClose(0)"));
    EXPECT_TRUE(Called("ZoomMap(0.8, (5,6), false, false)"));
    EXPECT_TRUE(Called("EnableItem(1006, true)"));
    // Now the view already stands at the region's zoom, so the same click goes back to the fitted
    // view.
    mView->Result("GetMapZoom").real = 0.8; // shown at its zoom already
    mView->ClearCalls();
    control.OnMapClick(2, &at, 1);
    EXPECT_TRUE(Called("ZoomMap(0, null, true, false)"));
    EXPECT_TRUE(Called("EnableItem(1006, false)"));
    mView->ClearCalls();
    control.OnMapClick(0, &at, 1); // outside every region
    EXPECT_TRUE(Called("ZoomMap(0, null, true, false)"));
    EXPECT_TRUE(Called("EnableItem(1006, false)"));
    EXPECT_TRUE(Called("ShowItem(1020, false)"));
    mView->ClearCalls();
    control.OnMapClick(3, &at, 1); // a region without a hotspot
    EXPECT_TRUE(mView->CallsOf("ZoomMap").empty());
    // A left click cycles the region and words the info line by its new state.
    const std::u16string before = mModel->GetRegionLabel(2);
    control.OnMapClick(2, &at, 0);
    EXPECT_NE(mModel->GetRegionLabel(2), before);
    // The map keeps its own copy of the state in the hotspot, which has to move along with the
    // label.
    EXPECT_EQ(control.GetMapDesc().hotspots[0]->state, mModel->GetActionCode(mModel->GetRegionLabel(2)));
    mView->ClearCalls();
    control.OnMapClick(0, &at, 0);
    // Outside every region a left click closes the open details and changes nothing else.
    EXPECT_EQ(mView->Calls(), std::vector<std::string>{"StartSlideClose(0)"});
}

TEST_F(InstallMoreTest, HoverMarksOneRegionRowAtATime)
{
    BuildThreeRegions();
    TEST_WIZARD& control = StartReady();
    mView->ClearCalls();
    control.OnMapHover(1, nullptr);
    control.OnMapHover(1, nullptr);
    control.OnMapHover(3, nullptr);
    control.OnMapHover(0, nullptr);
    control.OnMapHover(0, nullptr);
    // Five moves give four calls. Staying on region 1, or outside, sends nothing; a change of
    // region first unmarks the old row and then marks the new one.
    const std::vector<std::string> expected = {
        "SetListItemText(1016, 1, 0, \"activate\")", "SetListItemText(1016, 1, 0, \"deactivate\")",
        "SetListItemText(1016, 3, 0, \"activate\")", "SetListItemText(1016, 3, 0, \"deactivate\")"};
    EXPECT_EQ(mView->CallsOf("SetListItemText"), expected);
}

TEST_F(InstallMoreTest, RegionDetailsListTheRegionsItemsAndTooltipsNameThem)
{
    BuildThreeRegions();
    TEST_WIZARD& control = StartReady();
    // The scripted view answers that the details have slid open, and the page goes by that answer.
    mView->Result("StartSlideOpen").number = 1;
    mView->ClearCalls();
    control.OnListNotify(kRegions, 0, 3, 2);
    EXPECT_EQ(On("AddListItem", kDetails).size(), 1u);
    // Apply is off while the details are open.
    EXPECT_TRUE(Called("EnableItem(1002, false)"));
    // The details rows are keyed by item handle, while the rows of the main list are keyed by
    // region id.
    const uintptr_t gamma = mManager.records[2]->handle;
    EXPECT_EQ(control.GetListItemTooltip(kDetails, uint32_t(gamma), nullptr), u"gamma");
    EXPECT_EQ(control.GetListItemTooltip(kDetails, 555, nullptr), u"");
    int width = 0;
    // The region list has its own fallback text and also sets the tooltip width through the
    // pointer; the calls above pass null for it.
    EXPECT_EQ(control.GetListItemTooltip(kRegions, 1, &width), T(u"Unknown"));
    EXPECT_EQ(width, 150);
}

TEST_F(InstallMoreTest, EndingsFireTheirEventsAndEndTheView)
{
    BuildThreeRegions();
    mManager.multiRound = true;
    struct CASE
    {
        int command;
        int round;
        ZEVEventType fired;
    };
    // Cancel leads back to the software update page in round 0 and closes the wizard in round 1.
    // The button for the advanced page fires its own event.
    const CASE cases[] = {{1000, 0, ZEV_EVENT_SHOW_SWUPDATE_PAGE},
                          {1000, 1, ZEV_EVENT_WIZARD_CLOSED},
                          {1001, 1, ZEV_EVENT_SHOW_ADVANCED_INSTALL}};
    // The event log is shared by the cases, so counting up shows that each ending fires exactly
    // one event.
    size_t count = 0;
    for (const CASE& c : cases)
    {
        mView = std::make_unique<RECORDING_VIEW>();
        mModel->SetInstallRoundMode(c.round);
        TEST_WIZARD& control = Start();
        control.OnCommand(c.command, 0);
        ASSERT_EQ(mFired.Fired().size(), ++count);
        EXPECT_EQ(mFired.Fired().back(), c.fired) << c.command << " " << c.round;
        EXPECT_TRUE(Called("EndView(1)"));
    }
    mView = std::make_unique<RECORDING_VIEW>();
    TEST_WIZARD& control = Start();
    control.OnDeviceDisconnected();
    EXPECT_TRUE(Called("EndView(1)"));
    // A lost device ends the view as well, but fires no event.
    EXPECT_EQ(mFired.Fired().size(), count);
}

TEST_F(InstallMoreTest, HotspotRectanglesRoundTripAndAnOversizedCountIsRefused)
{
    BuildThreeRegions();
    MEMORY_REGISTRY registry;
    TEST_WIZARD& control = Start();
    control.SetRegistry(&registry);
    InstallMoreControl::HOTSPOT_RECTS saved;
    saved.word = 0x01020304;
    saved.rects[7] = RECT{-1, 2, 300, 400};
    saved.rects[3] = RECT{5, 6, 7, 8};
    // The record's address travels as an integer argument, so the type behind it has to be
    // HOTSPOT_RECTS on both the saving and the loading side.
    ASSERT_TRUE(control.SaveViewState(0, reinterpret_cast<uintptr_t>(&saved), 0));
    ASSERT_EQ(registry.values.size(), 1u);
    // A reference into the registry's own storage: the bytes changed below are what the next load
    // reads. It ends with the clear at the end of the test.
    std::vector<uint8_t>& bytes = registry.values.begin()->second;
    const std::u16string name = registry.values.begin()->first;
    // The last 17 characters are the value's name, which leaves out the part before it.
    EXPECT_EQ(name.substr(name.size() - 17), u"imagemap|hs_rects");
    EXPECT_EQ(name.find(u"\\\\"), std::u16string::npos); // no empty key name
    // Four bytes for the word and four for the count, then 20 per entry: a four-byte key and four
    // coordinates of four bytes. Two entries make 48.
    ASSERT_EQ(bytes.size(), 8u + 2 * 20);
    EXPECT_EQ(bytes[8], 3); // entries in key order, little-endian

    InstallMoreControl::HOTSPOT_RECTS loaded;
    loaded.rects[9] = RECT{1, 1, 1, 1}; // kept: loading adds and overwrites
    ASSERT_TRUE(control.LoadViewState(0, reinterpret_cast<uintptr_t>(&loaded), 0));
    EXPECT_EQ(loaded.word, saved.word);
    // Entries 3 and 7 from the registry and the 9 that was there before.
    ASSERT_EQ(loaded.rects.size(), 3u);
    // The negative coordinate has to come back with its sign.
    EXPECT_EQ(loaded.rects[7].left, -1);
    EXPECT_EQ(loaded.rects[7].bottom, 400);

    // A count larger than the bytes hold leaves the record alone.
    for (uint32_t count : {3u, 410u, 0xFFFFFFFFu})
    {
        // Writes the count, low byte first, over bytes 4 to 7. The stored entries take 40 bytes; a
        // count of 3 would need 60 and 410 would need 8200.
        bytes[4] = uint8_t(count);
        bytes[5] = uint8_t(count >> 8);
        bytes[6] = uint8_t(count >> 16);
        bytes[7] = uint8_t(count >> 24);
        InstallMoreControl::HOTSPOT_RECTS untouched;
        EXPECT_FALSE(control.LoadViewState(0, reinterpret_cast<uintptr_t>(&untouched), 0)) << count;
        // The stored word is intact, so a 0 here shows that the count is checked before anything
        // is copied into the record.
        EXPECT_EQ(untouched.word, 0u);
        EXPECT_TRUE(untouched.rects.empty());
    }
    // With no stored value at all, loading reports failure as well.
    registry.values.clear();
    InstallMoreControl::HOTSPOT_RECTS none;
    EXPECT_FALSE(control.LoadViewState(0, reinterpret_cast<uintptr_t>(&none), 0));
}

} // namespace
