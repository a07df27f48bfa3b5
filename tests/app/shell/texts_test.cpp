/*
 * Checks the texts the program composes itself (sizes, dates, status messages, remaining times,
 * update notices) as well as the configuration getters and the file check. Time is simulated
 * through g_now, which TimeEstimator reads by way of Clock. TextBuilder remembers values between
 * calls, so the calls in its test depend on their order.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "backend/zevr.h"
#include "shell/config_keys.h"
#include "shell/main_app_control.h"
#include "shell/main_support.h"
#include "shell/text_builder.h"
#include "shell/time_estimator.h"
#include "shell_fixture.h"

namespace
{

// No pack holds these keys: they come back as themselves, so the rules show
// in plain English.
using C = CMainAppControl;

std::u16string Size(int64_t bytes, int flags)
{
    std::u16string out;
    return C::FormatSize(out, bytes, flags);
}

TEST(FormatSize, UnitsRoundingAndFlags)
{
    // Below ten a scaled value keeps one decimal, from ten on none: 1536 / 1024 gives 1.5 KB,
    // 10240 / 1024 gives 10 KB. Long units take the singular for exactly one. INT64_MIN is the
    // edge case, since its positive counterpart does not fit an int64_t: -2^63 / 2^60 is -8.0 EB.
    const struct
    {
        int64_t bytes;
        int flags;
        std::u16string expected;
    } cases[] = {
        {0, 0, u"0 B"},
        {0, C::SIZE_ZERO_IS_UNKNOWN, u"Unknown"},
        {-1, 0, u"Unknown"},
        {-1, C::SIZE_NEGATIVE_ALLOWED, u"-1.0 B"},
        {1023, 0, u"1023 B"},
        {1024, 0, u"1.0 KB"},
        {1536, 0, u"1.5 KB"},
        {10240, 0, u"10 KB"},
        {10485760, 0, u"10 MB"},
        {1024, C::SIZE_LONG_UNITS, u"1.0 kilobyte"},
        {2048, C::SIZE_LONG_UNITS, u"2.0 kilobytes"},
        {1048576, C::SIZE_LONG_UNITS, u"1.0 megabyte"},
        {1, C::SIZE_LONG_UNITS, u"1.0 byte"},
        {INT64_MIN, C::SIZE_NEGATIVE_ALLOWED, u"-8.0 EB"},
        {INT64_MAX, 0, u"8.0 EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Size(c.bytes, c.flags), c.expected) << c.bytes << " flags " << c.flags;
}

TEST(FormatDate, TheKeyOrderAndTheEmptyYear)
{
    std::tm time{};
    time.tm_year = 124; // 2024
    time.tm_mon = 2;    // March
    time.tm_mday = 5;
    std::u16string out;
    C::FormatDate(time, out); // "yyyy.mm.dd" untranslated names its own order
    EXPECT_EQ(out, u"2024.03.05");
    // Year 0 of std::tm is 1900 and counts as no date here; the text left from the previous call
    // must be cleared.
    time.tm_year = 0;
    C::FormatDate(time, out);
    EXPECT_EQ(out, u"");
}

// Starts with the bare code, written as eight hexadecimal digits, then adds a name and a message;
// each addition takes precedence over what was shown before.
TEST(StatusTexts, MessageThenNameThenCode)
{
    ZEVSTATUS status(0x00020003u);
    EXPECT_EQ(C::GetStatusString(status), u"0x00020003");
    status.name = u"ZEVSTATUS_X";
    EXPECT_EQ(C::GetStatusString(status), u"ZEVSTATUS_X");
    status.message = u"Broken";
    EXPECT_EQ(C::GetStatusString(status), u"Broken");
}

// The simulated tick count in milliseconds. It is global because the estimator is given a plain
// function, which cannot carry state.
uint32_t g_now = 0;
uint32_t Clock()
{
    return g_now;
}

TEST(TimeEstimator, SamplesWindowsAndLimits)
{
    // From the second start the counter passes its maximum after about 5 s, in the middle of the
    // 10 s of reports, so elapsed times must come from unsigned differences.
    const uint32_t starts[] = {1000u, 0xFFFFFFFFu - 5000u}; // the second wraps the tick counter
    for (uint32_t start : starts)
    {
        g_now = start;
        TimeEstimator estimator(&Clock);
        // Without any samples there is no speed, which is reported as -1 and formatted as zero
        // time.
        EXPECT_EQ(estimator.GetRemainingSeconds(), -1);
        EXPECT_EQ(estimator.FormatRemaining(), u"(0:00:00)");
        // 1% per second, reported every 500 ms: one sample per 2 s enters.
        for (int i = 0; i <= 20; ++i)
        {
            // Each step adds 5 of 1000, or 0.5%. At i = 20 that is 100 of 1000 after 10 s, so the
            // remaining 900 need 90 s.
            estimator.AddProgress(i * 5, 1000);
            g_now += 500;
        }
        g_now -= 500; // now = the last report, 10 s after the first: 10% done
        EXPECT_EQ(estimator.GetRemainingSeconds(), 90) << start;
        // No report for more than 22 s: the history is gone.
        g_now += 23000;
        EXPECT_EQ(estimator.GetRemainingSeconds(), -1);
    }
}

TEST(TimeEstimator, StandingStillZeroTotalsAndFormatting)
{
    g_now = 5000;
    TimeEstimator still(&Clock);
    still.AddProgress(10, 100);
    g_now += 2000;
    // The same amount done 2 s later means a speed of zero, and no remaining time can be given.
    still.AddProgress(10, 100);
    EXPECT_EQ(still.GetRemainingSeconds(), -1);

    TimeEstimator empty(&Clock);
    for (int i = 0; i < 3; ++i)
    {
        // A total of zero must not lead to a division by zero.
        empty.AddProgress(0, 0);
        g_now += 2000;
    }
    EXPECT_EQ(empty.GetRemainingSeconds(), -1);

    // 4000 s left: 0.1% in 4 s.
    TimeEstimator slow(&Clock);
    slow.AddProgress(0, 1000000);
    g_now += 4000;
    slow.AddProgress(1000, 1000000);
    // 1000 units took 4 s, so the other 999000 take 3996 s, which is 1 h, 6 min and 36 s.
    EXPECT_EQ(slow.GetRemainingSeconds(), 3996);
    EXPECT_EQ(slow.FormatRemaining(), u"(1:06:36)");
    slow.Reset();
    EXPECT_EQ(slow.GetRemainingSeconds(), -1);
}

TEST(TextBuilder, RememberedValuesAndTexts)
{
    EXPECT_EQ(TextBuilder::GetRootSwUpdateText(true, 0, 0),
              u"Some important system file (system files) has to be updated.\n"
              u"Don't disconnect your device during the update process.");
    EXPECT_EQ(TextBuilder::GetRootSwUpdateText(false, 1, 1),
              u"Some important system file (Quenlo) has to be updated.\n"
              u"However you don't have enough space on the device.\nPlease delete some content.");
    // Passes the same arguments as the first call but gets the text of the second: the values
    // given with false are remembered and used when true is passed.
    EXPECT_EQ(TextBuilder::GetRootSwUpdateText(true, 0, 0),
              u"Some important system file (Quenlo) has to be updated.\n"
              u"However you don't have enough space on the device.\nPlease delete some content.");
    EXPECT_EQ(TextBuilder::GetCountriesText(0, 2, 3, u"Europe"), u"3 countries of Europe");
    // Without a count and a region the remembered 3 and Europe are used again.
    EXPECT_EQ(TextBuilder::GetCountriesText(0, 0), u"3 countries of Europe");
    EXPECT_EQ(TextBuilder::GetCountriesText(1, 2, 4, u"Asia"), u"");
    EXPECT_EQ(TextBuilder::GetUpdateFinishedText(), u"The update process finished successfully.");
}

} // namespace

namespace
{

TEST(ConfigGetters, DefaultsForMissingKeysAndZeroForMistypedValues)
{
    // The values have deliberately wrong types. A text read as a number gives 0 and as a bool
    // false, while a number read as a text gives its digits, "12".
    std::ofstream(ShellEnvironment::Runtime() + "/config/backend.cfg")
        << "[branding]\nsnapshot_code = \"abc\"\nerror_title = 12\n[design]\nfixed_sidebar = \"yes\"\n"
           "show_statusline = 1\n[params]\nmap_zoom_max = \"wide\"\n";
    ZEVR_LoadConfig();
    EXPECT_EQ(ConfigInt("branding", "snapshot_code"), 0);
    EXPECT_EQ(ConfigString("branding", "error_title"), u"12");
    EXPECT_FALSE(ConfigBool("design", "fixed_sidebar"));
    EXPECT_TRUE(ConfigBool("design", "show_statusline"));
    EXPECT_DOUBLE_EQ(ConfigDouble("params", "map_zoom_max"), 0.0);

    // These keys are absent from the file written above, so the built-in defaults answer.
    EXPECT_EQ(ConfigInt("design", "default_sidebar_width"), 190);
    EXPECT_TRUE(ConfigBool("modules", "show_home_button"));
    EXPECT_DOUBLE_EQ(ConfigDouble("params", "map_zoom_step"), 0.001);
    EXPECT_EQ(ConfigString("variables", "%brand%"), u"zev");
    CMainSupport support;
    EXPECT_EQ(support.GetRegistryRoot(), u"quorvex\\pellora");
    // Deleting the file is not enough, since the loaded values stay in memory; the second load
    // drops them for later tests.
    std::filesystem::remove(ShellEnvironment::Runtime() + "/config/backend.cfg");
    ZEVR_LoadConfig();
}

TEST(FileExists, FilesInFoldersOnly)
{
    TempDir dir;
    std::ofstream(dir / "skin.json") << "{}";
    const std::u16string folder = Utf8ToWide(CSTRING(dir.String().c_str())).c_str();
    EXPECT_TRUE(CMainSupport::FileExists(folder + u"/skin.json"));
    EXPECT_FALSE(CMainSupport::FileExists(folder + u"/other.json"));
    // A missing parent folder must give false just as a missing file does.
    EXPECT_FALSE(CMainSupport::FileExists(folder + u"/missing/skin.json"));
}

} // namespace
