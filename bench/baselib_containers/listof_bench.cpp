// LISTOF beside std::vector of the same words: append, insert at the front,
// sort and linear find.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "baselib/listof.h"

namespace
{

// Every operation has a pair of benchmarks with the same element counts, one per container, so
// their item rates compare directly. The append and front-insert pairs build a new container
// inside the timed loop, so its growth is part of the figure. The sort and find pairs take their
// input from ShuffledWords, whose fixed seed gives both containers the same words. Results go
// through DoNotOptimize so the compiler can't drop the work.
constexpr int kItems = 10000;

std::vector<intptr_t> ShuffledWords(int n)
{
    std::vector<intptr_t> words(static_cast<size_t>(n));
    uint32_t state = 12345;
    for (auto& word : words)
    {
        // Unsigned arithmetic wraps at 32 bits, and the shift drops the low 8, leaving words from
        // 0 to 16777215 that may repeat. The first state is 3554416254, which gives the word
        // 13884438.
        state = state * 1103515245u + 12345u;
        word = intptr_t(state >> 8);
    }
    return words;
}

int CompareWords(const void* a, const void* b)
{
    const intptr_t x = *static_cast<const intptr_t*>(a);
    const intptr_t y = *static_cast<const intptr_t*>(b);
    // Returning x - y would have to narrow to int, which can lose the sign or the difference:
    // 4294967296 - 0 would come out as 0, meaning equal.
    return x < y ? -1 : (x > y ? 1 : 0);
}

void BM_ListofAppend(benchmark::State& state)
{
    for (auto _ : state)
    {
        LISTOF<intptr_t> list(0);
        for (int i = 0; i < kItems; ++i)
            list.Add(i);
        benchmark::DoNotOptimize(list.GetLast());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ListofAppend);

void BM_VectorAppend(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<intptr_t> list;
        for (int i = 0; i < kItems; ++i)
            list.push_back(i);
        benchmark::DoNotOptimize(list.back());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_VectorAppend);

void BM_ListofInsertFront(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state)
    {
        LISTOF<intptr_t> list(0);
        for (int i = 0; i < n; ++i)
            list.Insert(i, 0);
        benchmark::DoNotOptimize(list.GetLast());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ListofInsertFront)->Arg(1000)->Arg(kItems);

void BM_VectorInsertFront(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state)
    {
        std::vector<intptr_t> list;
        // Each insert shifts all the elements before it, n(n-1)/2 moves in total: 499,500 for
        // 1,000 items and 49,995,000 for 10,000, so the item rate falls as n grows.
        for (int i = 0; i < n; ++i)
            list.insert(list.begin(), i);
        benchmark::DoNotOptimize(list.back());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VectorInsertFront)->Arg(1000)->Arg(kItems);

void BM_ListofSort(benchmark::State& state)
{
    const auto words = ShuffledWords(kItems);
    for (auto _ : state)
    {
        // Sorting leaves the list in order, so every iteration needs a new shuffled one; it is
        // filled with the clock stopped.
        state.PauseTiming();
        LISTOF<intptr_t> list(0);
        list.SetAllocNum(kItems);
        for (intptr_t word : words)
            list.Add(word);
        state.ResumeTiming();
        list.Sort(&CompareWords);
        benchmark::DoNotOptimize(list.GetLast());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ListofSort);

void BM_VectorSort(benchmark::State& state)
{
    const auto words = ShuffledWords(kItems);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<intptr_t> list = words;
        state.ResumeTiming();
        // The comparison here can be inlined, while the LISTOF run hands its sort a function
        // pointer, so the pair compares that cost too.
        std::sort(list.begin(), list.end());
        benchmark::DoNotOptimize(list.back());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_VectorSort);

// Looks up 100 words spread over the list, front to back.
void BM_ListofFind(benchmark::State& state)
{
    const auto words = ShuffledWords(kItems);
    LISTOF<intptr_t> list(0);
    for (intptr_t word : words)
        list.Add(word);
    for (auto _ : state)
    {
        int found = 0;
        // The step is 10000 / 100 = 100, so k runs 0, 100, ... 9900: the 100 lookups reported
        // below.
        for (int k = 0; k < kItems; k += kItems / 100)
        {
            const intptr_t wanted = words[size_t(k)];
            for (int i = 0; i < list.GetCount(); ++i)
                if (list[i] == wanted)
                {
                    found += i;
                    break;
                }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ListofFind);

void BM_VectorFind(benchmark::State& state)
{
    const auto words = ShuffledWords(kItems);
    const std::vector<intptr_t> list = words;
    for (auto _ : state)
    {
        int found = 0;
        // Each word is known to be in the list, so the distance is its index, and the sum matches
        // the LISTOF run's.
        for (int k = 0; k < kItems; k += kItems / 100)
            found += int(std::find(list.begin(), list.end(), words[size_t(k)]) - list.begin());
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_VectorFind);

} // namespace
