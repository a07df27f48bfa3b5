// The backup page's controller on a scripted backup side (records, answers of
// the manager and the message boxes from the test) and a view that keeps its
// rows as the page's grid does; events arrive through the back end's hub.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backup_test_port.h"
#include "event_script.h"
#include "pages/backup/backup_control.h"
#include "recording_view.h"

namespace
{

// Keeps the rows (item data to kind) as the grid would, on top of the record.
class LIST_VIEW final : public RECORDING_VIEW
{
public:
    void BeginFillList(int listId) override
    {
        // The base class records the call first, so the tests see it in the call list as well as
        // in its effect on rows.
        RECORDING_VIEW::BeginFillList(listId);
        rows.clear();
    }
    void AddListItem(int listId, const void* row) override
    {
        RECORDING_VIEW::AddListItem(listId, row);
        const auto* r = static_cast<const BACKUP_LIST_ROW*>(row);
        rows[r->itemData] = r->kind;
        names[r->itemData] = r->name;
    }
    void UpdateListItem(int listId, const void* row) override
    {
        RECORDING_VIEW::UpdateListItem(listId, row);
        const auto* r = static_cast<const BACKUP_LIST_ROW*>(row);
        // An update for a row that is not in the list is recorded but adds nothing; a plain
        // assignment would create the row and hide the mistake from the row counts.
        if (rows.count(r->itemData) != 0)
            rows[r->itemData] = r->kind;
    }
    void RemoveListItem(int listId, uint32_t itemData) override
    {
        RECORDING_VIEW::RemoveListItem(listId, itemData);
        // Only rows loses the entry; names keeps it, which is why KeyOfName has to look in both
        // maps.
        rows.erase(itemData);
    }
    // The list id is ignored because this view keeps the rows of a single list.
    bool HasListItem(int, uint32_t itemData) override { return rows.count(itemData) != 0; }

    std::map<uint32_t, int> rows;
    std::map<uint32_t, std::u16string> names;
};

class BackupControlTest : public ::testing::Test
{
protected:
    // Logical item i is dialog item 1000 + i in the recording view.
    static constexpr int kCreate = 1000;

    // Records and port flags set before this call are what the first fill shows; those set later
    // need an event or a FillList to reach the rows. The item ids are registered before the view
    // is reported as created.
    void Start()
    {
        mPage = new BackupControl(&mView, &mPort);
        mPage->RegisterItemIDs();
        mPage->OnViewCreated();
    }
    void Run(const EVENT_SCRIPT& script) { script.Run(*mPage); }
    // Finds the item data of a row by its text. A name whose row has been removed, or was never
    // added, gives 0, which the tests take as "no such row".
    uint32_t KeyOfName(const std::u16string& name) const
    {
        for (const auto& [key, text] : mView.names)
        {
            if (text == name && mView.rows.count(key) != 0)
                return key;
        }
        return 0;
    }
    // The title may be set more than once, so only the last setting counts; the result is empty if
    // there was none since the calls were last cleared.
    std::string LastTitle() const
    {
        auto titles = mView.CallsOf("SetTitleText");
        return titles.empty() ? std::string() : titles.back();
    }
    // Matches a whole recorded line, arguments included, anywhere in the list; it says nothing
    // about order or how often the call was made.
    bool Has(const std::string& line) const
    {
        const auto& calls = mView.Calls();
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }

    // Declared before the view so that it is destroyed after it: the view takes the page along,
    // and the page holds a pointer to this port. The tests with local objects keep the same order.
    TEST_BACKUP_PORT mPort;
    LIST_VIEW mView; // owns the page
    BackupControl* mPage = nullptr;
};

} // namespace

