// Events per second through the hub, for one event id with 1, 10 and 150
// subscribers (150 is about what the open page controllers subscribe together),
// beside the plain loop over std::function calling the same handlers: the
// counter "x_plain" is the hub's time over the plain loop's. The subscriptions
// are member functors with the member fixed at compile time, as the callers
// should make them; the RuntimeMember and OwnFunctor variants show the other
// two forms callers use (member chosen at run time, a functor class of their
// own).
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

// A functor class of a caller's own, calling the handler from Invoke.
class OWN_FUNCTOR final : public ZEV_EVENT_FUNCTOR
{
public:
    explicit OWN_FUNCTOR(COUNTER* counter) : mCounter(counter) {}
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t second) override
    {
        return mCounter->OnEvent(id, first, second);
    }
    bool IsBoundTo(const void* object) const override { return object == mCounter; }

private:
    COUNTER* mCounter;
};

enum class FORM
{
    kBoundMember,
    kRuntimeMember,
    kOwnFunctor,
};

ZEV_EVENT_FUNCTOR* MakeSubscriber(FORM form, COUNTER* counter)
{
    switch (form)
    {
    case FORM::kBoundMember:
        return MakeMemberFunctor<&COUNTER::OnEvent>(counter);
    case FORM::kRuntimeMember:
        return MakeMemberFunctor(counter, &COUNTER::OnEvent);
    case FORM::kOwnFunctor:
        break;
    }
    return new OWN_FUNCTOR(counter);
}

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
template <FORM F> void Fire(benchmark::State& state)
{
    const int subscribers = static_cast<int>(state.range(0));
    std::vector<COUNTER> counters(subscribers);
    std::vector<std::unique_ptr<ZEV_EVENT_HUB>> hubs;
    std::vector<std::function<ZEVSTATUS(ZEVEventType, intptr_t, uintptr_t)>> plain;
    std::vector<std::function<void(ZEVEventType, intptr_t, uintptr_t)>> bare;
    for (COUNTER& counter : counters)
    {
        hubs.push_back(std::make_unique<ZEV_EVENT_HUB>());
        hubs.back()->Subscribe(nullptr, kEvent, MakeSubscriber(F, &counter), false);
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
void BM_FireToSubscribers(benchmark::State& state)
{
    Fire<FORM::kBoundMember>(state);
}
void BM_FireToSubscribers_RuntimeMember(benchmark::State& state)
{
    Fire<FORM::kRuntimeMember>(state);
}
void BM_FireToSubscribers_OwnFunctor(benchmark::State& state)
{
    Fire<FORM::kOwnFunctor>(state);
}
BENCHMARK(BM_FireToSubscribers)->Arg(1)->Arg(10)->Arg(150)->UseManualTime();
BENCHMARK(BM_FireToSubscribers_RuntimeMember)->Arg(1)->Arg(10)->Arg(150)->UseManualTime();
BENCHMARK(BM_FireToSubscribers_OwnFunctor)->Arg(1)->Arg(10)->Arg(150)->UseManualTime();

} // namespace
