/*
 * Checks that a profiler with recording off keeps nothing and writes no file, and that one with
 * recording on writes a sorted report. The report goes to profiler.txt in the current folder, so
 * the fixture moves into a temporary folder for each test and back afterwards.
 */
#include "baselib/debugtools/profiler.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace
{
// Runs the test in a fresh folder, since the report goes to the current folder.
class ProfilerFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the change, because TearDown has to return here.
        previous_ = std::filesystem::current_path();
        temp_ = std::make_unique<TempDir>("profiler-test");
        folder_ = temp_->Path();
        std::filesystem::current_path(folder_);
    }
    void TearDown() override
    {
        // Comes before the reset, so the temporary folder is no longer the current one when its
        // owner goes.
        std::filesystem::current_path(previous_);
        temp_.reset();
    }
    std::string ReadReport()
    {
        std::ifstream in(folder_ / "profiler.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path previous_;
    std::unique_ptr<TempDir> temp_;
    std::filesystem::path folder_;
};
} // namespace

TEST_F(ProfilerFolder, RecordingOffLeavesNoEntriesAndNoReport)
{
    // The shared instance follows the build setting, so this test makes sense only where recording
    // is off.
    if (QUORVEX_PROFILER)
        GTEST_SKIP() << "built to record";
    {
        ProfilerScope scope("Localization::replaceBranding");
    }
    Profiler& profiler = Profiler::GetInstance();
    EXPECT_FALSE(profiler.IsEnabled());
    // A direct Add is dropped just like the scope above, so the entry count stays at zero.
    profiler.Add("direct", 5);
    EXPECT_EQ(profiler.GetEntryCount(), 0u);
    profiler.Report();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "profiler.txt"));
}

TEST_F(ProfilerFolder, ReportListsEntriesShortestTotalFirst)
{
    // An instance of its own with recording on, independent of the build setting and of entries in
    // the shared one.
    Profiler profiler(true);
    profiler.Add("b", 10);
    profiler.Add("a", 30);
    profiler.Add("b", 5);
    profiler.Add("c", 15); // same total as b: name order decides
    profiler.Add("z", 1);
    EXPECT_EQ(profiler.GetEntryCount(), 4u);
    {
        // Shows that Report replaces an existing file instead of appending to it.
        std::ofstream old(folder_ / "profiler.txt");
        old << "an earlier report that must go\n";
    }
    profiler.Report();

    const std::string report = ReadReport();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The figure after it varies from run to run and is not compared.
    ASSERT_EQ(report.rfind("fulltime: ", 0), 0u) << report;
    const size_t body = report.find("\n\n");
    ASSERT_NE(body, std::string::npos);
    // The totals are z 1, b 10 + 5 = 15 with two calls, c 15 and a 30.
    EXPECT_EQ(report.substr(body + 2), "z\t\ttime: 1\t\tcount: 1\n"
                                       "b\t\ttime: 15\t\tcount: 2\n"
                                       "c\t\ttime: 15\t\tcount: 1\n"
                                       "a\t\ttime: 30\t\tcount: 1\n"
                                       "\n");
}