TEST_F(BackupControlTest, ListsRecordsWithTitleAndGroupingBySituation)
{
    struct CASE
    {
        bool connected;
        bool withRecords;
        bool running;
        const char* title;
    };
    const CASE cases[] = {
        {true, true, false, "SetTitleText(\"R33000Car unit\")"},
        {true, true, true, "SetTitleText(\"R109Car unit\")"},
        {false, true, false, "SetTitleText(\"R146\")"},
        {false, false, false, "SetTitleText(\"R164\")"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.title);
        TEST_BACKUP_PORT port;
        LIST_VIEW view;
        port.connected = c.connected;
        if (c.withRecords)
        {
            port.Add(u"first", BACKUP_RECORD::STATE_COMPLETE);
            port.Add(u"other", BACKUP_RECORD::STATE_COMPLETE, u"SW2");
        }
        if (c.running)
            port.Add(u"now", BACKUP_RECORD::STATE_INCOMPLETE);
        // Not deleted here, because the view owns it.
        auto* page = new BackupControl(&view, &port);
        page->RegisterItemIDs();
        page->OnViewCreated();
        EXPECT_EQ(view.CallsOf("SetTitleText").back(), c.title);
        // The record of SW2 gets its row too, with or without a connected device.
        EXPECT_EQ(view.rows.size(), port.records.size());
        // Without a device every device's records are loaded and grouped.
        EXPECT_EQ(port.Called("reload all"), !c.connected);
        EXPECT_EQ(page->GetPageSetting(0), c.connected);
        for (const auto& [key, kind] : view.rows)
        {
            const bool running = view.names[key] == u"now";
            EXPECT_EQ(kind, running ? BACKUP_LIST_ROW::KIND_RUNNING : BACKUP_LIST_ROW::KIND_COMPLETE);
        }
    }
}

TEST_F(BackupControlTest, GroupCaptionIsTheDeviceNameOrUnknown)
{
    mPort.Add(u"mine", BACKUP_RECORD::STATE_COMPLETE, u"SW1");
    mPort.Add(u"foreign", BACKUP_RECORD::STATE_COMPLETE, u"SW9");
    Start();
    // 1064 is logical item 64, the list, by the 1000 + i rule. SW1 resolves to the device's name,
    // while SW9 is not known to the port; the keys 0 and 9999 below belong to no row and give an
    // empty text.
    EXPECT_EQ(mPage->GetListItemTooltip(1064, KeyOfName(u"mine"), nullptr), u"Car unit");
    EXPECT_EQ(mPage->GetListItemTooltip(1064, KeyOfName(u"foreign"), nullptr), u"unknown device");
    EXPECT_EQ(mPage->GetListItemTooltip(1064, 0, nullptr), u"");
    EXPECT_EQ(mPage->GetListItemTooltip(1064, 9999, nullptr), u"");
}

TEST_F(BackupControlTest, FillListAloneAddsOnlyMissingRows)
{
    mPort.Add(u"a", BACKUP_RECORD::STATE_COMPLETE);
    Start();
    mView.ClearCalls();
    mPort.Add(u"b", BACKUP_RECORD::STATE_COMPLETE);
    mPage->FillList();
    // Row "a" is already there, so only "b" is added. Two rows in the end also show that the list
    // was not emptied first.
    EXPECT_EQ(mView.CallsOf("AddListItem").size(), 1u);
    EXPECT_EQ(mView.rows.size(), 2u);
}

// Each press has one reason to be refused, and that reason is lifted before the next, so every box
// can be traced to its cause. The fourth press meets no obstacle and opens the wizard without a
// box.
TEST_F(BackupControlTest, CreateBackupRefusedWhileBusyOrWithoutSpace)
{
    Start();
    mPort.backupRunning = true;
    mPage->OnCommand(kCreate, 0);
    mPort.backupRunning = false;
    mPort.scanCompleted = false;
    mPage->OnCommand(kCreate, 0);
    mPort.scanCompleted = true;
    mPort.spaceOk = false;
    mPage->OnCommand(kCreate, 0);
    EXPECT_FALSE(mPort.Called("wizard 0"));
    mPort.spaceOk = true;
    mPage->OnCommand(kCreate, 0);
    EXPECT_TRUE(mPort.Called("wizard 0"));

    ASSERT_EQ(mPort.boxes.size(), 3u);
    // The first 16 characters run up to the bar after the caption; the message itself is left
    // open. A running backup and an unfinished scan must give the same box.
    EXPECT_EQ(mPort.boxes[0].substr(0, 16), u"0|Create Backup|");
    EXPECT_EQ(mPort.boxes[1], mPort.boxes[0]);
    EXPECT_EQ(mPort.boxes[2], u"1|Warning|There is not enough space on the disk for the backup!\n\n"
                              u"Backup destination: /backups");
}

