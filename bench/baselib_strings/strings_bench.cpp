// Copy, append, find and format of the base strings beside the standard ones.
#include "baselib/buffers/string_tmpl.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

const char kText[] = "The quick brown fox jumps over the lazy dog near the riverbank at dawn";
const char16_t kWideText[] = u"The quick brown fox jumps over the lazy dog near the riverbank at dawn";

template <class S> S Make();
template <> CSTRING Make<CSTRING>()
{
    return CSTRING(kText);
}
template <> WSTRING Make<WSTRING>()
{
    return WSTRING(kWideText);
}
template <> std::string Make<std::string>()
{
    return std::string(kText);
}
template <> std::u16string Make<std::u16string>()
{
    return std::u16string(kWideText);
}

using CLOCK = std::chrono::steady_clock;

// The base string and its standard twin do the same work in alternating
// batches, so both see the same machine: each round runs both, the one first
// in this round second in the next, so neither always gets the warmer start.
// The reported time is the base string's for a batch, items/s its calls, and
// the counter "x_std" the median over the rounds of its time over the
// standard one's in the same round, so a burst of load on the machine shifts
// neither side alone.
template <class Ours, class Theirs>
void Paired(benchmark::State& state, Ours ours, Theirs theirs, int kBatch = 64)
{
    std::vector<double> ratios;
    bool oursFirst = true;
    for (auto _ : state)
    {
        auto timed = [&](auto& work)
        {
            const auto start = CLOCK::now();
            for (int i = 0; i < kBatch; ++i)
                work();
            return std::chrono::duration<double>(CLOCK::now() - start).count();
        };
        double mine, theirsSeconds;
        if (oursFirst)
        {
            mine = timed(ours);
            theirsSeconds = timed(theirs);
        }
        else
        {
            theirsSeconds = timed(theirs);
            mine = timed(ours);
        }
        oursFirst = !oursFirst;
        if (theirsSeconds > 0)
            ratios.push_back(mine / theirsSeconds);
        state.SetIterationTime(mine);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    double median = 0;
    if (!ratios.empty())
    {
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        median = ratios[ratios.size() / 2];
    }
    state.counters["x_std"] = median;
}

template <class B, class S> void Copy(benchmark::State& state)
{
    const B ours = Make<B>();
    const S theirs = Make<S>();
    Paired(
        state,
        [&]
        {
            B copy = ours;
            benchmark::DoNotOptimize(copy);
        },
        [&]
        {
            S copy = theirs;
            benchmark::DoNotOptimize(copy);
        });
}

// Appends piece by piece after reserving the whole length.
template <class B, class S> void Append(benchmark::State& state)
{
    const B ours = Make<B>();
    const S theirs = Make<S>();
    const int n = static_cast<int>(state.range(0));
    Paired(
        state,
        [&]
        {
            B s;
            s.ReserveAppend(n * ours.length());
            for (int i = 0; i < n; ++i)
                s += ours;
            benchmark::DoNotOptimize(s.data());
        },
        [&]
        {
            S s;
            s.reserve(static_cast<std::size_t>(n) * theirs.size());
            for (int i = 0; i < n; ++i)
                s += theirs;
            benchmark::DoNotOptimize(s.data());
        });
}

// Appends piece by piece without reserving: the growth policy alone.
template <class B, class S> void AppendExact(benchmark::State& state)
{
    const B ours = Make<B>();
    const S theirs = Make<S>();
    const int n = static_cast<int>(state.range(0));
    Paired(
        state,
        [&]
        {
            B s;
            for (int i = 0; i < n; ++i)
                s += ours;
            benchmark::DoNotOptimize(s.data());
        },
        [&]
        {
            S s;
            for (int i = 0; i < n; ++i)
                s += theirs;
            benchmark::DoNotOptimize(s.data());
        },
        4);
}

// Needles: far in the text behind several false starts, absent, at the start.
template <class C> const C* Needle(int which)
{
    if constexpr (std::is_same_v<C, char>)
        return which == 0 ? "riverbank" : which == 1 ? "rivers" : which == 2 ? "The" : "quick";
    else
        return which == 0 ? u"riverbank" : which == 1 ? u"rivers" : which == 2 ? u"The" : u"quick";
}

// Haystack: the sentence once (range 1 = 1) or 64 times over (4.5k characters).
template <class B, class S> void Find(benchmark::State& state)
{
    B ours;
    S theirs;
    for (int i = 0; i < state.range(1); ++i)
    {
        ours += Make<B>();
        theirs += Make<S>();
    }
    const auto* needle = Needle<typename B::char_type>(static_cast<int>(state.range(0)));
    Paired(
        state, [&] { benchmark::DoNotOptimize(ours.Find(needle)); },
        [&] { benchmark::DoNotOptimize(theirs.find(needle)); });
}

void FormatCString(benchmark::State& state)
{
    const CSTRING name("device");
    for (auto _ : state)
    {
        CSTRING s = Format("%s: %d items, %I64u bytes, %.2f%%", name, 42, 123456789ull, 99.5);
        benchmark::DoNotOptimize(s.c_str());
    }
}

void FormatWString(benchmark::State& state)
{
    const WSTRING name(u"device");
    for (auto _ : state)
    {
        WSTRING s = Format(u"%s: %d items, %I64u bytes, %.2f%%", name, 42, 123456789ull, 99.5);
        benchmark::DoNotOptimize(s.c_str());
    }
}

void FormatSnprintf(benchmark::State& state)
{
    const std::string name("device");
    for (auto _ : state)
    {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "%s: %d items, %llu bytes, %.2f%%", name.c_str(), 42,
                      123456789ull, 99.5);
        std::string s(buffer);
        benchmark::DoNotOptimize(s.data());
    }
}

} // namespace

BENCHMARK(Copy<CSTRING, std::string>)->UseManualTime();
BENCHMARK(Copy<WSTRING, std::u16string>)->UseManualTime();
BENCHMARK(Append<CSTRING, std::string>)->Arg(16)->Arg(256)->UseManualTime();
BENCHMARK(Append<WSTRING, std::u16string>)->Arg(16)->Arg(256)->UseManualTime();
BENCHMARK(AppendExact<CSTRING, std::string>)->Arg(16)->Arg(256)->Arg(1024)->UseManualTime();
BENCHMARK(AppendExact<WSTRING, std::u16string>)->Arg(16)->Arg(256)->UseManualTime();
BENCHMARK(Find<CSTRING, std::string>)->ArgsProduct({{0, 1, 2, 3}, {1, 64}})->UseManualTime();
BENCHMARK(Find<WSTRING, std::u16string>)->ArgsProduct({{0, 1, 2, 3}, {1, 64}})->UseManualTime();
BENCHMARK(FormatCString);
BENCHMARK(FormatWString);
BENCHMARK(FormatSnprintf);
