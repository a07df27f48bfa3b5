// The progress panel's texts, bar ranges and display states.
#include "controls/pellora_progress_bar.h"
#include "controls_fixture.h"
#include "shell/main_app_control.h"

namespace
{
using controls_test::RecordingParent;

// Checks the progress panel through what a user would see: the window text, the bar's range and
// position, and whether the bar is visible. Each test makes a panel with its own bar on a fresh
// parent window, feeds it totals and done amounts through SetProgress, and reads the results back.
// The panel and the bar are sibling windows, yet the panel drives the bar, scaling large totals
// down and hiding it while a plain text is shown.
class ProgressPanel : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { controls_test::Start(); }

    // A panel with its text line, bar and picture made as a progress popup binds them.
    std::unique_ptr<CPelloraProgressBar> Make(int mode)
    {
        // The bar belongs to the panel object but is a separate window on the same parent, so it
        // has to be created here before SetProgress or SetText is called. The returned pointer is
        // a local in the tests, so the panel is destroyed before the parent.
        auto panel = std::make_unique<CPelloraProgressBar>(mode);
        panel->Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(10, 10, 310, 50), &parent, 1183);
        panel->GetBar().Create(WS_CHILD | WS_VISIBLE, CRect(10, 60, 310, 76), &parent, 1117);
        return panel;
    }
    static std::u16string Text(CWnd& w)
    {
        CString s;
        w.GetWindowText(s);
        return std::u16string(s.c_str(), size_t(s.GetLength()));
    }
    void SetUp() override { ASSERT_TRUE(parent.Make()); }
    RecordingParent parent;
};
} // namespace

