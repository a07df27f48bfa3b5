// Events per second through the hub, for one event id with 1, 10 and 150
// subscribers (150 is about what the open page controllers subscribe together).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "backend/zevr.h"

namespace
{

constexpr ZEVEventType kEvent = 0x9E0001;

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

void BM_FireToSubscribers(benchmark::State& state)
{
    const int subscribers = static_cast<int>(state.range(0));
    std::vector<COUNTER> counters(subscribers);
    std::vector<std::unique_ptr<ZEV_EVENT_HUB>> hubs;
    for (COUNTER& counter : counters)
    {
        hubs.push_back(std::make_unique<ZEV_EVENT_HUB>());
        hubs.back()->Subscribe(nullptr, kEvent, MakeMemberFunctor(&counter, &COUNTER::OnEvent), false);
    }
    for (auto _ : state)
        ZEVR_FireEvent2(nullptr, kEvent, 1, 0);
    state.SetItemsProcessed(state.iterations());
    state.counters["deliveries/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * subscribers,
                                                        benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(counters.front().sum);
}
BENCHMARK(BM_FireToSubscribers)->Arg(1)->Arg(10)->Arg(150);

} // namespace
