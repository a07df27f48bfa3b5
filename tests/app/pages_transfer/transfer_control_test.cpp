/*
 * Drives the transfer page the way a user would, by selecting rows and pressing items, and checks
 * the lists, message boxes, events and files that result. Each test starts the back end and the
 * page on a fresh temporary copy of the device, so set-up that the start has to see, such as an
 * added object, comes before StartPage. A press runs the progress popup to its end before it
 * returns, so runs and progress texts can be checked at once, while moved files and refilled lists
 * are checked after Settle. Two tests swap in a port that completes objects without moving them,
 * so the same rows can be tried again and again.
 */
#include <algorithm>

#include "pages/transfer/transfer_filter_categories.h"
#include "pages/transfer/transfer_filter_file.h"
#include "transfer_fixture.h"

namespace
{

using ROWS = std::set<std::u16string>;

// Completes every object at once with success and moves nothing: for the checks
// that only ask whether a transfer starts.
class INSTANT_PORT final : public TRANSFER_PROGRESS_PORT
{
public:
    ZEVSTATUS SaveObject(uint32_t handle, const char16_t*, ZEV_COMPLETION_FUNCTOR* completion) override
    {
        return Done(handle, completion);
    }
    ZEVSTATUS RestoreObject(uint32_t handle, const char16_t*, const std::u16string&, IMOUNT_INFO::ROOT_TYPE,
                            ZEV_COMPLETION_FUNCTOR* completion) override
    {
        return Done(handle, completion);
    }
    ZEVSTATUS CloseObject(uint32_t) override { return ZEVSTATUS_SYSTEM_SUCCESS; }

private:
    static ZEVSTATUS Done(uint32_t handle, ZEV_COMPLETION_FUNCTOR* completion)
    {
        // The completion runs inside the SaveObject or RestoreObject call itself, so the caller
        // has its result before that call returns. It is deleted right after, so the caller hands
        // over a heap object and must not touch it again.
        completion->Invoke(ZEVSTATUS_TRANSFER_SUCCESS, intptr_t(handle), 0);
        delete completion;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
};

int CountParts(const fs::path& root)
{
    int parts = 0;
    // The whole path is searched, not just the file name, and directories are not counted: a
    // folder named x.filepart adds nothing itself, but a regular file inside it would.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        parts +=
            entry.is_regular_file() && entry.path().string().find(".filepart") != std::string::npos ? 1 : 0;
    return parts;
}

} // namespace

TEST_F(TransferFixture, ListsShowTheDeviceAndThePcGroupedByCountry)
{
    StartPage();
    EXPECT_EQ(mPage->GetGroupingName(), u"By Country");
    // The system software is hidden: never listed.
    EXPECT_EQ(mView->Names(Left()), (ROWS{u"3D landmarks Western Europe", u"Day and night skin",
                                          u"English voice", u"Points of interest Western Europe",
                                          u"Safety cameras Western Europe", u"Western Europe"}));
    EXPECT_TRUE(mView->Names(Right()).empty());
    std::map<std::u16string, std::u16string> groups;
    // The group text was asked from the page when the row was added to the view. Europe comes out
    // of the port's translation table, which maps EU to it.
    for (const auto& row : mView->Rows(Left()))
        groups[row.row.displayName] = row.group;
    // A country the language names is its own group; GB has no name of its own, the skin no country.
    EXPECT_EQ(groups[u"Western Europe"], u"Europe");
    EXPECT_EQ(groups[u"English voice"], u"Others");
    EXPECT_EQ(groups[u"Day and night skin"], u"Others");
    // Nothing selected: no transfer, no delete; the expand buttons only beside a filled list.
    EXPECT_EQ(mView->CallsOf("EnableItem").size() > 0, true);
    // Calls are recorded as text, so the expected entry has to match the recorded form exactly,
    // spaces included.
    EXPECT_NE(std::find(mView->Calls().begin(), mView->Calls().end(),
                        "ShowItem(" + std::to_string(Ui(CTransferControl::ITEM_EXPAND_RIGHT)) + ", false)"),
              mView->Calls().end());
}

TEST_F(TransferFixture, AMapGoesToThePcAndBackWithTheRunsEvents)
{
    StartPage();
    // The start fires events of its own; clearing the log here makes the counts below cover this
    // one transfer.
    mLog.Clear();
    ASSERT_TRUE(mView->Select(Left(), {u"Western Europe"}));
    Press(CTransferControl::ITEM_TRANSFER_TO_RIGHT);
    ASSERT_EQ(mPort.runs.size(), 1u);
    ASSERT_FALSE(mPort.progressTexts.empty());
    EXPECT_EQ(mPort.progressTexts.back(), "SetProgressText(0, \"Transfering finished successfully\")");
    EXPECT_EQ(mLog.Count(ZEV_EVENT_TRANSFER_STARTED), 1);
    EXPECT_EQ(mLog.Count(ZEV_EVENT_TRANSFER_ENDED), 1);
    EXPECT_EQ(mLog.Count(ZEV_EVENT_REFRESH, 112), 1);
    // The popup has ended, but the page still has to reread and refill its lists through its
    // workers and event queue. Without this wait the names below could be those from before the
    // move.
    Settle();
    EXPECT_TRUE(fs::exists(StoreDir() / "content/map_western_europe.object"));
    EXPECT_FALSE(fs::exists(DeviceDir() / "content/map_western_europe.object"));
    EXPECT_EQ(mView->Names(Right()), ROWS{u"Western Europe"});
    EXPECT_EQ(mView->Names(Left()).count(u"Western Europe"), 0u);

    // Back to the device through its placement.
    ASSERT_TRUE(mView->Select(Right(), {u"Western Europe"}));
    Press(CTransferControl::ITEM_TRANSFER_TO_LEFT);
    ASSERT_EQ(mPort.runs.size(), 2u);
    Settle();
    EXPECT_TRUE(fs::exists(DeviceDir() / "content/map_western_europe.object"));
    EXPECT_FALSE(fs::exists(StoreDir() / "content/map_western_europe.object"));
    EXPECT_TRUE(mView->Names(Right()).empty());
    EXPECT_EQ(mView->Names(Left()).count(u"Western Europe"), 1u);
    EXPECT_TRUE(mPort.Boxes().empty());
}

// A directory sits where the partial copy of the .idx file would be written, so that file cannot
// be opened after the .map file of the same object has been copied. The finished .map copy must
// then go too: an object arrives with its files or not at all.
TEST_F(TransferFixture, AFailedObjectStopsTheRunAndLeavesNoPartialCopy)
{
    StartPage();
    const auto before = fs::file_size(DeviceDir() / "maps/western_europe.map");
    // The second file's copy cannot be made: the first is written by then.
    fs::create_directories(StoreDir() / "maps/western_europe.idx.filepart");
    mLog.Clear();
    ASSERT_TRUE(mView->Select(Left(), {u"Western Europe", u"Day and night skin"}));
    Press(CTransferControl::ITEM_TRANSFER_TO_RIGHT);
    ASSERT_EQ(mPort.runs.size(), 1u);
    EXPECT_EQ(mPort.runs[0].size(), 1u) << "the run stops at the failed object";
    ASSERT_FALSE(mPort.progressTexts.empty());
    EXPECT_EQ(mPort.progressTexts.back().find("finished successfully"), std::string::npos);
    EXPECT_EQ(mLog.Count(ZEV_EVENT_TRANSFER_ENDED), 1);
    EXPECT_EQ(mLog.Count(ZEV_EVENT_REFRESH, 112), 1);
    Settle();
    // The blocking directory is the test's own, so the test takes it away. fs::remove throws on a
    // directory that is not empty, so this also shows that nothing was written into it.
    fs::remove(StoreDir() / "maps/western_europe.idx.filepart");
    EXPECT_EQ(CountParts(mDir.Path()), 0);
    EXPECT_FALSE(fs::exists(StoreDir() / "content/map_western_europe.object"));
    EXPECT_FALSE(fs::exists(StoreDir() / "maps/western_europe.map"));
    // A move deletes its source only after success, so the device must still hold the file at its
    // full size.
    EXPECT_EQ(fs::file_size(DeviceDir() / "maps/western_europe.map"), before);
    EXPECT_EQ(mView->Names(Left()).count(u"Western Europe"), 1u);
    EXPECT_TRUE(mView->Names(Right()).empty());
}

TEST_F(TransferFixture, ContentTheDeviceNeedsStaysOnIt)
{
    AddDeviceObject("poi_locked", "type = x-poi/poi\nname = Locked points\nprotected = 1\n",
                    "poi/locked.poi");
    StartPage();
    // Nothing is really moved, so the rows stay on the device and one start serves the whole
    // table.
    mPort.progressPort = new INSTANT_PORT();
    const std::string voices =
        "warning: Transfer / You can not remove all voices or language files from your "
        "device. Otherwise your navigation software will stop working.";
    const std::string locked =
        "warning: Transfer / You can not remove some of these contents. Otherwise your "
        "navigation software will stop working.";
    // One needed row refuses the whole selection: Western Europe runs alone in the last case, but
    // is refused when English voice is chosen with it.
    const struct
    {
        std::vector<std::u16string> rows;
        std::string box; // empty: the transfer runs
    } cases[] = {
        {{u"English voice"}, voices},
        {{u"Western Europe", u"English voice"}, voices},
        {{u"Locked points"}, locked},
        {{u"Western Europe"}, ""},
    };
    for (const auto& c : cases)
    {
        mPort.boxes.clear();
        mPort.runs.clear();
        mView->ClearCalls();
        ASSERT_TRUE(mView->Select(Left(), c.rows));
        for (bool deleting : {false, true})
        {
            Press(deleting ? CTransferControl::ITEM_DELETE_LEFT : CTransferControl::ITEM_TRANSFER_TO_RIGHT);
            // A selection that may leave is only moved, not deleted as well: a delete would ask
            // its question, and the port's default answer 4 confirms it.
            if (c.box.empty())
                break;
            SCOPED_TRACE(Narrow(c.rows.front()) + (deleting ? " deleted" : " moved"));
            ASSERT_FALSE(mPort.Boxes().empty());
            EXPECT_EQ(mPort.Boxes().back(), c.box);
            EXPECT_TRUE(mPort.runs.empty());
            // The calls are cleared once per case, not per press, so the refused move makes one
            // ClearList and the refused delete brings the total to two.
            EXPECT_EQ(mView->CallsOf("ClearList").size(), deleting ? 2u : 1u);
            EXPECT_TRUE(mPage->GetTransferSelection().empty());
            // The refusal emptied the selection, so the rows are chosen again for the delete that
            // follows.
            ASSERT_TRUE(mView->Select(Left(), c.rows));
        }
        if (c.box.empty())
        {
            EXPECT_EQ(mPort.runs.size(), 1u);
        }
    }
    delete mPort.progressPort;
    mPort.progressPort = nullptr;
}

TEST_F(TransferFixture, TheFreeSpaceCheckKeepsTheConfiguredReserveOnThePc)
{
    StartPage();
    mPort.progressPort = new INSTANT_PORT();
    // Select matches by the beginning of the name, so this finds "Points of interest Western
    // Europe". The key count below makes sure that no second row matched, as the size of one
    // object is the base of the sums.
    ASSERT_TRUE(mView->Select(Left(), {u"Points of interest"}));
    std::vector<uint32_t> keys;
    mView->GetListSelection(Left(), &keys);
    ASSERT_EQ(keys.size(), 1u);
    const int64_t size = mPage->ItemOf(keys[0])->size;
    ASSERT_GT(size, 0);
    const int64_t reserve15 = 15745024; // 15 x 1,048,576 + 16,384
    // The cast comes before the shift because 2048 << 20 is 2,147,483,648, one more than a 32-bit
    // int can hold. With the 16,384 added the reserve is 2,147,500,032 bytes.
    const int64_t reserve2048 = (int64_t(2048) << 20) + 16384;
    const struct
    {
        int64_t minimumMb;
        int64_t free;
        bool runs;
    } cases[] = {
        {15, size + reserve15 - 1, false},    {15, size + reserve15, false},
        {15, size + reserve15 + 1, true},     {2048, size + reserve2048, false},
        {2048, size + reserve2048 + 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.minimumMb) + " MB, free " + std::to_string(c.free));
        mPort.minimumMb = c.minimumMb;
        // A value of zero or more replaces the real store's free space in the port, which makes
        // the limit testable to the byte.
        mPort.storeFree = c.free;
        mPort.boxes.clear();
        mPort.runs.clear();
        ASSERT_TRUE(mView->Select(Left(), {u"Points of interest"}));
        Press(CTransferControl::ITEM_TRANSFER_TO_RIGHT);
        EXPECT_EQ(mPort.runs.size(), c.runs ? 1u : 0u);
        const std::vector<std::string> refused = {
            "info: Transfer / There is not enough free space on the destination drive(s)."};
        EXPECT_EQ(mPort.Boxes(), c.runs ? std::vector<std::string>() : refused);
    }
    delete mPort.progressPort;
    mPort.progressPort = nullptr;
}

