// Events per second through the hub, for one event id with 1, 10 and 150
// subscribers (150 is about what the open page controllers subscribe together),
// beside the plain loop over std::function calling the same handlers: the
// counter "x_plain" is the hub's time over the plain loop's.
#include <benchmark/benchmark.h>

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

// Each round fires through the hub and then runs the plain loop as often, so
// both see the same machine; the round's time is the hub's (for all its fires).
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
    double hubSeconds = 0, plainSeconds = 0, bareSeconds = 0;
    for (auto _ : state)
    {
        auto start = CLOCK::now();
        for (int i = 0; i < kFiresPerRound; ++i)
            ZEVR_FireEvent2(nullptr, kEvent, 1, 0);
        auto middle = CLOCK::now();
        for (int i = 0; i < kFiresPerRound; ++i)
        {
            for (auto& function : plain)
                benchmark::DoNotOptimize(function(kEvent, 1, 0));
            benchmark::ClobberMemory();
        }
        auto end = CLOCK::now();
        for (int i = 0; i < kFiresPerRound; ++i)
        {
            for (auto& function : bare)
                function(kEvent, 1, 0);
            benchmark::ClobberMemory();
        }
        bareSeconds += std::chrono::duration<double>(CLOCK::now() - end).count();
        double hub = std::chrono::duration<double>(middle - start).count();
        hubSeconds += hub;
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(hub);
    }
    const double fires = static_cast<double>(state.iterations()) * kFiresPerRound;
    state.counters["fires/s"] = benchmark::Counter(fires, benchmark::Counter::kIsRate);
    state.counters["deliveries/s"] = benchmark::Counter(fires * subscribers, benchmark::Counter::kIsRate);
    state.counters["x_plain"] = plainSeconds > 0 ? hubSeconds / plainSeconds : 0;
    state.counters["x_bare"] = bareSeconds > 0 ? hubSeconds / bareSeconds : 0;
    benchmark::DoNotOptimize(counters.front().sum);
}
BENCHMARK(BM_FireToSubscribers)->Arg(1)->Arg(10)->Arg(150)->UseManualTime();

} // namespace
