// Events per second through the hub, for one event id with 1, 10 and 150
// subscribers (150 is about what the open page controllers subscribe together),
// beside the plain loop over std::function calling the same handlers: the
// counter "x_plain" is the hub's time over the plain loop's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "backend/zevr.h"

namespace
{

constexpr ZEVEventType kEvent = 0x9E0001;
constexpr int kFiresPerRound = 256;

class COUNTER
{
public:
    ZEVSTATUS OnEvent(ZEVEventType, intptr_t first, uintptr_t)
    {
        sum += first;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    intptr_t sum = 0;
};

using CLOCK = std::chrono::steady_clock;

double Median(std::vector<double>& values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Each round fires through the hub and runs the plain loops as often, the hub
// first in one round and last in the next, so all see the same machine; the
// round's time is the hub's (for all its fires). The ratios are the medians of
// the rounds' own, so a burst of load moves neither side alone.
void BM_FireToSubscribers(benchmark::State& state)
{
    const int subscribers = static_cast<int>(state.range(0));
    std::vector<COUNTER> counters(subscribers);
    std::vector<std::unique_ptr<ZEV_EVENT_HUB>> hubs;
    std::vector<std::function<ZEVSTATUS(ZEVEventType, intptr_t, uintptr_t)>> plain;
    std::vector<std::function<void(ZEVEventType, intptr_t, uintptr_t)>> bare;
    for (COUNTER& counter : counters)
    {
        hubs.push_back(std::make_unique<ZEV_EVENT_HUB>());
        hubs.back()->Subscribe(nullptr, kEvent, MakeMemberFunctor(&counter, &COUNTER::OnEvent), false);
        plain.emplace_back([&counter](ZEVEventType id, intptr_t first, uintptr_t second)
                           { return counter.OnEvent(id, first, second); });
        bare.emplace_back([&counter](ZEVEventType, intptr_t first, uintptr_t) { counter.sum += first; });
    }
    auto timed = [](auto&& work)
    {
        const auto start = CLOCK::now();
        work();
        return std::chrono::duration<double>(CLOCK::now() - start).count();
    };
    auto fireHub = [&]
    {
        for (int i = 0; i < kFiresPerRound; ++i)
            ZEVR_FireEvent2(nullptr, kEvent, 1, 0);
    };
    auto firePlain = [&]
    {
        for (int i = 0; i < kFiresPerRound; ++i)
        {
            for (auto& function : plain)
                benchmark::DoNotOptimize(function(kEvent, 1, 0));
            benchmark::ClobberMemory();
        }
    };
    auto fireBare = [&]
    {
        for (int i = 0; i < kFiresPerRound; ++i)
        {
            for (auto& function : bare)
                function(kEvent, 1, 0);
            benchmark::ClobberMemory();
        }
    };
    std::vector<double> overPlain, overBare;
    bool hubFirst = true;
    for (auto _ : state)
    {
        double hub = 0, plainSeconds = 0, bareSeconds = 0;
        if (hubFirst)
            hub = timed(fireHub);
        plainSeconds = timed(firePlain);
        bareSeconds = timed(fireBare);
        if (!hubFirst)
            hub = timed(fireHub);
        hubFirst = !hubFirst;
        if (plainSeconds > 0 && bareSeconds > 0)
        {
            overPlain.push_back(hub / plainSeconds);
            overBare.push_back(hub / bareSeconds);
        }
        state.SetIterationTime(hub);
    }
    const double fires = static_cast<double>(state.iterations()) * kFiresPerRound;
    state.counters["fires/s"] = benchmark::Counter(fires, benchmark::Counter::kIsRate);
    state.counters["deliveries/s"] = benchmark::Counter(fires * subscribers, benchmark::Counter::kIsRate);
    state.counters["x_plain"] = Median(overPlain);
    state.counters["x_bare"] = Median(overBare);
    benchmark::DoNotOptimize(counters.front().sum);
}
BENCHMARK(BM_FireToSubscribers)->Arg(1)->Arg(10)->Arg(150)->UseManualTime();

} // namespace
