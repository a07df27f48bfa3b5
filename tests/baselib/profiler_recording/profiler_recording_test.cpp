// Built with QUORVEX_PROFILER=1: every timed scope records under its name and
// the shut-down report lists it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "baselib/debugtools/profiler.h"
#include "temp_dir.h"

// Stops a wrongly configured build at once, instead of letting the counts below fail.
static_assert(QUORVEX_PROFILER == 1, "this test is built with recording on");

TEST(ProfilerRecordingBuild, ScopesOnSeveralThreadsRecordAndTheReportListsThem)
{
    // The report is written to the current folder, so the old one is kept here and restored once
    // the report has been read.
    const std::filesystem::path previous = std::filesystem::current_path();
    const TempDir temp("profiler-recording");
    const std::filesystem::path& folder = temp.Path();
    std::filesystem::current_path(folder);

    Profiler& profiler = Profiler::GetInstance();
    EXPECT_TRUE(profiler.IsEnabled());
    {
        // The braces end the scope here, so its time is recorded before the report is made.
        ProfilerScope scope("Main::Operation");
    }
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back(
            []
            {
                // Each pass creates and ends its own scope: 4 threads times 50 passes give the
                // count of 200 expected below.
                for (int i = 0; i < 50; ++i)
                    ProfilerScope scope("Worker::Step");
            });
    // All workers must have finished before the entries are counted, and destroying a thread that
    // was not joined would end the program.
    for (auto& worker : workers)
        worker.join();
    // Entries are kept by name, so 201 recordings give two of them.
    EXPECT_EQ(profiler.GetEntryCount(), 2u);
    profiler.Report();

    std::ifstream in(folder / "profiler.txt");
    std::stringstream report;
    report << in.rdbuf();
    // Done before the checks and before temp is destroyed. The checks need only the text already
    // read.
    std::filesystem::current_path(previous);

    EXPECT_EQ(report.str().rfind("fulltime: ", 0), 0u) << report.str();
    EXPECT_NE(report.str().find("Main::Operation\t\ttime: "), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("Worker::Step\t\ttime: "), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("\t\tcount: 200\n"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("\t\tcount: 1\n"), std::string::npos) << report.str();
}