// Each case presses one button of a single row and checks four results: the manager or popup call,
// the row, the first box and the busy picture.
TEST_F(BackupControlTest, RowButtons)
{
    struct CASE
    {
        const char* what;
        // 1 cancels, 2 deletes and 3 restores, as the case names tell.
        int button;
        // 0 is a backup still running and 1 a complete one; a restore of the first kind does
        // nothing at all.
        int32_t state;
        bool connected, busy, scanning, gone;
        // The reply given to a question box: 4 lets the action go on, 2 drops it.
        int answer;
        // Serves as the manager's reply to a stop and to a delete alike; it has no part in a
        // restore.
        bool managerAnswer;
        const char* call; // the manager or popup call made, "" for none
        bool rowRemoved;
        const char16_t* box; // the first box's caption part, or null
    };
    const CASE cases[] = {
        {"cancel, no", 1, 0, true, false, false, false, 2, true, "", false, u"?|Backup|"},
        {"cancel, stopped", 1, 0, true, false, false, false, 4, true, "stop", true, u"?|Backup|"},
        {"cancel, stop refused", 1, 0, true, false, false, false, 4, false, "stop", false, u"?|Backup|"},
        {"delete while busy", 2, 1, true, true, false, false, 4, true, "", false, u"0|Create Backup|"},
        {"delete, yes", 2, 1, true, false, false, false, 4, true, "delete", true, u"?|Backup|"},
        {"delete, refused", 2, 1, true, false, false, false, 4, false, "delete", false, u"?|Backup|"},
        {"delete, data gone", 2, 1, true, false, false, true, 4, true, "remove record", true,
         u"2|Create Backup|"},
        {"restore while busy", 3, 1, true, true, false, false, 4, true, "", false, u"0|Restore|"},
        {"restore while scanning", 3, 1, true, false, true, false, 4, true, "", false, u"0|Restore|"},
        {"restore, yes", 3, 1, true, false, false, false, 4, true, "restore", false, u"?|Restore|"},
        {"restore, no", 3, 1, true, false, false, false, 2, true, "", false, u"?|Restore|"},
        {"restore without device", 3, 1, false, false, false, false, 4, true, "clean restore b", false,
         nullptr},
        {"restore of a running backup", 3, 0, true, false, false, false, 4, true, "", false, nullptr},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        TEST_BACKUP_PORT port;
        LIST_VIEW view;
        port.connected = c.connected;
        port.Add(u"b", c.state, u"SW1", c.gone ? u"gone" : u"ok");
        auto* page = new BackupControl(&view, &port);
        page->RegisterItemIDs();
        page->OnViewCreated();
        if (c.scanning)
        {
            // The scanning state is set by an event, not by a port flag, so the page must exist
            // first. The assertion makes sure the case really runs while scanning.
            EVENT_SCRIPT().Add(ZEV_EVENT_90001E).Run(*page);
            ASSERT_TRUE(page->IsDeviceScanning());
        }
        port.backupRunning = c.busy;
        port.answer = c.answer;
        port.stopAnswer = port.deleteAnswer = c.managerAnswer;
        // Creating the page has already made calls on the port and the view; clearing both leaves
        // only what the button causes.
        port.calls.clear();
        view.ClearCalls();
        // The port holds one record, so the first row is the one under test.
        const uint32_t key = view.rows.begin()->first;
        page->OnListNotify(1064, 0, uintptr_t(c.button), key);

        if (*c.call != 0)
            EXPECT_EQ(port.calls, std::vector<std::string>{c.call});
        else
            EXPECT_TRUE(port.calls.empty());
        EXPECT_EQ(view.rows.count(key) == 0, c.rowRemoved);
        if (c.box != nullptr)
        {
            ASSERT_FALSE(port.boxes.empty());
            // Compares only as many characters as expected: "?|Backup|" checks the first 9 and
            // leaves the message open.
            EXPECT_EQ(port.boxes[0].substr(0, std::u16string(c.box).size()), c.box);
        }
        else
        {
            EXPECT_TRUE(port.boxes.empty());
        }
        // The busy picture shown for a stop or delete is hidden again when the manager refuses.
        if (std::string(c.call) == "stop" || std::string(c.call) == "delete")
        {
            const auto shows = view.CallsOf("ShowItem");
            ASSERT_FALSE(shows.empty());
            EXPECT_EQ(shows.front(), "ShowItem(1768, true)");
            // Checked both ways: after a refusal the last call hides the picture, and after an
            // acceptance it must still be showing.
            EXPECT_EQ(shows.back() == "ShowItem(1768, false)", !c.managerAnswer);
        }
        if (std::string(c.call) == "restore")
        {
            // Starting a restore disables the create button, and this is the only change to an
            // item's enabled state.
            EXPECT_EQ(view.CallsOf("EnableItem"), std::vector<std::string>{"EnableItem(1000, false)"});
        }
    }
}