TEST_F(TransferFixture, DeleteAsksFirstThenRemovesAndListsAgain)
{
    StartPage();
    mLog.Clear();
    ASSERT_TRUE(mView->Select(Left(), {u"Day and night skin"}));
    // With answer 2 the question is shown but nothing is deleted; answer 4, used further down,
    // lets the delete go on.
    mPort.answer = 2;
    Press(CTransferControl::ITEM_DELETE_LEFT);
    Settle();
    EXPECT_TRUE(fs::exists(DeviceDir() / "content/skin_day_night.object"));
    EXPECT_EQ(mLog.Count(ZEV_EVENT_TRANSFER_STARTED), 0);

    mPort.answer = 4;
    ASSERT_TRUE(mView->Select(Left(), {u"Day and night skin"}));
    Press(CTransferControl::ITEM_DELETE_LEFT);
    Settle();
    EXPECT_FALSE(fs::exists(DeviceDir() / "content/skin_day_night.object"));
    EXPECT_FALSE(fs::exists(DeviceDir() / "skin/day_night.skin"));
    // A delete reports its start and end with the same events as a transfer. The log was not
    // cleared after the declined attempt, so the count of one covers both presses.
    EXPECT_EQ(mLog.Count(ZEV_EVENT_TRANSFER_STARTED), 1);
    EXPECT_EQ(mLog.Count(ZEV_EVENT_TRANSFER_ENDED), 1);
    EXPECT_EQ(mView->Names(Left()).count(u"Day and night skin"), 0u);
    EXPECT_EQ(mView->Names(Left()).size(), 5u);
    // The boxes are not cleared between the two attempts: one question for each, and no other
    // message.
    EXPECT_EQ(mPort.Boxes(), (std::vector<std::string>{
                                 "question: Delete / Are you sure that you want to delete these item(s)?",
                                 "question: Delete / Are you sure that you want to delete these item(s)?"}));
}

