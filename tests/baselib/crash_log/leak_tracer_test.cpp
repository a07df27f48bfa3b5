/*
 * Drives the static LEAK_TRACER through its allocation buckets, its one-time setup and its
 * exception log. The tracer keeps its state between calls, so the tests have to leave it as they
 * found it: the bucket test removes both of its records, and the other two end with Deinit.
 */
#include "baselib/debugtools/leak_tracer.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

TEST(LeakTracerTest, BucketsChainAndHandOver)
{
    // Both addresses are multiples of kBuckets, so they share bucket 0. The first one stays at the
    // head, and the second takes over only once the first is removed.
    const long first = 5 * LEAK_TRACER::kBuckets;
    LEAK_TRACER::AddAllocation(first, 16);
    LEAK_TRACER::AddAllocation(first + LEAK_TRACER::kBuckets, 32);
    EXPECT_EQ(LEAK_TRACER::GetBucketHead(0), first);
    EXPECT_EQ(LEAK_TRACER::RemoveAllocation(first), 1);
    EXPECT_EQ(LEAK_TRACER::GetBucketHead(0), first + LEAK_TRACER::kBuckets);
    EXPECT_EQ(LEAK_TRACER::RemoveAllocation(first), 0);
    EXPECT_EQ(LEAK_TRACER::RemoveAllocation(first + LEAK_TRACER::kBuckets), 1);
    EXPECT_EQ(LEAK_TRACER::GetBucketHead(0), -1);
    EXPECT_EQ(LEAK_TRACER::GetRecordCount(), 0);
}

TEST(LeakTracerTest, SecondInitChangesNothing)
{
    EXPECT_EQ(LEAK_TRACER::Init(LEAK_TRACER::XML, false, 7), 0);
    EXPECT_EQ(LEAK_TRACER::Init(LEAK_TRACER::SIMPLE_TEXT, false, 1), 2);
    LEAK_TRACER::Deinit();
}

TEST(LeakTracerTest, FullExceptionLogIsMovedAside)
{
    TempDir dir;
    const std::string log = (dir.Path() / "program.exp.log").string();
    LEAK_TRACER::Init(LEAK_TRACER::SIMPLE_TEXT, false, 0);
    LEAK_TRACER::SetExceptionLogName(log);
    // The file is filled to exactly kMaxLogSize, which does not yet count as full: the first
    // report is appended. That pushes the size over the limit, so the second report moves the file
    // to .old and starts a new one.
    std::ofstream(log, std::ios::binary) << std::string(LEAK_TRACER::kMaxLogSize, 'x');
    LEAK_TRACER::WriteException("ACCESS VIOLATION", "");
    EXPECT_FALSE(std::filesystem::exists(log + ".old"));
    EXPECT_GT(std::filesystem::file_size(log), static_cast<std::uintmax_t>(LEAK_TRACER::kMaxLogSize));
    LEAK_TRACER::WriteException("ACCESS VIOLATION", "again");
    ASSERT_TRUE(std::filesystem::exists(log + ".old"));
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With a start position of 0, rfind can match only at the very beginning, so 0 means the new
    // log opens with this header.
    EXPECT_EQ(
        text.rfind("######## EXCEPTION: 0x00000000 at address: 0x00000000: ACCESS VIOLATION again\n", 0), 0u);
    LEAK_TRACER::SetExceptionLogName("");
    LEAK_TRACER::Deinit();
}