TEST_F(BackupControlTest, BackupRunFromStartToFinish)
{
    Start();
    BACKUP_RECORD_PTR running = mPort.Add(u"new", BACKUP_RECORD::STATE_INCOMPLETE);
    // The started event below carries no record, so the running one is set as the port's current
    // record beforehand.
    mPort.current = running;
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_STARTED));
    const uint32_t key = KeyOfName(u"new");
    ASSERT_NE(key, 0u);
    EXPECT_EQ(mView.rows[key], BACKUP_LIST_ROW::KIND_RUNNING);
    EXPECT_TRUE(Has("EnableItem(1000, false)"));

    // Byte counts beyond 32 bits reach the cell scaled, in proportion.
    mPort.total = 8LL << 30;
    // Both counts are divided by 8: 8589934592 becomes 1073741824 and 2147483648 becomes
    // 268435456, so a quarter stays a quarter. The LL suffix is needed because 2 << 30 does not
    // fit a 32-bit int.
    mPort.done = 2LL << 30;
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_PROGRESS));
    EXPECT_EQ(mView.CallsOf("SetListItemProgress").back(),
              "SetListItemProgress(1064, " + std::to_string(key) + ", 0, 1073741824, 268435456)");

    // The state changes before the event is sent, since the row's new kind must reflect a complete
    // record by the time the event has been handled.
    running->state = BACKUP_RECORD::STATE_COMPLETE;
    mView.ClearCalls();
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_FINISHED, intptr_t(running.get())));
    EXPECT_EQ(mView.rows[key], BACKUP_LIST_ROW::KIND_COMPLETE);
    EXPECT_EQ(LastTitle(), "SetTitleText(\"R33000Car unit\")");
    EXPECT_TRUE(Has("EnableItem(1000, true)"));
    EXPECT_TRUE(Has("RefreshView()"));
}