TEST_F(TransferFixture, TheSavedFilterHidesWhatItUnchecksOnTheNextListing)
{
    StartPage();
    ASSERT_EQ(mView->Names(Left()).count(u"Western Europe"), 1u);
    {
        // The inner block gives the lock back before Settle waits for the page's workers. A worker
        // that needs the filter could not finish while this thread held it.
        std::lock_guard<std::recursive_mutex> lock(TransferFilterLock());
        CTransferCategory* byType = CTransferCategoryRegistry::Instance().GetAll(false).at(u"By Type");
        ASSERT_TRUE(byType->SetChecked(u"x-map", false));
        byType->RecomputeFlags();
        SaveTransferFilter();
    }
    // A change of the content lists reads the filter again and lists both sides anew.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH, 108, nullptr);
    Settle();
    EXPECT_EQ(mView->Names(Left()).count(u"Western Europe"), 0u);
    EXPECT_EQ(mView->Names(Left()).count(u"English voice"), 1u);

    // The registry is shared through Instance, so the change would outlast this test. Maps are
    // checked again and saved, so that later tests in the same process list them.
    std::lock_guard<std::recursive_mutex> lock(TransferFilterLock());
    CTransferCategoryRegistry::Instance().GetAll(false).at(u"By Type")->SetChecked(u"x-map", true);
    RecomputeTransferFilter();
    SaveTransferFilter();
}