TEST_F(ProgressPanel, RangesAboveTheBarsLimitAreScaledByPowersOfTen)
{
    struct Case
    {
        int64_t total, extra, done;
        int64_t divisor;
        int scaledMax, position;
    };
    // The divisor is the smallest power of ten that brings total plus extra below 1000. For
    // 5,000,000 a divisor of 1,000 would leave 5,000, so it is 10,000, giving a range of 500 and a
    // position of 2,500,000 / 10,000 = 250. At the edge, 999 stays as it is and 1000 becomes 100.
    const Case cases[] = {
        {5'000'000, 0, 2'500'000, 10'000, 500, 250},
        {999, 0, 500, 1, 999, 500},
        {1000, 0, 500, 10, 100, 50},
        {900, 100, 450, 10, 100, 45}, // the extra counts into the range
        {0, 0, 0, 1, 0, 0},
        // Past 32 bits the divisor still scales down to the bar's limit.
        {INT64_C(9'000'000'000'000'000'000), 0, INT64_C(4'500'000'000'000'000'000),
         INT64_C(10'000'000'000'000'000), 900, 450},
    };
    for (const Case& c : cases)
    {
        auto panel = Make(CPelloraProgressBar::kPercent);
        panel->SetProgress(c.total, c.done, nullptr, u"Copying", c.extra);
        SCOPED_TRACE(c.total);
        EXPECT_EQ(c.divisor, panel->GetDivisor());
        EXPECT_EQ(c.scaledMax, panel->GetScaledMax());
        // Starting from -1, a value the range never has, makes it show if GetRange leaves the
        // variables alone.
        int lower = -1, upper = -1;
        panel->GetBar().GetRange(lower, upper);
        // For an empty range the bar's limits are not checked, only the divisor, the scaled
        // maximum and the position.
        if (c.total + c.extra != 0)
        {
            EXPECT_EQ(0, lower);
            EXPECT_EQ(c.scaledMax, upper);
        }
        EXPECT_EQ(c.position, panel->GetBar().GetPos());
    }
}

TEST_F(ProgressPanel, TextsByFigureKind)
{
    // The expected sizes and the unit come from the program's own formatting and translation, so
    // the cases do not depend on the language of the test run.
    std::u16string half, whole;
    CMainAppControl::FormatSize(half, 1024, 0);
    CMainAppControl::FormatSize(whole, 2048, 0);
    const std::u16string contacts = CMainAppControl::TranslateText(u"contacts");
    const std::u16string fortyOne = u"Europe West and Central, full update 2026"; // 41 characters
    // These strings must outlive the table below, which keeps raw pointers to their characters.
    const std::u16string forty = fortyOne.substr(0, 40);
    // The cases test the exact limit of 40, so an edit that changes the length of the text must
    // fail here first.
    ASSERT_EQ(41u, fortyOne.size());
    struct Case
    {
        int mode;
        int64_t total, done;
        const char16_t* prefix;
        const char16_t* caption;
        const char16_t* unit;
        std::u16string expected;
    };
    // Without a prefix the caption and the figure are split by a line break; with one, everything
    // stays on one line. A total of 0 gives 0% for percentages but no figure for sizes. Without a
    // unit the counts keep the blanks around it. A caption of 40 characters is kept whole, while
    // 41 become the first 38 and two dots, again 40 long.
    const Case cases[] = {
        {CPelloraProgressBar::kPercent, 5'000'000, 2'500'000, nullptr, u"Copying maps", nullptr,
         u"Copying maps\n 50%"},
        {CPelloraProgressBar::kPercent, 0, 0, nullptr, u"Copying maps", nullptr, u"Copying maps\n 0%"},
        {CPelloraProgressBar::kPercent, 200, 50, u"Step 2:", u"Copying", nullptr, u"Step 2: Copying 25%"},
        {CPelloraProgressBar::kPercent, 200, 50, nullptr, nullptr, nullptr, u" 25%"},
        {CPelloraProgressBar::kSizes, 2048, 1024, nullptr, u"Voices", nullptr,
         u"Voices\n " + half + u"/" + whole},
        {CPelloraProgressBar::kSizes, 0, 0, nullptr, u"Voices", nullptr, u"Voices\n "},
        {CPelloraProgressBar::kCounts, 40, 12, nullptr, nullptr, u"contacts", u" 12/40 " + contacts + u" "},
        {CPelloraProgressBar::kCounts, 40, 12, nullptr, nullptr, nullptr, u" 12/40  "},
        {CPelloraProgressBar::kPercent, 10, 1, nullptr, forty.c_str(), nullptr, forty + u"\n 10%"},
        {CPelloraProgressBar::kPercent, 10, 1, nullptr, fortyOne.c_str(), nullptr,
         fortyOne.substr(0, 38) + u"..\n 10%"},
    };
    for (const Case& c : cases)
    {
        // A new panel for each case keeps the bar, the caption and the estimate of one case from
        // reaching the next.
        auto panel = Make(c.mode);
        panel->SetProgress(c.total, c.done, c.prefix, c.caption, 0, c.unit);
        EXPECT_EQ(c.expected, Text(*panel));
    }
}

// A page that raises the limit (the install page's item bar names long files)
// keeps the longer caption whole and cuts only past its own limit.
TEST_F(ProgressPanel, ARaisedCaptionLimitCutsAtItsOwnLength)
{
    const std::u16string name(300, u'f');
    const std::u16string longer = name + u"g";
    struct Case
    {
        const std::u16string* caption;
        std::u16string expected;
    } cases[] = {{&name, name + u"\n 10%"}, {&longer, name.substr(0, 298) + u"..\n 10%"}};
    // With the limit at 300, a name of 300 characters stays whole. One of 301 is cut to 298 plus
    // two dots, so the result is again 300 long.
    for (const Case& c : cases)
    {
        auto panel = Make(CPelloraProgressBar::kPercent);
        // The limit is set before the progress call, which is where the caption is cut.
        panel->SetMaxCaptionLength(300);
        panel->SetProgress(10, 1, nullptr, c.caption->c_str(), 0, nullptr);
        EXPECT_EQ(c.expected, Text(*panel));
    }
}

TEST_F(ProgressPanel, RemainingTimeFollowsTheFigureWhenAsked)
{
    auto panel = Make(CPelloraProgressBar::kPercent);
    panel->SetShowRemainingTime(true);
    panel->SetProgress(100, 0, nullptr, u"Copying");
    // The expected time is asked from the panel's own estimator, so the test checks where the text
    // goes and not how long the copy would take.
    EXPECT_EQ(u"Copying\n 0% " + panel->GetEstimator().FormatRemaining(), Text(*panel));
}

TEST_F(ProgressPanel, PlainTextsHideTheBarUntilTheNextProgress)
{
    auto panel = Make(CPelloraProgressBar::kPercent);
    // The bar was created visible, so it is this call that hides it.
    panel->SetText(u"Waiting for the device");
    EXPECT_FALSE(panel->GetBar().IsWindowVisible());
    EXPECT_FALSE(panel->IsProgressShown());
    EXPECT_EQ(u"Waiting for the device", Text(*panel));

    // A progress call after a plain text has to bring the bar back by itself; the caller does not
    // show it.
    panel->SetProgress(10, 5, nullptr, u"Copying");
    EXPECT_TRUE(panel->GetBar().IsWindowVisible());
    EXPECT_TRUE(panel->IsProgressShown());

    ZEVSTATUS status;
    // The return value is only the status text. The detail is added to the window text after an
    // empty line, and the bar is hidden as for a plain text.
    const std::u16string shown = panel->FormatText(status, u"Disk full");
    EXPECT_FALSE(panel->GetBar().IsWindowVisible());
    EXPECT_FALSE(panel->IsProgressShown());
    EXPECT_EQ(shown + u"\n\nDisk full", Text(*panel));
    // The returned text is the translation of the status string, for a status left as its
    // constructor made it.
    EXPECT_EQ(std::u16string(CMainAppControl::TranslateText(CMainAppControl::GetStatusString(status))),
              shown);

    panel->Show(SW_HIDE);
    EXPECT_FALSE(panel->IsWindowVisible());
    EXPECT_FALSE(panel->GetBar().IsWindowVisible());
}
