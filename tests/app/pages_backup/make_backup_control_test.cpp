// The make-backup question's controller: its three answers, the plan reset on
// Cancel (with the system-update page only in a multi-round install's first
// round), and a disconnect that closes it without touching the plan.
#include <gtest/gtest.h>

#include "event_script.h"
#include "pages/backup/make_backup_control.h"
#include "recording_view.h"

namespace
{

// The plan is a round mode plus a multi-round flag. Writes and events are recorded rather than
// applied, so mode keeps the value the test gave it even after SetRoundMode.
class TEST_PLAN final : public MAKE_BACKUP_PORT
{
public:
    // The comma operator stores the mode in out first and then returns true, so reading the mode
    // succeeds each time.
    bool GetRoundMode(int& out) override { return out = mode, true; }
    void SetRoundMode(int value) override { resets.push_back(value); }
    bool IsMultiRoundInstall() override { return multiRound; }
    void FireEvent(uint32_t id, intptr_t first) override { fired.push_back({id, first}); }

    int mode = 0;
    bool multiRound = false;
    std::vector<int> resets;
    std::vector<std::pair<uint32_t, intptr_t>> fired;
};

// Logical item i is dialog item 1000 + i in the recording view.
constexpr int kYes = 1000, kNo = 1001, kCancel = 1002;

// The returned view owns the popup, so the caller keeps it for as long as it uses the pointer. The
// plan must outlive the view; both tests declare it first.
std::unique_ptr<RECORDING_VIEW> Open(TEST_PLAN& plan, PopupMakeBackupControl*& popup)
{
    auto view = std::make_unique<RECORDING_VIEW>();
    popup = new PopupMakeBackupControl(view.get(), &plan);
    popup->RegisterItemIDs();
    popup->OnViewCreated();
    return view;
}

} // namespace

// Yes ends with 1, No with 2 and Cancel with 0. Cancel writes back the mode it read, so mode 1
// gives a reset of 1, and it opens the update page just for mode 0 in a multi-round install.
TEST(MakeBackupQuestion, AnswersAndThePlanReset)
{
    struct CASE
    {
        const char* what;
        int item;
        int mode;
        bool multiRound;
        const char* end;
        std::vector<int> resets;
        bool updatePage;
    };
    const CASE cases[] = {
        {"yes", kYes, 0, false, "EndView(1)", {}, false},
        {"no", kNo, 0, false, "EndView(2)", {}, false},
        {"cancel", kCancel, 1, false, "EndView(0)", {1}, false},
        {"cancel, first round", kCancel, 0, true, "EndView(0)", {0}, true},
        {"cancel, later round", kCancel, 1, true, "EndView(0)", {1}, false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new plan for each case keeps resets and events from adding up.
        TEST_PLAN plan;
        plan.mode = c.mode;
        plan.multiRound = c.multiRound;
        PopupMakeBackupControl* popup = nullptr;
        auto view = Open(plan, popup);
        popup->OnCommand(c.item, 0);
        EXPECT_EQ(view->CallsOf("EndView"), std::vector<std::string>{c.end});
        EXPECT_EQ(plan.resets, c.resets);
        EXPECT_EQ(plan.fired.size(), c.updatePage ? 1u : 0u);
        if (c.updatePage)
        {
            EXPECT_EQ(plan.fired[0], (std::pair<uint32_t, intptr_t>{ZEV_EVENT_SHOW_SWUPDATE_PAGE, 0}));
        }
    }
}

TEST(MakeBackupQuestion, ADisconnectClosesWithoutTouchingThePlan)
{
    TEST_PLAN plan;
    PopupMakeBackupControl* popup = nullptr;
    auto view = Open(plan, popup);
    EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_DISCONNECTED).Run(*popup);
    EXPECT_EQ(view->CallsOf("EndView"), std::vector<std::string>{"EndView(0)"});
    // The end code is the same as Cancel's, so the empty list of resets is what tells a disconnect
    // from a cancel.
    EXPECT_TRUE(plan.resets.empty());
}
