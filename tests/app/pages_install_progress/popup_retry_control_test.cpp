/*
 * Drives the retry popup with hand-sent timer ticks and button commands, then checks its result,
 * its texts and the growth of its countdown. The starting count is static in PopupRetryControl and
 * passes from one popup to the next, so SetUp resets it before each test. RunOut takes one popup
 * from creation to its recorded EndView, where 4 stands for a retry and 2 for a refusal.
 */
#include <gtest/gtest.h>

#include "install_progress_fixture.h"

namespace
{

class PopupRetryFixture : public ::testing::Test
{
protected:
    void SetUp() override { PopupRetryControl::ResetCountdown(); }

    // Runs one popup until it ends; the texts it showed and its result.
    int RunOut(std::vector<std::string>* texts = nullptr)
    {
        RECORDING_VIEW view;
        const int ids[] = {1051, 1052, 1124, 1254};
        for (int i = 0; i < 4; ++i)
            view.SetControlId(i, ids[i]);
        auto* popup = new PopupRetryControl(&view, &mPort);
        popup->RegisterItemIDs();
        popup->OnViewCreated();
        // The bound keeps a popup that never ends from hanging the test; the run-outs here need
        // far fewer ticks.
        for (int tick = 0; tick < 1000 && view.CallsOf("EndView").empty(); ++tick)
            popup->OnTimer(PopupRetryControl::TIMER_COUNTDOWN);
        if (texts != nullptr)
            *texts = view.CallsOf("SetItemText");
        std::vector<std::string> ends = view.CallsOf("EndView");
        // "EndView(" is 8 characters long, so "EndView(4)" leaves "4)" and stoi stops at the
        // bracket. No end, or more than one, gives -1.
        return ends.size() == 1 ? std::stoi(ends[0].substr(8)) : -1;
    }

    TEST_PROGRESS_PORT mPort;
};

TEST_F(PopupRetryFixture, CountsDownFromTenAndRetriesWithoutShowingZero)
{
    std::vector<std::string> texts;
    EXPECT_EQ(RunOut(&texts), 4);
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts.front(), "SetItemText(1254, \"T(Retrying automatically in 10 seconds.)\")");
    EXPECT_EQ(texts.back(), "SetItemText(1254, \"T(Retrying automatically in 1 seconds.)\")");
}

TEST_F(PopupRetryFixture, EachRunOutDoublesTheNextAndAnAnswerByHandResets)
{
    std::vector<std::string> texts;
    RunOut(&texts);
    RunOut(&texts);
    // One text is shown per second counted, so the size equals the starting count: 10, then 20,
    // then 40. The next popup opens at 80.
    EXPECT_EQ(texts.size(), 20u);
    RunOut(&texts);
    EXPECT_EQ(texts.size(), 40u);

    RECORDING_VIEW view;
    view.SetControlId(1, 1052);
    auto* popup = new PopupRetryControl(&view, &mPort);
    popup->RegisterItemIDs();
    popup->OnViewCreated();
    EXPECT_EQ(popup->GetCounter(), 80);
    popup->OnCommand(1052, 0);
    EXPECT_EQ(view.CallsOf("EndView"), std::vector<std::string>{"EndView(2)"});
    EXPECT_EQ(PopupRetryControl::GetCountdownStart(), 10);
}

TEST_F(PopupRetryFixture, YesRetriesAtOnceAndOtherTimersAreIgnored)
{
    RECORDING_VIEW view;
    view.SetControlId(0, 1051);
    auto* popup = new PopupRetryControl(&view, &mPort);
    popup->RegisterItemIDs();
    popup->OnViewCreated();
    popup->OnTimer(1);
    EXPECT_EQ(popup->GetCounter(), 10);
    popup->OnCommand(1051, 0);
    EXPECT_EQ(view.CallsOf("EndView"), std::vector<std::string>{"EndView(4)"});
    EXPECT_EQ(PopupRetryControl::GetCountdownStart(), 10);
}

TEST_F(PopupRetryFixture, TheDoublingStopsBeforeItCouldOverflow)
{
    RECORDING_VIEW view;
    // No tick is sent, so the start grows without a countdown running out. Unlimited doubling from
    // 10 would reach 10 * 2^40 after 40 rounds, far past a 32-bit int.
    for (int i = 0; i < 40; ++i)
    {
        auto* popup = new PopupRetryControl(&view, &mPort);
        popup->RegisterItemIDs();
        popup->OnViewCreated();
        // Detaches the popup first, so the view, which outlives this loop, isn't left holding a
        // deleted control.
        view.SetControl(nullptr);
        delete popup;
    }
    EXPECT_EQ(PopupRetryControl::GetCountdownStart(), PopupRetryControl::kLongestCountdown);
}

TEST_F(PopupRetryFixture, ASuccessfulInstallStartsTheSeriesAgain)
{
    RunOut();
    EXPECT_EQ(PopupRetryControl::GetCountdownStart(), 20);
    PROGRESS_VIEW view;
    auto* page = new InstallProgressControl(&view, &mPort);
    page->RegisterItemIDs();
    page->OnInstallDone(ZEVSTATUS_TRANSFER_SUCCESS);
    EXPECT_EQ(PopupRetryControl::GetCountdownStart(), 10);
}

} // namespace
