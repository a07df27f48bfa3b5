/*
 * Checks how issue states are loaded from two csv files in a folder and then looked up by number.
 * The fixture names a temporary folder, Write puts exact bytes into it, and a
 * BUGTRACKER_ISSUE_STATUS reads them while it is constructed. Files must therefore be written
 * before the object that should see them is made.
 */
#include "baselib/debugtools/bugtracker_issue_status.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "temp_dir.h"

namespace
{

class BugtrackerFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mTemp = std::make_unique<TempDir>("bugtracker");
        mFolder = mTemp->String();
    }
    void TearDown() override { mTemp.reset(); }
    void Write(const char* name, const std::string& text)
    {
        // Binary mode keeps the "\r\n" of a test text as it is on every platform, and "w" drops
        // whatever the file held before.
        std::FILE* file = std::fopen((mFolder + "/" + name).c_str(), "wb");
        // A failing ASSERT only returns from Write, so the calling test would carry on without the
        // file.
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    std::unique_ptr<TempDir> mTemp;
    std::string mFolder;
};

TEST_F(BugtrackerFiles, OpenWordsMarkIssuesOpenAndTheSecondFileWins)
{
    Write(
        "bugtracker_issue_status.csv",
        "17;RESOLVED\n18;NEW\n19;ASSIGNED\r\n20;CONFIRMED\n21;ACKNOWLEDGED\n22;FEEDBACK\n23;new\n\n24;NEW\n");
    Write("bugtracker_issue_status_sub.csv", "18;CLOSED\n25;FEEDBACK");
    const BUGTRACKER_ISSUE_STATUS status(mFolder.c_str());
    EXPECT_FALSE(status.IsOpen(17));
    EXPECT_FALSE(status.IsOpen(18));
    for (uint32_t open : {19u, 20u, 21u, 22u, 24u, 25u})
        EXPECT_TRUE(status.IsOpen(open)) << open;
    EXPECT_FALSE(status.IsOpen(23)); // exact case only
    EXPECT_FALSE(status.IsOpen(99));
    // Closed and unknown words count too: 17 to 24 give eight numbers, 25 the ninth, and the
    // second 18 replaces the first instead of adding one.
    EXPECT_EQ(status.GetCount(), 9u);
}

TEST_F(BugtrackerFiles, FirstLineThatDoesNotMatchEndsTheFile)
{
    const struct
    {
        const char* text;
        size_t count;
    } cases[] = {
        {"17;NEW\n18 NEW\n19;NEW\n", 1},                   // no semicolon
        {"17;NEW\n;NEW\n19;NEW\n", 1},                     // no number
        {"17;NEW\n4294967296;NEW\n19;NEW\n", 1},           // beyond 32 bits
        {"17;NEW\n18;\n19;NEW\n", 1},                      // no word
        {"17;NEW\n18;NEWNEWNEWNEWNEWNEWNEW\n19;NEW\n", 1}, // word beyond 19 characters
        {"4294967295;FEEDBACK\n18;NEW trailing\n19;NEW\n", 2},
        {"", 0},
    };
    for (const auto& c : cases)
    {
        Write("bugtracker_issue_status.csv", c.text);
        const BUGTRACKER_ISSUE_STATUS status(mFolder.c_str());
        EXPECT_EQ(status.GetCount(), c.count) << c.text;
        // Where 19 appears it follows the line that stops reading, so finding it open would mean
        // that reading had resumed.
        EXPECT_FALSE(status.IsOpen(19)) << c.text;
    }
    // The last case left the file empty, so the largest number is unknown here until the next
    // Write and a new object.
    const BUGTRACKER_ISSUE_STATUS status(mFolder.c_str());
    EXPECT_FALSE(status.IsOpen(4294967295u));
    Write("bugtracker_issue_status.csv", "4294967295;FEEDBACK\n");
    EXPECT_TRUE(BUGTRACKER_ISSUE_STATUS(mFolder.c_str()).IsOpen(4294967295u));
}

TEST_F(BugtrackerFiles, MissingFilesGiveNoIssues)
{
    const BUGTRACKER_ISSUE_STATUS status(mFolder.c_str());
    EXPECT_EQ(status.GetCount(), 0u);
    BUGTRACKER_ISSUE_STATUS reader(mFolder.c_str());
    EXPECT_FALSE(reader.ReadFile((mFolder + "/none.csv").c_str()));
    EXPECT_FALSE(reader.ReadFile(nullptr));
}

} // namespace