namespace
{
// Whether the page last enabled the item (false when it never touched it).
bool LastEnabled(RECORDING_VIEW& view, int itemId)
{
    // The comma after the number keeps ids apart: the prefix for item 12 does not match
    // "EnableItem(123, true)".
    const std::string prefix = "EnableItem(" + std::to_string(itemId) + ", ";
    const std::vector<std::string> calls = view.CallsOf("EnableItem");
    // Searched from the newest call backwards, so the first match is the state the item was left
    // in.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    {
        if (it->rfind(prefix, 0) == 0)
            return *it == prefix + "true)";
    }
    return false;
}
} // namespace

TEST_F(TransferFixture, ALateRereadKeepsTheChoiceAndTheOpenGroupsOfWhatIsStillThere)
{
    StartPage();
    // Two objects of two groups chosen on the device's list, one group open.
    ASSERT_TRUE(mView->Select(Left(), {u"Western Europe", u"Day and night skin"}));
    // Select changes only the test view's own data and tells the page nothing, so the page is
    // notified here as the real window would do it.
    mPage->OnListSelChanged(Left(), 0);
    ASSERT_TRUE(mView->Open(Left(), u"Europe"));
    // The device is read again (as after the start's clean-up of expired content);
    // its end fills both lists again.
    const auto reread = [this]
    {
        // Old calls are dropped so that two fills mean one per side from this reread, and so that
        // LastEnabled sees only what the page set after it.
        mView->ClearCalls();
        ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH, 113, nullptr);
        Settle();
        // A failed ASSERT inside the lambda leaves the lambda only; the test body goes on after
        // the call.
        ASSERT_EQ(mView->CallsOf("BeginFillList").size(), 2u) << "the lists were not filled again";
    };
    reread();
    // The test view drops its selection when a fill begins and closes its groups when it ends.
    // What is chosen and open now was therefore put back by the page.
    EXPECT_EQ(mView->Chosen(Left()), (ROWS{u"Western Europe", u"Day and night skin"}));
    EXPECT_EQ(mView->OpenGroups(Left()), ROWS{u"Europe"});
    EXPECT_TRUE(LastEnabled(*mView, Ui(CTransferControl::ITEM_TRANSFER_TO_RIGHT)));
    EXPECT_TRUE(LastEnabled(*mView, Ui(CTransferControl::ITEM_DELETE_LEFT)));

    // An object gone from the device drops out of the choice; the rest stays chosen.
    fs::remove(DeviceDir() / "content/skin_day_night.object");
    reread();
    ASSERT_EQ(mView->Names(Left()).count(u"Day and night skin"), 0u);
    EXPECT_EQ(mView->Chosen(Left()), ROWS{u"Western Europe"});
    EXPECT_EQ(mView->OpenGroups(Left()), ROWS{u"Europe"});

    // The choice belongs to the place it was made in: the list showing the device
    // again after the PC starts with nothing chosen.
    Press(CTransferControl::ITEM_LEFT_PC);
    Settle();
    Press(CTransferControl::ITEM_LEFT_DEVICE);
    Settle();
    EXPECT_EQ(mView->Names(Left()).count(u"Western Europe"), 1u);
    EXPECT_TRUE(mView->Chosen(Left()).empty());
    EXPECT_TRUE(mView->OpenGroups(Left()).empty());
}

