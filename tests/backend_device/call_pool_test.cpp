#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "call_pool.h"

namespace
{

using backend_detail::RunSpread;

// How often each index of a run of count was worked on.
std::vector<int> HitsOfARun(size_t count)
{
    std::unique_ptr<std::atomic<int>[]> hits(new std::atomic<int>[count]());
    RunSpread(count,
              [&](size_t begin, size_t end)
              {
                  ASSERT_LE(begin, end);
                  ASSERT_LE(end, count);
                  for (size_t i = begin; i < end; ++i)
                      ++hits[i];
              });
    std::vector<int> seen(count);
    for (size_t i = 0; i < count; ++i)
        seen[i] = hits[i];
    return seen;
}

// Short runs stay on the calling thread, long ones are shared out: either
// way each index once, and the run is over when the call returns.
TEST(CallPoolTest, EveryIndexIsWorkedOnOnce)
{
    for (size_t count : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(257), size_t(10000)})
    {
        SCOPED_TRACE(count);
        EXPECT_EQ(HitsOfARun(count), std::vector<int>(count, 1));
    }
}

// Runs asked for at once from several threads (the device's listing, an
// install's look at its clashes) each complete, on the pool or alone.
TEST(CallPoolTest, RunsAskedForAtOnceEachComplete)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    for (int t = 0; t < 4; ++t)
        askers.emplace_back(
            [&]
            {
                for (int round = 0; round < 50; ++round)
                {
                    if (HitsOfARun(1000 + static_cast<size_t>(round)) != std::vector<int>(1000 + round, 1))
                        ++wrong;
                }
            });
    for (std::thread& asker : askers)
        asker.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