TEST_F(BackupControlTest, EventsForRecordsTheManagerNoLongerHoldsChangeNoRow)
{
    mPort.Add(u"kept", BACKUP_RECORD::STATE_COMPLETE);
    Start();
    // Never added to the port, so its address matches none of the manager's records. The three
    // events must leave the rows alone, though each carries a valid pointer.
    BACKUP_RECORD stranger(u"x", u"ok", SYSTEMTIME{}, u"SW1", 1);
    mView.ClearCalls();
    Run(EVENT_SCRIPT()
            .Add(ZEV_EVENT_BACKUP_FINISHED, intptr_t(&stranger))
            .Add(ZEV_EVENT_RESTORE_FINISHED, intptr_t(&stranger))
            .Add(ZEV_EVENT_BACKUP_ERROR_INFO, intptr_t(&stranger)));
    EXPECT_TRUE(mView.CallsOf("UpdateListItem").empty());
    EXPECT_TRUE(mView.CallsOf("RemoveListItem").empty());
    EXPECT_EQ(mView.rows.size(), 1u);
}

TEST_F(BackupControlTest, RestoreFinishedMarksTheRowAndErrorInfoDropsIt)
{
    BACKUP_RECORD_PTR a = mPort.Add(u"a", BACKUP_RECORD::STATE_COMPLETE);
    BACKUP_RECORD_PTR b = mPort.Add(u"b", BACKUP_RECORD::STATE_COMPLETE);
    Start();
    Run(EVENT_SCRIPT()
            .Add(ZEV_EVENT_RESTORE_FINISHED, intptr_t(a.get()))
            .Add(ZEV_EVENT_BACKUP_ERROR_INFO, intptr_t(b.get())));
    EXPECT_EQ(mView.rows[KeyOfName(u"a")], BACKUP_LIST_ROW::KIND_RESTORED);
    // The view still remembers the name "b"; 0 comes back because its row is gone.
    EXPECT_EQ(KeyOfName(u"b"), 0u);
}

TEST_F(BackupControlTest, DeviceAndFailureEvents)
{
    mPort.Add(u"a", BACKUP_RECORD::STATE_COMPLETE);
    Start();

    // A disconnect during the manager's reconnect keeps the list as it is.
    mPort.reconnecting = true;
    mView.ClearCalls();
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_DISCONNECTED));
    // The test does not set this flag itself: it turns false while the event runs, even though the
    // list is left alone.
    EXPECT_FALSE(mPort.connected);
    EXPECT_TRUE(mView.CallsOf("BeginFillList").empty());
    mPort.reconnecting = false;

    mView.ClearCalls();
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_CONNECTED));
    EXPECT_TRUE(mPort.connected);
    EXPECT_EQ(mView.CallsOf("BeginFillList").size(), 1u);

    // A failed backup without a device runs the disconnect handling, then reloads.
    mPort.connected = false;
    mView.ClearCalls();
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_FAILED, 0));
    EXPECT_TRUE(Has("EnableItem(1000, false)"));
    EXPECT_EQ(mView.CallsOf("BeginFillList").size(), 2u);

    mPort.connected = true;
    // Clears earlier boxes so that entries 0 and 1 belong to the two events below, in the order
    // they were added.
    mPort.boxes.clear();
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_CONNECTION_LOST).Add(ZEV_EVENT_RESTORE_CONNECTION_LOST));
    ASSERT_EQ(mPort.boxes.size(), 2u);
    EXPECT_EQ(mPort.boxes[0].substr(0, 15), u"2|Backup error|");
    EXPECT_EQ(mPort.boxes[1].substr(0, 16), u"2|Restore error|");

    // Only reason 111 of a refresh reloads.
    mView.ClearCalls();
    // Both reasons run in one script, so a reload for 112 as well would make the count 2.
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_REFRESH, 112).Add(ZEV_EVENT_REFRESH, 111));
    EXPECT_EQ(mView.CallsOf("BeginFillList").size(), 1u);

    // A completed deletion reloads and hides the busy picture.
    mView.ClearCalls();
    Run(EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_CALLBACK));
    EXPECT_TRUE(Has("ShowItem(1768, false)"));
    EXPECT_EQ(mView.CallsOf("BeginFillList").size(), 1u);
}