TEST_F(TransferFixture, TheDiscListNeverOffersADelete)
{
    // The port answers for the disc with the device's objects, so both places list the same rows
    // and only the location can make the difference in what is offered.
    mPort.discHoldsDevice = true;
    StartPage();
    // The device's list deletes what is chosen in it: the check below is not vacuous.
    ASSERT_TRUE(mView->Select(Left(), {u"Western Europe"}));
    mPage->OnListSelChanged(Left(), 0);
    ASSERT_TRUE(LastEnabled(*mView, Ui(CTransferControl::ITEM_DELETE_LEFT)));

    Press(CTransferControl::ITEM_LEFT_DVD);
    Settle();
    ASSERT_EQ(mPage->GetLocation(0), TRANSFER_DVD);
    ASSERT_TRUE(mView->Select(Left(), {u"Western Europe"}));
    mPage->OnListSelChanged(Left(), 0);
    // LastEnabled also gives false for an item never touched, but it was true above and the calls
    // were not cleared since. False here needs a later call that turned the item off.
    EXPECT_FALSE(LastEnabled(*mView, Ui(CTransferControl::ITEM_DELETE_LEFT)));
    // The end of a job elsewhere does not turn it on again.
    mPage->OnItemsBusy(1);
    mPage->OnItemsBusy(0);
    EXPECT_FALSE(LastEnabled(*mView, Ui(CTransferControl::ITEM_DELETE_LEFT)));
    // Nor does the command delete or ask anything.
    mLog.Clear();
    // Press calls the page's command handler directly, whether or not the item is enabled, so the
    // page itself has to refuse.
    Press(CTransferControl::ITEM_DELETE_LEFT);
    Settle();
    EXPECT_TRUE(mPort.Boxes().empty());
    EXPECT_EQ(mLog.Count(ZEV_EVENT_TRANSFER_STARTED), 0);
    EXPECT_TRUE(fs::exists(DeviceDir() / "content/map_western_europe.object"));
}
